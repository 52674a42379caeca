#pragma once

// Staged items as a list model keyed by item id (the mosaic's built tiles, or the rows of the file
// list): a reorder, a scroll or a new width moves and changes the rows that stay, so each keeps
// its view (and its decoded thumbnail, and a pointer grab during a drag); only items that come or
// go are made or dropped.

#include "features/chats/domain/prepared_attachment.h"

#include <QAbstractListModel>
#include <QList>
#include <QRectF>
#include <QString>

namespace velmo::chats::media {

struct AttachmentPreviewTileRow {
  QString id;
  // The item's place in the committed order.
  int index = 0;
  MessageAttachmentPtr attachment;
  // The kind as sent ("file" when sent as a file).
  QString kind;
  bool visual = false;
  QRectF rect;

  // The row of a staged item at `index` of the committed order, placed at `rect`.
  static AttachmentPreviewTileRow of(const StagedAttachment& item, int index, QRectF rect = {});
  friend bool operator==(const AttachmentPreviewTileRow&, const AttachmentPreviewTileRow&) = default;
};

class AttachmentPreviewTileModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    IndexRole,
    AttachmentRole,
    KindRole,
    VisualRole,
    NameRole,
    SizeLabelRole,
    IconRole,
    RectRole
  };

  explicit AttachmentPreviewTileModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Makes the rows those of `rows`, in their order: gone ids are removed, new ones inserted, the
  // others moved and changed.
  void sync(const QList<AttachmentPreviewTileRow>& rows);
  const QList<AttachmentPreviewTileRow>& rows() const { return _rows; }

 private:
  QList<AttachmentPreviewTileRow> _rows;
};

}  // namespace velmo::chats::media
