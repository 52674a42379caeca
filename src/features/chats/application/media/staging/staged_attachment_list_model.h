#pragma once

#include "features/chats/domain/prepared_attachment.h"

#include <QAbstractListModel>
#include <QList>

namespace velmo::chats {

// The staged items of a preparation session as a list for the views: one row per item, in send
// order. `sync` turns a new list into row removals, moves, insertions and changes matched by item
// id, so that a view keeps its delegates (and their thumbnails) across reorders and file-mode
// switches.
class StagedAttachmentListModel final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    NameRole,
    KindRole,  // "image", "video", "audio", "voice" or "file"
    AsFileRole,
    SizeBytesRole,  // -1 when unknown
    MimeTypeRole,
    WidthRole,   // 0 when unknown
    HeightRole,  // 0 when unknown
    DurationSecondsRole,  // -1 when unknown
  };

  explicit StagedAttachmentListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return int(_items.size()); }
  const QList<StagedAttachment>& items() const { return _items; }
  // The row's item; an out-of-range row gives an empty item.
  StagedAttachment itemAt(int row) const;

  void sync(const QList<StagedAttachment>& items);

 signals:
  void countChanged();

 private:
  void updateRow(qsizetype row, const StagedAttachment& item);

  QList<StagedAttachment> _items;
};

}  // namespace velmo::chats
