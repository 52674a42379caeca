/*
 * Maps the loaded library items and the selection to list rows and fetches thumbnails when a tile
 * asks. update() compares the new items with the present rows and either resets the model or
 * touches only changed numbers and the new tail. Thumbnails sit in a map keyed by item id, not in
 * the tiles, so they survive a reset of the rows while the library stays the same; data() joins
 * the two.
 */
#include "features/chats/presentation/composer/attach/mobile_library_tile_model.h"

#include "core/errors/errors.h"
#include "features/chats/presentation/media/rules/media_labels.h"

#include <QPointer>

namespace velmo::chats {

MobileLibraryTileModel::MobileLibraryTileModel(QObject* parent) : QAbstractListModel(parent) {}

void MobileLibraryTileModel::update(const std::shared_ptr<MediaLibrary>& library, const QList<LibraryMedia>& items,
                                    const QList<LibraryMedia>& selected) {
  // The number is the place in the selection counted from 1: with b and then a selected, a gets 2
  // and an unselected c gets 0.
  auto numberOf = [&selected](const QString& libraryId) {
    for (qsizetype i = 0; i < selected.size(); ++i) {
      if (selected.at(i).id == libraryId) return int(i + 1);
    }
    return 0;
  };

  const bool sameLibrary = library == _library;
  // Stays true when the present rows are an unchanged start of `items`: rows a, b against items a,
  // b, c append, while items a, c or a alone reset. Equal lists pass too, so a mere change of
  // selection avoids a reset.
  bool appended = sameLibrary && items.size() >= _tiles.size();
  for (qsizetype i = 0; appended && i < _tiles.size(); ++i) appended = _tiles.at(i).item == items.at(i);

  if (!appended) {
    beginResetModel();
    if (!sameLibrary) {
      _library = library;
      _thumbnails.clear();
      _asked.clear();
      ++_generation;
    }
    _tiles.clear();
    for (const LibraryMedia& item : items) _tiles.append({item, numberOf(item.id)});
    endResetModel();
    return;
  }

  for (qsizetype i = 0; i < _tiles.size(); ++i) {
    const int number = numberOf(_tiles.at(i).item.id);
    if (number == _tiles.at(i).number) continue;
    _tiles[i].number = number;
    emit dataChanged(index(int(i)), index(int(i)), {NumberRole});
  }
  if (items.size() > _tiles.size()) {
    beginInsertRows({}, int(_tiles.size()), int(items.size() - 1));
    for (qsizetype i = _tiles.size(); i < items.size(); ++i) _tiles.append({items.at(i), numberOf(items.at(i).id)});
    endInsertRows();
  }
}

void MobileLibraryTileModel::loadThumbnail(int row) {
  if (row < 0 || row >= _tiles.size() || !_library) return;
  const LibraryMedia& item = _tiles.at(row).item;
  if (_asked.contains(item.id)) return;
  // Marked before the fetch and not unmarked on failure, so neither a running fetch nor a failed
  // one is repeated until the library changes.
  _asked.insert(item.id);
  fetchThumbnail(_library, item, _generation);
}

// Library and item are taken by value, because the rows may be rebuilt or the library replaced
// during the await.
QCoro::Task<void> MobileLibraryTileModel::fetchThumbnail(std::shared_ptr<MediaLibrary> library, LibraryMedia item,
                                                         quint64 generation) {
  const QPointer<MobileLibraryTileModel> self(this);
  QByteArray bytes;
  try {
    bytes = co_await library->loadThumbnail(item);
  } catch (const std::exception& error) {
    // The tile keeps its plain surface; nothing else depends on the picture.
    ErrorReporter::report(error, QStringLiteral("library thumbnail"));
  }
  if (!self || self->_generation != generation) co_return;
  _thumbnails.insert(item.id, bytes);
  // Looked up afresh, as the item may have moved or gone during the await; the bytes are kept
  // either way.
  const int row = rowOf(item.id);
  if (row >= 0) emit dataChanged(index(row), index(row), {ThumbnailRole, ThumbnailLoadedRole});
}

int MobileLibraryTileModel::rowOf(const QString& libraryId) const {
  for (qsizetype i = 0; i < _tiles.size(); ++i) {
    if (_tiles.at(i).item.id == libraryId) return int(i);
  }
  return -1;
}

int MobileLibraryTileModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_tiles.size());
}

QVariant MobileLibraryTileModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _tiles.size()) return {};
  const Tile& tile = _tiles.at(index.row());
  const bool video = tile.item.kind == MessageAttachmentKind::video;
  switch (role) {
    case LibraryIdRole:
      return tile.item.id;
    case VideoRole:
      return video;
    case DurationRole:
      return video && tile.item.durationSeconds ? media::mediaDurationLabel(*tile.item.durationSeconds) : QString();
    case NumberRole:
      return tile.number;
    case ThumbnailRole:
      return _thumbnails.value(tile.item.id);
    case ThumbnailLoadedRole:
      // Tells a failed load, stored as empty bytes, from one still pending, since value() above
      // gives empty bytes for both.
      return _thumbnails.contains(tile.item.id);
    default:
      return {};
  }
}

QHash<int, QByteArray> MobileLibraryTileModel::roleNames() const {
  return {{LibraryIdRole, "libraryId"},   {VideoRole, "video"},         {DurationRole, "duration"},
          {NumberRole, "number"},         {ThumbnailRole, "thumbnail"}, {ThumbnailLoadedRole, "thumbnailLoaded"}};
}

}  // namespace velmo::chats

#include "moc_mobile_library_tile_model.cpp"
