/*
 * Turns staged items into rows and serves them to Qt views through the list-model interface. `of`
 * builds a row from an item, `data` reads its fields or derives labels and icons from them on
 * request, and `sync` edits the stored list step by step into the wanted one. Each structural edit
 * is wrapped in the matching begin/end calls, so that attached views can follow it without a
 * reset.
 */
#include "features/chats/presentation/media/preview/attachment_preview_tile_model.h"

#include "core/controls/icon_name.h"
#include "features/chats/domain/enum_names.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/preview/attachment_preview_layout.h"
#include "features/chats/presentation/media/rules/media_labels.h"

#include <QSet>

namespace velmo::chats::media {

AttachmentPreviewTileRow AttachmentPreviewTileRow::of(const StagedAttachment& item, int index, QRectF rect) {
  const MessageAttachmentKind kind = stagedEffectiveKind(item);
  return {item.id, index, item.attachment, enumName(kind),
          kind == MessageAttachmentKind::image || kind == MessageAttachmentKind::video, rect};
}

int AttachmentPreviewTileModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so a valid parent, meaning a row, has no children.
  return parent.isValid() ? 0 : int(_rows.size());
}

QVariant AttachmentPreviewTileModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  const AttachmentPreviewTileRow& row = _rows[index.row()];
  switch (role) {
    case IdRole:
      return row.id;
    case IndexRole:
      return row.index;
    case AttachmentRole:
      return QVariant::fromValue(row.attachment);
    case KindRole:
      return row.kind;
    case VisualRole:
      return row.visual;
    case NameRole:
      return row.attachment ? row.attachment->name() : QString();
    case SizeLabelRole:
      return mediaSizeLabel(row.attachment ? row.attachment->sizeBytes().value_or(0) : 0);
    case IconRole:
      // The row stores its kind as a name, so it is turned back into the enum here; a name that
      // doesn't parse gets the file icon.
      return icons::valueName(mediaIcon(enumFromName<MessageAttachmentKind>(row.kind).value_or(MessageAttachmentKind::file)));
    case RectRole:
      return row.rect;
    default:
      return {};
  }
}

QHash<int, QByteArray> AttachmentPreviewTileModel::roleNames() const {
  return {{IdRole, "itemId"},   {IndexRole, "itemIndex"}, {AttachmentRole, "attachment"}, {KindRole, "kind"},
          {VisualRole, "visual"}, {NameRole, "name"},       {SizeLabelRole, "sizeLabel"},
          {IconRole, "iconName"}, {RectRole, "rect"}};
}

// Matches rows by id alone, so it relies on each id occurring once per list. From A, B, C to C, A,
// D: B is removed, C moves from 1 to 0, A already fits, and D is inserted at 2.
void AttachmentPreviewTileModel::sync(const QList<AttachmentPreviewTileRow>& rows) {
  QSet<QString> wanted;
  for (const AttachmentPreviewTileRow& row : rows) wanted.insert(row.id);
  // Going backwards keeps the indexes still to be visited right after a removal.
  for (qsizetype i = _rows.size() - 1; i >= 0; --i) {
    if (wanted.contains(_rows[i].id)) continue;
    beginRemoveRows({}, int(i), int(i));
    _rows.removeAt(i);
    endRemoveRows();
  }
  // Row by row into the wanted order: a row that exists moves up to its place, a new one is
  // inserted there; what stays keeps its delegate.
  for (qsizetype i = 0; i < rows.size(); ++i) {
    qsizetype at = -1;
    // Places before `i` are already settled, so the search starts at `i`, and a move can only go
    // up.
    for (qsizetype j = i; j < _rows.size(); ++j) {
      if (_rows[j].id == rows[i].id) {
        at = j;
        break;
      }
    }
    if (at < 0) {
      beginInsertRows({}, int(i), int(i));
      _rows.insert(i, rows[i]);
      endInsertRows();
      continue;
    }
    if (at != i) {
      // Qt counts the destination before the move; as `at` is greater than `i`, it is simply `i`.
      beginMoveRows({}, int(at), int(at), {}, int(i));
      _rows.move(at, i);
      endMoveRows();
    }
    // Unchanged rows send no signal, which spares their delegates needless updates.
    if (_rows[i] == rows[i]) continue;
    _rows[i] = rows[i];
    emit dataChanged(index(int(i)), index(int(i)));
  }
}

}  // namespace velmo::chats::media

#include "moc_attachment_preview_tile_model.cpp"
