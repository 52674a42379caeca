#pragma once

#include <QMetaObject>
#include <QPointer>

#include <functional>

class QQuickItem;
class QQuickWindow;

namespace velmo::chats::media {

// Whether an item is on screen: shown, in a window that is shown and not minimised, inside what
// its clipping ancestors and the window leave in view (a history row scrolled away, a gallery page
// beside the current one are not), and not under a surface that covers the window (the gallery).
bool isMediaItemOnScreen(const QQuickItem& item);

// Follows whether its item is on screen and tells `changed` when that turns. While it follows, it
// looks again after every frame the window draws (whatever moves an item on the screen draws one)
// and at once when the window's state or its covers change; a window that draws nothing costs
// nothing. The owner tells it when the item's own visibility or window changed.
class MediaScreenPresence {
 public:
  MediaScreenPresence(QQuickItem& item, std::function<void()> changed);
  ~MediaScreenPresence();
  MediaScreenPresence(const MediaScreenPresence&) = delete;
  MediaScreenPresence& operator=(const MediaScreenPresence&) = delete;

  // Follows while `follow` holds (an item with something to animate); stops otherwise.
  void setFollowing(bool follow);
  // The item's visibility or window changed.
  void itemChanged();

  bool isOnScreen() const { return _onScreen; }

 private:
  void connectWindow();
  void disconnectWindow();
  void check();

  QQuickItem& _item;
  std::function<void()> _changed;
  bool _following = false;
  bool _onScreen = false;
  QPointer<QQuickWindow> _window;
  QMetaObject::Connection _frames;
  QMetaObject::Connection _visibility;
  QMetaObject::Connection _covers;
};

}  // namespace velmo::chats::media
