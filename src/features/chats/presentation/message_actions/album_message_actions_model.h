#pragma once

#include "core/state/subscription.h"
#include "features/chats/domain/chat_message.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <utility>

namespace velmo::state {
class ProviderScope;
}

namespace velmo::chats {

// What an album member's action button shows, from its chat's timeline: whether it is there at
// all (one of the member's commands is available for the timeline's version of the message, or
// for the given one when the timeline's window does not hold it) and whether it is disabled (the
// message is busy under an action).
class AlbumMessageActionsModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // A MessageTileRef of the member alone.
  Q_PROPERTY(QVariant message READ message WRITE setMessage NOTIFY messageChanged)
  Q_PROPERTY(bool available READ available NOTIFY stateChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)

 public:
  explicit AlbumMessageActionsModel(QObject* parent = nullptr);
  ~AlbumMessageActionsModel() override;

  QVariant message() const { return _message; }
  void setMessage(const QVariant& message);
  bool available() const { return _available; }
  bool busy() const { return _busy; }

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void messageChanged();
  void stateChanged();

 private:
  // Whether the member is busy, and the timeline's version of it (none outside the window).
  using Watched = std::pair<bool, ChatMessagePtr>;

  ChatMessagePtr member() const;
  void watch();
  void update(const Watched& watched);

  QVariant _message;
  state::ProviderScope* _scope = nullptr;
  QString _watchedChat;
  QString _watchedId;
  state::Subscription<Watched> _timeline;
  bool _available = false;
  bool _busy = false;
};

}  // namespace velmo::chats
