#pragma once

// The one executor behind every door of a chat row (the actions menu, the row's accessibility
// actions, the swipe row and the preview): ChatActionHandler::run. It works on small interfaces
// (the catalog, the session, the root navigator with its snack-bar host, the row's dialogs and the
// clipboard), so that its flows run headless on fakes; chatActionEnvironment()
// (chat_action_environment.h) gives the application's implementations.
//
// Every wait (the confirmation, a catalog operation, the clipboard) can make an action stale:
// archive and delete check afterwards that the same session is still signed in and the root
// navigator still exists before they show, undo, delete or navigate, so an action started under
// one account never acts under another.

#include "core/platform/clipboard.h"
#include "core/session/client_session.h"
#include "features/chats/domain/chat_summary.h"
#include "features/chats/presentation/chat_list/chat_row_rules.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace velmo::state {
class ProviderScope;
}

namespace velmo::chats {

// The chat catalog as the actions use it: the current summary of a chat and the guarded
// operations, each completing with whether it took effect.
class ChatActionCatalog {
 public:
  virtual ~ChatActionCatalog() = default;
  virtual ChatSummaryPtr find(const QString& chatId) const = 0;
  virtual QCoro::Task<bool> setPinned(QString chatId, bool value) = 0;
  virtual QCoro::Task<bool> setMuted(QString chatId, bool value) = 0;
  virtual QCoro::Task<bool> setArchived(QString chatId, bool value) = 0;
  virtual QCoro::Task<bool> setUnread(QString chatId, bool value) = 0;
  virtual QCoro::Task<bool> deleteChat(QString chatId) = 0;
};

// Who is signed in now; compared by identity.
class ChatActionSession {
 public:
  virtual ~ChatActionSession() = default;
  virtual ClientSessionPtr current() const = 0;
};

// The snack-bar host of the window.
class ChatActionSnackBars {
 public:
  virtual ~ChatActionSnackBars() = default;
  virtual void hideCurrent() = 0;
  // A bar that stays until it is hidden or replaced, with one action.
  virtual void showPersistent(const QString& text, const QString& actionLabel, std::function<void()> onAction) = 0;
};

// The root navigator: where the window is, and its snack-bar host.
class ChatActionRouter {
 public:
  virtual ~ChatActionRouter() = default;
  virtual bool isMounted() const = 0;
  // The current location with its query.
  virtual QString location() const = 0;
  virtual void go(const QString& location) = 0;
  // Null when the window has no host.
  virtual std::shared_ptr<ChatActionSnackBars> snackBarHost() const = 0;
};

// The texts of the delete confirmation, in the row's language.
struct ChatDeleteConfirmation {
  QString title;
  QString text;
  QString cancelLabel;
  QString confirmLabel;
};

// The row's side: whether it is still shown, its language, the confirmation and the copy feedback.
class ChatActionRow {
 public:
  virtual ~ChatActionRow() = default;
  virtual bool isMounted() const = 0;
  virtual const l10n::AppLocalizations& catalogue() const = 0;
  // True only from the confirm button; false from cancel, a dismissal, or when it cannot be shown.
  virtual QCoro::Task<bool> confirmDelete(ChatDeleteConfirmation confirmation) = 0;
  virtual void showClipboardFeedback(const QString& text) = 0;
};

struct ChatActionEnvironment {
  std::shared_ptr<ChatActionCatalog> catalog;
  std::shared_ptr<ChatActionSession> session;
  std::shared_ptr<ChatActionRouter> router;
  std::shared_ptr<ChatActionRow> row;
  std::shared_ptr<platform::Clipboard> clipboard;
};

// The texts the actions show.
struct ChatActionTexts {
  static l10n::LocalizedText nameCopied();
  static l10n::LocalizedText archived();
  static l10n::LocalizedText unarchived();
  static l10n::LocalizedText undo();
  static ChatDeleteConfirmation deleteConfirmation(const QString& displayName, const l10n::AppLocalizations& catalogue);
};

// The id of the chat whose conversation `location` shows ("/chats/<id>" with the id decoded), or
// none for any other location (its profile included).
std::optional<QString> openChatIdOf(const QString& location);

struct ChatActionHandler {
  // Runs `action` on the chat of `summary` as the catalog knows it now; completes with true when
  // it took effect. A chat that left the catalog gives false and shows nothing.
  static QCoro::Task<bool> run(ChatActionEnvironment environment, ChatSummaryPtr summary, ChatAction action);
};

}  // namespace velmo::chats
