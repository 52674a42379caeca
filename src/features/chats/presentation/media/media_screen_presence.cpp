/*
 * Decides whether an item can be seen and reports when the answer turns. isMediaItemOnScreen()
 * does the geometry once; MediaScreenPresence repeats it through check(), which its window
 * connections call, and calls back only on a difference. The connections belong to one window, so
 * they are made again when the item moves to another.
 */
#include "features/chats/presentation/media/media_screen_presence.h"

#include "features/chats/presentation/media/media_window_cover.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace velmo::chats::media {

bool isMediaItemOnScreen(const QQuickItem& item) {
  QQuickWindow* window = item.window();
  if (!window || !item.isVisible() || !window->isVisible()) return false;
  const QWindow::Visibility visibility = window->visibility();
  if (visibility == QWindow::Hidden || visibility == QWindow::Minimized) return false;
  // What is left of the item inside the window, in scene coordinates. In a window 600 high, an
  // item from 560 to 760 keeps 40 and counts as shown.
  QRectF shown = item.mapRectToScene(item.boundingRect()) & QRectF(QPointF(0, 0), QSizeF(window->size()));
  for (const QQuickItem* above = item.parentItem(); above && !shown.isEmpty(); above = above->parentItem()) {
    // Each clipping ancestor can only shrink the rest, so the walk ends early once nothing is
    // left.
    if (above->clip()) shown &= above->mapRectToScene(above->clipRect());
  }
  if (shown.isEmpty()) return false;
  const MediaWindowCovers* covers = MediaWindowCovers::of(window);
  return !covers || !covers->covers(&item);
}

MediaScreenPresence::MediaScreenPresence(QQuickItem& item, std::function<void()> changed)
    : _item(item), _changed(std::move(changed)) {}

MediaScreenPresence::~MediaScreenPresence() { disconnectWindow(); }

void MediaScreenPresence::setFollowing(bool follow) {
  if (follow == _following) return;
  _following = follow;
  if (follow) {
    connectWindow();
  } else {
    disconnectWindow();
  }
  // With following off, check() yields false, so stopping also reports an item that was on screen
  // as gone.
  check();
}

void MediaScreenPresence::itemChanged() {
  if (_following && _window != _item.window()) {
    disconnectWindow();
    connectWindow();
  }
  check();
}

void MediaScreenPresence::connectWindow() {
  _window = _item.window();
  if (!_window) return;
  // Emitted on the GUI thread once per frame, after the animations advanced and before the scene
  // is synchronised: the items stand where this frame shows them.
  _frames = QObject::connect(_window, &QQuickWindow::afterAnimating, _window, [this] { check(); });
  _visibility = QObject::connect(_window, &QWindow::visibilityChanged, _window, [this] { check(); });
  MediaWindowCovers* covers = MediaWindowCovers::of(_window, true);
  // The callbacks capture `this` while window and covers are the context objects, so the
  // destructor has to disconnect them.
  _covers = QObject::connect(covers, &MediaWindowCovers::changed, covers, [this] { check(); });
}

void MediaScreenPresence::disconnectWindow() {
  QObject::disconnect(_frames);
  QObject::disconnect(_visibility);
  QObject::disconnect(_covers);
  _window = nullptr;
}

void MediaScreenPresence::check() {
  const bool onScreen = _following && isMediaItemOnScreen(_item);
  if (onScreen == _onScreen) return;
  _onScreen = onScreen;
  if (_changed) _changed();
}

}  // namespace velmo::chats::media
