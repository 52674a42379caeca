// The selection's commands on a fake history host and a fake chat engine: what the toolbar allows,
// copying oldest first with spoilers masked, forward and delete run oldest first where failures
// stay selected behind one snack bar, and a changed session ending the run silently.
#include "features/chats/presentation/conversation/conversation_history_controller.h"

#include "core/async/shared_future.h"
#include "core/async/yield.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmo::chats {
namespace {

using S = ChatMessageStatus;

// A null text falls back to the id, so a message built from an id alone still has text to copy. An
// empty but non-null string is kept as it is, which is how the toolbar test gets a message without
// text.
ChatMessagePtr selectionMessage(const QString& id, S status = S::sent, const QString& text = {},
                       QList<TextEntity> entities = {}) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.chatId = QStringLiteral("c1");
  fields.text = text.isNull() ? id : text;
  fields.entities = std::move(entities);
  fields.outgoing = true;
  fields.status = status;
  return ChatMessage::create(fields);
}

// Each call builds a new object with the same profile, history and account, so a session swapped
// in during a run differs from the old one by identity and not by content.
ClientSessionPtr newSession() {
  return std::make_shared<const ClientSession>(ClientProfile(QStringLiteral("Ada"), QStringLiteral("ada")),
                                               ClientHistory::empty, QStringLiteral("account"));
}

class NoViewport final : public HistoryViewport {
 public:
  std::optional<HistoryMetrics> metrics() const override { return std::nullopt; }
  bool isRowVisible(const QString&) const override { return false; }
  std::optional<HistoryAnchor> captureAnchor() const override { return std::nullopt; }
  QCoro::Task<void> scrollToMessage(QString, int) override { co_return; }
  QCoro::Task<void> restorePosition(std::optional<HistoryAnchor>, int, double) override { co_return; }
  void scrollToLatest() override {}
  // Yields once in place of a rendered frame, so code waiting here can go on without a window.
  QCoro::Task<void> afterFrame() override { co_await async::yieldOnce(); }
  bool active() const override { return true; }
};

// The timeline and the chat engine in one: the window the history shows is the engine's.
class FakeChat final : public HistoryTimeline, public MessageActionEngine {
 public:
  ChatTimelineState current;
  ClientSessionPtr currentSession = newSession();
  int version = 1;
  QStringList log;
  // Holds whole log entries and not message ids: "delete:m3" makes deleting m3 fail while
  // forwarding m3 would still succeed.
  QSet<QString> failing;
  // Runs inside an engine call, which lets a test change the window, the session or the timeline
  // while the controller is waiting for the result.
  std::function<void(const QString&)> during;

  // HistoryTimeline
  ChatTimelineState state() const override { return current; }
  void loadOlder() override {}
  void loadNewer() override {}
  QCoro::Task<bool> loadAround(QString) override { co_return true; }
  QCoro::Task<void> refresh() override { co_return; }
  Window captureWindow() override { return std::make_shared<int>(0); }
  bool restoreWindow(const Window&) override { return true; }
  void markVisibleThrough(QString) override {}

  // MessageActionEngine
  ClientSessionPtr session() const override { return currentSession; }
  int conversationVersion(const QString&) const override { return version; }
  ChatTimelineState timeline(const QString&) const override { return current; }
  bool startReply(const QString&, const ChatMessagePtr&, std::optional<qsizetype>, std::optional<QString>) override {
    return true;
  }
  bool startEdit(const QString&, const ChatMessagePtr&) override { return true; }
  QCoro::Task<void> retry(QString, QString) override { co_return; }
  // The chat id is left out of the entry, so the log shows which command ran on which message and
  // in what order, but not for which chat.
  QCoro::Task<bool> deleteMessage(QString, QString id) override { co_return call(QStringLiteral("delete:") + id); }
  QCoro::Task<bool> cancelSend(QString, QString id) override { co_return call(QStringLiteral("cancel:") + id); }
  QCoro::Task<bool> toggleReaction(QString, QString, QString) override { co_return true; }
  QCoro::Task<bool> forwardMessage(QString, QString id, QString target) override {
    co_return call(QStringLiteral("forward:%1>%2").arg(id, target));
  }

 private:
  // The order matters: the entry is logged before the hook runs, so a call that upsets the run is
  // still recorded, and the result is read last, after whatever the hook changed.
  bool call(const QString& entry) {
    log << entry;
    if (during) during(entry);
    return !failing.contains(entry);
  }
};

class FakeHost final : public MessageActionTile {
 public:
  bool mounted = true;
  bool confirms = true;
  // An empty value plays a forward dialog closed without a choice.
  std::optional<QString> destination = QStringLiteral("c2");
  QStringList log;

  bool isMounted() const override { return mounted; }
  std::optional<MessageTileData> tileData() const override { return std::nullopt; }
  QCoro::Task<bool> confirmRemoval(MessageRemovalKind) override {
    log << QStringLiteral("confirm");
    co_return confirms;
  }
  QCoro::Task<std::optional<QString>> chooseForwardDestination() override {
    log << QStringLiteral("forward dialog");
    co_return destination;
  }
  QCoro::Task<std::optional<QString>> pickEmoji() override { co_return std::nullopt; }
  QCoro::Task<std::optional<MessageMenuChoice>> openMenu(QList<MessageCommand>, std::optional<QPointF>) override {
    co_return std::nullopt;
  }
  void copyToClipboard(const QString& text) override { log << QStringLiteral("clipboard:") + text; }
  // Keeps the English wording only, so expected entries must match that text letter for letter.
  void showSnackBar(const l10n::LocalizedText& text) override { log << QStringLiteral("snack:") + text.en; }
};

const QString failed = QStringLiteral("snack:Couldn't update the message. Try again.");

class MessageSelectionTest : public testing::Test {
 protected:
  // The hook answers with the message's own id, so each message counts as a row of its own. The
  // controller gets the viewport and the chat by reference, and both must outlive it.
  MessageSelectionTest() {
    chat->current.loaded = true;
    chat->current.loading = false;
    // Newest first, as the window holds them.
    chat->current.messages = {selectionMessage("m4"), selectionMessage("m3"), selectionMessage("m2"), selectionMessage("m1")};
    ConversationHistoryController::Hooks hooks;
    hooks.visibleRowFor = [](const ChatMessagePtr& m) { return m->id(); };
    controller = std::make_unique<ConversationHistoryController>(viewport, *chat, hooks);
  }
  // The controller goes first, while the chat, host and viewport it works with still exist. Events
  // it left queued are then run here instead of leaking into the next test.
  ~MessageSelectionTest() override {
    controller.reset();
    test::drainEvents();
  }
  // Toggles, so an id listed twice would end up unselected. The order given is the order
  // selectedIds() reports, which the tests keep different from the message order on purpose.
  void select(const QStringList& ids) {
    for (const QString& id : ids) controller->toggleSelection(id);
  }
  void forward() { test::await(controller->forwardSelection(host, chat, QStringLiteral("c1"))); }
  void remove() { test::await(controller->deleteSelection(host, chat, QStringLiteral("c1"))); }

  NoViewport viewport;
  std::shared_ptr<FakeChat> chat = std::make_shared<FakeChat>();
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::unique_ptr<ConversationHistoryController> controller;
};

// An empty selection allows nothing, although "every message can" would hold for no messages at
// all.
TEST(MessageSelection, ToolbarAllowsACommandOnlyWhenEveryMessageCan) {
  struct Case {
    const char* name;
    QList<ChatMessagePtr> messages;
    SelectionAbilities expected;
  };
  // One message is enough to take a command away from the whole selection: an empty text clears
  // only the first flag, a message being sent clears the other two, and a queued or failed one
  // clears only the second.
  const Case cases[] = {
      {"nothing", {}, {false, false, false}},
      {"sent", {selectionMessage("a"), selectionMessage("b", S::read)}, {true, true, true}},
      {"one without text", {selectionMessage("a"), selectionMessage("b", S::sent, QStringLiteral(""))}, {false, true, true}},
      {"one being sent", {selectionMessage("a"), selectionMessage("b", S::sending)}, {true, false, false}},
      {"one queued", {selectionMessage("a", S::queued)}, {true, false, true}},
      {"one failed", {selectionMessage("a", S::failed)}, {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SelectionAbilities::of(c.messages), c.expected);
  }
}

TEST_F(MessageSelectionTest, CopiesOldestFirstWithSpoilersMaskedAndKeepsTheSelection) {
  // The spoiler starts at 2 and is 6 long, so it covers "secret" in "a secret" and becomes six
  // bullets, while the "a " before it stays readable.
  chat->current.messages = {selectionMessage("m3", S::sent, QStringLiteral("third")),
                            selectionMessage("m2", S::sent, QStringLiteral("a secret"), {TextEntity(TextEntityType::spoiler, 2, 6)}),
                            selectionMessage("m1", S::sent, QStringLiteral("first"))};
  // Neither the window's order (m3, m2, m1) nor oldest first, so the copied text shows that
  // sorting took place and the last check shows that the selection itself was not reordered.
  select({"m3", "m1", "m2"});
  controller->copySelection(*host);
  EXPECT_EQ(host->log, QStringList({QStringLiteral("clipboard:first\n\na ••••••\n\nthird"), "snack:Message copied"}));
  EXPECT_EQ(controller->selectedIds(), QStringList({"m3", "m1", "m2"}));
}

// The run goes m1, m3, m4. The failure of m3 does not stop it, since m4 is still deleted, and the
// messages that succeeded leave the selection. Three messages take one confirmation.
TEST_F(MessageSelectionTest, DeletesOldestFirstAndKeepsOnlyTheFailureSelectedBehindOneSnackBar) {
  select({"m4", "m1", "m3"});
  chat->failing = {QStringLiteral("delete:m3")};
  remove();
  EXPECT_EQ(chat->log, QStringList({"delete:m1", "delete:m3", "delete:m4"}));
  EXPECT_EQ(host->log, QStringList({"confirm", failed}));
  EXPECT_EQ(controller->selectedIds(), QStringList({"m3"}));
  EXPECT_FALSE(controller->selectionBusy());
}

TEST_F(MessageSelectionTest, ForwardsOldestFirstAndCountsMessagesThatCannotGoAsFailures) {
  select({"m2", "m4", "m3"});
  // m3 is under another action, m4 left the window meanwhile: both stay selected.
  chat->current.busyMessageIds = {QStringLiteral("m3")};
  // Removes the newest message, m4, while m2 is being forwarded. The hook runs once, because m2 is
  // the only message to reach the engine; a second call would take m3 out as well.
  chat->during = [&](const QString&) { chat->current.messages.removeFirst(); };
  forward();
  EXPECT_EQ(chat->log, QStringList({"forward:m2>c2"}));
  EXPECT_EQ(host->log, QStringList({"forward dialog", failed}));
  // The two that were passed over keep the order in which they were selected, not the oldest-first
  // order of the run.
  EXPECT_EQ(controller->selectedIds(), QStringList({"m4", "m3"}));
}

// A refusal is not a failure: neither command reaches the engine, no snack bar appears, and the
// selection is left for another try.
TEST_F(MessageSelectionTest, DeclinedDialogsChangeNothing) {
  select({"m1", "m2"});
  host->confirms = false;
  host->destination.reset();
  remove();
  forward();
  EXPECT_TRUE(chat->log.isEmpty());
  EXPECT_EQ(host->log, QStringList({"confirm", "forward dialog"}));
  EXPECT_EQ(controller->selectedIds(), QStringList({"m1", "m2"}));
}

TEST_F(MessageSelectionTest, AChangedSessionStopsTheRunAndClearsTheSelectionSilently) {
  select({"m1", "m2", "m3"});
  // The swap happens inside the first delete, which itself succeeds. The run must notice the new
  // session after that call and before it touches m2.
  chat->during = [&](const QString&) { chat->currentSession = newSession(); };
  remove();
  EXPECT_EQ(chat->log, QStringList({"delete:m1"}));
  EXPECT_EQ(host->log, QStringList({"confirm"}));
  // Also drops m2 and m3, which were never tried: they were chosen under the earlier session.
  EXPECT_TRUE(controller->selectedIds().isEmpty());
  EXPECT_FALSE(controller->selectionBusy());
}

TEST_F(MessageSelectionTest, ATimelineResetDuringARunDropsItsResult) {
  select({"m1", "m2"});
  // The controller is told of an unloaded, empty timeline while its own delete is still under way.
  // The fake's current state is not changed, so this notification is the only sign of the reset.
  chat->during = [&](const QString&) {
    const ChatTimelineState previous = chat->current;
    ChatTimelineState reset = chat->current;
    reset.loaded = false;
    reset.loading = true;
    reset.messages.clear();
    controller->timelineChanged(previous, reset);
  };
  // The delete fails as well, so a run that still used its result would show the failure snack bar
  // and be caught by the host log.
  chat->failing = {QStringLiteral("delete:m1")};
  remove();
  // The stale run stops after its first call and shows nothing.
  EXPECT_EQ(chat->log, QStringList({"delete:m1"}));
  EXPECT_EQ(host->log, QStringList({"confirm"}));
  // A dropped run must still release the busy state, or the selection commands would stay blocked.
  EXPECT_FALSE(controller->selectionBusy());
}

}  // namespace
}  // namespace velmo::chats
