/*
 * Gives the chat state tests a scope whose time, timers and repository they control, along with
 * short builders for chats and messages. A session change makes the overridden provider create a
 * fresh engine, seed it and wrap it in a scripted repository; the helpers talk to the newest
 * wrapper. Its asynchronous operations pass through one step that records them, may hold them at a
 * gate and may make them fail before the engine is reached. A test sets its seed, builds the
 * scope, then settles it to let loads finish.
 */
#pragma once

#include "core/async/shared_future.h"
#include "core/async/timers.h"
#include "core/async/yield.h"
#include "core/session/client_session.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/state/ref.h"
#include "core/time/date_time.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/data/engine_archive.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/domain/chat_failure.h"
#include "features/chats/domain/chat_repository.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmo::chats {

// GoogleTest finds PrintTo by argument-dependent lookup, so these have to be in the namespace of
// the enums. Failed expectations then show the value's name.
inline void PrintTo(ChatFailure failure, std::ostream* os) { *os << enumName(failure).toStdString(); }
inline void PrintTo(ChatMessageStatus status, std::ostream* os) { *os << enumName(status).toStdString(); }

}  // namespace velmo::chats

namespace velmo::chats::app_test {

// The chat ids most tests use.
inline const QString kAlpha = QStringLiteral("alpha");
inline const QString kBeta = QStringLiteral("beta");

using velmo::test::await;
using velmo::test::drainEvents;
using velmo::test::processUntil;

// The time every test starts at; messages of the seeded chats are minutes before it.
inline DateTime testNow() { return DateTime::utc(2024, 5, 10, 12, 0); }
// Widened to 64 bits before the multiplication, so that a large count can't overflow int.
// minutesAgo(5) is 11:55 on the test day.
inline DateTime minutesAgo(int minutes) { return testNow().addSeconds(-qint64(minutes) * 60); }

// Holds the calls of one operation back until released.
class Gate {
 public:
  // May be called again: a promise can be completed once, and the fixture releases every gate at
  // the end even if the test has already done so.
  void release() {
    if (!_promise.isCompleted()) _promise.setValue();
  }
  // A call that arrives after the release finds the future completed and needs no further signal.
  async::SharedFuture<void> future() const { return _promise.future(); }
  // Grows as a call reaches the gate, before it waits, so a test can tell that the call is really
  // being held.
  int entered = 0;

 private:
  async::SharedPromise<void> _promise;
};

// The in-memory engine behind a repository that a test can hold back, make fail and watch, and
// that publishes message changes when told to (as the stored repository does on commits).
class ScriptedRepository final : public ChatRepository, public DirectoryRepository, public ChatRepositoryUpdates {
 public:
  explicit ScriptedRepository(std::shared_ptr<MockChatRepository> engine) : _engine(std::move(engine)) {}

  MockChatRepository& engine() { return *_engine; }

  // Every operation's name, in call order; searchMessages and loadMessages add ":<limit>".
  QStringList calls;
  // Matches the bare name or the name followed by a colon. Asking for "loadMessages" thus counts
  // "loadMessages:20" but not "loadMessagesAround", and "loadMessages:8" doesn't count
  // "loadMessages:80".
  int count(const QString& operation) const {
    int n = 0;
    for (const QString& call : calls) {
      if (call == operation || call.startsWith(operation + QLatin1Char(':'))) ++n;
    }
    return n;
  }

  // Every later call of the operation fails with the failure (none: with an error that is no
  // ChatFailure), until cleared.
  void fail(const QString& operation, std::optional<ChatFailure> failure) { _failures.insert(operation, failure); }
  void succeed(const QString& operation) { _failures.remove(operation); }

  // Calls of the operation that start from now on wait for the gate (until unhold).
  std::shared_ptr<Gate> hold(const QString& operation) {
    // Holding an operation again puts a new gate in the map for later calls. Calls at the earlier
    // gate go on waiting for that one, which stays in the list for releaseAll.
    auto gate = std::make_shared<Gate>();
    _gates.insert(operation, gate);
    _everyGate.push_back(gate);
    return gate;
  }
  // Affects later calls; one that is already waiting still needs its gate to be released.
  void unhold(const QString& operation) { _gates.remove(operation); }
  // Opens every gate ever held, so that no call stays suspended (and leaks) past the test.
  void releaseAll() {
    for (const auto& gate : _everyGate) gate->release();
  }

  // Operations forwarded to the engine put nothing on this stream, so a test announces a change by
  // hand.
  void publish(const ChatMessageChange& change) { _changes.publish(change); }
  MessageChangeStream& messageChanges() override { return _changes; }

  // ChatRepository
  QCoro::Task<QList<ChatSummaryPtr>> loadChats() override {
    // The pattern of the operations below: enter comes first, so a held or failing call hasn't
    // touched the engine yet, and a scripted failure ends up in the caller's task.
    co_await enter(QStringLiteral("loadChats"));
    co_return co_await _engine->loadChats();
  }
  QCoro::Task<MessagePage> loadMessages(QString chatId, std::optional<QString> beforeId, int limit) override {
    co_await enter(QStringLiteral("loadMessages"), QString::number(limit));
    co_return co_await _engine->loadMessages(chatId, beforeId, limit);
  }
  QCoro::Task<std::optional<MessageContextPage>> loadMessagesAround(QString chatId, QString messageId, int before,
                                                                    int after) override {
    co_await enter(QStringLiteral("loadMessagesAround"));
    co_return co_await _engine->loadMessagesAround(chatId, messageId, before, after);
  }
  QCoro::Task<MessageContextPage> loadMessagesAfter(QString chatId, QString messageId, int count) override {
    co_await enter(QStringLiteral("loadMessagesAfter"));
    co_return co_await _engine->loadMessagesAfter(chatId, messageId, count);
  }
  QCoro::Task<MessageSearchPage> searchMessages(QString chatId, QString query, std::optional<QString> beforeId,
                                                int limit) override {
    // Recorded with limit and query, for example "searchMessages:20:hello".
    co_await enter(QStringLiteral("searchMessages"), QString::number(limit) + QLatin1Char(':') + query);
    co_return co_await _engine->searchMessages(chatId, query, beforeId, limit);
  }
  QCoro::Task<ChatMessagePtr> sendText(QString chatId, QString id, QString text, QList<TextEntity> entities,
                                       MessageAttachmentPtr attachment, std::optional<MessageQuote> quote) override {
    // The message id goes into the record, so sends of a message m1 can be counted as
    // "sendText:m1".
    co_await enter(QStringLiteral("sendText"), id);
    co_return co_await _engine->sendText(chatId, id, text, entities, attachment, quote);
  }
  QCoro::Task<ChatMessagePtr> forwardMessage(QString targetChatId, QString newMessageId, QString messageId,
                                             QString sourceChatId) override {
    // Recorded under the id of the new copy, not that of the message being forwarded.
    co_await enter(QStringLiteral("forwardMessage"), newMessageId);
    co_return co_await _engine->forwardMessage(targetChatId, newMessageId, messageId, sourceChatId);
  }
  QCoro::Task<ChatMessagePtr> editMessage(QString chatId, QString messageId, FormattedMessageText text) override {
    co_await enter(QStringLiteral("editMessage"));
    co_return co_await _engine->editMessage(chatId, messageId, text);
  }
  QCoro::Task<void> deleteMessage(QString chatId, QString messageId) override {
    co_await enter(QStringLiteral("deleteMessage"));
    co_await _engine->deleteMessage(chatId, messageId);
  }
  QCoro::Task<bool> cancelQueuedMessage(QString chatId, QString messageId) override {
    co_await enter(QStringLiteral("cancelQueuedMessage"));
    co_return co_await _engine->cancelQueuedMessage(chatId, messageId);
  }
  QCoro::Task<ChatMessagePtr> toggleReaction(QString chatId, QString messageId, QString emoji) override {
    co_await enter(QStringLiteral("toggleReaction"));
    co_return co_await _engine->toggleReaction(chatId, messageId, emoji);
  }
  QCoro::Task<void> markRead(QString chatId) override {
    co_await enter(QStringLiteral("markRead"));
    co_await _engine->markRead(chatId);
  }
  QCoro::Task<ChatReadPosition> markReadThrough(QString chatId, QString messageId) override {
    co_await enter(QStringLiteral("markReadThrough"));
    co_return co_await _engine->markReadThrough(chatId, messageId);
  }
  QCoro::Task<ChatReadPosition> loadReadPosition(QString chatId) override {
    co_await enter(QStringLiteral("loadReadPosition"));
    co_return co_await _engine->loadReadPosition(chatId);
  }
  QCoro::Task<void> setPinned(QString chatId, bool value) override {
    co_await enter(QStringLiteral("setPinned"));
    co_await _engine->setPinned(chatId, value);
  }
  QCoro::Task<void> setMuted(QString chatId, bool value) override {
    co_await enter(QStringLiteral("setMuted"));
    co_await _engine->setMuted(chatId, value);
  }
  QCoro::Task<void> setArchived(QString chatId, bool value) override {
    co_await enter(QStringLiteral("setArchived"));
    co_await _engine->setArchived(chatId, value);
  }
  QCoro::Task<void> setMarkedUnread(QString chatId, bool value) override {
    co_await enter(QStringLiteral("setMarkedUnread"));
    co_await _engine->setMarkedUnread(chatId, value);
  }
  QCoro::Task<void> deleteChat(QString chatId) override {
    co_await enter(QStringLiteral("deleteChat"));
    co_await _engine->deleteChat(chatId);
  }
  QCoro::Task<ChatSummaryPtr> openContact(QString contactId) override {
    co_await enter(QStringLiteral("openContact"));
    co_return co_await _engine->openContact(contactId);
  }
  // Synchronous, so it bypasses enter: the call is not recorded and can be neither held nor made
  // to fail.
  QList<ChatSummaryPtr> contacts() const override { return _engine->contacts(); }

  // DirectoryRepository
  QCoro::Task<QList<ContactProfilePtr>> loadContacts() override {
    co_await enter(QStringLiteral("loadContacts"));
    co_return co_await _engine->loadContacts();
  }
  QCoro::Task<void> saveContact(ContactProfilePtr contact) override {
    co_await enter(QStringLiteral("saveContact"));
    co_await _engine->saveContact(contact);
  }
  QCoro::Task<void> removeContact(QString contactId) override {
    co_await enter(QStringLiteral("removeContact"));
    co_await _engine->removeContact(contactId);
  }
  QCoro::Task<ChatGroupPtr> loadGroup(QString chatId) override {
    co_await enter(QStringLiteral("loadGroup"));
    co_return co_await _engine->loadGroup(chatId);
  }
  QCoro::Task<ChatSummaryPtr> createGroup(QString title, QList<QString> memberIds) override {
    co_await enter(QStringLiteral("createGroup"));
    co_return co_await _engine->createGroup(title, memberIds);
  }
  QCoro::Task<void> updateGroup(ChatGroupPtr group) override {
    co_await enter(QStringLiteral("updateGroup"));
    co_await _engine->updateGroup(group);
  }
  QCoro::Task<void> leaveGroup(QString chatId) override {
    co_await enter(QStringLiteral("leaveGroup"));
    co_await _engine->leaveGroup(chatId);
  }

 private:
  // Takes its strings by value so that the coroutine owns them across a suspension. QCoro tasks
  // start at once, so a call is in the list before its caller gets the task back.
  QCoro::Task<void> enter(QString operation, QString detail = QString()) {
    calls.append(detail.isEmpty() ? operation : operation + QLatin1Char(':') + detail);
    // A name without a gate yields null here. The local pointer keeps the gate alive during the
    // wait, even if unhold or another hold takes it out of the map.
    if (std::shared_ptr<Gate> gate = _gates.value(operation)) {
      ++gate->entered;
      const async::SharedFuture<void> opened = gate->future();
      co_await opened;
    }
    // Looked up after the wait, so a failure set or cleared while the call is held still counts
    // for it. An iterator taken before the wait could be invalidated by such a change.
    auto failure = _failures.constFind(operation);
    if (failure != _failures.cend()) {
      // That an entry exists means the call fails; the optional inside it decides between a
      // ChatFailure and the general error below.
      if (*failure) throw ChatFailureError(**failure);
      throw std::runtime_error("scripted failure");
    }
  }

  std::shared_ptr<MockChatRepository> _engine;
  MessageChangeStream _changes;
  QHash<QString, std::optional<ChatFailure>> _failures;
  // Gates that new calls stop at, by operation. The list after it also keeps gates that were
  // replaced or removed here, so that calls waiting at them can be released.
  QHash<QString, std::shared_ptr<Gate>> _gates;
  std::vector<std::shared_ptr<Gate>> _everyGate;
};

// ---- records -------------------------------------------------------------------------------------

struct ChatShape {
  // Callers fill this with designated initializers, which have to follow the order of these
  // fields.
  QString id;
  QString name;
  DateTime updatedAt = minutesAgo(60);
  ChatKind kind = ChatKind::direct;
  int unread = 0;
  bool markedUnread = false;
  bool pinned = false;
  bool work = false;
  bool archived = false;
  QString preview = {};
  MessageAttachmentPtr previewAttachment = nullptr;
};

inline ChatSummaryPtr chat(const ChatShape& shape) {
  ChatSummary::Fields fields;
  fields.id = shape.id;
  fields.name = shape.name;
  fields.updatedAt = shape.updatedAt;
  fields.kind = shape.kind;
  fields.unread = shape.unread;
  fields.markedUnread = shape.markedUnread;
  fields.pinned = shape.pinned;
  fields.work = shape.work;
  fields.archived = shape.archived;
  fields.preview = shape.preview;
  fields.previewAttachment = shape.previewAttachment;
  return ChatSummary::create(std::move(fields));
}

struct MessageShape {
  // Callers also initialize this by position: text, outgoing, status, attachment, sender name. A
  // field inserted between these would shift their arguments.
  QString text;
  bool outgoing = false;
  ChatMessageStatus status = ChatMessageStatus::read;
  MessageAttachmentPtr attachment = nullptr;
  std::optional<QString> senderName = std::nullopt;
  QList<TextEntity> entities = {};
};

// With no shape given, the message is incoming, read and without text.
inline ChatMessagePtr message(const QString& chatId, const QString& id, DateTime createdAt, MessageShape shape = {}) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.chatId = chatId;
  fields.text = shape.text;
  fields.entities = shape.entities;
  fields.createdAt = createdAt;
  fields.outgoing = shape.outgoing;
  fields.status = shape.status;
  fields.attachment = shape.attachment;
  fields.senderName = shape.senderName;
  return ChatMessage::create(std::move(fields));
}

inline MessageAttachmentPtr fileAttachment(const QString& name) {
  MessageAttachment::Fields fields;
  fields.kind = MessageAttachmentKind::file;
  fields.name = name;
  fields.localId = QStringLiteral("asset-") + name;
  return MessageAttachment::create(std::move(fields));
}

// A chat "<id>" with `count` incoming messages "<id>-1" (oldest) … "<id>-<count>" (newest, a
// minute before now), texts "message <n>".
inline QList<ChatMessagePtr> history(const QString& chatId, int count) {
  QList<ChatMessagePtr> messages;
  // Counts down, which puts the newest first. With a count of 45, the first is n = 45 at 1 minute
  // ago and the last is n = 1 at 45 minutes ago.
  for (int n = count; n >= 1; --n) {
    messages.append(message(chatId, chatId + QLatin1Char('-') + QString::number(n), minutesAgo(count - n + 1),
                            MessageShape{QStringLiteral("message %1").arg(n)}));
  }
  return messages;
}

inline QStringList ids(const QList<ChatMessagePtr>& messages) {
  QStringList result;
  for (const ChatMessagePtr& m : messages) result.append(m->id());
  return result;
}

inline QStringList chatIds(const QList<ChatSummaryPtr>& chats) {
  QStringList result;
  for (const ChatSummaryPtr& c : chats) result.append(c->id());
  return result;
}

inline FormattedMessageText plain(const QString& text) { return FormattedMessageText(text); }

// ---- the fixture ---------------------------------------------------------------------------------

// A root scope with fake timers and clock, and a scripted repository per build of the chat
// repository provider (a new one for every session change), seeded by `seed`.
class ChatStateTest : public ::testing::Test {
 protected:
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(testNow());
  // One entry per build of the provider, newest last. Replaced repositories stay here so that
  // their gates can be opened at the end.
  std::vector<std::shared_ptr<ScriptedRepository>> repositories;
  // Fills each new engine; by default three chats with histories.
  std::function<void(MockChatRepository&)> seed = [](MockChatRepository& engine) { seedDefault(engine); };
  std::unique_ptr<state::ProviderScope> scope;
  // Ten minutes of fake time, spent at the end to fire pending delays; a longer delay would not
  // fire.
  static constexpr qint64 kSettleEverythingMs = 10 * 60 * 1000;

  // The cleanup sits in the destructor, so a fixture that overrides TearDown keeps it.
  // Subscriptions local to the test body are gone by then. A test that never built a scope gets
  // through too, with a null scope and no repositories.
  ~ChatStateTest() override {
    scope.reset();
    // Calls a test held back and delays still pending on the fake timers finish now, against
    // controllers that are gone; a coroutine left suspended would leak.
    for (const auto& repository : repositories) repository->releaseAll();
    timers->advance(kSettleEverythingMs);
    drainEvents();
  }

  static void seedDefault(MockChatRepository& engine) {
    WorkspaceArchive archive = engine.exportArchive();  // keeps the built-in contacts
    archive.chats = {chat({.id = QStringLiteral("alpha"), .name = QStringLiteral("Alpha")}),
                     chat({.id = QStringLiteral("beta"), .name = QStringLiteral("Beta")}),
                     chat({.id = QStringLiteral("gamma"), .name = QStringLiteral("Gamma")})};
    // Gamma gets no messages, which leaves one chat with an empty history.
    archive.messages = history(QStringLiteral("alpha"), 45);
    archive.messages.append(history(QStringLiteral("beta"), 3));
    engine.restoreArchive(archive);
  }

  void makeScope(std::vector<state::Override> extra = {}) {
    std::vector<state::Override> overrides{
        chatTimerServiceProvider.overrideWithValue(timers),
        chatClockProvider.overrideWithValue(clock),
        chatRepositoryProvider.overrideWith([this](state::Ref& ref) -> std::shared_ptr<ChatRepository> {
          // Watching the session, not just reading it, is what makes the provider build a new
          // repository when someone signs in.
          const ClientSessionPtr session = ref.watch(sessionControllerProvider);
          auto engine = std::make_shared<MockChatRepository>(
              session ? session->profile().displayName() : MockChatRepository::kAnonymousAuthorName, false, *clock);
          // Runs at build time with whatever seed holds then; a seed assigned after makeScope
          // takes effect at the next session change.
          seed(*engine);
          auto repository = std::make_shared<ScriptedRepository>(engine);
          repositories.push_back(repository);
          return repository;
        })};
    for (auto& o : extra) overrides.push_back(std::move(o));
    scope = std::make_unique<state::ProviderScope>(std::move(overrides));
    // The chat list (and with it the repository) exists from the start; its first load runs on
    // the next turn of the event loop.
    scope->read(chatCatalogProvider);
  }

  // Needs makeScope to have run, as the list is empty until then. After a sign-in it still gives
  // the previous repository until the provider has been rebuilt.
  ScriptedRepository& repository() { return *repositories.back(); }

  // The first flush rebuilds what has changed and so starts loads, the drain lets them run, and
  // the second flush carries their results to dependent providers. Fake time stands still, so
  // delays on the timers stay pending.
  void settle() {
    scope->flush();
    drainEvents(10);
    scope->flush();
  }

  // Read from the scope at each call instead of being stored, so a test gets the current
  // controller after a session change.
  std::shared_ptr<ChatCatalogController> catalog() { return scope->read(chatCatalogProvider.controller()); }
  ChatCatalogState catalogState() { return scope->read(chatCatalogProvider); }
  std::shared_ptr<ChatTimelineController> timeline(const QString& chatId) {
    return scope->read(chatTimelineProvider(chatId).controller());
  }
  ChatTimelineState timelineState(const QString& chatId) { return scope->read(chatTimelineProvider(chatId)); }
  std::shared_ptr<ChatCompositionController> compositions() {
    return scope->read(chatCompositionProvider.controller());
  }
  std::shared_ptr<SessionController> session() { return scope->read(sessionControllerProvider.controller()); }
  // Only opens the session, with an empty history. The caller has to flush or settle before the
  // dependent providers are sure to have followed.
  void signIn(const QString& name = QStringLiteral("Mira"), const QString& account = QStringLiteral("mira@example.org")) {
    session()->open(ClientProfile(name), ClientHistory::empty, account);
  }
};

}  // namespace velmo::chats::app_test
