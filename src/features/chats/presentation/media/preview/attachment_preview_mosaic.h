#pragma once

// The mosaic of the attachment preview: the staged items laid out in their send groups inside a
// scrolled box, which tiles to build for the scroll position, and a drag that reorders the tiles
// under the pointer (mirrored in right-to-left text) and scrolls the content while the pointer
// stays near the top or bottom edge. The model changes nothing itself: a drop on the mosaic asks
// for one move through `moveRequested`, and the committed order comes back through `setItems`.
//
// The view feeds it the box's size, the scroll offset, the pointer in the box's coordinates and
// the frame clock of its frame animation; everything it decides is readable without Qt Quick.

#include "features/chats/presentation/media/preview/attachment_preview_layout.h"
#include "features/chats/presentation/media/preview/attachment_preview_tile_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPointF>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace velmo::chats::media {

class AttachmentPreviewMosaic : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList tiles READ tileData NOTIFY layoutChanged)
  Q_PROPERTY(double contentHeight READ contentHeight NOTIFY layoutChanged)
  Q_PROPERTY(double scrollOffset READ scrollOffset WRITE setScrollOffset NOTIFY scrollOffsetChanged)
  Q_PROPERTY(QString draggedId READ draggedId NOTIFY dragChanged)
  Q_PROPERTY(double actionTarget READ actionTarget NOTIFY layoutChanged)
  Q_PROPERTY(bool dragging READ isDragging NOTIFY dragChanged)
  Q_PROPERTY(View view READ view NOTIFY viewChanged)
  // The built tiles, keyed by item id, for the view to place.
  Q_PROPERTY(QAbstractItemModel* tileModel READ tileModel CONSTANT)
  // The item of the single or opened view; it changes only when another item shows.
  Q_PROPERTY(QString shownId READ shownId NOTIFY shownChanged)
  Q_PROPERTY(QVariant shownAttachment READ shownAttachment NOTIFY shownChanged)
  Q_PROPERTY(QString shownName READ shownName NOTIFY shownChanged)
  // The shown item is an image or a video that is not sent as a file.
  Q_PROPERTY(bool shownVisual READ shownVisual NOTIFY shownChanged)

 public:
  // What the gallery shows: the mosaic, the one item there is, or the original that the user
  // opened from the mosaic.
  enum class View { Mosaic, Single, Opened };
  Q_ENUM(View)

  // The auto-scroll's top speed and the longest frame step it takes.
  static constexpr double kMaxScrollSpeed = 520;
  static constexpr double kMaxFrameStep = 0.032;
  static constexpr double kEdgeBand = 60;
  // A reorder needs the pointer this far from the last reorder point, inside a tile shrunk by the
  // inset, so the order does not flicker at tile borders.
  static constexpr double kMoveSlop = 10;
  static constexpr double kTargetInset = 8;

  explicit AttachmentPreviewMosaic(QObject* parent = nullptr);

  // The committed items. During a drag the drag goes on only while the gallery stays editable, the
  // grouping is unchanged and the items are the same ids (in any order); otherwise it ends.
  void setItems(QList<StagedAttachment> items);
  void setGroup(bool group);
  void setEditable(bool editable);
  // The touch target (40 on the desktop) and the file row height without its actions.
  void setMetrics(double actionTarget, double fileRowHeight);
  // The scrolled box's size; the content is laid out at its width.
  Q_INVOKABLE void setViewport(double width, double height);
  Q_INVOKABLE void setMirrored(bool mirrored);
  void setScrollOffset(double offset);

  const QList<StagedAttachment>& items() const { return _items; }
  // The items in the order shown: the drag order during a drag, else the committed order.
  const QList<StagedAttachment>& orderedItems() const { return _ordered; }
  // Tiles in the order shown, `index` into `orderedItems`, `left` from the left edge (mirrored in
  // right-to-left text).
  QList<MediaAlbumTile> tiles() const;
  double contentHeight() const { return _geometry.height; }
  double actionTarget() const { return _actionTarget; }
  double scrollOffset() const { return _scrollOffset; }
  double maxScrollOffset() const;
  // Within one viewport height above and two below the scroll offset, or the dragged tile.
  bool isTileBuilt(const MediaAlbumTile& tile) const;

  // Starts a drag of the item; refused when not editable, during another drag or for an unknown
  // id.
  Q_INVOKABLE bool startDrag(const QString& id);
  // The pointer in the box's coordinates (it may lie outside); reorders at the pointer.
  Q_INVOKABLE void updatePointer(double x, double y);
  // One frame of the drag: `elapsed` is the frame clock in seconds since the drag started.
  Q_INVOKABLE void tick(double elapsed);
  // A drop of `id` on the mosaic: ends the drag and asks for the move when the order changed.
  Q_INVOKABLE void acceptDrop(const QString& id);
  // Ends the drag (dropped anywhere or cancelled); the committed order stays.
  Q_INVOKABLE void endDrag();

  // Opens an item's original over the mosaic, until Back or until the item is gone.
  Q_INVOKABLE void openOriginal(const QString& id);
  Q_INVOKABLE void closeOriginal();
  View view() const;
  // The item of the single or opened view (empty for the mosaic).
  QString shownId() const;
  QVariant shownAttachment() const;
  QString shownName() const;
  bool shownVisual() const;
  AttachmentPreviewTileModel* tileModel() const { return _tileModel; }

  QString draggedId() const { return _draggedId.value_or(QString()); }
  bool isDragging() const { return _draggedId.has_value(); }

 signals:
  void layoutChanged();
  void scrollOffsetChanged();
  void dragChanged();
  void moveRequested(int from, int to);
  void viewChanged();
  void shownChanged();

 private:
  QVariantList tileData() const;
  void relayout();
  // Tells the view the layout changed: the tile model follows it.
  void publish();
  void updateView();
  const StagedAttachment* shownItem() const;
  void moveAtPointer();
  void clearDrag();
  qsizetype indexIn(const QList<StagedAttachment>& items, const QString& id) const;

  QList<StagedAttachment> _items;
  QList<StagedAttachment> _ordered;
  AttachmentPreviewGeometry _geometry;
  bool _group = true;
  bool _editable = true;
  bool _mirrored = false;
  double _actionTarget = 40;
  double _fileRowHeight = 64;
  double _width = 0;
  double _height = 0;
  double _scrollOffset = 0;

  QString _openedId;
  QString _shownId;
  AttachmentPreviewTileModel* _tileModel;
  std::optional<QString> _draggedId;
  QStringList _dragOrder;
  std::optional<QPointF> _pointer;
  std::optional<QPointF> _lastMovePoint;
  double _lastTick = 0;
};

}  // namespace velmo::chats::media
