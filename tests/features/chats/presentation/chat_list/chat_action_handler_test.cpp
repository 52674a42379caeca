// The chat actions on a fake catalog, session, router, row and clipboard: what each action calls,
// the archive snack bar and its undo guard, the delete confirmation, the session checked after
// every wait, and leaving the deleted chat's conversation (compared by decoded id).
#include "features/chats/presentation/chat_list/chat_action_handler.h"

#include "core/async/shared_future.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmo::chats {
namespace {

using A = ChatAction;

// Every call gives a distinct session with the same contents. Tests use this as "another session",
// so the handler has to tell sessions apart by identity, not by account.
ClientSessionPtr newSession() {
  return std::make_shared<const ClientSession>(ClientProfile(QStringLiteral("Ada"), QStringLiteral("ada")),
                                               ClientHistory::empty, QStringLiteral("account"));
}

// The change runs last and can override any default set here.
ChatSummaryPtr chat(const QString& id, std::function<void(ChatSummary::Fields&)> change = {}) {
  ChatSummary::Fields fields;
  fields.id = id;
  fields.name = QStringLiteral("Ирва Кравина");
  fields.initials = QStringLiteral("ИК");
  if (change) change(fields);
  return ChatSummary::create(fields);
}

// Keeps the chats in a map and logs every operation. An update replaces the summary object, so one
// fetched earlier keeps its old flags.
class FakeCatalog final : public ChatActionCatalog {
 public:
  QMap<QString, ChatSummaryPtr> chats;
  QStringList log;
  QSet<QString> failing;  // calls ("delete:c1") that answer false
  // Runs inside each call, as what happens while it is under way.
  std::function<void(const QString&)> during;

  // An unknown id gives null, which is how a chat that left the catalog looks to the handler.
  ChatSummaryPtr find(const QString& chatId) const override { return chats.value(chatId); }
  QCoro::Task<bool> setPinned(QString id, bool value) override {
    // The flag is written as a number: pinning c1 logs "pin:c1:1", unpinning "pin:c1:0". The same
    // string in failing makes just that call fail.
    co_return call(QStringLiteral("pin:%1:%2").arg(id).arg(value), id, [value](auto& f) { f.pinned = value; });
  }
  QCoro::Task<bool> setMuted(QString id, bool value) override {
    co_return call(QStringLiteral("mute:%1:%2").arg(id).arg(value), id, [value](auto& f) { f.muted = value; });
  }
  QCoro::Task<bool> setArchived(QString id, bool value) override {
    co_return call(QStringLiteral("archive:%1:%2").arg(id).arg(value), id, [value](auto& f) { f.archived = value; });
  }
  QCoro::Task<bool> setUnread(QString id, bool value) override {
    co_return call(QStringLiteral("unread:%1:%2").arg(id).arg(value), id, [value](auto& f) {
      f.markedUnread = value;
      // Marking as read also clears the counter; marking as unread leaves it alone.
      if (!value) f.unread = 0;
    });
  }
  QCoro::Task<bool> deleteChat(QString id) override {
    // No change is passed, since the chat is removed rather than updated. A failed call leaves it
    // in the map.
    const bool done = call(QStringLiteral("delete:") + id, id, {});
    if (done) chats.remove(id);
    co_return done;
  }

  // The chat must already be in the map, as its old summary is read without a check. Fields not
  // copied here, such as kind, fall back to what chat() gives.
  void set(const QString& id, const std::function<void(ChatSummary::Fields&)>& change) {
    chats.insert(id, chat(id, [&](ChatSummary::Fields& f) {
                   const ChatSummaryPtr old = chats.value(id);
                   f.name = old->name();
                   f.unread = old->unread();
                   f.markedUnread = old->markedUnread();
                   f.pinned = old->pinned();
                   f.muted = old->muted();
                   f.archived = old->archived();
                   change(f);
                 }));
  }

 private:
  // The order matters: a failing call is still logged, and during sees the state before the
  // change. The chat is looked up again afterwards because during may have removed it.
  bool call(const QString& entry, const QString& id, const std::function<void(ChatSummary::Fields&)>& change) {
    log << entry;
    if (during) during(entry);
    if (failing.contains(entry)) return false;
    if (change && chats.contains(id)) set(id, change);
    return true;
  }
};

class FakeSession final : public ChatActionSession {
 public:
  // Tests swap this pointer in the middle of an action; null means signed out.
  ClientSessionPtr session = newSession();
  ClientSessionPtr current() const override { return session; }
};

class FakeSnackBars final : public ChatActionSnackBars {
 public:
  QStringList log;
  // Kept so that a test can press the button later, after changing the state in between. Only the
  // latest bar's action is held.
  std::function<void()> action;
  void hideCurrent() override { log << QStringLiteral("hide"); }
  void showPersistent(const QString& text, const QString& label, std::function<void()> onAction) override {
    log << QStringLiteral("persistent:%1|%2").arg(text, label);
    action = std::move(onAction);
  }
};

class FakeRouter final : public ChatActionRouter {
 public:
  bool mounted = true;
  QString current = QStringLiteral("/chats");
  QStringList log;
  std::shared_ptr<FakeSnackBars> host = std::make_shared<FakeSnackBars>();
  bool isMounted() const override { return mounted; }
  QString location() const override { return current; }
  void go(const QString& location) override {
    log << QStringLiteral("go:") + location;
    // Following the navigation lets tests check where the user ends up, not just that go was
    // called.
    current = location;
  }
  std::shared_ptr<ChatActionSnackBars> snackBarHost() const override { return host; }
};

class FakeRow final : public ChatActionRow {
 public:
  bool mounted = true;
  // Held by pointer so that a test can switch the language before running an action.
  std::unique_ptr<l10n::AppLocalizations> language = std::make_unique<l10n::AppLocalizationsEn>();
  QStringList log;
  bool confirms = true;
  // When set, the confirmation waits for it.
  std::optional<async::SharedPromise<bool>> gate;
  std::optional<ChatDeleteConfirmation> asked;

  bool isMounted() const override { return mounted; }
  const l10n::AppLocalizations& catalogue() const override { return *language; }
  QCoro::Task<bool> confirmDelete(ChatDeleteConfirmation confirmation) override {
    // Stored before any waiting, so a test can inspect the question while the answer is still
    // open.
    asked = confirmation;
    log << QStringLiteral("confirm");
    // With a gate set, its value is the answer and confirms is ignored.
    if (gate) {
      const async::SharedFuture<bool> answer = gate->future();
      const bool answered = co_await answer;
      co_return answered;
    }
    co_return confirms;
  }
  void showClipboardFeedback(const QString& text) override { log << QStringLiteral("feedback:") + text; }
};

// One set of fakes around a single chat "c1". The environment shares them with the handler, so
// tests can change them while an action runs.
struct Fixture {
  std::shared_ptr<FakeCatalog> catalog = std::make_shared<FakeCatalog>();
  std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
  std::shared_ptr<FakeRouter> router = std::make_shared<FakeRouter>();
  std::shared_ptr<FakeRow> row = std::make_shared<FakeRow>();
  std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();

  Fixture() { catalog->chats.insert(QStringLiteral("c1"), chat(QStringLiteral("c1"))); }
  // The undo holds the router that holds the fake host: break the circle (a real host drops its
  // action with the bar).
  ~Fixture() {
    // One test takes the host away, hence the check.
    if (router->host) router->host->action = nullptr;
  }
  ChatActionEnvironment environment() const { return {catalog, session, router, row, clipboard}; }
  // Waits for the result. The summary is built afresh with default flags, so it can differ from
  // the catalog's, and the id need not be in the catalog at all.
  bool run(ChatAction action, const QString& id = QStringLiteral("c1")) {
    return test::await(ChatActionHandler::run(environment(), chat(id), action));
  }
  // Returns the running task without waiting, for tests that step in before the confirmation is
  // answered.
  QCoro::Task<bool> start(ChatAction action, const QString& id = QStringLiteral("c1")) {
    return ChatActionHandler::run(environment(), chat(id), action);
  }
  // Joined fake by fake, so the order says nothing about calls across different fakes. It needs a
  // snack-bar host and leaves out the clipboard.
  QStringList log() const { return catalog->log + router->log + router->host->log + row->log; }
};

TEST(ChatActionHandler, TogglesFollowTheChatAsTheCatalogHasItNow) {
  struct Case {
    const char* name;
    ChatAction action;
    std::function<void(ChatSummary::Fields&)> state;
    QStringList expected;
  };
  // The summary given to run is stale (all flags off): the catalog's state decides.
  const Case cases[] = {
      {"unread chat is marked read", A::unread, [](auto& f) { f.unread = 2; }, {"unread:c1:0"}},
      {"marked chat is marked read", A::unread, [](auto& f) { f.markedUnread = true; }, {"unread:c1:0"}},
      {"read chat is marked unread", A::unread, [](auto&) {}, {"unread:c1:1"}},
      {"pin", A::pin, [](auto&) {}, {"pin:c1:1"}},
      {"unpin", A::pin, [](auto& f) { f.pinned = true; }, {"pin:c1:0"}},
      {"mute", A::mute, [](auto&) {}, {"mute:c1:1"}},
      {"unmute", A::mute, [](auto& f) { f.muted = true; }, {"mute:c1:0"}},
      {"open", A::open, [](auto&) {}, {"go:/chats/c1"}},
      {"profile", A::profile, [](auto&) {}, {"go:/chats/c1/profile"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.catalog->set(QStringLiteral("c1"), c.state);
    EXPECT_TRUE(f.run(c.action));
    // The joined log must match exactly, which also proves that no other fake was called.
    EXPECT_EQ(f.log(), c.expected);
  }
  // A failed operation passes its false on (the catalog reports the failure itself).
  Fixture f;
  // The entry must be spelled exactly as the call logs it, flag included.
  f.catalog->failing = {QStringLiteral("pin:c1:1")};
  EXPECT_FALSE(f.run(A::pin));
  EXPECT_EQ(f.log(), QStringList{QStringLiteral("pin:c1:1")});
}

TEST(ChatActionHandler, AChatThatLeftTheCatalogDoesNothing) {
  for (ChatAction action : {A::open, A::profile, A::copy, A::unread, A::pin, A::mute, A::archive, A::delete_}) {
    SCOPED_TRACE(chatActionName(action).toStdString());
    Fixture f;
    // The summary handed in is complete, but the catalog no longer knows its id. Even delete has
    // to stop before asking for confirmation.
    EXPECT_FALSE(f.run(action, QStringLiteral("gone")));
    EXPECT_TRUE(f.log().isEmpty()) << f.log().join(u',').toStdString();
  }
}

TEST(ChatActionHandler, CopyPutsTheShownNameOnTheClipboard) {
  Fixture f;
  f.row->language = std::make_unique<l10n::AppLocalizationsRu>();
  EXPECT_TRUE(f.run(A::copy));
  EXPECT_EQ(test::await(f.clipboard->text()), std::optional<QString>(QStringLiteral("Ирва Кравина")));
  EXPECT_EQ(f.row->log, QStringList{QStringLiteral("feedback:Имя скопировано")});

  // The saved-messages chat goes by its shown name; a row that left shows no feedback.
  f.catalog->chats.insert(QStringLiteral("saved"), chat(QStringLiteral("saved"), [](auto& x) {
                            // The stored name is "Ada", yet "Saved messages" is expected: the
                            // copied name comes from the row's language, not from the field.
                            x.kind = ChatKind::saved;
                            x.name = QStringLiteral("Ada");
                          }));
  f.row->language = std::make_unique<l10n::AppLocalizationsEn>();
  // A row that is gone suppresses only the feedback. The copy itself still happens and the action
  // still succeeds.
  f.row->mounted = false;
  f.row->log.clear();
  EXPECT_TRUE(f.run(A::copy, QStringLiteral("saved")));
  EXPECT_EQ(test::await(f.clipboard->text()), std::optional<QString>(QStringLiteral("Saved messages")));
  EXPECT_TRUE(f.row->log.isEmpty());
}

TEST(ChatActionHandler, ArchiveOffersAnUndoThatOnlyRestoresTheChatAsItLeftIt) {
  {
    SCOPED_TRACE("archive, then undo");
    Fixture f;
    EXPECT_TRUE(f.run(A::archive));
    // The bar on show is hidden before the new one appears.
    EXPECT_EQ(f.router->host->log, (QStringList{"hide", "persistent:Chat archived|Undo"}));
    f.router->host->action();
    // The undo can be checked right after the call because the fake catalog finishes without
    // waiting.
    EXPECT_EQ(f.catalog->log, (QStringList{"archive:c1:1", "archive:c1:0"}));
    EXPECT_FALSE(f.catalog->find(QStringLiteral("c1"))->archived());
  }
  {
    SCOPED_TRACE("unarchive from the archive, then undo archives again (Russian)");
    Fixture f;
    f.row->language = std::make_unique<l10n::AppLocalizationsRu>();
    // Archive is a toggle, so starting from an archived chat runs it in reverse, with its own text
    // and an undo that archives again.
    f.catalog->set(QStringLiteral("c1"), [](auto& x) { x.archived = true; });
    EXPECT_TRUE(f.run(A::archive));
    EXPECT_EQ(f.router->host->log, (QStringList{"hide", "persistent:Чат возвращён из архива|Отменить"}));
    f.router->host->action();
    EXPECT_EQ(f.catalog->log, (QStringList{"archive:c1:0", "archive:c1:1"}));
  }
  struct Stale {
    const char* name;
    std::function<void(Fixture&)> meanwhile;
  };
  // These changes go straight to the fakes and bypass the catalog's log, so a second log entry
  // could only come from the undo.
  const Stale stale[] = {
      {"unarchived by other means", [](Fixture& f) { f.catalog->set("c1", [](auto& x) { x.archived = false; }); }},
      {"deleted", [](Fixture& f) { f.catalog->chats.remove("c1"); }},
      {"another session", [](Fixture& f) { f.session->session = newSession(); }},
      {"signed out", [](Fixture& f) { f.session->session = nullptr; }},
      {"the window is gone", [](Fixture& f) { f.router->mounted = false; }},
  };
  for (const Stale& s : stale) {
    SCOPED_TRACE(s.name);
    Fixture f;
    EXPECT_TRUE(f.run(A::archive));
    // The archive is complete and its bar shown before the state changes; only the undo meets the
    // new state.
    s.meanwhile(f);
    f.router->host->action();
    EXPECT_EQ(f.catalog->log, QStringList{"archive:c1:1"});
  }
}

TEST(ChatActionHandler, ArchiveShowsNothingWhenItFailedOrWentStale) {
  {
    SCOPED_TRACE("failed");
    Fixture f;
    f.catalog->failing = {QStringLiteral("archive:c1:1")};
    EXPECT_FALSE(f.run(A::archive));
    EXPECT_TRUE(f.router->host->log.isEmpty());
  }
  {
    SCOPED_TRACE("the session changed while it ran");
    Fixture f;
    // Runs inside the catalog call, so the handler finds the other session when it resumes. The
    // archive did succeed and true is returned, only the bar is dropped.
    f.catalog->during = [&f](const QString&) { f.session->session = newSession(); };
    EXPECT_TRUE(f.run(A::archive));
    EXPECT_TRUE(f.router->host->log.isEmpty());
  }
  {
    SCOPED_TRACE("no snack-bar host: still done");
    Fixture f;
    f.router->host = nullptr;
    // Only the result is checked, as Fixture::log() would need the missing host.
    EXPECT_TRUE(f.run(A::archive));
  }
  {
    // The snack bar belongs to the window: a row that left the list still gets it.
    SCOPED_TRACE("the row left the list");
    Fixture f;
    f.catalog->during = [&f](const QString&) { f.row->mounted = false; };
    EXPECT_TRUE(f.run(A::archive));
    // Two entries: hiding the old bar and showing the new one.
    EXPECT_EQ(f.router->host->log.size(), 2);
  }
}

TEST(ChatActionHandler, DeleteAsksFirstAndLeavesOnlyTheDeletedChatsConversation) {
  struct Case {
    const char* name;
    QString id;
    QString location;
    QString after;
  };
  // Chat "a" shows why the encoded slash must not act as a separator: split after decoding,
  // "/chats/a%2Fb%20c" would look like a page below chat "a". An open profile is not the
  // conversation and stays.
  const Case cases[] = {
      {"its conversation is open", "c1", "/chats/c1", "/chats"},
      {"with a query", "c1", "/chats/c1?search=1", "/chats"},
      // Ids with "/" or spaces are encoded in the path: they compare decoded.
      {"an id with a slash and a space", "a/b c", "/chats/a%2Fb%20c", "/chats"},
      {"another chat is open", "c1", "/chats/c2", "/chats/c2"},
      {"a chat whose id starts alike", "a", "/chats/a%2Fb%20c", "/chats/a%2Fb%20c"},
      {"its profile is open", "c1", "/chats/c1/profile", "/chats/c1/profile"},
      {"the list", "c1", "/chats", "/chats"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Adds the chat under the case's own id; for "c1" it replaces the one from the fixture.
    f.catalog->chats.insert(c.id, chat(c.id));
    f.router->current = c.location;
    EXPECT_TRUE(f.run(A::delete_, c.id));
    EXPECT_EQ(f.catalog->log, QStringList{"delete:" + c.id});
    EXPECT_EQ(f.router->current, c.after);
    EXPECT_FALSE(f.catalog->chats.contains(c.id));
  }
}

TEST(ChatActionHandler, DeleteConfirmationNamesTheChatInTheRowsLanguage) {
  Fixture f;
  EXPECT_TRUE(f.run(A::delete_));
  // Asserted rather than expected, because the lines below dereference it.
  ASSERT_TRUE(f.row->asked);
  EXPECT_EQ(f.row->asked->title, QStringLiteral("Delete this chat?"));
  EXPECT_EQ(f.row->asked->text,
            QStringLiteral("Remove “Ирва Кравина” on this device? Its messages and draft will be cleared."));
  EXPECT_EQ(f.row->asked->cancelLabel, QStringLiteral("Cancel"));
  EXPECT_EQ(f.row->asked->confirmLabel, QStringLiteral("Delete chat"));

  Fixture ru;
  ru.row->language = std::make_unique<l10n::AppLocalizationsRu>();
  // The question is still asked and recorded, so its Russian texts can be checked although the
  // answer is no.
  ru.row->confirms = false;
  EXPECT_FALSE(ru.run(A::delete_));
  EXPECT_EQ(ru.row->asked->title, QStringLiteral("Удалить чат?"));
  EXPECT_EQ(ru.row->asked->text,
            QStringLiteral("Удалить «Ирва Кравина» на этом устройстве? Сообщения и черновик будут очищены."));
  EXPECT_EQ(ru.row->asked->confirmLabel, QStringLiteral("Удалить чат"));
  // Declined: nothing deleted.
  EXPECT_TRUE(ru.catalog->log.isEmpty());
}

TEST(ChatActionHandler, DeleteDoesNothingUnderAnotherSessionOrAfterAFailure) {
  // Each case steps in at one of two moments, while asking or while deleting. An empty catalogLog
  // means the delete was never called.
  struct Case {
    const char* name;
    std::function<void(Fixture&)> duringConfirmation;
    QSet<QString> failing;
    std::function<void(Fixture&)> duringDelete;
    QStringList catalogLog;
  };
  const Case cases[] = {
      {"signed out while asking", [](Fixture& f) { f.session->session = nullptr; }, {}, {}, {}},
      {"another account while asking", [](Fixture& f) { f.session->session = newSession(); }, {}, {}, {}},
      {"the window went while asking", [](Fixture& f) { f.router->mounted = false; }, {}, {}, {}},
      {"the delete failed", {}, {"delete:c1"}, {}, {"delete:c1"}},
      {"signed out while deleting", {}, {}, [](Fixture& f) { f.session->session = nullptr; }, {"delete:c1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Starts in the chat's own conversation, where a completed delete would navigate away. Only so
    // does the empty router log at the end prove anything.
    f.router->current = QStringLiteral("/chats/c1");
    // Must be set before the start, or the confirmation would be answered at once.
    f.row->gate.emplace();
    f.catalog->failing = c.failing;
    if (c.duringDelete) f.catalog->during = [&](const QString&) { c.duringDelete(f); };
    // The task runs at once up to the closed gate, so the question has been recorded by the next
    // line.
    QCoro::Task<bool> running = f.start(A::delete_);
    ASSERT_TRUE(f.row->asked);
    if (c.duringConfirmation) c.duringConfirmation(f);
    // The answer is yes in every case, so the false result comes from the changed state or the
    // failed delete, never from a refusal.
    f.row->gate->setValue(true);
    EXPECT_FALSE(test::await(std::move(running)));
    // In the last case the delete did go through, yet the result is false and nothing navigates,
    // since the session ended meanwhile.
    EXPECT_EQ(f.catalog->log, c.catalogLog);
    EXPECT_TRUE(f.router->log.isEmpty());
  }
}

TEST(ChatActionHandler, OpenChatIdIsReadFromTheDecodedPath) {
  // The encoded slash belongs to the id and does not start a new path segment.
  EXPECT_EQ(openChatIdOf(QStringLiteral("/chats/a%2Fb%20c")), std::optional<QString>(QStringLiteral("a/b c")));
  // A trailing slash is ignored, while the further segment in the next case means another page and
  // gives no id.
  EXPECT_EQ(openChatIdOf(QStringLiteral("/chats/x/")), std::optional<QString>(QStringLiteral("x")));
  EXPECT_EQ(openChatIdOf(QStringLiteral("/chats/x/profile")), std::nullopt);
  EXPECT_EQ(openChatIdOf(QStringLiteral("/chats")), std::nullopt);
  EXPECT_EQ(openChatIdOf(QStringLiteral("/contacts/x")), std::nullopt);
}

}  // namespace
}  // namespace velmo::chats
