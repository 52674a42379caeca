/*
 * Checks a list model against a scripted library. Each update() hands the model a library, the
 * full list of items so far and the selection in order, and the tests read the outcome from the
 * roles and the model's change signals. Pictures come separately: loadThumbnail(row) asks the
 * library, and the tests drain events before reading the roles. The scripted library notes every
 * request and can hold its answer, so that a test can swap libraries while a load is under way.
 */
#include "features/chats/presentation/composer/attach/mobile_library_tile_model.h"
#include "staging_test_support.h"

#include <QSignalSpy>

namespace velmo::chats {
namespace {

using namespace staging_test;

// Serves a thumbnail named after the item; each answer can be held until the test opens it.
class ThumbnailLibrary final : public MediaLibrary {
 public:
  QCoro::Task<bool> requestAccess() override { co_return true; }
  QCoro::Task<QList<LibraryMedia>> loadPage(int) override { co_return QList<LibraryMedia>(); }
  // The item is taken by value: the coroutine keeps its own copy, so the id is still valid when a
  // held call resumes.
  QCoro::Task<QByteArray> loadThumbnail(LibraryMedia item) override {
    asked << item.id;
    if (hold) {
      const async::SharedFuture<void> gate = gates.make();
      co_await gate;
    }
    co_return item.id.toUtf8();
  }
  void cancelImports() override {}

  bool hold = false;
  QStringList asked;
  Gates gates;
};

QList<LibraryMedia> itemsNamed(const QStringList& ids) {
  QList<LibraryMedia> items;
  for (const QString& id : ids) items << LibraryMedia{id};
  return items;
}

// Every value is read as text, so a bool role gives "true" or "false" and a number its digits.
QStringList column(const MobileLibraryTileModel& model, int role) {
  QStringList values;
  for (int row = 0; row < model.rowCount(); ++row) values << model.data(model.index(row), role).toString();
  return values;
}

TEST(MobileLibraryTileModelTest, APageAppendsRowsAndASelectionOnlyRenumbers) {
  auto library = std::make_shared<ThumbnailLibrary>();
  MobileLibraryTileModel model;
  const QList<LibraryMedia> first = itemsNamed({"a", "b", "c"});
  model.update(library, first, {});

  // The spies start after the first fill, so only the later updates are counted.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
  const QList<LibraryMedia> both = first + itemsNamed({"d", "e"});
  // Numbers follow the order of selection, not of rows: a is 1, d is 2, b is 3, and 0 marks an
  // unselected row.
  model.update(library, both, {both.at(0), both.at(3), both.at(1)});
  EXPECT_EQ(resets.count(), 0) << "the grid keeps its place and its tiles";
  ASSERT_EQ(inserts.count(), 1);
  EXPECT_EQ(inserts.first().at(1).toInt(), 3);
  EXPECT_EQ(inserts.first().at(2).toInt(), 4);
  EXPECT_EQ(column(model, MobileLibraryTileModel::LibraryIdRole), (QStringList{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(column(model, MobileLibraryTileModel::NumberRole), (QStringList{"1", "3", "0", "2", "0"}));

  // Deselecting the first renumbers the others in place.
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  model.update(library, both, {both.at(3), both.at(1)});
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(column(model, MobileLibraryTileModel::NumberRole), (QStringList{"0", "2", "0", "1", "0"}));
  // a goes from 1 to 0, b from 3 to 2 and d from 2 to 1, with one signal for each row; a and b
  // merged into one range would count 2.
  EXPECT_EQ(changes.count(), 3) << "a, b and d changed their numbers";

  // Another library starts over.
  model.update(std::make_shared<ThumbnailLibrary>(), itemsNamed({"x"}), {});
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(column(model, MobileLibraryTileModel::LibraryIdRole), QStringList{"x"});
}

TEST(MobileLibraryTileModelTest, AVideoShowsItsLengthAndAPhotoNothing) {
  MobileLibraryTileModel model;
  // 754.9 seconds are 12 minutes and 34.9 seconds, and the fraction is dropped. The photo has a
  // length too, but its kind keeps it from showing.
  model.update(std::make_shared<ThumbnailLibrary>(),
               {LibraryMedia{QStringLiteral("clip"), MessageAttachmentKind::video, 754.9},
                LibraryMedia{QStringLiteral("unknown"), MessageAttachmentKind::video},
                LibraryMedia{QStringLiteral("photo"), MessageAttachmentKind::image, 5.0}},
               {});
  EXPECT_EQ(column(model, MobileLibraryTileModel::DurationRole), (QStringList{"12:34", "", ""}));
  EXPECT_EQ(column(model, MobileLibraryTileModel::VideoRole), (QStringList{"true", "true", "false"}));
}

TEST(MobileLibraryTileModelTest, EachThumbnailLoadsOnceAndALateOneOfAReplacedLibraryIsDropped) {
  auto library = std::make_shared<ThumbnailLibrary>();
  MobileLibraryTileModel model;
  model.update(library, itemsNamed({"a", "b"}), {});
  model.loadThumbnail(1);
  model.loadThumbnail(1);  // the tile was made again (scrolled out and back)
  model.loadThumbnail(7);  // no such row
  test::drainEvents();
  EXPECT_EQ(library->asked, QStringList{"b"});
  EXPECT_TRUE(model.data(model.index(1), MobileLibraryTileModel::ThumbnailLoadedRole).toBool());
  EXPECT_EQ(model.data(model.index(1), MobileLibraryTileModel::ThumbnailRole).toByteArray(), QByteArray("b"));
  EXPECT_FALSE(model.data(model.index(0), MobileLibraryTileModel::ThumbnailLoadedRole).toBool());

  // A page later the loaded thumbnail is still there.
  model.update(library, itemsNamed({"a", "b", "c"}), {});
  EXPECT_EQ(model.data(model.index(1), MobileLibraryTileModel::ThumbnailRole).toByteArray(), QByteArray("b"));

  // Held only from here on, so the load of row 0 waits on its gate while the library is replaced.
  library->hold = true;
  model.loadThumbnail(0);
  auto next = std::make_shared<ThumbnailLibrary>();
  // The new item has the same id and row as the old one, so neither can tell the late picture
  // apart.
  model.update(next, itemsNamed({"a"}), {});
  library->gates.openAll();
  test::drainEvents();
  EXPECT_FALSE(model.data(model.index(0), MobileLibraryTileModel::ThumbnailLoadedRole).toBool())
      << "the old library's picture does not show in the new one";
  model.loadThumbnail(0);
  test::drainEvents();
  EXPECT_EQ(next->asked, QStringList{"a"}) << "the new library is asked again";
  EXPECT_EQ(model.data(model.index(0), MobileLibraryTileModel::ThumbnailRole).toByteArray(), QByteArray("a"));
}

}  // namespace
}  // namespace velmo::chats
