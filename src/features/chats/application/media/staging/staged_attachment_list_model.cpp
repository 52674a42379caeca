/*
 * Presents the staged items as a flat Qt list and brings it in line with a new list step by step.
 * sync first drops vanished rows, then settles the rows from top to bottom, so the rows above the
 * current one already match. Each structural change to `_items` stands between the matching begin
 * and end calls, which Qt needs to keep views and persistent indexes right. updateRow handles
 * items that keep their row but differ in content.
 */
#include "features/chats/application/media/staging/staged_attachment_list_model.h"

#include "features/chats/domain/enum_names.h"

#include <QSet>

#include <algorithm>

namespace velmo::chats {
namespace {

// Searches from `from` onwards and gives -1 when the id does not occur there.
qsizetype rowOf(const QList<StagedAttachment>& items, const QString& id, qsizetype from) {
  for (qsizetype row = from; row < items.size(); ++row) {
    if (items[row].id == id) return row;
  }
  return -1;
}

bool sameItem(const StagedAttachment& a, const StagedAttachment& b) {
  return a.id == b.id && a.attachment == b.attachment && a.asFile == b.asFile;
}

}  // namespace

StagedAttachmentListModel::StagedAttachmentListModel(QObject* parent) : QAbstractListModel(parent) {}

int StagedAttachmentListModel::rowCount(const QModelIndex& parent) const {
  // A flat list has no children, so a valid parent has zero rows, as Qt expects of list models.
  return parent.isValid() ? 0 : int(_items.size());
}

QHash<int, QByteArray> StagedAttachmentListModel::roleNames() const {
  return {{IdRole, "stagedId"},       {NameRole, "name"},       {KindRole, "kind"},
          {AsFileRole, "asFile"},     {SizeBytesRole, "sizeBytes"}, {MimeTypeRole, "mimeType"},
          {WidthRole, "mediaWidth"},  {HeightRole, "mediaHeight"}, {DurationSecondsRole, "durationSeconds"}};
}

QVariant StagedAttachmentListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= _items.size()) return {};
  const StagedAttachment& item = _items[index.row()];
  const MessageAttachmentPtr& attachment = item.attachment;
  switch (role) {
    case IdRole:
      return item.id;
    case AsFileRole:
      return item.asFile;
    default:
      break;
  }
  // The id and file mode were answered above without the attachment; the remaining roles give an
  // invalid value when there is none.
  if (!attachment) return {};
  switch (role) {
    case NameRole:
      return attachment->name();
    case KindRole:
      return enumName(attachment->kind());
    case SizeBytesRole:
      return attachment->sizeBytes().value_or(-1);
    case MimeTypeRole:
      return attachment->mimeType().value_or(QString());
    case WidthRole:
      return attachment->width().value_or(0);
    case HeightRole:
      return attachment->height().value_or(0);
    case DurationSecondsRole:
      return attachment->durationSeconds().value_or(-1.0);
    default:
      return {};
  }
}

void StagedAttachmentListModel::updateRow(qsizetype row, const StagedAttachment& item) {
  // Without this check each sync would make the views refresh every row.
  if (sameItem(_items[row], item)) return;
  _items[row] = item;
  const QModelIndex changed = index(int(row));
  // No roles are named, which tells the views that any of them may have changed.
  emit dataChanged(changed, changed);
}

StagedAttachment StagedAttachmentListModel::itemAt(int row) const {
  return row >= 0 && row < _items.size() ? _items[row] : StagedAttachment{};
}

void StagedAttachmentListModel::sync(const QList<StagedAttachment>& items) {
  // Compared at the end, so countChanged comes at most once per sync, and not at all when one item
  // replaces another.
  const qsizetype before = _items.size();
  QSet<QString> kept;
  for (const StagedAttachment& item : items) kept.insert(item.id);

  // Rows whose item is gone, from the bottom up.
  for (qsizetype row = _items.size() - 1; row >= 0; --row) {
    // Going upwards, a removal shifts only rows that were already visited.
    if (kept.contains(_items[row].id)) continue;
    beginRemoveRows({}, int(row), int(row));
    _items.removeAt(row);
    endRemoveRows();
  }
  // Then row by row: the right item already there, the item in the way moved down to its place
  // (one item moved towards the end), the wanted item moved up from further down, or a new one.
  for (qsizetype row = 0; row < items.size(); ++row) {
    const StagedAttachment& wanted = items[row];
    // Recognises one item dragged down. From a, b, c to b, c, a, row 0 holds a and row 1 the
    // wanted b, so a goes straight to row 2: one move instead of pulling b and c up separately.
    if (row < _items.size() && _items[row].id != wanted.id && row + 1 < _items.size() &&
        _items[row + 1].id == wanted.id) {
      // Limited to the last current row, since new items may not be inserted yet. From a, b to b,
      // c, a, the place of a is 2 but the last row is 1; inserting c later pushes a to 2.
      const qsizetype to = std::min(rowOf(items, _items[row].id, row + 1), _items.size() - 1);
      // Qt counts the destination before the row is taken out, so a move down to row 2 is
      // announced as 3, while QList::move takes the final index 2.
      beginMoveRows({}, int(row), int(row), {}, int(to + 1));
      _items.move(row, to);
      endMoveRows();
    }
    if (row < _items.size() && _items[row].id == wanted.id) {
      updateRow(row, wanted);
      continue;
    }
    const qsizetype from = rowOf(_items, wanted.id, row + 1);
    if (from >= 0) {
      // For a move upwards the destination is the row itself, with no 1 added.
      beginMoveRows({}, int(from), int(from), {}, int(row));
      _items.move(from, row);
      endMoveRows();
      // The moved item may also have a new file mode or attachment.
      updateRow(row, wanted);
      continue;
    }
    beginInsertRows({}, int(row), int(row));
    _items.insert(row, wanted);
    endInsertRows();
  }
  if (_items.size() != before) emit countChanged();
}

}  // namespace velmo::chats

#include "moc_staged_attachment_list_model.cpp"
