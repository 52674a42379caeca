/*
 * Creates a QML popup for a message tile, suspends until it is answered and hands the answer back
 * as an optional value. The removal confirmation is a thin layer over that, which reduces the
 * answer to yes or no.
 */
#include "features/chats/presentation/message_actions/message_popups.h"

#include "core/controls/popup_answer.h"
#include "core/errors/errors.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace velmo::chats {

namespace {

const QUrl removalQml(QStringLiteral("qrc:/Velmo/Chats/MessageActions/MessageRemovalDialog.qml"));

}  // namespace

QCoro::Task<std::optional<QVariant>> openMessagePopup(QPointer<QQuickItem> context, QUrl url, QVariantMap properties,
                                                      bool overWindow, QString what) {
  QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
  // The window is read below for the visual parent, so a tile outside a window gets no popup and
  // the caller sees the same result as a dismissal.
  if (!engine || !context->window()) co_return std::nullopt;
  QQmlComponent component(engine, url);
  QQuickItem* visualParent = overWindow ? context->window()->contentItem() : context.data();
  // These two keys are inserted last and replace entries of the same name from the caller.
  properties.insert(QStringLiteral("parent"), QVariant::fromValue<QObject*>(visualParent));
  // The focus returns to the message when the control that held it is gone (a menu item).
  properties.insert(QStringLiteral("returnFocus"), QVariant::fromValue<QObject*>(context.data()));
  QObject* created = component.createWithInitialProperties(properties, qmlContext(context));
  if (!created) {
    ErrorReporter::report(StateError(component.errorString()), what);
    co_return std::nullopt;
  }
  // Ownership goes to the tile, separately from the visual parent: even a popup shown over the
  // whole window is deleted with its tile.
  created->setParent(context);
  // A menu answers with an object, the alert dialog with its boolean.
  std::optional<QVariant> result = co_await controls::awaitPopupAnswer(created, "show");
  co_return result;
}

QCoro::Task<bool> confirmMessageRemoval(QQuickItem* context, MessageRemovalKind kind) {
  QVariantMap properties{
      {QStringLiteral("kind"),
       kind == MessageRemovalKind::cancelSend ? QStringLiteral("cancelSend") : QStringLiteral("delete")}};
  const std::optional<QVariant> answer = co_await openMessagePopup(
      QPointer<QQuickItem>(context), removalQml, std::move(properties), true, QStringLiteral("message removal dialog"));
  // No answer counts as a refusal, so a popup that failed to open or was destroyed never confirms
  // a removal.
  co_return answer && answer->toBool();
}

}  // namespace velmo::chats
