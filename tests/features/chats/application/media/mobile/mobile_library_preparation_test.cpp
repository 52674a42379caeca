/*
 * Runs MobileLibraryPreparation over a real AttachmentPreparationSession with a fake store and
 * queued file names. Picks and library imports pass through the same queue: a test or the importer
 * pushes a list of names, the session asks its picker or clipboard, and the front list becomes the
 * answer. The importer then reports which entry ids are new, and the tests link library items to
 * staged entries through those ids. Results are read back as file names in session order, next to
 * a count of imports.
 */
#include "features/chats/application/media/mobile/mobile_library_preparation.h"
#include "staging_test_support.h"

#include <deque>

namespace velmo::chats {
namespace {

using namespace staging_test;

// Picks and clipboard reads answered at once from a queue of file names.
class QueuedSources final : public AttachmentPicker, public AttachmentClipboard {
 public:
  QCoro::Task<AttachmentSelection> choose(AttachmentPickFilter) override { return next(); }
  QCoro::Task<AttachmentSelection> read() override { return next(); }
  std::deque<QStringList> queue;

 private:
  // Picker and clipboard share this queue, so names have to be pushed in the order the session
  // will ask for them. With nothing queued the answer is an empty selection rather than a wait.
  QCoro::Task<AttachmentSelection> next() {
    QStringList names = queue.empty() ? QStringList() : queue.front();
    if (!queue.empty()) queue.pop_front();
    co_return readySelection(names);
  }
};

LibraryMedia media(const QString& id) { return LibraryMedia{id, MessageAttachmentKind::image}; }

class MobileLibraryPreparationTest : public ::testing::Test {
 protected:
  // The preparation goes before the session it works on. Events are drained last, while the store
  // and the sources are still alive for any work left in the queue.
  void TearDown() override {
    preparation.reset();
    session.reset();
    test::drainEvents();
  }

  // The library item `id` stages the files named in `files` (one library item may give several).
  MobileLibraryPreparation::ImportLibraryItem importer() {
    // This runs from a member initialiser, before `files` and `imports` are constructed. Capturing
    // `this` is fine there, but the lambda must not be called until the fixture is complete.
    return [this](LibraryMedia item, AttachmentImportCancellation,
                  std::function<void(QString)> onStaged) -> QCoro::Task<void> {
      ++imports;
      // The ids held before the import are kept so that the new ones can be told apart afterwards.
      // For item C the difference is two ids, so onStaged runs twice for one library item.
      const QStringList before = idsOf(session->items());
      sources->queue.push_back(files.value(item.id));
      co_await session->appendClipboard();
      for (const QString& id : idsOf(session->items())) {
        if (!before.contains(id)) onStaged(id);
      }
    };
  }

  // The names are queued before chooseFiles() runs, because choose() takes the front entry as soon
  // as it is asked.
  void pick(const QStringList& names) {
    sources->queue.push_back(names);
    ASSERT_TRUE(test::await(session->chooseFiles()));
  }
  QStringList staged() const { return namesOf(session->items()); }

  std::shared_ptr<FakeAttachmentStore> store = std::make_shared<FakeAttachmentStore>();
  std::shared_ptr<QueuedSources> sources = std::make_shared<QueuedSources>();
  // The same object is passed as picker and as clipboard, which lets chooseFiles() and
  // appendClipboard() draw from one queue.
  std::shared_ptr<AttachmentPreparationSession> session = std::make_shared<AttachmentPreparationSession>(
      store, sources, sources, namingImporter(), std::make_shared<FakeClock>(DateTime::utc(2024, 5, 10, 12)),
      [] {});
  AttachmentImportCancellation cancellation;
  std::unique_ptr<MobileLibraryPreparation> preparation =
      std::make_unique<MobileLibraryPreparation>(session, cancellation, importer());
  QMap<QString, QStringList> files{{QStringLiteral("A"), {QStringLiteral("a.jpg")}},
                                   {QStringLiteral("B"), {QStringLiteral("b.jpg")}},
                                   {QStringLiteral("C"), {QStringLiteral("c1.jpg"), QStringLiteral("c2.jpg")}}};
  int imports = 0;
};

TEST_F(MobileLibraryPreparationTest, PreparedItemsFollowTheSelectionOrderInThePlacesTheyHold) {
  pick({QStringLiteral("x.png")});
  test::await(preparation->prepare({media(QStringLiteral("A"))}));
  pick({QStringLiteral("y.png")});
  // A already holds the second place and keeps it. B is new, so it lands behind y.png, which was
  // picked in between.
  test::await(preparation->prepare({media(QStringLiteral("A")), media(QStringLiteral("B"))}));
  EXPECT_EQ(staged(), (QStringList{"x.png", "a.jpg", "y.png", "b.jpg"}));
  EXPECT_EQ(imports, 2) << "an item prepared before is not imported again";

  // Library items hold places two and four. Reversing the selection swaps b.jpg and a.jpg between
  // those two places, while the picked files x.png and y.png stay where they are.
  test::await(preparation->prepare({media(QStringLiteral("B")), media(QStringLiteral("A"))}));
  EXPECT_EQ(staged(), (QStringList{"x.png", "b.jpg", "y.png", "a.jpg"}));
  EXPECT_EQ(imports, 2);
}

TEST_F(MobileLibraryPreparationTest, ReconcileRemovesWhatDeselectedOrPartlyRemovedItemsStaged) {
  pick({QStringLiteral("x.png")});
  test::await(preparation->prepare({media(QStringLiteral("C")), media(QStringLiteral("A"))}));
  ASSERT_EQ(staged(), (QStringList{"x.png", "c1.jpg", "c2.jpg", "a.jpg"}));
  ASSERT_EQ(preparation->preparedIds(QStringLiteral("C")).size(), 2);

  test::await(preparation->reconcile({media(QStringLiteral("C")), media(QStringLiteral("A"))}));
  EXPECT_EQ(staged(), (QStringList{"x.png", "c1.jpg", "c2.jpg", "a.jpg"})) << "nothing changed, nothing removed";

  test::await(preparation->reconcile({media(QStringLiteral("A"))}));
  EXPECT_EQ(staged(), (QStringList{"x.png", "a.jpg"})) << "both entries of the deselected item went";
  EXPECT_TRUE(preparation->preparedIds(QStringLiteral("C")).isEmpty());

  test::await(preparation->prepare({media(QStringLiteral("A")), media(QStringLiteral("C"))}));
  ASSERT_EQ(staged(), (QStringList{"x.png", "a.jpg", "c1.jpg", "c2.jpg"}));
  // Removing c1.jpg directly in the session leaves c2.jpg behind. C is still selected in the
  // reconcile that follows, yet c2.jpg has to go too.
  test::await(session->remove(preparation->preparedIds(QStringLiteral("C")).first()));
  test::await(preparation->reconcile({media(QStringLiteral("A")), media(QStringLiteral("C"))}));
  EXPECT_EQ(staged(), (QStringList{"x.png", "a.jpg"})) << "one removed entry makes the whole item stale";
}

TEST_F(MobileLibraryPreparationTest, RemovalFailuresAreThrownTogetherAfterEveryRemovalWasTried) {
  test::await(preparation->prepare({media(QStringLiteral("C"))}));
  // Both releases fail, so a count of two failures shows that the second removal was tried after
  // the first had failed. The entries leave the session even though their release failed.
  store->failReleases = {QStringLiteral("c1.jpg"), QStringLiteral("c2.jpg")};
  bool failed = false;
  try {
    test::await(preparation->reconcile({}));
  } catch (const AttachmentImportException& error) {
    failed = true;
    EXPECT_EQ(error.kind(), AttachmentImportFailure::cleanup);
    EXPECT_EQ(error.cleanupFailures().size(), 2u);
  }
  EXPECT_TRUE(failed);
  EXPECT_TRUE(staged().isEmpty());
}

TEST_F(MobileLibraryPreparationTest, ACancelledPreparationImportsNothing) {
  // The preparation was built with this cancellation, so cancelling it before prepare() must keep
  // the importer from being called at all. The call still finishes normally instead of throwing.
  cancellation.cancel();
  test::await(preparation->prepare({media(QStringLiteral("A"))}));
  EXPECT_EQ(imports, 0);
  EXPECT_TRUE(staged().isEmpty());
}

}  // namespace
}  // namespace velmo::chats
