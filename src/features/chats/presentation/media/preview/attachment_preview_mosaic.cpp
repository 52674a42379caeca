/*
 * Keeps the state of the preview mosaic: which tiles lie where, which original is open, how far it
 * is scrolled and what is being dragged. _items holds the staged order and _ordered the order on
 * show, which differ only during a drag. Changes that affect geometry go through relayout, which
 * ends in publish; scrolling and mirroring need publish alone. A drag begins with startDrag, is
 * fed by updatePointer and tick, and ends in acceptDrop or endDrag. The staged order is not
 * changed here: a drop only emits a request, and a new order comes in through setItems.
 */
#include "features/chats/presentation/media/preview/attachment_preview_mosaic.h"

#include "features/chats/domain/enum_names.h"

#include <QLineF>
#include <QRectF>
#include <QVariantMap>

#include <algorithm>

namespace velmo::chats::media {
namespace {

QStringList previewMosaicIds(const QList<StagedAttachment>& items) {
  QStringList ids;
  ids.reserve(items.size());
  for (const StagedAttachment& item : items) ids.append(item.id);
  return ids;
}

}  // namespace

AttachmentPreviewMosaic::AttachmentPreviewMosaic(QObject* parent)
    : QObject(parent), _tileModel(new AttachmentPreviewTileModel(this)) {}

void AttachmentPreviewMosaic::setItems(QList<StagedAttachment> items) {
  _items = std::move(items);
  if (_draggedId) {
    QStringList fresh = previewMosaicIds(_items);
    QStringList order = _dragOrder;
    fresh.sort();
    order.sort();
    // Both id lists are sorted, so only their members are compared. A drag order of c, a, b still
    // matches staged a, b, c and the drag goes on, while an added or removed item ends it.
    if (!_editable || fresh != order) clearDrag();
  }
  relayout();
  updateView();
}

void AttachmentPreviewMosaic::openOriginal(const QString& id) {
  if (id == _openedId) return;
  _openedId = id;
  updateView();
}

void AttachmentPreviewMosaic::updateView() {
  emit viewChanged();
  const QString shown = shownId();
  // The view can change while the shown item stays the same: with a opened out of a and b,
  // removing b turns Opened into Single, still showing a. No shownChanged is sent then.
  if (shown == _shownId) return;
  _shownId = shown;
  emit shownChanged();
}

const StagedAttachment* AttachmentPreviewMosaic::shownItem() const {
  const qsizetype at = indexIn(_items, _shownId);
  // The pointer leads into _items and holds only until that list changes.
  return at >= 0 ? &_items[at] : nullptr;
}

QVariant AttachmentPreviewMosaic::shownAttachment() const {
  const StagedAttachment* item = shownItem();
  return item ? QVariant::fromValue(item->attachment) : QVariant();
}

QString AttachmentPreviewMosaic::shownName() const {
  const StagedAttachment* item = shownItem();
  return item && item->attachment ? item->attachment->name() : QString();
}

bool AttachmentPreviewMosaic::shownVisual() const {
  const StagedAttachment* item = shownItem();
  if (!item) return false;
  const MessageAttachmentKind kind = stagedEffectiveKind(*item);
  return kind == MessageAttachmentKind::image || kind == MessageAttachmentKind::video;
}

void AttachmentPreviewMosaic::closeOriginal() { openOriginal(QString()); }

AttachmentPreviewMosaic::View AttachmentPreviewMosaic::view() const {
  // The opened id is kept when its item disappears. The check for its presence makes the view fall
  // back, and the item opens again if it returns.
  if (_items.size() >= 2 && !_openedId.isEmpty() && indexIn(_items, _openedId) >= 0) return View::Opened;
  return _items.size() == 1 ? View::Single : View::Mosaic;
}

QString AttachmentPreviewMosaic::shownId() const {
  switch (view()) {
    case View::Opened:
      return _openedId;
    case View::Single:
      return _items.first().id;
    case View::Mosaic:
      break;
  }
  return {};
}

void AttachmentPreviewMosaic::setGroup(bool group) {
  if (group == _group) return;
  _group = group;
  // clearDrag leaves the tiles as they are; the relayout after it brings back the staged order.
  clearDrag();
  relayout();
}

void AttachmentPreviewMosaic::setEditable(bool editable) {
  if (editable == _editable) return;
  _editable = editable;
  if (!editable) clearDrag();
  relayout();
}

void AttachmentPreviewMosaic::setMetrics(double actionTarget, double fileRowHeight) {
  if (actionTarget == _actionTarget && fileRowHeight == _fileRowHeight) return;
  _actionTarget = actionTarget;
  _fileRowHeight = fileRowHeight;
  relayout();
}

void AttachmentPreviewMosaic::setViewport(double width, double height) {
  if (width == _width && height == _height) return;
  // Tile geometry depends on the width alone.
  const bool relaid = width != _width;
  _width = width;
  _height = height;
  if (relaid) {
    relayout();
  } else {
    publish();  // which tiles are built follows the viewport height
  }
}

void AttachmentPreviewMosaic::setMirrored(bool mirrored) {
  if (mirrored == _mirrored) return;
  _mirrored = mirrored;
  publish();
}

void AttachmentPreviewMosaic::setScrollOffset(double offset) {
  const double bounded = std::clamp(offset, 0.0, maxScrollOffset());
  if (bounded == _scrollOffset) return;
  _scrollOffset = bounded;
  emit scrollOffsetChanged();
  publish();
}

// Content 900 high in a viewport of 600 can scroll by 300; content that fits cannot scroll.
double AttachmentPreviewMosaic::maxScrollOffset() const { return std::max(0.0, _geometry.height - _height); }

QList<MediaAlbumTile> AttachmentPreviewMosaic::tiles() const {
  QList<MediaAlbumTile> tiles = _geometry.tiles;
  if (_mirrored) {
    // In a width of 300, a tile 100 wide at 0 moves to 200. Only this copy is mirrored; _geometry
    // stays left to right, so moveAtPointer mirrors the pointer instead.
    for (MediaAlbumTile& tile : tiles) tile.left = _width - tile.left - tile.width;
  }
  return tiles;
}

bool AttachmentPreviewMosaic::isTileBuilt(const MediaAlbumTile& tile) const {
  // The dragged tile keeps its row however far it is scrolled away, since removing the row would
  // take its delegate out of the running drag.
  if (_draggedId && tile.index >= 0 && tile.index < _ordered.size() && _ordered[tile.index].id == *_draggedId) {
    return true;
  }
  // One viewport height above and one below stay built: at offset 1000 and height 600, tiles that
  // touch 400 to 2200.
  return tile.top + tile.height >= _scrollOffset - _height && tile.top <= _scrollOffset + 2 * _height;
}

void AttachmentPreviewMosaic::publish() {
  QList<AttachmentPreviewTileRow> rows;
  for (const MediaAlbumTile& tile : tiles()) {
    if (!isTileBuilt(tile)) continue;
    const StagedAttachment& item = _ordered[tile.index];
    // The index given out is the staged position, so it does not change while a drag moves the
    // tile.
    rows.append(AttachmentPreviewTileRow::of(item, int(indexIn(_items, item.id)),
                                             QRectF(tile.left, tile.top, tile.width, tile.height)));
  }
  _tileModel->sync(rows);
  emit layoutChanged();
}

QVariantList AttachmentPreviewMosaic::tileData() const {
  QVariantList data;
  for (const MediaAlbumTile& tile : tiles()) {
    if (!isTileBuilt(tile)) continue;
    const StagedAttachment& item = _ordered[tile.index];
    data.append(QVariantMap{{QStringLiteral("id"), item.id},
                            {QStringLiteral("index"), indexIn(_items, item.id)},
                            {QStringLiteral("attachment"), QVariant::fromValue(item.attachment)},
                            {QStringLiteral("kind"), enumName(stagedEffectiveKind(item))},
                            {QStringLiteral("name"), item.attachment ? item.attachment->name() : QString()},
                            {QStringLiteral("x"), tile.left},
                            {QStringLiteral("y"), tile.top},
                            {QStringLiteral("width"), tile.width},
                            {QStringLiteral("height"), tile.height}});
  }
  return data;
}

void AttachmentPreviewMosaic::relayout() {
  if (_draggedId) {
    _ordered.clear();
    for (const QString& id : std::as_const(_dragOrder)) {
      const qsizetype at = indexIn(_items, id);
      // An id that is no longer staged is skipped.
      if (at >= 0) _ordered.append(_items[at]);
    }
  } else {
    _ordered = _items;
  }
  _geometry = AttachmentPreviewLayout(_ordered, _group, _actionTarget, _fileRowHeight).calculate(_width);
  // Shorter content can leave the offset past its end: at 300 in a viewport of 600, content
  // shrinking from 900 to 700 pulls it back to 100.
  const double bounded = std::clamp(_scrollOffset, 0.0, maxScrollOffset());
  if (bounded != _scrollOffset) {
    _scrollOffset = bounded;
    emit scrollOffsetChanged();
  }
  publish();
}

qsizetype AttachmentPreviewMosaic::indexIn(const QList<StagedAttachment>& items, const QString& id) const {
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (items[i].id == id) return i;
  }
  return -1;
}

bool AttachmentPreviewMosaic::startDrag(const QString& id) {
  if (!_editable || _draggedId || indexIn(_items, id) < 0) return false;
  _draggedId = id;
  _dragOrder = previewMosaicIds(_items);
  // tick takes the elapsed time since the drag began, so the first step is measured from 0.
  _lastTick = 0;
  _pointer.reset();
  _lastMovePoint.reset();
  relayout();
  emit dragChanged();
  return true;
}

void AttachmentPreviewMosaic::updatePointer(double x, double y) {
  if (!_draggedId) return;
  _pointer = QPointF(x, y);
  moveAtPointer();
}

void AttachmentPreviewMosaic::moveAtPointer() {
  if (!_pointer || !_draggedId || _width <= 0 || _height <= 0) return;
  const QPointF point = *_pointer;
  if (point.x() < 0 || point.y() < 0 || point.x() > _width || point.y() > _height) return;
  // The pointer comes in viewport coordinates and the tiles lie in content coordinates: at offset
  // 200, y 50 means 250.
  const QPointF content(_mirrored ? _width - point.x() : point.x(), point.y() + _scrollOffset);
  // A move shifts the tiles under the pointer, which could otherwise swap them back and forth. The
  // distance is measured in content coordinates, so scrolling under a still pointer counts as
  // well.
  if (_lastMovePoint && QLineF(*_lastMovePoint, content).length() < kMoveSlop) return;
  const qsizetype source = _dragOrder.indexOf(*_draggedId);
  for (const MediaAlbumTile& tile : std::as_const(_geometry.tiles)) {
    // The inset leaves a border around each tile where the pointer moves nothing.
    const QRectF target =
        QRectF(tile.left, tile.top, tile.width, tile.height).adjusted(kTargetInset, kTargetInset, -kTargetInset, -kTargetInset);
    if (!target.contains(content)) continue;
    if (source < 0 || source == tile.index || tile.index >= _dragOrder.size()) return;
    // The item is taken out and put in at the target: dragging a over tile 2 of a, b, c, d gives
    // b, c, a, d.
    _dragOrder.move(source, tile.index);
    _lastMovePoint = content;
    // relayout replaces the tiles this loop walks over, so the method must return right after it.
    relayout();
    return;
  }
}

void AttachmentPreviewMosaic::tick(double elapsed) {
  const double dt = elapsed - _lastTick;
  // Stored before the checks below, so time spent without a pointer is not added to a later step.
  _lastTick = elapsed;
  if (!_draggedId || !_pointer || _width <= 0 || _height <= 0) return;
  const QPointF point = *_pointer;
  // A pointer beside the viewport stops the scrolling, while one above or below it scrolls at full
  // speed.
  if (point.x() < 0 || point.x() > _width) return;
  // With at most a third of the height for each band, even a low viewport keeps a middle part that
  // does not scroll.
  const double band = std::min(_height / 3, kEdgeBand);
  double speed = 0;
  if (point.y() < band) {
    // The speed grows from 0 at the band's inner edge to 1 at the viewport's edge: in a band of
    // 30, y 10 gives -0.67.
    speed = -std::clamp((band - point.y()) / band, 0.0, 1.0);
  } else if (point.y() > _height - band) {
    speed = std::clamp((point.y() - (_height - band)) / band, 0.0, 1.0);
  }
  // The time step is bounded, so a late frame does not make the content jump.
  const double step = speed * kMaxScrollSpeed * std::clamp(dt, 0.0, kMaxFrameStep);
  const double next = std::clamp(_scrollOffset + step, 0.0, maxScrollOffset());
  if (next == _scrollOffset) return;
  _scrollOffset = next;
  emit scrollOffsetChanged();
  publish();
  // The content has moved under the pointer, which may now be over another tile.
  moveAtPointer();
}

void AttachmentPreviewMosaic::acceptDrop(const QString& id) {
  if (!_editable || !_draggedId || *_draggedId != id) return;
  const qsizetype from = indexIn(_items, id);
  const qsizetype to = _dragOrder.indexOf(id);
  // Both positions are read before this call, because it empties _dragOrder. The request goes out
  // after it, so a setItems made in answer finds no drag running.
  endDrag();
  if (from >= 0 && to >= 0 && from != to) emit moveRequested(int(from), int(to));
}

void AttachmentPreviewMosaic::endDrag() {
  if (!_draggedId) return;
  clearDrag();
  relayout();
}

// The tiles are not laid out again here, so each caller has to follow with relayout.
void AttachmentPreviewMosaic::clearDrag() {
  if (!_draggedId) return;
  _draggedId.reset();
  _dragOrder.clear();
  _pointer.reset();
  _lastMovePoint.reset();
  emit dragChanged();
}

}  // namespace velmo::chats::media

#include "moc_attachment_preview_mosaic.cpp"
