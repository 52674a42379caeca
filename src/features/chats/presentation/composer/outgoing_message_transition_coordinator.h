#pragma once

#include "core/async/timers.h"
#include "core/platform/app_lifecycle.h"
#include "features/chats/domain/chat_message.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QRectF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "core/collections/ordered_map.h"

namespace velmo::chats {

// The flights of newly sent text bubbles of one open chat: a copy of the bubble flies from the
// composer's text field to where the bubble lands, and the real bubble stays hidden until the copy
// arrives. Rectangles are in the coordinates of `overlay`, the layer the copies are drawn in.
//
// A flight is pending from prepare() until its bubble is attached (at most 2 s), then running
// until the copy lands; every end shows the real bubble. Window resizes and the application
// leaving the foreground end every flight.
class OutgoingMessageTransitionCoordinator : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
  Q_PROPERTY(QQuickItem* overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
  // Where a pending flight's bubble is looked up by its object name ("bubble-" + id) once laid out.
  Q_PROPERTY(QQuickItem* targetSearchRoot READ targetSearchRoot WRITE setTargetSearchRoot NOTIFY targetSearchRootChanged)
  Q_PROPERTY(bool animationsDisabled READ animationsDisabled WRITE setAnimationsDisabled NOTIFY animationsDisabledChanged)
  Q_PROPERTY(int duration READ duration NOTIFY animationsDisabledChanged)
  // Message ids of the running copies, in the order they started.
  Q_PROPERTY(QStringList running READ running NOTIFY flightsChanged)
  Q_PROPERTY(bool pending READ pending NOTIFY flightsChanged)
  // Message ids of every pending or running flight: their tiles keep the bubble (only the
  // bubble) hidden.
  Q_PROPERTY(QStringList hiddenIds READ hiddenIds NOTIFY flightsChanged)

 public:
  static constexpr int kDurationMs = 280;
  static constexpr int kTimeoutMs = 2000;

  explicit OutgoingMessageTransitionCoordinator(QObject* parent = nullptr);
  ~OutgoingMessageTransitionCoordinator() override;

  void classBegin() override {}
  void componentComplete() override;

  // Tests give their own timers and lifecycle; the application's come from the provider scope.
  void setTimers(std::shared_ptr<async::TimerService> timers) { _timers = std::move(timers); }
  void setLifecycle(std::shared_ptr<platform::AppLifecycle> lifecycle);

  QString chatId() const { return _chatId; }
  void setChatId(const QString& chatId);
  QQuickItem* overlay() const { return _overlay; }
  void setOverlay(QQuickItem* overlay);
  QQuickItem* targetSearchRoot() const { return _searchRoot; }
  void setTargetSearchRoot(QQuickItem* root);
  bool animationsDisabled() const { return _animationsDisabled; }
  void setAnimationsDisabled(bool disabled);
  int duration() const { return _animationsDisabled ? 0 : kDurationMs; }
  QStringList running() const;
  bool pending() const;
  QStringList hiddenIds() const;

  // Registers a flight for a message just sent from the composer (`source`: the text field's
  // rectangle in scene coordinates; `context`: the composer item, which must be on screen). True
  // when it registered.
  bool prepare(const ChatMessagePtr& message, QRectF source, QQuickItem* context);
  Q_INVOKABLE bool contains(const QString& messageId) const;
  // Whether the tile should keep its bubble hidden: a flight for it is pending or running.
  Q_INVOKABLE bool flightHidden(const QString& messageId) const { return contains(messageId); }
  // The tile's bubble is on screen: the copy starts, or the flight ends when no destination exists.
  Q_INVOKABLE void attachTarget(const QString& messageId, QQuickItem* bubble);
  // Looks for pending flights' bubbles under the search root (once a frame).
  Q_INVOKABLE void attachPending();
  // The landing rectangle right now, in the overlay's coordinates; an empty rectangle when none.
  Q_INVOKABLE QRectF destinationOf(const QString& messageId) const;
  // The copy's data: "text", "message" (a MessageTileRef of the message alone), "source" (rect),
  // "width" (the width to lay the copy out at: that of the bubble holding the landing box, now),
  // and from the landing bubble once attached "time", "groupedWithPrevious", "groupedWithNext".
  Q_INVOKABLE QVariantMap flightOf(const QString& messageId) const;
  Q_INVOKABLE void cancel(const QString& messageId);
  // The copy landed (or lost its destination): the flight ends on the next turn of the event
  // loop, so the copy and the real bubble change in the same frame and never while the layer is
  // still building its copies.
  Q_INVOKABLE void land(const QString& messageId);
  Q_INVOKABLE void cancelAll();
  void dispose();
  bool isDisposed() const { return _disposed; }

 signals:
  void chatIdChanged();
  void overlayChanged();
  void targetSearchRootChanged();
  void animationsDisabledChanged();
  // After every registration, cancel and non-empty cancelAll, never once disposed.
  void flightsChanged();

 private:
  struct Transition {
    ChatMessagePtr message;
    QRectF source;
    async::TimerHandle timeout;
    QPointer<QQuickItem> target;
    bool running = false;
    double width = 0;
  };
  static void release(Transition& transition);
  static double layoutWidthOf(const Transition& transition);
  void watchWindow();

  QString _chatId;
  QPointer<QQuickItem> _overlay;
  QPointer<QQuickItem> _searchRoot;
  QPointer<QQuickWindow> _window;
  bool _animationsDisabled = false;
  bool _disposed = false;
  OrderedMap<QString, std::shared_ptr<Transition>> _flights;
  std::shared_ptr<async::TimerService> _timers;
  std::shared_ptr<platform::AppLifecycle> _lifecycle;
};

}  // namespace velmo::chats
