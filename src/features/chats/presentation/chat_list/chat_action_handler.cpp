/*
 * Carries out one chat action from start to end. ChatActionHandler::run swaps the caller's summary
 * for the catalog's present record and notes the session before the first wait, then navigates,
 * makes one catalog call or hands over to a helper coroutine. Archive and delete also get the
 * session guard, because they go on to act after a wait; pin, mute and unread only pass on the
 * catalog's result. Texts are English and Russian pairs, from which the row's catalogue picks one.
 */
#include "features/chats/presentation/chat_list/chat_action_handler.h"

#include "core/errors/errors.h"
#include "core/navigation/location.h"
#include "core/navigation/velmo_routes.h"
#include "core/platform/target_platform.h"
#include "features/chats/application/chat_catalog_controller.h"
#include "features/chats/presentation/common/chat_labels.h"

namespace velmo::chats {

using l10n::LocalizedText;

namespace {

// Whether the action still belongs to the window and the account it started in.
struct SessionGuard {
  std::shared_ptr<ChatActionSession> session;
  std::shared_ptr<ChatActionRouter> router;
  ClientSessionPtr started;

  // Sessions are compared as pointers, so a new session object for the same account also makes the
  // action stale. An action started with no session stays current while there is still none.
  bool isCurrent() const { return router->isMounted() && session->current() == started; }
};

QCoro::Task<bool> copyName(ChatActionEnvironment env, ChatSummaryPtr chat) {
  const l10n::AppLocalizations& catalogue = env.row->catalogue();
  // Both strings are made before the wait; after it the row is needed only for the feedback. If it
  // has gone by then, the copy still counts as done.
  const QString name = ChatLabels::displayName(*chat, catalogue);
  const QString feedback = catalogue.text(ChatActionTexts::nameCopied());
  co_await env.clipboard->setText(name);
  if (env.row->isMounted()) env.row->showClipboardFeedback(feedback);
  co_return true;
}

QCoro::Task<bool> archive(ChatActionEnvironment env, ChatSummaryPtr chat, SessionGuard guard) {
  // The host and the texts are fetched before the wait, since archiving can take the row out of
  // the list. The record is also the one from before the change: for a chat not yet archived, the
  // target is true, the text is "Chat archived" and the undo later sets false.
  const std::shared_ptr<ChatActionSnackBars> host = env.router->snackBarHost();
  const l10n::AppLocalizations& catalogue = env.row->catalogue();
  const QString text = catalogue.text(chat->archived() ? ChatActionTexts::unarchived() : ChatActionTexts::archived());
  const QString undoLabel = catalogue.text(ChatActionTexts::undo());
  const QString chatId = chat->id();
  const bool target = !chat->archived();
  const bool done = co_await env.catalog->setArchived(chatId, target);
  // A change that took effect is reported as such even when the action has gone stale; only the
  // bar is left out.
  if (!done || !guard.isCurrent()) co_return done;
  if (host) {
    // The undo restores the chat only while it still stands as this action left it: a chat that
    // was unarchived by other means, deleted, or belongs to an account that has left is not touched.
    const std::shared_ptr<ChatActionCatalog> catalog = env.catalog;
    // Captures by value, because the bar can call this long after the coroutine and its
    // environment are gone.
    auto undo = [catalog, guard, chatId, target] {
      if (!guard.isCurrent()) return;
      const ChatSummaryPtr current = catalog->find(chatId);
      if (!current || current->archived() != target) return;
      // Neither awaited nor reported: the catalog reports its own failures.
      QCoro::Task<bool> restoring = catalog->setArchived(chatId, !target);
      // A QCoro task starts at once and runs on after its Task object is dropped, so nobody has to
      // hold it.
      Q_UNUSED(restoring);
    };
    host->hideCurrent();
    host->showPersistent(text, undoLabel, std::move(undo));
  }
  co_return true;
}

QCoro::Task<bool> remove(ChatActionEnvironment env, ChatSummaryPtr chat, SessionGuard guard) {
  const QString chatId = chat->id();
  ChatDeleteConfirmation confirmation =
      ChatActionTexts::deleteConfirmation(ChatLabels::displayName(*chat, env.row->catalogue()), env.row->catalogue());
  const bool confirmed = co_await env.row->confirmDelete(std::move(confirmation));
  // The dialog can stay open while the account changes. This check comes before the deletion so
  // that a late confirmation cannot reach another account's chats.
  if (!confirmed || !guard.isCurrent()) co_return false;
  const bool deleted = co_await env.catalog->deleteChat(chatId);
  // The deletion is a second wait, so the guard is asked again before the window is moved.
  if (!deleted || !guard.isCurrent()) co_return false;
  // Only the open conversation leaves; the chat's profile page stays where it is.
  if (openChatIdOf(env.router->location()) == chatId) env.router->go(navigation::VelmoRoutes::chats);
  co_return true;
}

}  // namespace

LocalizedText ChatActionTexts::nameCopied() { return {QStringLiteral("Name copied"), QStringLiteral("Имя скопировано")}; }
LocalizedText ChatActionTexts::archived() { return {QStringLiteral("Chat archived"), QStringLiteral("Чат в архиве")}; }
LocalizedText ChatActionTexts::unarchived() {
  return {QStringLiteral("Chat unarchived"), QStringLiteral("Чат возвращён из архива")};
}
LocalizedText ChatActionTexts::undo() { return {QStringLiteral("Undo"), QStringLiteral("Отменить")}; }

ChatDeleteConfirmation ChatActionTexts::deleteConfirmation(const QString& displayName,
                                                           const l10n::AppLocalizations& catalogue) {
  // The name is put in after the language is chosen. A name that itself contains "%1" stays as it
  // is, because the inserted text is not searched again.
  return {catalogue.text(QStringLiteral("Delete this chat?"), QStringLiteral("Удалить чат?")),
          catalogue.text(QStringLiteral("Remove “%1” on this device? Its messages and draft will be cleared."),
                         QStringLiteral("Удалить «%1» на этом устройстве? Сообщения и черновик будут очищены."))
              .arg(displayName),
          catalogue.text(QStringLiteral("Cancel"), QStringLiteral("Отмена")),
          catalogue.text(QStringLiteral("Delete chat"), QStringLiteral("Удалить чат"))};
}

std::optional<QString> openChatIdOf(const QString& location) {
  const QStringList segments = navigation::Location::parse(location).pathSegments();
  // Exactly two segments are needed: "/chats/a%20b" gives "a b", while "/chats" has one segment
  // and gives none.
  if (segments.size() != 2 || segments.first() != QLatin1String("chats")) return std::nullopt;
  return navigation::decodeUriComponent(segments.last());
}

QCoro::Task<bool> ChatActionHandler::run(ChatActionEnvironment env, ChatSummaryPtr summary, ChatAction action) {
  if (!summary) co_return false;
  const SessionGuard guard{env.session, env.router, env.session->current()};
  // The row may show an older state than the catalog. The toggles below negate this fresh record:
  // if the row still shows a chat as unpinned but the catalog has it pinned, the pin action unpins
  // it.
  const ChatSummaryPtr chat = env.catalog->find(summary->id());
  if (!chat) co_return false;
  const QString id = chat->id();
  switch (action) {
    case ChatAction::open:
      env.router->go(navigation::VelmoRoutes::chat(id));
      co_return true;
    case ChatAction::profile:
      env.router->go(navigation::VelmoRoutes::profile(id));
      co_return true;
    case ChatAction::copy: {
      const bool copied = co_await copyName(env, chat);
      co_return copied;
    }
    case ChatAction::unread: {
      // The new value is the opposite of what isChatUnread says for the whole record, so the rule
      // for "unread" stays in that one function.
      const bool done = co_await env.catalog->setUnread(id, !isChatUnread(*chat));
      co_return done;
    }
    case ChatAction::pin: {
      const bool done = co_await env.catalog->setPinned(id, !chat->pinned());
      co_return done;
    }
    case ChatAction::mute: {
      const bool done = co_await env.catalog->setMuted(id, !chat->muted());
      co_return done;
    }
    case ChatAction::archive: {
      const bool done = co_await archive(env, chat, guard);
      co_return done;
    }
    case ChatAction::delete_: {
      const bool done = co_await remove(env, chat, guard);
      co_return done;
    }
  }
  co_return false;
}

}  // namespace velmo::chats
