#include "features/chats/presentation/message_actions/forward_destination_dialog.h"

#include "core/controls/popup_answer.h"
#include "core/errors/errors.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace velmo::chats {

namespace {

const QUrl dialogQml(QStringLiteral("qrc:/Velmo/Chats/MessageActions/ForwardDestinationDialog.qml"));

}  // namespace

QCoro::Task<std::optional<QString>> chooseForwardDestination(QQuickItem* context) {
  QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
  if (!engine || !context->window()) co_return std::nullopt;
  QQmlComponent component(engine, dialogQml);
  // The dialog belongs to the window's content: it goes with the window.
  QQuickItem* host = context->window()->contentItem();
  // The focus returns to the message when the menu item that asked is gone.
  QObject* created = component.createWithInitialProperties({{QStringLiteral("parent"), QVariant::fromValue<QObject*>(host)},
                                                            {QStringLiteral("returnFocus"), QVariant::fromValue<QObject*>(context)}},
                                                           qmlContext(context));
  if (!created) {
    ErrorReporter::report(StateError(component.errorString()), QStringLiteral("forward dialog"));
    co_return std::nullopt;
  }
  created->setParent(host);
  // The chosen chat is read when the dialog answers, while it still exists.
  const controls::PopupAnswerReader chosenChat = [](QObject& dialog, const QVariant& confirmed) {
    return confirmed.toBool() ? dialog.property("chosenChatId") : QVariant();
  };
  const std::optional<QVariant> answer = co_await controls::awaitPopupAnswer(created, "open", chosenChat);
  std::optional<QString> chosen;
  if (answer && !answer->toString().isEmpty()) chosen = answer->toString();
  co_return chosen;
}

}  // namespace velmo::chats
