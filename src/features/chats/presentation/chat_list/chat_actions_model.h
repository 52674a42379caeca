#pragma once

// The QML side of the chat actions: `ChatActions.run` (every door's one way into
// ChatActionHandler::run) and `ChatActionsModel`, what one chat offers right now (labels and icons
// for its state, whether an operation on it runs, its shown name), which the actions menu, the
// tiles of the preview and the swipe row read.

#include "core/session/client_session.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_catalog_controller.h"
#include "features/chats/presentation/chat_list/chat_row_rules.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmo::chats {

// The chat a QML `summary` names: a chat id, or a map (or object) with an "id".
QString chatIdOfSummary(const QVariant& summary);
// The action of its name ("delete" for delete_); none for an unknown name.
std::optional<ChatAction> chatActionFromName(const QString& name);

class ChatActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit ChatActions(QObject* parent = nullptr) : QObject(parent) {}

  // Runs the action (by name) on the chat of `summary` for the row item `context`; calls `onDone`
  // with whether it took effect, once it is done and only while `context` still exists.
  Q_INVOKABLE void run(QQuickItem* context, const QVariant& summary, const QString& action,
                       const QJSValue& onDone = QJSValue());
};

// What one chat offers now. It follows the catalog: the labels change with the chat's state, and
// `dismissed` tells a view that shows this chat (the preview) that the session changed or the chat
// left the catalog.
class ChatActionsModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QVariant summary READ summary WRITE setSummary NOTIFY summaryChanged)
  Q_PROPERTY(bool russian READ russian WRITE setRussian NOTIFY russianChanged)
  Q_PROPERTY(QString chatId READ chatId NOTIFY summaryChanged)
  Q_PROPERTY(QString displayName READ displayName NOTIFY stateChanged)
  Q_PROPERTY(QString initials READ initials NOTIFY stateChanged)
  Q_PROPERTY(QString imageSource READ imageSource NOTIFY stateChanged)
  Q_PROPERTY(bool saved READ saved NOTIFY stateChanged)
  Q_PROPERTY(bool group READ group NOTIFY stateChanged)
  Q_PROPERTY(bool found READ found NOTIFY stateChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  // {action, label, icon, destructive} per action of the menu (profile … delete) and of the row
  // (unread … delete).
  Q_PROPERTY(QVariantList menuActions READ menuActions NOTIFY stateChanged)
  Q_PROPERTY(QVariantList rowActions READ rowActions NOTIFY stateChanged)

 public:
  explicit ChatActionsModel(QObject* parent = nullptr);

  QVariant summary() const { return _summary; }
  void setSummary(const QVariant& summary);
  bool russian() const { return _russian; }
  void setRussian(bool russian);
  QString chatId() const { return _chatId; }
  QString displayName() const;
  QString initials() const;
  QString imageSource() const;
  bool saved() const { return _chatId == QLatin1String("saved"); }
  bool group() const;
  bool found() const { return _found; }
  bool busy() const { return _busy; }
  QVariantList menuActions() const { return entries(chatMenuActions()); }
  QVariantList rowActions() const { return entries(chatRowActions()); }

  Q_INVOKABLE QString label(const QString& action) const;
  Q_INVOKABLE QString icon(const QString& action) const;

  // The summary the model shows: the catalog's, else the last one it saw.
  ChatSummaryPtr current() const { return _current; }

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void summaryChanged();
  void russianChanged();
  void stateChanged();
  // The session changed, or the chat left the catalog.
  void dismissed();

 private:
  void onCatalog(const ChatCatalogState& state);
  QVariantList entries(const QList<ChatAction>& actions) const;

  QVariant _summary;
  QString _chatId;
  bool _russian = false;
  bool _found = false;
  bool _busy = false;
  ChatSummaryPtr _current;
  state::ProviderScope* _scope = nullptr;
  state::Subscription<ChatCatalogState> _catalog;
  state::Subscription<ClientSessionPtr> _session;
};

}  // namespace velmo::chats
