// The message commands on a fake tile and a fake chat engine: what each command calls and
// shows, the scope (session object, conversation version, tile) re-checked after every wait, the
// busy and album rules of resolving, album removal from last to first with one failure snack
// bar, retry of the members that failed, quotes and the menu with its quick reactions.
#include "features/chats/presentation/message_actions/album_member_menu.h"
#include "features/chats/presentation/message_actions/message_action_coordinator.h"
#include "features/chats/presentation/message_actions/message_action_texts.h"
#include "features/chats/presentation/message_actions/message_menu_entries.h"
#include "features/chats/presentation/message_actions/message_tile_actions.h"

#include "core/async/shared_future.h"
#include "core/platform/target_platform.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_timeline_controller.h"
#include "features/chats/presentation/chats_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmo::chats {
namespace {

using C = MessageCommand;
using S = ChatMessageStatus;

// Without an `albumId` the message has no attachment at all. With one it gets an attachment named
// after the id, such as "a1.png", that carries no `localId`, so an album built here has nothing to
// export. The chat is c1, the one chat for which `FakeEngine` answers its `version`.
ChatMessagePtr message(const QString& id, S status = S::sent, bool outgoing = true, const QString& text = "text",
                       const QString& albumId = {}) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.chatId = QStringLiteral("c1");
  fields.text = text;
  fields.outgoing = outgoing;
  fields.status = status;
  if (!albumId.isEmpty()) {
    MessageAttachment::Fields attachment;
    attachment.name = id + QStringLiteral(".png");
    attachment.albumId = albumId;
    fields.attachment = MessageAttachment::create(attachment);
  }
  return ChatMessage::create(fields);
}

// Two calls give two distinct objects with equal contents. Tests that assign a new one to
// `current` therefore change only the identity of the session, and the command must still notice
// it.
ClientSessionPtr newSession() {
  return std::make_shared<const ClientSession>(ClientProfile(QStringLiteral("Ada"), QStringLiteral("ada")),
                                               ClientHistory::empty, QStringLiteral("account"));
}

class FakeEngine final : public MessageActionEngine {
 public:
  // A null pointer here stands for being signed out; the stale scope test resets it for that case.
  ClientSessionPtr current = newSession();
  int version = 3;
  ChatTimelineState state;
  QStringList log;
  // An entry must match the logged text exactly. The lookup comes after `during` has run, so that
  // hook may still change the answer of the call it runs in.
  QSet<QString> failing;  // calls ("delete:m2") that answer false
  bool replies = true;
  // Runs inside each chat engine call, as what happens while the call is under way.
  std::function<void(const QString&)> during;

  ClientSessionPtr session() const override { return current; }
  // Another chat id answers 0, which differs from the starting 3, so a command that asked about
  // the wrong chat and compared the two would see a changed scope.
  int conversationVersion(const QString& chatId) const override { return chatId == QLatin1String("c1") ? version : 0; }
  ChatTimelineState timeline(const QString&) const override { return state; }
  // Missing optionals are logged as "-": a plain reply to m1 gives "reply:c1:m1:-:-", while a
  // quote of "noon" from offset 8 gives "reply:c1:m1:8:noon". The answer comes from `replies`, not
  // from `failing`, and `during` does not run here.
  bool startReply(const QString& chatId, const ChatMessagePtr& m, std::optional<qsizetype> offset,
                  std::optional<QString> selected) override {
    log << QStringLiteral("reply:%1:%2:%3:%4")
               .arg(chatId, m->id(), offset ? QString::number(*offset) : QStringLiteral("-"),
                    selected.value_or(QStringLiteral("-")));
    return replies;
  }
  bool startEdit(const QString&, const ChatMessagePtr& m) override {
    log << QStringLiteral("edit:") + m->id();
    return true;
  }
  // The result of `call` is dropped because a retry has no outcome to hand back, so putting
  // "retry:..." into `failing` has no effect. The hook still runs, which lets a test change the
  // scope between two retries.
  QCoro::Task<void> retry(QString, QString id) override {
    call(QStringLiteral("retry:") + id);
    co_return;
  }
  // None of the engine's coroutines suspends, so the call is logged and `during` has run by the
  // time the caller gets its answer. Deleting does not touch `state`: a removed message stays in
  // the fake timeline until a test takes it out.
  QCoro::Task<bool> deleteMessage(QString, QString id) override { co_return call(QStringLiteral("delete:") + id); }
  QCoro::Task<bool> cancelSend(QString, QString id) override { co_return call(QStringLiteral("cancel:") + id); }
  QCoro::Task<bool> toggleReaction(QString, QString id, QString emoji) override {
    co_return call(QStringLiteral("react:%1:%2").arg(id, emoji));
  }
  QCoro::Task<bool> forwardMessage(QString, QString id, QString target) override {
    co_return call(QStringLiteral("forward:%1>%2").arg(id, target));
  }

 private:
  // The order matters: the call is logged first, then the hook changes the world, and only then is
  // the answer given. The coordinator thus receives the answer when the scope is already stale, as
  // with a slow real call.
  bool call(const QString& entry) {
    log << entry;
    if (during) during(entry);
    return !failing.contains(entry);
  }
};

// The answers of the dialogs are plain fields set before a command runs. Each dialog logs itself
// before it answers, so a cancelled or dropped command still leaves a trace that it was opened.
class FakeTile final : public MessageActionTile {
 public:
  bool mounted = true;
  std::optional<MessageTileData> data;
  std::optional<ConversationSelectionSnapshot> readerSelection;
  std::optional<QString> shownText;
  bool selectable = true;
  QStringList log;  // select, clipboard, snack bars (English), dialogs
  bool confirms = true;
  std::optional<QString> destination = QStringLiteral("c2");
  std::optional<QString> emoji = QStringLiteral("🔥");
  std::optional<MessageMenuChoice> menuChoice;
  QList<MessageCommand> menuCommands;
  // Runs while a dialog, the picker or the menu is open.
  std::function<void()> whileOpen;
  // When set, the removal confirmation waits for it.
  std::optional<async::SharedPromise<bool>> confirmGate;

  bool isMounted() const override { return mounted; }
  std::optional<MessageTileData> tileData() const override { return data; }
  std::optional<ConversationSelectionSnapshot> selection() const override { return readerSelection; }
  std::optional<QString> displayText() const override { return shownText; }
  bool canSelect() const override { return selectable; }
  void select(const ChatMessagePtr& m) override { log << QStringLiteral("select:") + m->id(); }
  // With a gate set, neither `whileOpen` nor `confirms` plays a part: the value given to the
  // promise is the answer, and the command stays suspended until then. Without one the dialog
  // answers at once.
  QCoro::Task<bool> confirmRemoval(MessageRemovalKind kind) override {
    log << (kind == MessageRemovalKind::delete_ ? QStringLiteral("confirm:delete") : QStringLiteral("confirm:cancel"));
    if (confirmGate) {
      // The future is kept in the coroutine's own frame, so the wait does not depend on
      // `confirmGate` staying set.
      const async::SharedFuture<bool> answer = confirmGate->future();
      co_return co_await answer;
    }
    opened();
    co_return confirms;
  }
  QCoro::Task<std::optional<QString>> chooseForwardDestination() override {
    log << QStringLiteral("forward dialog");
    opened();
    co_return destination;
  }
  QCoro::Task<std::optional<QString>> pickEmoji() override {
    log << QStringLiteral("picker");
    opened();
    co_return emoji;
  }
  // The offered commands are kept for comparison. In a fresh tile the list is empty, so an empty
  // `menuCommands` together with no "menu" entry means that the menu never opened.
  QCoro::Task<std::optional<MessageMenuChoice>> openMenu(QList<MessageCommand> commands,
                                                         std::optional<QPointF>) override {
    menuCommands = commands;
    log << QStringLiteral("menu");
    opened();
    co_return menuChoice;
  }
  void copyToClipboard(const QString& text) override { log << QStringLiteral("clipboard:") + text; }
  // Only the English text is logged, which keeps the expected entries independent of the language
  // in use.
  void showSnackBar(const l10n::LocalizedText& text) override { log << QStringLiteral("snack:") + text.en; }
  // The predicate is stored rather than asked here, so a test can change the tile or the engine
  // afterwards and ask it as an export that ends late would.
  void exportAttachment(const MessageAttachmentPtr& attachment, std::function<bool()> stillWanted) override {
    log << QStringLiteral("export:") + attachment->localId().value_or(QString());
    exportStillWanted = std::move(stillWanted);
  }
  std::function<bool()> exportStillWanted;

 private:
  // Runs before the dialog's `co_return`, so whatever the hook changes is in place when the
  // coordinator resumes with the answer.
  void opened() {
    if (whileOpen) whileOpen();
  }
};

// The whole log entry with its "snack:" prefix, so it can be compared directly with lines of the
// tile's log.
const QString failed = QStringLiteral("snack:Couldn't update the message. Try again.");

// The coordinator is built from the tile and the engine. Members are initialised in the order of
// declaration, so those two have to stay above it.
struct Fixture {
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  std::shared_ptr<FakeTile> tile = std::make_shared<FakeTile>();
  MessageActionCoordinator coordinator{tile, engine};

  // The tile shows `shown` (an album when several), all of them in the timeline.
  void show(QList<ChatMessagePtr> shown) {
    // `shown` must hold at least one message, since its first one is taken in either case. The
    // tile and the timeline are both replaced; a test that wants them to disagree changes
    // `engine->state` afterwards.
    engine->state.messages = shown;
    tile->data = shown.size() == 1 ? MessageTileData(shown.first()) : MessageTileData(shown.first(), shown);
  }
  // Returns once the command has ended, so the logs can be read right away. Tests that need a
  // command left hanging call the coordinator themselves and keep the task.
  void run(MessageCommand command, std::optional<ConversationSelectionSnapshot> selection = std::nullopt) {
    test::await(coordinator.run(command, std::move(selection)));
  }
  // The engine's entries come first whatever the real order was. A forward opens its dialog before
  // it calls the engine, yet reads "forward:m1>c2", "forward dialog". Expectations on this list
  // say nothing about the order between the two logs.
  QStringList log() const { return engine->log + tile->log; }
};

TEST(MessageActions, CommandsCallTheEngineAndReportOutcomes) {
  struct Case {
    const char* name;
    MessageCommand command;
    QSet<QString> failing;
    QStringList expected;  // engine log, then tile log
  };
  // For "react fails" the picker answers 🔥, the engine logs "react:m1:🔥", finds that entry in
  // `failing` and answers false, and the tile then shows the failure. Of the commands that succeed
  // here, only the forward shows a snack bar.
  const Case cases[] = {
      {"reply", C::reply, {}, {"reply:c1:m1:-:-"}},
      {"edit", C::edit, {}, {"edit:m1"}},
      {"select", C::select, {}, {"select:m1"}},
      {"forward", C::forward, {}, {"forward:m1>c2", "forward dialog", "snack:Message forwarded"}},
      {"forward fails", C::forward, {"forward:m1>c2"}, {"forward:m1>c2", "forward dialog", failed}},
      {"react", C::react, {}, {"react:m1:🔥", "picker"}},
      {"react fails", C::react, {"react:m1:🔥"}, {"react:m1:🔥", "picker", failed}},
      {"delete", C::delete_, {}, {"delete:m1", "confirm:delete"}},
      {"delete fails", C::delete_, {"delete:m1"}, {"delete:m1", "confirm:delete", failed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case keeps the logs and the failing calls of one from leaking into
    // the next.
    Fixture f;
    f.show({message("m1")});
    f.engine->failing = c.failing;
    f.run(c.command);
    EXPECT_EQ(f.log(), c.expected);
  }
}

// Unlike `message`, this one has a `localId` and belongs to no album, which is what makes "Save a
// copy" available. It has no text, so there is nothing to copy from it.
ChatMessagePtr stored(const QString& id, const QString& localId) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.chatId = QStringLiteral("c1");
  fields.outgoing = true;
  fields.status = S::sent;
  MessageAttachment::Fields attachment;
  attachment.name = id + QStringLiteral(".pdf");
  attachment.localId = localId;
  fields.attachment = MessageAttachment::create(attachment);
  return ChatMessage::create(fields);
}

// "Save a copy" hands the tile's attachment to its export; the request stands while the tile still
// shows that message with that stored asset.
TEST(MessageActions, SaveACopyExportsTheShownAttachmentWhileItStands) {
  Fixture f;
  f.show({stored("m1", "asset-1")});
  f.run(C::exportAttachment);
  // The export is the only entry: the coordinator asks for no confirmation and shows no snack bar
  // of its own.
  EXPECT_EQ(f.log(), QStringList{"export:asset-1"});
  ASSERT_TRUE(f.tile->exportStillWanted);
  EXPECT_TRUE(f.tile->exportStillWanted());

  // The same message now holds another asset: a late failure of the old export shows nothing.
  f.show({stored("m1", "asset-2")});
  EXPECT_FALSE(f.tile->exportStillWanted());
  // The predicate looks at the tile anew each time it is asked. It answered false for asset-2 and
  // answers true again now that asset-1 is back, so a false answer is not remembered.
  f.show({stored("m1", "asset-1")});
  EXPECT_TRUE(f.tile->exportStillWanted());
  // The tile still shows the right asset, so this false comes from the conversation version alone,
  // which went from 3 to 4.
  ++f.engine->version;
  EXPECT_FALSE(f.tile->exportStillWanted());

  // A message without a stored asset offers nothing to save.
  Fixture unstored;
  unstored.show({message("m1")});
  // The command is refused before it reaches the tile, so not even an "export:" entry with an
  // empty id is logged.
  unstored.run(C::exportAttachment);
  EXPECT_TRUE(unstored.log().isEmpty());
}

TEST(MessageActions, CancelledDialogsAndPickersDoNothing) {
  struct Case {
    const char* name;
    MessageCommand command;
    std::function<void(FakeTile&)> cancel;
    QString opened;
  };
  // Each case takes away the answer of the one dialog its command opens: no destination, no emoji,
  // or a "no" to the removal.
  const Case cases[] = {
      {"forward", C::forward, [](FakeTile& t) { t.destination.reset(); }, "forward dialog"},
      {"react", C::react, [](FakeTile& t) { t.emoji.reset(); }, "picker"},
      {"delete", C::delete_, [](FakeTile& t) { t.confirms = false; }, "confirm:delete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.show({message("m1")});
    c.cancel(*f.tile);
    f.run(c.command);
    // A single entry proves two things: the engine was not called, and giving up is not treated as
    // a failure, which would have added a snack bar.
    EXPECT_EQ(f.log(), QStringList{c.opened});
  }
}

// Whatever changes while a dialog is open drops the command silently.
TEST(MessageActions, AStaleScopeAfterAWaitEndsSilently) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> change;
  };
  // The cases cover each part of the scope on its own: version, session object, tile, and the
  // message itself. In the last one m1 keeps its id but is being sent, a status in which none of
  // the three commands is available.
  const Case cases[] = {
      {"conversation version", [](Fixture& f) { ++f.engine->version; }},
      {"new session", [](Fixture& f) { f.engine->current = newSession(); }},
      {"signed out", [](Fixture& f) { f.engine->current.reset(); }},
      {"tile unmounted", [](Fixture& f) { f.tile->mounted = false; }},
      {"tile shows another message", [](Fixture& f) { f.show({message("m9")}); }},
      {"message busy", [](Fixture& f) { f.engine->state.busyMessageIds = {"m1"}; }},
      {"message gone", [](Fixture& f) { f.engine->state.messages.clear(); }},
      {"no longer available", [](Fixture& f) { f.show({message("m1", S::sending)}); }},
  };
  for (const Case& c : cases) {
    // These are the commands that wait for a dialog or the picker before they call the engine,
    // which gives the change a moment to happen in.
    for (MessageCommand command : {C::forward, C::react, C::delete_}) {
      SCOPED_TRACE(std::string(c.name) + " / " + enumName(command).toStdString());
      Fixture f;
      f.show({message("m1")});
      // The hook runs inside `f.run`, while `f` is still alive, so capturing by reference is fine
      // here.
      f.tile->whileOpen = [&] { c.change(f); };
      f.run(command);
      EXPECT_TRUE(f.engine->log.isEmpty()) << f.engine->log.join(", ").toStdString();
      EXPECT_EQ(f.tile->log.size(), 1) << f.tile->log.join(", ").toStdString();  // only the dialog
    }
  }
}

TEST(MessageActions, AFailureAfterTheScopeChangedIsNotReported) {
  Fixture f;
  f.show({message("m1")});
  f.engine->failing = {"forward:m1>c2"};
  // The version goes from 3 to 4 after the forward has been logged and before it answers false.
  // The failure belongs to a conversation state that no longer stands, so the usual snack bar must
  // stay away.
  f.engine->during = [&](const QString&) { ++f.engine->version; };
  f.run(C::forward);
  EXPECT_EQ(f.log(), (QStringList{"forward:m1>c2", "forward dialog"}));
}

TEST(MessageActions, PrepareAndResolveFollowAvailabilityBusyIdsAndTheAlbum) {
  Fixture f;
  f.show({message("m1", S::queued)});
  // A queued message has not gone out yet, so it offers cancelling in place of deletion. The two
  // exclude each other.
  EXPECT_FALSE(f.coordinator.prepare(C::delete_));
  ASSERT_TRUE(f.coordinator.prepare(C::cancelSend));
  // No selection is passed, and quoting needs one whatever the status.
  EXPECT_FALSE(f.coordinator.prepare(C::quote));

  // An album is resolved with the status of all of its members still in the timeline.
  f.show({message("a1", S::sent, true, "caption", "al"), message("a2", S::sent, true, {}, "al"),
          message("a3", S::failed, true, {}, "al")});
  // The resolved message is not simply one of the members: it has the id of a1 together with a
  // status worked out over the whole album. Here a1 and a2 are sent and a3 has failed, and the
  // failed one wins.
  const ChatMessagePtr album = MessageActionCoordinator::currentMessage(*f.tile, *f.engine);
  ASSERT_TRUE(album);
  EXPECT_EQ(album->id(), "a1");
  EXPECT_EQ(album->status(), S::failed);
  EXPECT_TRUE(f.coordinator.prepare(C::retry));
  // Only the timeline loses a3; the tile still lists it. The status falls back to sent, which
  // shows that it is computed from the members found in the timeline and not from the tile's own
  // copies.
  f.engine->state.messages.removeLast();  // the failed member went away
  EXPECT_EQ(MessageActionCoordinator::currentMessage(*f.tile, *f.engine)->status(), S::sent);
  EXPECT_FALSE(f.coordinator.prepare(C::retry));

  // Any busy member makes the whole tile unresolvable.
  f.engine->state.busyMessageIds = {"a2"};
  EXPECT_FALSE(f.coordinator.prepare(C::reply));
  EXPECT_FALSE(MessageActionCoordinator::currentMessage(*f.tile, *f.engine));
}

TEST(MessageActions, AlbumRemovalWalksLastToFirstAndReportsOnce) {
  Fixture f;
  f.show({message("a1", S::sent, true, "caption", "al"), message("a2", S::sent, true, {}, "al"),
          message("a3", S::sent, true, {}, "al")});
  // Two of three removals fail. The walk must go on to a1 all the same, and the two failures must
  // end in one snack bar.
  f.engine->failing = {"delete:a3", "delete:a2"};
  f.run(C::delete_);
  EXPECT_EQ(f.engine->log, (QStringList{"delete:a3", "delete:a2", "delete:a1"}));
  EXPECT_EQ(f.tile->log, (QStringList{"confirm:delete", failed}));

  // A scope change in the middle stops the walk, and nothing is reported any more.
  Fixture g;
  g.show({message("a1", S::sent, true, "caption", "al"), message("a2", S::sent, true, {}, "al"),
          message("a3", S::sent, true, {}, "al")});
  // The hook fires inside the second removal, so that call is already logged when the session is
  // replaced. The check before the next member then stops the walk, and a1 is left alone.
  g.engine->during = [&](const QString& entry) {
    if (entry == "delete:a2") g.engine->current = newSession();
  };
  g.run(C::delete_);
  EXPECT_EQ(g.engine->log, (QStringList{"delete:a3", "delete:a2"}));
  EXPECT_EQ(g.tile->log, QStringList{"confirm:delete"});
}

TEST(MessageActions, CancelSendingTakesOnlyTheMembersStillQueued) {
  // The album counts as queued while one member is; only the queued members are cancelled.
  Fixture f;
  // a2 has already gone out and is skipped. The other two are cancelled from the end, a3 before
  // a1, in the same direction as a removal.
  f.show({message("a1", S::queued, true, "caption", "al"), message("a2", S::sent, true, {}, "al"),
          message("a3", S::queued, true, {}, "al")});
  f.run(C::cancelSend);
  EXPECT_EQ(f.engine->log, (QStringList{"cancel:a3", "cancel:a1"}));
  EXPECT_EQ(f.tile->log, QStringList{"confirm:cancel"});

  // A member that starts sending while the dialog is open makes the album "sending": dropped.
  Fixture g;
  g.show({message("a1", S::queued, true, "caption", "al"), message("a2", S::queued, true, {}, "al")});
  // Only the timeline is changed; the tile still holds a2 as queued. The command must therefore
  // look at the timeline again after the dialog instead of trusting what the tile showed before
  // it.
  g.tile->whileOpen = [&] { g.engine->state.messages[1] = message("a2", S::sending, true, {}, "al"); };
  g.run(C::cancelSend);
  EXPECT_TRUE(g.engine->log.isEmpty());
  EXPECT_EQ(g.tile->log, QStringList{"confirm:cancel"});

  // No member the user can cancel: the failure is shown.
  Fixture h;
  // b2 makes the album count as queued, and the first member is outgoing, so the command is
  // offered and confirmed. But b2 itself is incoming and b1 is already sent, so the list of
  // members to cancel comes out empty, which counts as a failure and not as a silent success.
  h.show({message("b1", S::sent, true, "caption", "bl"), message("b2", S::queued, false, {}, "bl")});
  h.run(C::cancelSend);
  EXPECT_TRUE(h.engine->log.isEmpty());
  EXPECT_EQ(h.tile->log, (QStringList{"confirm:cancel", failed}));
}

TEST(MessageActions, RetryResendsTheFailedMembersInOrder) {
  Fixture f;
  f.show({message("a1", S::failed, true, "caption", "al"), message("a2", S::sent, true, {}, "al"),
          message("a3", S::failed, true, {}, "al")});
  f.run(C::retry);
  // Retries go from first to last, the opposite of removal, so the failed members are sent again
  // in album order. a2 is already sent and must not go out twice.
  EXPECT_EQ(f.engine->log, (QStringList{"retry:a1", "retry:a3"}));
  EXPECT_TRUE(f.tile->log.isEmpty());

  Fixture g;
  g.show({message("a1", S::failed, true, "caption", "al"), message("a2", S::failed, true, {}, "al")});
  // The version changes during the first retry. The scope is checked again between members, so a2
  // is not retried although it failed too.
  g.engine->during = [&](const QString&) { ++g.engine->version; };
  g.run(C::retry);
  EXPECT_EQ(g.engine->log, QStringList{"retry:a1"});
}

TEST(MessageActions, QuotesTakeTheSourceSliceAndReportARefusal) {
  Fixture f;
  f.show({message("m1", S::sent, false, "Meet at noon")});
  // The offset counts from the start of the source text: in "Meet at noon" the words "Meet " and
  // "at " take 5 and 3 characters, so "noon" begins at 8.
  const ConversationSelectionSnapshot slice{"noon", FormattedMessageText(QStringLiteral("noon")), 8};
  f.run(C::quote, slice);
  EXPECT_EQ(f.engine->log, QStringList{"reply:c1:m1:8:noon"});

  // A selection that touches a spoiler cannot be quoted at all.
  const ConversationSelectionSnapshot masked{"Meet ▒▒", std::nullopt, std::nullopt};
  EXPECT_FALSE(f.coordinator.prepare(C::quote, masked));

  f.engine->log.clear();
  // The engine now refuses the quote. The user gets a text of its own that asks for a new
  // selection, not the general failure. As the tile's log was never cleared, its single entry also
  // shows that the accepted quote before it displayed nothing.
  f.engine->replies = false;
  f.run(C::quote, slice);
  EXPECT_EQ(f.tile->log, QStringList{"snack:This fragment is no longer available. Select it again."});
}

TEST(MessageActions, CopyTakesTheSelectionThenTheShownTextThenTheMessage) {
  Fixture f;
  f.show({message("m1", S::sent, false, "raw **text**")});
  // The same message is copied three times, and before the second and third copy a source of
  // higher rank is added: first the raw text, then the text as shown, then the reader's selection.
  // Each new source hides those below it.
  f.coordinator.copyMessage();
  f.tile->shownText = QStringLiteral("raw text");
  f.coordinator.copyMessage();
  f.tile->readerSelection = ConversationSelectionSnapshot{"text", std::nullopt, std::nullopt};
  f.coordinator.copyMessage();
  EXPECT_EQ(f.tile->log, (QStringList{"clipboard:raw **text**", "clipboard:raw text", "clipboard:text"}));

  // Phones confirm the copy; desktops do not.
  const platform::ScopedTargetPlatformOverride android(platform::TargetPlatform::Android);
  f.tile->log.clear();
  f.coordinator.copyText(QStringLiteral("x"));
  EXPECT_EQ(f.tile->log, (QStringList{"clipboard:x", "snack:Message copied"}));

  // Nothing to copy from an attachment without text.
  Fixture g;
  g.show({message("m1", S::sent, false, {}, "al")});
  g.coordinator.copyMessage();
  EXPECT_TRUE(g.tile->log.isEmpty());
}

TEST(MessageActions, TheMenuOffersRunsAndDropsCommands) {
  {
    SCOPED_TRACE("a chosen command runs with the reader's selection");
    Fixture f;
    f.show({message("m1", S::sent, false, "Meet at noon")});
    // The selection carries both a source text and an offset. Without them the menu would not list
    // the quote, and choosing it would start no reply.
    f.tile->readerSelection = ConversationSelectionSnapshot{"noon", FormattedMessageText(QStringLiteral("noon")), 8};
    f.tile->menuChoice = C::quote;
    test::await(f.coordinator.showMenu());
    // The message is incoming, so there is no edit in the list. The order is the order of the menu
    // and is part of what is checked.
    EXPECT_EQ(f.tile->menuCommands,
              (QList<MessageCommand>{C::select, C::copy, C::reply, C::quote, C::forward, C::react, C::delete_}));
    EXPECT_EQ(f.engine->log, QStringList{"reply:c1:m1:8:noon"});
  }
  {
    SCOPED_TRACE("a conversation-version change while the menu is open drops the command");
    Fixture f;
    f.show({message("m1")});
    f.tile->menuChoice = C::edit;
    // The menu still answers with `edit` after the change. `startEdit` must not be reached, since
    // the choice was made for an older version of the conversation.
    f.tile->whileOpen = [&] { ++f.engine->version; };
    test::await(f.coordinator.showMenu());
    EXPECT_TRUE(f.engine->log.isEmpty());
  }
  {
    SCOPED_TRACE("a quick reaction toggles without running a command");
    Fixture f;
    f.show({message("m1")});
    // The menu can answer with a string in place of a command, and the string is the emoji itself.
    // Unlike `C::react` this opens no picker, which the tile's log of "menu" alone confirms.
    f.tile->menuChoice = QString(QChar(0x2764));
    test::await(f.coordinator.showMenu());
    EXPECT_EQ(f.engine->log, QStringList{QStringLiteral("react:m1:\u2764")});
    EXPECT_EQ(f.tile->log, QStringList{"menu"});
  }
  {
    SCOPED_TRACE("nothing to offer: the menu does not open");
    Fixture f;
    // A message being sent offers at most copying its text or saving its file, and this one has
    // neither. `menuChoice` is set all the same, so an opened menu would leave a "menu" entry.
    f.show({message("m1", S::sending, true, {})});
    f.tile->menuChoice = C::copy;
    test::await(f.coordinator.showMenu());
    EXPECT_TRUE(f.log().isEmpty());
  }
  {
    SCOPED_TRACE("no select callback: no Select");
    Fixture f;
    f.show({message("m1", S::queued)});
    f.tile->selectable = false;
    test::await(f.coordinator.showMenu());
    EXPECT_EQ(f.tile->menuCommands, (QList<MessageCommand>{C::copy, C::cancelSend}));
  }
}

// The tile and the coordinator may go away while a dialog is open: the command holds what it
// uses and ends without touching the gone view.
TEST(MessageActions, ACommandOutlivesItsCoordinator) {
  // Kept behind a pointer so that the coordinator and the fixture's hold on the tile can be
  // destroyed while the command is still waiting.
  auto f = std::make_unique<Fixture>();
  f->show({message("m1")});
  async::SharedPromise<bool> confirm;
  // The gate is a copy that shares its state with `confirm`, so the answer can still be given
  // after the fixture and its fields are gone.
  f->tile->confirmGate = confirm;
  // The engine is held to read its log at the end. The tile is only watched through a weak
  // pointer, since a strong one would hide who keeps it alive.
  const std::shared_ptr<FakeEngine> engine = f->engine;
  const std::weak_ptr<FakeTile> tile = f->tile;
  // The task starts running at once and stops inside `confirmRemoval`, before the lines below take
  // the view away.
  QCoro::Task<void> running = f->coordinator.run(C::delete_);
  f->tile->mounted = false;
  f.reset();
  EXPECT_FALSE(tile.expired());  // the running command holds it
  // The answer is a clear yes, and still nothing may be deleted, because the tile is no longer
  // mounted when the command resumes.
  confirm.setValue(true);
  // Ending the task frees its frame and with it the last reference to the tile, which is why the
  // tile is expired two lines further on and not before.
  test::await(std::move(running));
  EXPECT_TRUE(engine->log.isEmpty());
  EXPECT_TRUE(tile.expired());
}

ChatMessagePtr withStatus(const ChatMessagePtr& m, S status) { return m->copyWith({.status = status}); }

// An album member's own menu lists those of its four commands that are available for the member
// as the timeline holds it, and runs the one chosen through the coordinator.
TEST(MessageActions, AnAlbumMemberMenuOffersItsCommandsAndRunsTheChoice) {
  struct Case {
    const char* name;
    ChatMessagePtr member;
    QSet<QString> busy;
    bool hasButton;  // busy or not
    QList<MessageCommand> offered;
    MessageCommand chosen;
    QStringList expected;  // engine log, then tile log
  };
  // The last two cases look alike, with no menu and nothing run, but differ in the button. A
  // message being sent without an asset has no command to offer at all. A busy one has commands
  // that are only held back for now, so its button stays.
  const Case cases[] = {
      {"sent with a stored asset", stored("m1", "asset-1"), {}, true, {C::exportAttachment, C::delete_},
       C::exportAttachment, {"menu", "export:asset-1"}},
      {"failed", withStatus(stored("m1", "asset-1"), S::failed), {}, true,
       {C::exportAttachment, C::retry, C::delete_}, C::retry, {"retry:m1", "menu"}},
      {"queued without an asset", message("m1", S::queued), {}, true, {C::cancelSend}, C::cancelSend,
       {"cancel:m1", "menu", "confirm:cancel"}},
      {"being sent without an asset", message("m1", S::sending), {}, false, {}, C::delete_, {}},
      {"busy", stored("m1", "asset-1"), {"m1"}, true, {}, C::delete_, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.show({c.member});
    f.engine->state.busyMessageIds = c.busy;
    // Set in the last two cases as well, where no menu may open: if one did, "menu" and a removal
    // would turn up in the log.
    f.tile->menuChoice = c.chosen;
    AlbumMemberMenu menu(f.coordinator);
    test::await(menu.open());
    EXPECT_EQ(f.tile->menuCommands, c.offered);
    EXPECT_EQ(f.log(), c.expected);
    // The check sees only the member and not the timeline, so it cannot know about busy ids.
    EXPECT_EQ(AlbumMemberMenu::offersAny(*c.member), c.hasButton);
  }
}

// A second press while the first one's menu or command still runs does nothing: one menu, one
// removal. Once that is done the button works again.
TEST(MessageActions, AnAlbumMemberMenuPressedTwiceRunsOneCommand) {
  Fixture f;
  f.show({message("m1")});
  f.tile->menuChoice = C::delete_;
  async::SharedPromise<bool> confirm;
  f.tile->confirmGate = confirm;
  AlbumMemberMenu menu(f.coordinator);
  // Runs up to the gated confirmation: the menu has opened and answered `delete_`, and the removal
  // is waiting. `running` must cover that command too, not only the time the menu is open.
  QCoro::Task<void> first = menu.open();
  EXPECT_TRUE(menu.running());
  // This call ends while the first one is still suspended, so a refused press neither waits for
  // the running one nor joins it.
  test::await(menu.open());
  confirm.setValue(true);
  test::await(std::move(first));
  EXPECT_FALSE(menu.running());
  EXPECT_EQ(f.log(), QStringList({"delete:m1", "menu", "confirm:delete"}));

  // With the gate gone and the answer set to no, the third press passes through at once. The count
  // of 2 is the first menu and this one; the refused press added none.
  f.tile->confirmGate.reset();
  f.tile->confirms = false;
  test::await(menu.open());
  EXPECT_EQ(f.tile->log.count(QStringLiteral("menu")), 2);
}

// The same commands over the application's chat engine with the demonstration chats: a reaction,
// a forward into "Saved messages" and a deletion reach the timeline.
TEST(MessageActions, RunOverTheChatEngine) {
  test::ChatsFixture fixture;
  test::ShellHarness& shell = fixture.shell();
  shell.openSession();
  state::ProviderScope& scope = shell.scope();
  const auto timeline = scope.read(chatTimelineProvider(QStringLiteral("irva")).controller());
  // Loading goes on in the event loop, so it has to be driven until the messages are there. The
  // assertion stops the test before `first()` could be called on an empty list.
  ASSERT_TRUE(test::processUntil([&] { return timeline->state().loaded && !timeline->state().messages.isEmpty(); }));
  const ChatMessagePtr newest = timeline->state().messages.first();

  auto tile = std::make_shared<FakeTile>();
  tile->data = MessageTileData(newest);
  const MessageActionCoordinator coordinator(tile, messageActionEngine(scope));

  tile->emoji = QStringLiteral("🎉");
  test::await(coordinator.run(C::react));
  // The reaction yields a new message object under the same id, so it is looked up again. `newest`
  // still shows the state before it.
  const ChatMessagePtr reacted = timeline->state().find(newest->id());
  ASSERT_TRUE(reacted);
  EXPECT_TRUE(std::any_of(reacted->reactions().begin(), reacted->reactions().end(),
                          [](const MessageReaction& r) { return r.emoji == QStringLiteral("🎉") && r.mine; }));

  // Nothing updates the fake tile when the timeline moves on, so it is given the current message
  // by hand before the next command.
  tile->data = MessageTileData(reacted);
  tile->destination = QStringLiteral("saved");
  test::await(coordinator.run(C::forward));
  EXPECT_EQ(tile->log.last(), QStringLiteral("snack:Message forwarded"));

  test::await(coordinator.run(C::delete_));
  // The confirmation is the last entry, so no failure was shown after it. The lookup below then
  // checks that the message really left the timeline.
  EXPECT_EQ(tile->log.last(), QStringLiteral("confirm:delete"));
  EXPECT_FALSE(timeline->state().find(newest->id()));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::chats
