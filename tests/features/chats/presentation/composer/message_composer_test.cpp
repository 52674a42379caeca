// The composer's decisions on a fake chat: its layout limits, the notice precedence, the enabling
// of the send action, publishing and following the composition, the send flow (text typed during a
// send survives; a failure clears the submitting state and is passed on), the context focus, and
// that nothing is published once it is disposed.
#include "features/chats/presentation/composer/composer_controller.h"
#include "features/chats/presentation/composer/composer_layout.h"
#include "features/chats/presentation/composer/composer_notice.h"
#include "features/chats/presentation/composer/message_composer_model.h"

#include "core/async/shared_future.h"
#include "core/services/message_composer_dismissal.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

namespace velmo::chats {
namespace {

using test::await;

TEST(ComposerLayoutTest, HeightLimitsAndMargins) {
  struct Case {
    bool desktop;
    double available;
    double safeBottom;
    double limit;
    double verticalMargin;
  };
  // On a phone the limit is the available height less the safe area, both margins and, from 240
  // on, another 32, so it drops from 213 at 239 to 182 at 240. At 900 the sum gives 852 and the
  // cap of 360 applies; at 10 it gives -18, which becomes 0.
  const Case cases[] = {
      {false, 239, 10, 239 - 10 - 16, 8},   // no 32 px kept free below 240
      {false, 240, 10, 240 - 10 - 16 - 32, 8},
      {false, 119, 0, 119 - 8, 4},          // very short: smaller margins
      {false, 120, 0, 120 - 16, 8},
      {false, 900, 0, 360, 8},              // never more than 360
      {false, 10, 20, 0, 4},                // never below 0
      {true, 239, 0, 239, 0},               // no margins on the desktop
      {true, 600, 0, 360, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.desktop << " " << c.available);
    EXPECT_DOUBLE_EQ(ComposerLayout::heightLimit(c.desktop, c.available, c.safeBottom), c.limit);
    EXPECT_DOUBLE_EQ(ComposerLayout::panelMargins(c.desktop, c.available).vertical, c.verticalMargin);
  }
  // Comparisons with NaN are false, so an unknown height must not be taken for a very short one:
  // the normal margin of 8 applies.
  EXPECT_DOUBLE_EQ(ComposerLayout::panelMargins(false, std::nan("")).vertical, 8);
  // The notice switches at 120, the same height at which the phone's margins change.
  EXPECT_TRUE(ComposerLayout::noticeAbove(119));
  EXPECT_FALSE(ComposerLayout::noticeAbove(120));
}

TEST(ComposerLayoutTest, StackingEditorHeightAndDock) {
  // Only a phone with text scaled past 22 px and room for it stacks.
  EXPECT_TRUE(ComposerLayout::stacked(false, 1.4, 120));
  // The scale applies to 16 px text: 1.4 gives 22.4, which is past 22, while 1.375 gives exactly
  // 22 and does not stack. A height of 119 is one short of the room needed.
  EXPECT_FALSE(ComposerLayout::stacked(false, 1.4, 119));
  EXPECT_FALSE(ComposerLayout::stacked(false, 1.375, 300));  // exactly 22 px
  EXPECT_FALSE(ComposerLayout::stacked(true, 2.0, 300));
  // Side by side, 24 of the limit is not available to the text; stacked, 72 is not. A limit of 10
  // would give -62, so the result stops at 0.
  EXPECT_DOUBLE_EQ(ComposerLayout::maxTextHeight(200, false), 176);
  EXPECT_DOUBLE_EQ(ComposerLayout::maxTextHeight(200, true), 128);
  EXPECT_DOUBLE_EQ(ComposerLayout::maxTextHeight(10, true), 0);

  // A 20 px line: from one line up to four, or less under a smaller limit, never below one.
  EXPECT_DOUBLE_EQ(ComposerLayout::editorHeight(20, 5, 200), 20);
  EXPECT_DOUBLE_EQ(ComposerLayout::editorHeight(20, 60, 200), 60);
  EXPECT_DOUBLE_EQ(ComposerLayout::editorHeight(20, 400, 200), 80);
  EXPECT_DOUBLE_EQ(ComposerLayout::editorHeight(20, 400, 50), 50);
  // One line wins over the limit: a limit of 5 still yields the full 20, so the result can exceed
  // the limit passed in.
  EXPECT_DOUBLE_EQ(ComposerLayout::editorHeight(20, 400, 5), 20);

  // With the first argument false there is no dock, whatever the height.
  EXPECT_DOUBLE_EQ(ComposerLayout::dockHeight(false, 800, false, 1), 0);
  EXPECT_DOUBLE_EQ(ComposerLayout::dockHeight(true, 400, false, 1), 400 - 32 - 96);
  EXPECT_DOUBLE_EQ(ComposerLayout::dockHeight(true, 400, true, 1), 400 - 32 - 96 - 44);
  // The text scale enlarges the 32 and the 44 but not the 96: at 1.5 they become 48 and 66, which
  // leaves 190 of 400.
  EXPECT_DOUBLE_EQ(ComposerLayout::dockHeight(true, 400, true, 1.5), 400 - 48 - 96 - 66);
  // The result is kept between 0 and 320: 2000 would leave 1828, and 100 would leave -72.
  EXPECT_DOUBLE_EQ(ComposerLayout::dockHeight(true, 2000, true, 1), 320);
  EXPECT_DOUBLE_EQ(ComposerLayout::dockHeight(true, 100, true, 1), 0);
}

TEST(ComposerNoticeTest, FirstThatAppliesWins) {
  using N = ComposerNotice;
  struct Case {
    ComposerInputNotice input;
    std::optional<ChatFailure> failure;
    N expected;
  };
  // The rows switch the input flags off one by one with the failure still set, so each shows which
  // notice comes next. A failure shows once no input flag is left, and failures without a text of
  // their own fall back to the save notice.
  const Case cases[] = {
      {{}, std::nullopt, N::none},
      {{true, true, true, true}, ChatFailure::offline, N::draftSizeExceeded},
      {{false, true, true, true}, ChatFailure::offline, N::messageLengthExceeded},
      {{false, false, true, true}, ChatFailure::offline, N::pasteRejected},
      {{false, false, false, true}, ChatFailure::offline, N::formattingRemoved},
      {{}, ChatFailure::invalidMessage, N::messageLengthExceeded},  // the same text as an over-long input
      {{}, ChatFailure::offline, N::offline},
      {{}, ChatFailure::unavailable, N::saveFailed},
      {{}, ChatFailure::forbidden, N::saveFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(composerNotice(c.input, c.failure), c.expected);
}

// An attachment message gets an empty text, which is what makes a blank edit of it valid in the
// enabling table; other messages carry a text built from their id.
ChatMessagePtr message(const QString& id, bool attachment = false,
                       ChatMessageStatus status = ChatMessageStatus::sent) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.chatId = QStringLiteral("c1");
  fields.text = attachment ? QString() : QStringLiteral("text of ") + id;
  fields.createdAt = DateTime::utc(2026, 6, 10, 12);
  fields.outgoing = true;
  fields.status = status;
  if (attachment) fields.attachment = MessageAttachment::create({.name = QStringLiteral("photo.jpg")});
  return ChatMessage::create(fields);
}

// The chat engine's side as the composer sees it: every write publishes a new composition to the
// composer at once, and a send clears the composition only when it is unchanged since.
struct FakeChat {
  ChatComposition composition;
  ChatTimelineState timeline;
  // Not owned, and null until the fixture has built the composer; publish() then just stores the
  // composition.
  ComposerController* composer = nullptr;
  QStringList log;
  // When set, a send stops here until the test completes the promise, which gives the test time to
  // type, dispose or change the session while the send runs.
  std::optional<async::SharedPromise<bool>> gate;
  // Thrown after the gate and before the clearing, so a failed send leaves the composition as it
  // was.
  std::exception_ptr sendError;
  ChatMessagePtr localMessage = message(QStringLiteral("local"), false, ChatMessageStatus::sending);
  int session = 0;  // which of two session objects the chat belongs to
  // Reports the local message after the gate instead of before it, so that a test can change the
  // session first.
  bool localAfterGate = false;

  // Raises the revision on every write and stores the composition before telling the composer. The
  // call back is synchronous, so an edit in the editor meets its own composition again while
  // updateFormatted() is still running.
  void publish(ChatComposition next) {
    next.revision = composition.revision + 1;
    composition = std::move(next);
    if (composer) composer->syncComposition(composition);
  }
};

// The composer gets a session as a bare pointer, so two elements with different addresses stand
// for two sessions; their values do not matter.
const int kSessions[2] = {0, 1};

// Translates the composer's calls into log entries and writes on a FakeChat. It keeps a reference,
// so the FakeChat has to outlive the composer that owns this object.
class FakeComposerChat final : public ComposerChat {
 public:
  explicit FakeComposerChat(FakeChat& chat) : _chat(chat) {}
  ChatComposition composition() const override { return _chat.composition; }
  ChatTimelineState timeline() const override { return _chat.timeline; }
  void updateFormatted(const FormattedMessageText& text) override {
    _chat.log << QStringLiteral("update:") + text.text();
    ChatComposition next = _chat.composition;
    next.formatted = text;
    _chat.publish(next);
  }
  // Drops the reply and edit targets but keeps the formatted text.
  void cancelContext() override {
    _chat.log << QStringLiteral("cancelContext");
    ChatComposition next = _chat.composition;
    next.replyTo.reset();
    next.editingMessageId.reset();
    _chat.publish(next);
  }
  void clearSendFailure() override {
    _chat.log << QStringLiteral("clearSendFailure");
    _chat.timeline.sendFailure.reset();
  }
  QCoro::Task<bool> sendDraft(ChatTimelineSender::LocalMessageCallback onLocalMessage) override {
    return run(&_chat, std::move(onLocalMessage));
  }
  QCoro::Task<void> sendVoiceDraft(std::shared_ptr<const AttachmentDraft>, std::optional<MessageQuote>) override {
    _chat.log << QStringLiteral("sendVoice");
    co_return;
  }
  void clearIfUnchanged(int revision) override { _chat.log << QStringLiteral("clearIfUnchanged:%1").arg(revision); }
  const void* session() const override { return &kSessions[_chat.session]; }

 private:
  // A static coroutine that gets the FakeChat itself, so a suspended send does not depend on the
  // FakeComposerChat that started it.
  static QCoro::Task<bool> run(FakeChat* chat, ChatTimelineSender::LocalMessageCallback onLocalMessage) {
    // Taken before the callback and the wait, so any publish during the send makes it differ from
    // the current revision.
    const int revision = chat->composition.revision;
    chat->log << QStringLiteral("send:") + chat->composition.formatted.text();
    if (onLocalMessage && !chat->localAfterGate) onLocalMessage(chat->localMessage);
    if (chat->gate) {
      const async::SharedFuture<bool> waiting = chat->gate->future();
      co_await waiting;
    }
    if (onLocalMessage && chat->localAfterGate) onLocalMessage(chat->localMessage);
    if (chat->sendError) std::rethrow_exception(chat->sendError);
    // If the send began at revision 1 and typing published revision 2, the numbers differ and the
    // newer text stays. If they are equal, an empty composition is published and the editor
    // follows it.
    if (chat->composition.revision == revision) chat->publish(ChatComposition{});
    co_return true;
  }
  FakeChat& _chat;
};

// Marks the timeline as loaded, without which the composer refuses to send even when there is
// text.
ChatTimelineState loadedTimeline(QList<ChatMessagePtr> messages = {}) {
  ChatTimelineState state;
  state.messages = std::move(messages);
  state.loading = false;
  state.loaded = true;
  return state;
}

// Joins a composer to its fake chat. The chat is declared first and so destroyed last, because the
// composer's side refers to it until the end.
struct ComposerFixture {
  FakeChat chat;
  std::unique_ptr<ComposerController> composer;

  explicit ComposerFixture(ChatComposition initial = {}) {
    chat.composition = std::move(initial);
    // One text message and one attachment, the targets for the replies and edits in the tests.
    chat.timeline = loadedTimeline({message(QStringLiteral("m1")), message(QStringLiteral("photo"), true)});
    composer = std::make_unique<ComposerController>(std::make_unique<FakeComposerChat>(chat));
    // Set after construction, since the composer has to exist before a publish can reach it.
    chat.composer = composer.get();
  }
  // Completes a gate that a failed test left closed, so that a waiting send can finish while the
  // chat and composer still exist. The check is there so that a promise the test has already
  // completed is not completed a second time.
  ~ComposerFixture() {
    if (chat.gate && !chat.gate->isCompleted()) chat.gate->setValue(true);
    test::drainEvents();
  }
  // Inserts at the start of the selection and replaces nothing, so successive calls append as long
  // as the caret follows the text.
  void type(const QString& text) {
    editor::EditorController& editor = composer->input().editor();
    editor.replaceText(editor.selection().start(), 0, text);
  }
  QString editorText() const { return composer->input().published().text(); }
};

TEST(ComposerControllerTest, StartsFromTheCompositionAndPublishesEveryEdit) {
  ChatComposition draft;
  draft.formatted = FormattedMessageText(QStringLiteral("draft"));
  ComposerFixture f(draft);
  EXPECT_EQ(f.editorText(), QStringLiteral("draft"));
  // The failure is set on the fake alone; the composer learns of it through syncTimeline().
  f.chat.timeline.sendFailure = ChatFailure::unavailable;
  f.composer->syncTimeline(f.chat.timeline);
  EXPECT_EQ(f.composer->notice(), ComposerNotice::saveFailed);

  f.type(QStringLiteral("!"));
  // The order matters: the text is published first, then the old failure is cleared, since an edit
  // makes its notice outdated.
  EXPECT_EQ(f.chat.log, (QStringList{QStringLiteral("update:draft!"), QStringLiteral("clearSendFailure")}));
  // The composer's own change came back as a composition and did not rewrite the editor.
  EXPECT_EQ(f.editorText(), QStringLiteral("draft!"));
  // The caret sits after the sixth character, the end of the new text, so the composition that
  // came back did not move it.
  EXPECT_EQ(f.composer->input().editor().selection().extent, 6);

  // A composition changed elsewhere (a restored draft) reaches the editor.
  ChatComposition restored;
  restored.formatted = FormattedMessageText(QStringLiteral("restored"));
  f.chat.publish(restored);
  EXPECT_EQ(f.editorText(), QStringLiteral("restored"));
  EXPECT_EQ(f.chat.log.size(), 2);  // nothing published back
}

TEST(ComposerControllerTest, EnablingTable) {
  struct Case {
    const char* name;
    QString text;
    std::optional<QString> editing;
    bool loaded;
    bool canSend;
    bool showsRecord;
  };
  // The record button shows when there is no text and no edit, and the two actions are never
  // offered together. A byte order mark counts as blank. Two rows offer neither: text in a chat
  // that has not loaded, and a blank edit of a text message, which would leave that message empty.
  const Case cases[] = {
      {"empty", QString(), std::nullopt, true, false, true},
      {"whitespace", QStringLiteral(" \n\t\uFEFF"), std::nullopt, true, false, true},
      {"text", QStringLiteral("hi"), std::nullopt, true, true, false},
      {"not loaded", QStringLiteral("hi"), std::nullopt, false, false, false},
      {"editing text", QStringLiteral("hi"), QStringLiteral("m1"), true, true, false},
      {"blank edit of a text", QStringLiteral(" "), QStringLiteral("m1"), true, false, false},
      {"blank edit of an attachment", QStringLiteral(" "), QStringLiteral("photo"), true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatComposition composition;
    composition.formatted = FormattedMessageText(c.text);
    composition.editingMessageId = c.editing;
    ComposerFixture f(composition);
    // Changed after the fixture is built, because its constructor installs a loaded timeline.
    f.chat.timeline.loaded = c.loaded;
    f.composer->syncTimeline(f.chat.timeline);
    EXPECT_EQ(f.composer->canSend(), c.canSend);
    EXPECT_EQ(f.composer->showsRecord(), c.showsRecord);
    EXPECT_EQ(f.composer->editing(), c.editing.has_value());
  }
}

TEST(ComposerControllerTest, TextTypedDuringASendSurvivesIt) {
  ComposerFixture f;
  f.type(QStringLiteral("first"));
  f.chat.gate.emplace();
  QStringList flights;
  // The first callable tells where the text sits on screen, the second receives the local message
  // with that rectangle. Both run before send() returns, as the fake reports the message ahead of
  // the gate.
  QCoro::Task<void> sending = f.composer->send([] { return std::optional<QRectF>(QRectF(10, 500, 300, 40)); },
                                               [&](ChatMessagePtr m, QRectF source) {
                                                 flights << m->id() + QStringLiteral("@") + QString::number(source.y());
                                               });
  EXPECT_TRUE(f.composer->submitting());
  EXPECT_FALSE(f.composer->canSend());
  // The 500 is the top of the rectangle given above, so the place was handed through unchanged.
  EXPECT_EQ(flights, QStringList{QStringLiteral("local@500")});
  // A second send while one runs does nothing.
  await(f.composer->send(nullptr, nullptr));
  EXPECT_EQ(f.chat.log.filter(QStringLiteral("send:")).size(), 1);

  // This edit publishes a higher revision than the one the send noted, so the fake does not clear
  // the composition once the gate opens.
  f.type(QStringLiteral(" and more"));
  f.chat.gate->setValue(true);
  await(std::move(sending));
  EXPECT_FALSE(f.composer->submitting());
  EXPECT_EQ(f.editorText(), QStringLiteral("first and more"));

  // Untouched during the send: the engine clears it and the editor follows.
  f.chat.gate.reset();
  QSignalSpy finished(f.composer.get(), &ComposerController::submissionFinished);
  // With no gate and no edit in between, the revision still matches, so the whole text goes out
  // and the composition is cleared.
  await(f.composer->send(nullptr, nullptr));
  EXPECT_EQ(f.editorText(), QString());
  EXPECT_EQ(finished.size(), 1);
}

TEST(ComposerControllerTest, ABlankSendAndAFailureAndALostSession) {
  ComposerFixture f;
  f.type(QStringLiteral("   "));
  await(f.composer->send(nullptr, nullptr));
  // The composer stops a blank text itself; the chat is not even asked.
  EXPECT_TRUE(f.chat.log.filter(QStringLiteral("send:")).isEmpty());

  f.type(QStringLiteral("x"));
  f.chat.sendError = std::make_exception_ptr(ChatFailureError(ChatFailure::unavailable));
  // The error passes through send() to the caller, but the submitting state must be cleared on the
  // way, or no later send could start.
  EXPECT_TRUE(test::failsWith<ChatFailureError>(f.composer->send(nullptr, nullptr)));
  EXPECT_FALSE(f.composer->submitting());
  EXPECT_EQ(f.editorText(), QStringLiteral("   x"));

  // A local message of a send whose session ended meanwhile does not fly.
  f.chat.sendError = nullptr;
  f.chat.gate.emplace();
  int flights = 0;
  // The callback has to come after the session change below; otherwise the message would fly
  // before there was anything to check.
  f.chat.localAfterGate = true;
  // A valid rectangle is supplied, so a missing source cannot be the reason that nothing flies.
  QCoro::Task<void> sending = f.composer->send([] { return std::optional<QRectF>(QRectF(0, 0, 10, 10)); },
                                               [&](ChatMessagePtr, QRectF) { ++flights; });
  // session() now returns another address than it did when the send began.
  f.chat.session = 1;  // signed out and in again while the send ran
  f.chat.gate->setValue(true);
  await(std::move(sending));
  EXPECT_EQ(flights, 0);
}

TEST(ComposerControllerTest, ANewContextTargetAsksForFocusOnce) {
  ComposerFixture f;
  QSignalSpy focus(f.composer.get(), &ComposerController::contextFocusRequested);
  ChatComposition reply = f.chat.composition;
  reply.replyTo = MessageQuote(QStringLiteral("m1"), QStringLiteral("Irva"), QStringLiteral("text of m1"));
  f.chat.publish(reply);
  EXPECT_EQ(focus.size(), 1);
  // Typing publishes a composition that still carries the reply to m1. The composer has to compare
  // targets, or each keystroke would ask for focus again.
  f.type(QStringLiteral("a"));  // the same target again
  EXPECT_EQ(focus.size(), 1);
  // Going from a target to none is a change too, but it does not ask for focus.
  f.composer->cancelContext();
  EXPECT_EQ(focus.size(), 1);
  EXPECT_FALSE(f.chat.composition.replyTo.has_value());
  EXPECT_EQ(f.editorText(), QStringLiteral("a"));  // a reply's text stays
}

TEST(ComposerControllerTest, DisposedComposerPublishesNothing) {
  ComposerFixture f;
  f.chat.gate.emplace();
  f.type(QStringLiteral("text"));
  QCoro::Task<void> sending = f.composer->send(nullptr, nullptr);
  // The send is still waiting at the gate, so its remaining steps run against a composer that has
  // been disposed.
  f.composer->dispose();
  EXPECT_TRUE(f.composer->input().isDisposed());
  const qsizetype before = f.chat.log.size();
  // The revision is unchanged, so the fake clears the composition and still calls
  // syncComposition() on the disposed composer. That call must not lead to an update in the log.
  f.chat.gate->setValue(true);
  await(std::move(sending));
  // The send still ran in the engine, but the disposed composer changed nothing afterwards.
  EXPECT_TRUE(f.composer->submitting());
  EXPECT_EQ(f.chat.log.size(), before);
}

TEST(MessageComposerModelTest, HoldsTheDismissalHookUntilItGoes) {
  // Both hooks are declared before the model and so outlive it, which matters because the model
  // takes its callback out of the current hook when it is destroyed.
  services::MessageComposerDismissal first;
  services::MessageComposerDismissal second;
  auto model = std::make_unique<MessageComposerModel>();
  model->setDismissal(&first);
  EXPECT_TRUE(first.hasDismissCallback());
  // A new hook: detached from the old one, registered with the new one.
  model->setDismissal(&second);
  EXPECT_FALSE(first.hasDismissCallback());
  EXPECT_TRUE(second.hasDismissCallback());
  // Destroying the model must remove its callback, or the hook would keep calling into an object
  // that is gone.
  model.reset();
  EXPECT_FALSE(second.hasDismissCallback());
}

}  // namespace
}  // namespace velmo::chats
