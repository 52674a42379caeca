/*
 * Keeps a composer state per chat and mirrors its text into a draft store. Most edits follow one
 * path: read the chat's composition, give it the next revision, store it, and publish, which sets
 * the state and passes the matching drafts to the persistence. While a message is edited, the
 * composition from before the edit waits in a stash that also supplies the draft to save, so the
 * stash has to be updated before publishing. Each build starts empty and restores stored drafts
 * later, with a generation number and build token to discard a restore that arrives too late. A
 * second, derived controller exposes the non-empty texts.
 */
#include "features/chats/application/chat_composition_controller.h"

#include "core/async/event_loop.h"
#include "core/errors/errors.h"
#include "core/session/client_session.h"
#include "core/text/text.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/domain/draft_repository.h"

#include <QSet>
#include <QStringView>

namespace velmo::chats {
namespace {

QCoro::Task<void> completed() { co_return; }

}  // namespace

ChatCompositionMap ChatCompositionController::build(state::Ref& ref) {
  // The value is not used here; watching it makes a session change run build again, which empties
  // every composition.
  ref.watch(sessionControllerProvider);
  const std::shared_ptr<ChatRepository> repository = ref.watch(chatRepositoryProvider);
  // Listened to rather than watched, so that a version change drops only the chats concerned
  // instead of rebuilding and emptying all of them.
  ref.listen(
      chatCatalogProvider, [](const ChatCatalogState& s) { return s.conversationVersions; },
      [this](const QMap<QString, int>& previous, const QMap<QString, int>& next) { dropChangedChats(previous, next); });

  // The object outlives a rebuild, so the previous build's stash, flush function and persistence
  // must be cleared by hand; a repository without draft storage would otherwise keep using the old
  // ones.
  _stash.clear();
  _draftFlush = nullptr;
  _persistence.reset();
  const int generation = ++_generation;

  // Only a repository that stores drafts gets them saved; the in-memory engine keeps none.
  if (auto stored = std::dynamic_pointer_cast<DraftRepository>(repository)) {
    DraftPersistence::Load load = [stored] { return stored->loadDrafts(); };
    DraftPersistence::Save save = [stored](DraftMap drafts) { return stored->saveDrafts(std::move(drafts)); };
    auto persistence =
        std::make_shared<DraftPersistence>(std::move(load), std::move(save), ref.read(chatTimerServiceProvider));
    _persistence = persistence;
    _draftFlush = [persistence] { return persistence->flush(); };
    // The persistence keeps the repository of this build: a debounced draft that is still pending
    // when the account changes is written to the old account's vault.
    ref.onDispose([this, persistence] {
      if (_persistence == persistence) _persistence.reset();
      // Makes a load that is still running fail the generation check in restoreDrafts, so its
      // result is not published.
      ++_generation;
      persistence->close();
    });
    const state::BuildToken token = ref.token();
    // Posted, not called, so that build has returned its empty map before the restore reads
    // state() and publishes over it.
    async::postToCurrentThread(whileCurrent(
        [this, token, persistence, generation] { restoreDrafts(this, token, persistence, generation); }));
  }
  return ChatCompositionMap{};
}

// Static, with by-value parameters that live in the coroutine frame: after the load, `self` is
// touched only once the token has locked.
QCoro::Task<void> ChatCompositionController::restoreDrafts(ChatCompositionController* self, state::BuildToken token,
                                                           std::shared_ptr<DraftPersistence> persistence,
                                                           int generation) {
  DraftMap loaded;
  try {
    loaded = co_await persistence->load();
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("draft restore"));
    co_return;
  }
  const state::LiveBuild live = token.lock();
  // The order of the test matters: `self` may be read only when `live` holds.
  if (!live || self->_generation != generation) co_return;
  ChatCompositionMap restored;
  for (const auto& [chatId, text] : loaded) restored.insert(chatId, ChatComposition{text});
  // What was typed before the restore finished wins over the stored draft.
  for (const auto& [chatId, composition] : self->state()) restored.insert(chatId, composition);
  // The map goes out first, then the persistence may write the wanted drafts alone: the other
  // order would write a record without the restored drafts.
  self->publish(std::move(restored));
  persistence->markRestored();
}

ChatComposition ChatCompositionController::read(const QString& chatId) const {
  return state().valueOr(chatId, ChatComposition{});
}

void ChatCompositionController::publish(ChatCompositionMap compositions) {
  // Computed before setState, because the map is moved from on the next line.
  const DraftMap drafts = draftsOf(compositions);
  setState(std::move(compositions));
  if (_persistence) _persistence->update(drafts);
}

void ChatCompositionController::store(const QString& chatId, ChatComposition composition) {
  ChatCompositionMap next = state();
  next.insert(chatId, std::move(composition));
  publish(std::move(next));
}

DraftMap ChatCompositionController::draftsOf(const ChatCompositionMap& compositions) const {
  // While a message is edited, its chat's draft is the text from before the edit.
  DraftMap drafts;
  for (const auto& [chatId, composition] : compositions) {
    auto stashed = _stash.constFind(chatId);
    drafts.insert(chatId, stashed != _stash.cend() ? stashed->formatted : composition.formatted);
  }
  return drafts;
}

void ChatCompositionController::dropChangedChats(const QMap<QString, int>& previous, const QMap<QString, int>& next) {
  QSet<QString> changed;
  for (auto it = next.cbegin(); it != next.cend(); ++it) {
    // A chat new to the map counts as changed: going from {} to {a: 1} drops what was composed in
    // a.
    if (!previous.contains(it.key()) || previous.value(it.key()) != it.value()) changed.insert(it.key());
  }
  for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
    if (!next.contains(it.key())) changed.insert(it.key());
  }
  ChatCompositionMap compositions = state();
  bool dropped = false;
  for (const QString& chatId : std::as_const(changed)) {
    // `|=` evaluates both removals; a short-circuiting `||` would leave the stash entry behind
    // once the composition was removed.
    dropped |= compositions.remove(chatId);
    dropped |= _stash.remove(chatId);
  }
  if (dropped) publish(std::move(compositions));
}

void ChatCompositionController::updateFormatted(QString chatId, FormattedMessageText formatted) {
  const ChatComposition current = read(chatId);
  store(chatId, current.copyWith(current.revision + 1, std::move(formatted)));
}

std::optional<QString> ChatCompositionController::profileName() const {
  const ClientSessionPtr session = ref().read(sessionControllerProvider);
  if (!session || session->profile().displayName().isEmpty()) return std::nullopt;
  return session->profile().displayName();
}

QString ChatCompositionController::catalogName(const QString& chatId) const {
  const ChatSummaryPtr chat = ref().read(chatCatalogProvider).find(chatId);
  return chat ? chat->name() : QString();
}

std::optional<MessageQuote> ChatCompositionController::attachmentQuote(const QString& chatId,
                                                                       const ChatMessage& message) const {
  // Reached for messages without text: the attachment's name becomes the quoted text, and without
  // an attachment there is nothing to quote.
  if (!message.attachment()) return std::nullopt;
  QString author;
  if (message.outgoing()) {
    author = profileName().value_or(message.senderName().value_or(QString()));
  } else if (message.senderName()) {
    author = *message.senderName();
  } else {
    author = catalogName(chatId);
  }
  return MessageQuote(message.id(), author, message.attachment()->name());
}

std::optional<MessageQuote> ChatCompositionController::quote(const QString& chatId, const ChatMessage& message,
                                                             std::optional<qsizetype> offset,
                                                             const std::optional<QString>& selectedText) const {
  const QString& text = message.text();
  if (text.isEmpty() && !selectedText) return attachmentQuote(chatId, message);
  const QString quoted = selectedText ? *selectedText : text;
  if (quoted.isEmpty()) return std::nullopt;
  // For the text "Meet me at noon" and the selection "me" without an offset, position is 5 and end
  // is 7. A whole-message quote finds itself at 0.
  const qsizetype position = offset ? *offset : text.indexOf(quoted);
  const qsizetype end = position + quoted.size();
  if (!text::isUtf16Boundary(text, position) || !text::isUtf16Boundary(text, end)) return std::nullopt;
  // Also rejects a selection that was not found: from position -1, mid yields at most one unit
  // less than the selection, so the two cannot be equal. An outdated offset fails here in the same
  // way.
  if (QStringView(text).mid(position, quoted.size()) != quoted) return std::nullopt;

  QString author = message.senderName().value_or(QString());
  if (author.isEmpty()) author = catalogName(chatId);
  if (author.isEmpty()) author = chatId;
  if (message.outgoing()) {
    if (std::optional<QString> own = profileName()) author = *own;
  }

  std::optional<FormattedMessageText> formatted;
  try {
    formatted = message.formattedText().sliced(position, end);
  } catch (const ArgumentError&) {
    return std::nullopt;  // the range would cut a date, for instance
  }
  std::optional<qsizetype> quoteOffset;
  std::optional<qsizetype> quoteLength;
  // Offset and length are set only for a selection; a quote of the whole message leaves both
  // empty.
  if (selectedText) {
    quoteOffset = position;
    quoteLength = quoted.size();
  }
  return MessageQuote(message.id(), author, quoted, quoteOffset, quoteLength, std::move(formatted));
}

bool ChatCompositionController::startReply(QString chatId, ChatMessagePtr message, std::optional<qsizetype> offset,
                                           std::optional<QString> selectedText) {
  if (!message || message->chatId() != chatId || !MessageCapabilities::of(*message).reply) return false;
  // Built before any edit is ended, so a refused quote leaves the edit and its stash as they were.
  std::optional<MessageQuote> replyTo = quote(chatId, *message, offset, selectedText);
  if (!replyTo) return false;
  if (read(chatId).editingMessageId) cancelContext(chatId);
  // Read again because cancelContext may have stored a new composition: an edit at revision 4 ends
  // at 5, and the reply becomes 6.
  ChatComposition next = read(chatId);
  next.revision += 1;
  next.replyTo = std::move(replyTo);
  next.editingMessageId.reset();
  store(chatId, std::move(next));
  return true;
}

bool ChatCompositionController::startEdit(QString chatId, ChatMessagePtr message) {
  if (!message || message->chatId() != chatId || !MessageCapabilities::of(*message).edit) return false;
  const ChatComposition current = read(chatId);
  // Stashed only once: moving from editing one message to another keeps the draft from before the
  // first edit. The stash holds the reply too, so ending the edit brings that back.
  if (!_stash.contains(chatId)) _stash.insert(chatId, current);
  ChatComposition next;
  next.formatted = message->formattedText();
  next.editingMessageId = message->id();
  next.revision = current.revision + 1;
  store(chatId, std::move(next));
  return true;
}

void ChatCompositionController::cancelContext(QString chatId) {
  const ChatComposition current = read(chatId);
  auto stashed = _stash.find(chatId);
  if (stashed != _stash.end()) {
    // Counts on from the current revision, not the stashed one. Stashed at 3, edited at 4 and 5,
    // the draft returns as 6; a reused 4 could match a send started during the edit. Copied before
    // the erase, which invalidates the iterator.
    const ChatComposition restored = stashed->copyWith(current.revision + 1);
    _stash.erase(stashed);
    store(chatId, restored);
    return;
  }
  store(chatId, current.copyWith(current.revision + 1, std::nullopt, true));
}

void ChatCompositionController::clearIfUnchanged(QString chatId, int revision) {
  const ChatComposition current = read(chatId);
  // A send made at revision 7 clears nothing if typing has since moved the composer to 8.
  if (current.revision != revision) return;
  auto stashed = _stash.find(chatId);
  if (stashed != _stash.end()) {
    const ChatComposition restored = stashed->copyWith(current.revision + 1);
    _stash.erase(stashed);
    store(chatId, restored);
    return;
  }
  // Drops text and reply but keeps the chat in the map, so the revision goes on rising and the
  // persistence receives an empty draft for it.
  store(chatId, ChatComposition{}.copyWith(current.revision + 1));
}

QCoro::Task<void> ChatCompositionController::flushDrafts() {
  // Disposal leaves this function set, and it holds its own persistence, so a flush between
  // disposal and the next build still reaches that one.
  if (_draftFlush) return _draftFlush();
  return completed();
}

// ---- drafts --------------------------------------------------------------------------------------

DraftMap ChatDraftsController::build(state::Ref& ref) {
  const ChatCompositionMap compositions = ref.watch(chatCompositionProvider);
  DraftMap drafts;
  for (const auto& [chatId, composition] : compositions) {
    // Takes the composer's text, not the stash: when "Hi" is edited over a draft "Later", this map
    // shows "Hi" while the persistence is given "Later". Empty texts are left out here, whereas
    // draftsOf keeps them.
    if (!composition.formatted.text().isEmpty()) drafts.insert(chatId, composition.formatted);
  }
  return drafts;
}

QCoro::Task<void> ChatDraftsController::flushDrafts() {
  return ref().read(chatCompositionProvider.controller())->flushDrafts();
}

}  // namespace velmo::chats
