/*
 * Checks the controller behind the phone's attachment sheet against a fake media library and fake
 * file sources. Library access leads to pages of media and a numbered selection, while paste,
 * music and files go through the preparation session. An import returns true or false when it
 * closes the sheet and no value when the sheet stays open or has already ended. Answers are
 * released by hand, so a test can cancel between a request and its result.
 */
#include "features/chats/presentation/composer/attach/mobile_attachment_picker_controller.h"
#include "staging_test_support.h"

#include <deque>

namespace velmo::chats {
namespace {

using namespace staging_test;

// A device library with the test's access answer and page sizes; the access request can be held.
class FakeLibrary final : public MediaLibrary {
 public:
  // The access answer is read after the gate opens, so a test can hold the request and act on the
  // controller while it waits.
  QCoro::Task<bool> requestAccess() override {
    ++accessRequests;
    if (holdAccess) {
      const async::SharedFuture<void> gate = gates.make();
      co_await gate;
    }
    co_return granted;
  }
  // Takes the next size from the queue, and an exhausted queue gives an empty page. Ids join page
  // and position, so the first item of page 1 is p1-0 and no two pages share an id.
  QCoro::Task<QList<LibraryMedia>> loadPage(int pageIndex) override {
    pagesAsked << pageIndex;
    const int size = pageSizes.empty() ? 0 : pageSizes.front();
    if (!pageSizes.empty()) pageSizes.pop_front();
    QList<LibraryMedia> page;
    for (int i = 0; i < size; ++i) page << LibraryMedia{QStringLiteral("p%1-%2").arg(pageIndex).arg(i)};
    co_return page;
  }
  QCoro::Task<QByteArray> loadThumbnail(LibraryMedia) override { co_return QByteArray(); }
  void cancelImports() override {}

  bool granted = true;
  bool holdAccess = false;
  int accessRequests = 0;
  std::deque<int> pageSizes;
  QList<int> pagesAsked;
  Gates gates;
};

class MobileAttachmentPickerTest : public ::testing::Test {
 protected:
  // Sources and gates are released before the picker and the session go, so that coroutines
  // waiting on them are not left suspended. The drain then runs what is still queued.
  void TearDown() override {
    sources->answerRemaining();
    library->gates.openAll();
    picker.reset();
    session.reset();
    test::drainEvents();
  }

  std::shared_ptr<FakeAttachmentStore> store = std::make_shared<FakeAttachmentStore>();
  std::shared_ptr<FakeSources> sources = std::make_shared<FakeSources>();
  std::shared_ptr<AttachmentPreparationSession> session = std::make_shared<AttachmentPreparationSession>(
      store, sources, sources, namingImporter(), std::make_shared<FakeClock>(DateTime::utc(2024, 5, 10, 12)), [] {});
  std::shared_ptr<FakeLibrary> library = std::make_shared<FakeLibrary>();
  // Declared after the session and the library, because its initialiser uses both.
  std::unique_ptr<MobileAttachmentPickerController> picker =
      std::make_unique<MobileAttachmentPickerController>(session, library);
};

TEST_F(MobileAttachmentPickerTest, AccessDeniedShowsTheHintAndAFullPageKeepsLoadMore) {
  library->granted = false;
  test::await(picker->requestAccess());
  EXPECT_TRUE(picker->showsAccessHint());
  EXPECT_TRUE(picker->library()->items().isEmpty());
  EXPECT_TRUE(library->pagesAsked.isEmpty()) << "no page without access";

  library->granted = true;
  // A page of 48 counts as full and keeps loading possible; 47 is short and ends the library, with
  // 95 items in total. The last loadMore() therefore asks for nothing, and the pages stay at 0 and
  // 1.
  library->pageSizes = {48, 47};
  test::await(picker->requestAccess());
  EXPECT_FALSE(picker->showsAccessHint());
  EXPECT_TRUE(picker->library()->hasMore()) << "48 items: another page may follow";
  test::await(picker->loadMore());
  EXPECT_EQ(picker->library()->items().size(), 95);
  EXPECT_FALSE(picker->library()->hasMore()) << "47 items end the library";
  test::await(picker->loadMore());
  EXPECT_EQ(library->pagesAsked, (QList<int>{0, 1}));
}

// Numbers follow the order of selection from 1, and 0 means not selected. After a, b and c are
// chosen, removing a moves b from 2 to 1 and c from 3 to 2.
TEST_F(MobileAttachmentPickerTest, DeselectingTheFirstOfThreeRenumbersTheOthers) {
  const LibraryMedia a{QStringLiteral("a")}, b{QStringLiteral("b")}, c{QStringLiteral("c")};
  picker->toggle(a);
  picker->toggle(b);
  picker->toggle(c);
  picker->toggle(a);
  EXPECT_EQ(picker->selectionNumber(QStringLiteral("a")), 0);
  EXPECT_EQ(picker->selectionNumber(QStringLiteral("b")), 1);
  EXPECT_EQ(picker->selectionNumber(QStringLiteral("c")), 2);
}

// An empty result means different things by source: an empty clipboard returns no value and leaves
// the sheet usable, while a cancelled music dialog completes it with false. After that,
// chooseFiles() returns no value.
TEST_F(MobileAttachmentPickerTest, ImportsCompleteTheSheetOrLeaveItOpen) {
  QCoro::Task<std::optional<bool>> paste = picker->paste();
  EXPECT_TRUE(picker->busy());
  sources->answer(0, AttachmentSelection());
  EXPECT_EQ(test::await(std::move(paste)), std::nullopt) << "an empty clipboard keeps the sheet open";
  EXPECT_FALSE(picker->isCompleted());

  QCoro::Task<std::optional<bool>> music = picker->chooseMusic();
  EXPECT_EQ(sources->filters.back(), AttachmentPickFilter::audio);
  // Requests are numbered in the order they started across clipboard and dialog, so the paste was
  // 0 and this one is 1.
  sources->answer(1, AttachmentSelection());
  EXPECT_EQ(test::await(std::move(music)), std::optional<bool>(false)) << "a cancelled dialog closes with false";
  EXPECT_TRUE(picker->isCompleted());
  EXPECT_EQ(test::await(picker->chooseFiles()), std::nullopt) << "a completed sheet starts nothing";
}

TEST_F(MobileAttachmentPickerTest, ChosenFilesCloseTheSheetWithTrue) {
  QCoro::Task<std::optional<bool>> files = picker->chooseFiles();
  sources->answer(0, readySelection({QStringLiteral("report.pdf")}));
  EXPECT_EQ(test::await(std::move(files)), std::optional<bool>(true));
  // The sheet reports just true; the files themselves are handed over through the shared session.
  EXPECT_EQ(namesOf(session->items()), QStringList{"report.pdf"});
}

TEST_F(MobileAttachmentPickerTest, LateResultsAfterCancelAreDropped) {
  QCoro::Task<std::optional<bool>> files = picker->chooseFiles();
  // Cancelled while the dialog is still waiting, so the file that arrives afterwards yields no
  // value.
  picker->cancel();
  sources->answer(0, readySelection({QStringLiteral("late.pdf")}));
  EXPECT_EQ(test::await(std::move(files)), std::nullopt);

  library->holdAccess = true;
  auto other = std::make_unique<MobileAttachmentPickerController>(session, library);
  QCoro::Task<void> access = other->requestAccess();
  // Dismissed while the access request is held. When the gate opens, access is granted, but the
  // controller must not go on to load a page.
  other->dismissForSourceChange();
  library->gates.openAll();
  test::await(std::move(access));
  EXPECT_TRUE(other->shouldDismiss()) << "a replaced library closes the sheet with no value";
  EXPECT_TRUE(other->library()->items().isEmpty()) << "the old library's page is dropped";
  EXPECT_TRUE(library->pagesAsked.isEmpty());
}

}  // namespace
}  // namespace velmo::chats
