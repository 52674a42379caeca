#pragma once

#include "features/chats/application/media/mobile/media_library.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats {

// QML needs the base type declared to read the sheet's tile list.
struct SheetForeignAbstractItemModel {
  Q_GADGET
  QML_FOREIGN(QAbstractItemModel)
  QML_ANONYMOUS
};

// The tiles of the phones' attachment sheet: one row per loaded library item in library order,
// with its number in the selection and, once a tile asks for it, its thumbnail. A new page only
// appends rows and a new selection only changes numbers, so the grid keeps its place and its
// tiles; each item's thumbnail is loaded once per library.
class MobileLibraryTileModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    LibraryIdRole = Qt::UserRole + 1,
    VideoRole,
    DurationRole,  // a video's length as "m:ss"; empty when unknown or not a video
    NumberRole,    // the number on the selection badge; 0 when not selected
    ThumbnailRole,
    ThumbnailLoadedRole,  // the library has answered (the bytes may still be empty)
  };

  explicit MobileLibraryTileModel(QObject* parent = nullptr);

  // Takes the library's items and the selection in the order of selecting. Another library drops
  // every thumbnail.
  void update(const std::shared_ptr<MediaLibrary>& library, const QList<LibraryMedia>& items,
              const QList<LibraryMedia>& selected);

  // Loads the thumbnail of the tile at `row` unless it was asked for already.
  void loadThumbnail(int row);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  struct Tile {
    LibraryMedia item;
    int number = 0;
  };

  QCoro::Task<void> fetchThumbnail(std::shared_ptr<MediaLibrary> library, LibraryMedia item, quint64 generation);
  int rowOf(const QString& libraryId) const;

  std::shared_ptr<MediaLibrary> _library;
  QList<Tile> _tiles;
  QHash<QString, QByteArray> _thumbnails;
  QSet<QString> _asked;
  // Moves on with every library, so that a late thumbnail of the previous one is dropped.
  quint64 _generation = 0;
};

}  // namespace velmo::chats
