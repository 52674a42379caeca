#pragma once

// A long-press drag of one row of the preview's file list: the row the pointer is over becomes
// the target, and a drop inside the list asks once for the move from the row's place to the
// target. Nothing moves before the drop, a drop outside moves nothing, and the drag ends when
// editing stops or the items are no longer the same ids in the same order.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmo::chats::media {

class AttachmentPreviewFileDrag : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The committed item ids in their order.
  Q_PROPERTY(QStringList itemIds READ itemIds WRITE setItemIds NOTIFY itemIdsChanged)
  Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY editableChanged)
  Q_PROPERTY(double rowHeight MEMBER _rowHeight NOTIFY rowHeightChanged)
  Q_PROPERTY(QString draggedId READ draggedId NOTIFY dragChanged)
  Q_PROPERTY(bool dragging READ isDragging NOTIFY dragChanged)
  // The row the dragged one would land on (-1 without a drag).
  Q_PROPERTY(int targetIndex READ targetIndex NOTIFY dragChanged)

 public:
  explicit AttachmentPreviewFileDrag(QObject* parent = nullptr) : QObject(parent) {}

  const QStringList& itemIds() const { return _ids; }
  void setItemIds(const QStringList& ids);
  bool editable() const { return _editable; }
  void setEditable(bool editable);
  QString draggedId() const { return _draggedId.value_or(QString()); }
  bool isDragging() const { return _draggedId.has_value(); }
  int targetIndex() const { return _target; }

  // Starts dragging the row of `id`; refused when not editable, during a drag or for an unknown id.
  Q_INVOKABLE bool start(const QString& id);
  // The pointer at `contentY` in the list's content (it may lie outside).
  Q_INVOKABLE void update(double contentY);
  // The end of the drag: inside the list it asks for the move, anywhere else it moves nothing.
  Q_INVOKABLE void drop(bool inside);
  Q_INVOKABLE void cancel();

 signals:
  void itemIdsChanged();
  void editableChanged();
  void rowHeightChanged();
  void dragChanged();
  void moveRequested(int from, int to);

 private:
  QStringList _ids;
  bool _editable = false;
  double _rowHeight = 104;
  std::optional<QString> _draggedId;
  int _target = -1;
};

}  // namespace velmo::chats::media
