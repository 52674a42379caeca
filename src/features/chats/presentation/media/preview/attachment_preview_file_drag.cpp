/*
 * Tracks a drag by item id and target row, and turns a drop into at most one move request. start
 * sets both values and cancel clears both, so the target is -1 exactly while no drag runs.
 */
#include "features/chats/presentation/media/preview/attachment_preview_file_drag.h"

#include "features/chats/presentation/media/preview/attachment_preview_items.h"

#include <algorithm>
#include <cmath>

namespace velmo::chats::media {

void AttachmentPreviewFileDrag::setItemIds(const QStringList& ids) {
  if (ids == _ids) return;
  _ids = ids;
  cancel();
  emit itemIdsChanged();
}

void AttachmentPreviewFileDrag::setEditable(bool editable) {
  if (editable == _editable) return;
  _editable = editable;
  if (!editable) cancel();
  emit editableChanged();
}

bool AttachmentPreviewFileDrag::start(const QString& id) {
  if (!_editable || _draggedId || !_ids.contains(id)) return false;
  _draggedId = id;
  _target = int(_ids.indexOf(id));
  emit dragChanged();
  return true;
}

void AttachmentPreviewFileDrag::update(double contentY) {
  if (!_draggedId || _rowHeight <= 0 || _ids.isEmpty()) return;
  // With rows of 104, a pointer at 250 gives floor(2.4) = row 2. Positions above the list clamp to
  // row 0, those below to the last row.
  const int target = int(std::clamp(std::floor(contentY / _rowHeight), 0.0, double(_ids.size() - 1)));
  if (target == _target) return;
  _target = target;
  emit dragChanged();
}

void AttachmentPreviewFileDrag::drop(bool inside) {
  if (!_draggedId) return;
  const int from = int(_ids.indexOf(*_draggedId));
  const int to = _target;
  // Clears the drag after both rows are read and before the request goes out, so a handler that
  // changes the item ids finds no drag to cancel.
  cancel();
  if (inside && AttachmentPreviewFileList::acceptsMove(from, to, _ids.size(), _editable)) emit moveRequested(from, to);
}

void AttachmentPreviewFileDrag::cancel() {
  if (!_draggedId) return;
  _draggedId.reset();
  _target = -1;
  emit dragChanged();
}

}  // namespace velmo::chats::media

#include "moc_attachment_preview_file_drag.cpp"
