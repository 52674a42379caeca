/*
 * Keeps a list for each window of the items that cover it, so that other items can ask whether
 * they lie under one. A cover item puts its parent on the list while active and takes it off when
 * it turns inactive, moves to another parent or window, or is destroyed. The list is a direct
 * child of the window, found again by its object name.
 */
#include "features/chats/presentation/media/media_window_cover.h"

#include <QQuickWindow>

namespace velmo::chats::media {

namespace {
const char kCoversName[] = "velmo-media-window-covers";
}

MediaWindowCovers::MediaWindowCovers(QQuickWindow* window) : QObject(window) {
  // `of` finds the list by this name; without it each call with `make` would add another list.
  setObjectName(QLatin1String(kCoversName));
}

MediaWindowCovers* MediaWindowCovers::of(QQuickWindow* window, bool make) {
  if (!window) return nullptr;
  auto* covers = window->findChild<MediaWindowCovers*>(QLatin1String(kCoversName), Qt::FindDirectChildrenOnly);
  if (!covers && make) covers = new MediaWindowCovers(window);
  return covers;
}

void MediaWindowCovers::add(QQuickItem* surface) {
  if (!surface || _surfaces.contains(surface)) return;
  _surfaces.append(surface);
  emit changed();
}

void MediaWindowCovers::remove(QQuickItem* surface) {
  const qsizetype before = _surfaces.size();
  // Entries whose item has died go too, so a null `surface` still clears them.
  _surfaces.removeIf([surface](const QPointer<QQuickItem>& each) { return !each || each == surface; });
  if (_surfaces.size() != before) emit changed();
}

bool MediaWindowCovers::covers(const QQuickItem* item) const {
  for (const QPointer<QQuickItem>& surface : _surfaces) {
    if (!surface) continue;
    bool inside = false;
    // Climbs the parents: an item inside the cover meets it and stays visible, while a sibling of
    // the cover never does.
    for (const QQuickItem* each = item; each && !inside; each = each->parentItem()) inside = each == surface;
    if (!inside) return true;
  }
  return false;
}

MediaWindowCover::MediaWindowCover(QQuickItem* parent) : QQuickItem(parent) {}

MediaWindowCover::~MediaWindowCover() { withdraw(); }

void MediaWindowCover::setActive(bool active) {
  if (active == _active) return;
  _active = active;
  emit activeChanged();
  refresh();
}

void MediaWindowCover::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemSceneChange || change == ItemParentHasChanged) refresh();
}

void MediaWindowCover::refresh() {
  QQuickItem* surface = _active ? parentItem() : nullptr;
  MediaWindowCovers* covers = surface ? MediaWindowCovers::of(window(), true) : nullptr;
  if (surface == _surface && covers == _covers) return;
  withdraw();
  if (!covers) return;
  _surface = surface;
  _covers = covers;
  covers->add(surface);
}

void MediaWindowCover::withdraw() {
  if (_covers) _covers->remove(_surface);
  _covers = nullptr;
  _surface = nullptr;
}

}  // namespace velmo::chats::media

#include "moc_media_window_cover.cpp"
