/*
 * Drives the composer's attachment actions with file dialogs, clipboard reads and previews that
 * wait on promises until the test answers them. A run takes a session from the environment, waits
 * for a source, stages the files and opens a preview, whose answer says whether the message was
 * sent. Tests start an action, answer the source, let events run, answer the preview and then
 * await the task; awaiting before the answers would wait on a promise nobody completes. The
 * callbacks read the fixture's fields when called, so a test can change the chat, the sign-in or
 * the mounted state in the middle of a run.
 */
#include "features/chats/presentation/composer/attach/composer_attachment_actions.h"
#include "staging_test_support.h"

#include <deque>
#include <functional>

namespace velmo::chats {
namespace {

using namespace staging_test;

// A file dialog and a clipboard whose every request waits until the test answers it, with files
// or with a failure.
class PendingSources final : public AttachmentPicker, public AttachmentClipboard {
 public:
  QCoro::Task<AttachmentSelection> choose(AttachmentPickFilter filter) override {
    filters.push_back(filter);
    return next(QStringLiteral("pick"));
  }
  QCoro::Task<AttachmentSelection> read() override { return next(QStringLiteral("paste")); }

  // Completes the oldest waiting request, whether it came from the dialog or the clipboard. An
  // empty list of names stands for a cancelled dialog or a clipboard without files.
  void answer(const QStringList& names) { open().setValue(readySelection(names)); }
  // The exception is rethrown where the waiting coroutine awaits its answer, so it reaches the
  // code under test as a failed dialog or clipboard read would.
  void fail(std::exception_ptr error) { open().setException(std::move(error)); }
  // Gives requests still waiting an empty selection, so that their coroutines can finish at
  // teardown. Completed ones are skipped, as a promise is answered once.
  void answerRemaining() {
    for (auto& request : _requests) {
      if (!request.isCompleted()) request.setValue(AttachmentSelection());
    }
  }

  QStringList calls;
  std::vector<AttachmentPickFilter> filters;

 private:
  // Finds the oldest request without an answer. With none waiting it throws, so a test that
  // answers before the action has asked fails at once instead of losing the answer.
  async::SharedPromise<AttachmentSelection>& open() {
    for (auto& request : _requests) {
      if (!request.isCompleted()) return request;
    }
    throw StateError(QStringLiteral("No request is waiting"));
  }
  // A QCoro task runs at once up to its first suspension, so the call is logged and the promise
  // queued before the caller gets the task back. That is why a test may answer right after
  // starting an action. The name is taken by value because the coroutine may outlive the caller's
  // string.
  QCoro::Task<AttachmentSelection> next(QString call) {
    calls << call;
    _requests.emplace_back();
    const async::SharedFuture<AttachmentSelection> answer = _requests.back().future();
    co_return co_await answer;
  }
  // A deque leaves existing elements in place when it grows at the end, so references returned by
  // open() stay valid as further requests are queued.
  std::deque<async::SharedPromise<AttachmentSelection>> _requests;
};

// The application's side: sessions over one store, a signed-in session the test can replace, and
// the chat's composition.
class FakeEnvironment final : public ComposerAttachmentEnvironment {
 public:
  // The sources object serves as both picker and clipboard, which puts both kinds of request in
  // one queue. Sessions are kept after their run so a test can still ask whether they were
  // cancelled or disposed, and they share one store, which shows assets left behind by any of
  // them.
  std::shared_ptr<AttachmentPreparationSession> createSession() override {
    auto session = std::make_shared<AttachmentPreparationSession>(
        store, sources, sources, namingImporter(), std::make_shared<FakeClock>(DateTime::utc(2024, 5, 10, 12)), [] {});
    sessions.push_back(session);
    return session;
  }
  // A sign-in is identified by the address, not by the number stored there. Replacing the pointer
  // with a new one holding the same 1 therefore counts as another sign-in.
  const void* session() const override { return signedIn.get(); }
  ChatComposition composition(const QString& chatId) const override {
    readChats << chatId;
    return current;
  }
  // Records the request without clearing or comparing anything; tests check which revision the
  // actions passed.
  void clearIfUnchanged(const QString& chatId, int revision) override { cleared << qMakePair(chatId, revision); }
  void discardPreparedMessages(const QString& chatId, const QList<QString>& ids) override {
    discarded << qMakePair(chatId, ids);
  }

  std::shared_ptr<FakeAttachmentStore> store = std::make_shared<FakeAttachmentStore>();
  std::shared_ptr<PendingSources> sources = std::make_shared<PendingSources>();
  std::shared_ptr<int> signedIn = std::make_shared<int>(1);
  ChatComposition current;
  std::vector<std::shared_ptr<AttachmentPreparationSession>> sessions;
  // Mutable because composition() is const and still logs the chat it was asked about.
  mutable QStringList readChats;
  QList<QPair<QString, int>> cleared;
  QList<QPair<QString, QList<QString>>> discarded;
};

class ComposerAttachmentActionsTest : public ::testing::Test {
 protected:
  void SetUp() override { environment->current.revision = 4; }

  // Sources are answered first and previews next, so that waiting coroutines can run to their end
  // while the objects they use still exist. The actions go after that, and the last drain handles
  // what their destruction leaves in the event queue.
  void TearDown() override {
    environment->sources->answerRemaining();
    answerPreviews(false);
    actions.reset();
    test::drainEvents();
  }

  // Wires the actions to the fixture. The lambdas capture this and look up the fields on each
  // call, so changing chatId or mounted later takes effect in a run already under way.
  std::unique_ptr<ComposerAttachmentActions> make() {
    ComposerAttachmentActions::Callbacks callbacks;
    callbacks.chatId = [this] { return chatId; };
    callbacks.mounted = [this] { return mounted; };
    callbacks.mayStart = [this] { return mayStart; };
    callbacks.desktop = [this] { return desktop; };
    callbacks.showFailure = [this](bool) { ++failures; };
    auto opener = [this](AttachmentPreviewRequest request) -> QCoro::Task<bool> { return preview(std::move(request)); };
    auto mobile = [this](std::shared_ptr<AttachmentPreparationSession> session) -> QCoro::Task<bool> {
      return sheet(std::move(session));
    };
    auto made = std::make_unique<ComposerAttachmentActions>(environment, std::move(callbacks), opener, mobile);
    // Counts change notices; a complete run gives two, one at its start and one at its end.
    QObject::connect(made.get(), &ComposerAttachmentActions::changed, [this] { ++notifications; });
    return made;
  }

  // The preview waits until the test answers whether it sent.
  QCoro::Task<bool> preview(AttachmentPreviewRequest request) {
    requests.push_back(request);
    // Copies the names at the moment the preview opens, since a later paste can add items to the
    // same session.
    previewNames << namesOf(request.session->items());
    previewAnswers.emplace_back();
    const async::SharedFuture<bool> answer = previewAnswers.back().future();
    co_return co_await answer;
  }
  // Answers the previews still open and does nothing when there are none, so callers need not know
  // whether one was opened.
  void answerPreviews(bool sent) {
    for (auto& answer : previewAnswers) {
      if (!answer.isCompleted()) answer.setValue(sent);
    }
  }
  // Plays the phone's sheet. With no stages it returns false, as a closed sheet does; otherwise it
  // picks files through the session it was given and answers that pick itself. The pick must start
  // before the answer, because answer() throws when no request is waiting.
  QCoro::Task<bool> sheet(std::shared_ptr<AttachmentPreparationSession> session) {
    if (sheetStages.isEmpty()) co_return false;
    environment->sources->calls << QStringLiteral("sheet");
    QCoro::Task<bool> pick = session->chooseFiles();
    environment->sources->answer(sheetStages);
    co_return co_await std::move(pick);
  }

  // Lets queued continuations run without awaiting the action, which is needed where a run has to
  // stop at its open preview.
  void settle() { test::drainEvents(10); }

  std::shared_ptr<FakeEnvironment> environment = std::make_shared<FakeEnvironment>();
  QString chatId = QStringLiteral("chat-1");
  bool mounted = true;
  bool mayStart = true;
  bool desktop = true;
  int failures = 0;
  int notifications = 0;
  QStringList sheetStages;
  std::vector<AttachmentPreviewRequest> requests;
  QList<QStringList> previewNames;
  std::deque<async::SharedPromise<bool>> previewAnswers;
  // Declared last because members are initialised in order: make() passes on the environment, and
  // the callbacks refer to the fields above.
  std::unique_ptr<ComposerAttachmentActions> actions = make();
};

// The result says whether the paste was consumed, not whether anything was sent: an image gives
// true although its preview is then declined. Plain text and a missing clipboard service give
// false with no notice, which leaves the paste to the caller. A clipboard that fails to read gives
// true and one notice.
TEST_F(ComposerAttachmentActionsTest, PasteAnswersWhetherTheClipboardWasTakenAsAttachments) {
  struct Case {
    const char* name;
    std::function<void(PendingSources&)> clipboard;
    bool result;
    bool previewed;
    int failures;
  };
  const std::vector<Case> cases{
      {"plain text: the clipboard holds no files and no image", [](PendingSources& s) { s.answer({}); }, false, false, 0},
      {"an image", [](PendingSources& s) { s.answer({QStringLiteral("pasted.png")}); }, true, true, 0},
      {"copied files", [](PendingSources& s) { s.answer({QStringLiteral("a.pdf"), QStringLiteral("b.jpg")}); }, true,
       true, 0},
      {"no clipboard service",
       [](PendingSources& s) { s.fail(std::make_exception_ptr(UnsupportedError(QStringLiteral("No clipboard")))); },
       false, false, 0},
      {"an unreadable clipboard",
       [](PendingSources& s) { s.fail(std::make_exception_ptr(FileSystemError(QStringLiteral("Permission denied")))); },
       true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requests.clear();
    failures = 0;
    QCoro::Task<bool> paste = actions->paste();
    EXPECT_TRUE(actions->isRunOpen());
    c.clipboard(*environment->sources);
    settle();
    EXPECT_EQ(requests.size(), c.previewed ? 1u : 0u);
    // Declining ends the run in the cases that opened a preview; in the others there is nothing to
    // answer.
    answerPreviews(false);
    EXPECT_EQ(test::await(std::move(paste)), c.result);
    EXPECT_EQ(failures, c.failures);
    EXPECT_FALSE(actions->isRunOpen()) << "no run is left behind";
    EXPECT_TRUE(environment->sessions.back()->isDisposed());
  }
  EXPECT_TRUE(environment->store->owned.isEmpty()) << "everything unsent was released";
}

TEST_F(ComposerAttachmentActionsTest, PasteIsSwallowedWhileAttachingMayNotStartOrAfterDispose) {
  mayStart = false;
  // True here means the paste is swallowed: no session is created and the clipboard is not read,
  // as the empty lists at the end confirm.
  EXPECT_TRUE(test::await(actions->paste()));
  mayStart = true;
  actions->dispose();
  EXPECT_TRUE(test::await(actions->paste()));
  test::await(actions->choose());
  EXPECT_TRUE(environment->sources->calls.isEmpty());
  EXPECT_TRUE(environment->sessions.empty());
}

TEST_F(ComposerAttachmentActionsTest, ChoosingPicksThroughTheDialogWithTheSourcesFilterAndPreviewsWithTheDraft) {
  environment->current.formatted = FormattedMessageText(QStringLiteral("look at this"));
  environment->current.replyTo = std::nullopt;
  QCoro::Task<void> choose = actions->choose(AttachmentSource::visual);
  EXPECT_EQ(notifications, 1) << "the run began";
  environment->sources->answer({QStringLiteral("one.jpg"), QStringLiteral("two.jpg")});
  settle();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].chatId, QStringLiteral("chat-1"));
  EXPECT_EQ(requests[0].caption.text(), QStringLiteral("look at this"));
  EXPECT_EQ(previewNames[0], (QStringList{"one.jpg", "two.jpg"}));

  // The run read the draft at revision 4. It must hand back that number and not the new 5, so that
  // the environment can tell that the text has changed since and keep it.
  environment->current.revision = 5;  // typed while the preview was open
  answerPreviews(true);
  test::await(std::move(choose));
  EXPECT_EQ(environment->cleared, (QList<QPair<QString, int>>{{QStringLiteral("chat-1"), 4}}))
      << "cleared only if unchanged since the preview opened";
  EXPECT_FALSE(actions->isRunOpen());
  EXPECT_EQ(notifications, 2) << "the run ended";

  QCoro::Task<void> music = actions->choose(AttachmentSource::music);
  environment->sources->answer({});
  test::await(std::move(music));
  EXPECT_EQ(environment->sources->filters,
            (std::vector<AttachmentPickFilter>{AttachmentPickFilter::visual, AttachmentPickFilter::audio}));
  EXPECT_EQ(requests.size(), 1u) << "a cancelled dialog opens no preview";
  EXPECT_EQ(failures, 0);
}

// A run belongs to the chat, sign-in and mounted composer it started with. If one of them changes
// while the dialog is open, the files that come back are released, no preview opens, no notice
// appears and the run still closes.
TEST_F(ComposerAttachmentActionsTest, ARunThatIsNoLongerCurrentDropsWhatTheDialogReturns) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases{
      {"another chat", [this] { chatId = QStringLiteral("chat-2"); }},
      {"signed out", [this] { environment->signedIn.reset(); }},
      {"signed in again as the same account", [this] { environment->signedIn = std::make_shared<int>(1); }},
      {"the composer went", [this] { mounted = false; }},
  };
  for (const auto& [name, staleOut] : cases) {
    SCOPED_TRACE(name);
    chatId = QStringLiteral("chat-1");
    mounted = true;
    // Restores a sign-in after a case that dropped or replaced it, before the next run starts.
    environment->signedIn = std::make_shared<int>(1);
    QCoro::Task<void> choose = actions->choose();
    staleOut();
    environment->sources->answer({QStringLiteral("late.pdf")});
    test::await(std::move(choose));
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(actions->isRunOpen());
  }
  EXPECT_EQ(failures, 0) << "nothing is shown for a stale run";
  EXPECT_TRUE(environment->store->owned.isEmpty());
}

TEST_F(ComposerAttachmentActionsTest, ChoosingDuringAnOpenRunDoesNothingAndPasteAppendsToIt) {
  QCoro::Task<void> choose = actions->choose();
  test::await(actions->choose(AttachmentSource::music));
  EXPECT_EQ(environment->sources->calls, QStringList{"pick"}) << "no second dialog";
  environment->sources->answer({QStringLiteral("report.pdf")});
  settle();
  ASSERT_EQ(requests.size(), 1u);

  // The paste joins the session of the open run and finishes once its item is staged, without
  // waiting for the preview, which is still unanswered here.
  QCoro::Task<bool> paste = actions->paste();
  environment->sources->answer({QStringLiteral("pasted.png")});
  EXPECT_TRUE(test::await(std::move(paste)));
  EXPECT_EQ(namesOf(requests[0].session->items()), (QStringList{"report.pdf", "pasted.png"}));
  EXPECT_EQ(requests.size(), 1u) << "the open preview shows the paste";
  EXPECT_EQ(environment->sessions.size(), 1u);

  // Cancelled before the preview answers true, so the late answer must not clear the draft as a
  // normal send would.
  actions->cancel();
  answerPreviews(true);
  test::await(std::move(choose));
  EXPECT_TRUE(environment->cleared.isEmpty()) << "a cancelled run clears no draft";
}

// An edited message takes no new attachments here: the picked photo is staged, then its message
// ids are discarded and its asset released, with one notice and no preview.
TEST_F(ComposerAttachmentActionsTest, WhileEditingTheAttachmentsAreDiscardedWithTheNotice) {
  environment->current.editingMessageId = QStringLiteral("m-7");
  QCoro::Task<void> choose = actions->choose();
  environment->sources->answer({QStringLiteral("photo.jpg")});
  test::await(std::move(choose));
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(failures, 1);
  ASSERT_EQ(environment->discarded.size(), 1);
  EXPECT_EQ(environment->discarded[0].second.size(), 1) << "the staged item's messages are discarded";
  EXPECT_TRUE(environment->store->owned.isEmpty()) << "and its asset released";
}

TEST_F(ComposerAttachmentActionsTest, OnAPhoneTheSheetPicksAndAClosedSheetOpensNoPreview) {
  desktop = false;
  // With no stages set the sheet returns false, so the run ends with its session cancelled and no
  // file request made.
  test::await(actions->choose(AttachmentSource::music));
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(environment->sessions.back()->isCancelled());

  sheetStages = {QStringLiteral("library.jpg")};
  QCoro::Task<void> choose = actions->choose(AttachmentSource::music);
  settle();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(previewNames[0], QStringList{"library.jpg"});
  // One filter from two runs: the closed sheet asked for nothing, and the second asked through the
  // session's chooseFiles(), which uses the filter for all files although music was requested.
  EXPECT_TRUE(environment->sources->filters == std::vector<AttachmentPickFilter>{AttachmentPickFilter::all})
      << "the source is ignored: the sheet picks";
  answerPreviews(false);
  test::await(std::move(choose));
}

}  // namespace
}  // namespace velmo::chats
