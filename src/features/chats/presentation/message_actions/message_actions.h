#pragma once

// Running the commands on one message tile: the guard that stops a command whose chat, account
// or conversation changed while it waited (MessageActionScope), one prepared command
// (MessageCommandInvocation) and the per-tile runner (MessageActionCoordinator).
//
// Every wait (a dialog, the emoji picker, the menu, the chat engine) can make a command stale: it
// re-resolves its tile and re-checks its scope after each one and then ends silently. Only the
// failure of an operation that was already started is still reported, and only while the scope
// is current.

#include "core/session/client_session.h"
#include "features/chats/application/chat_timeline_state.h"
#include "features/chats/presentation/message_actions/message_commands.h"
#include "features/chats/presentation/message_text/message_tile_data.h"
#include "features/chats/presentation/message_views/message_content_model.h"
#include "features/chats/presentation/message_views/message_tile_model.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace velmo::state {
class ProviderScope;
}

namespace velmo::chats {

// Which confirmation the removal asks for.
enum class MessageRemovalKind { delete_, cancelSend };

// The chat engine as the message commands use it: the session and conversation versions the
// scope compares, a chat's timeline state, and the operations. The application's engine is
// messageActionEngine(scope); tests use fakes.
class MessageActionEngine {
 public:
  virtual ~MessageActionEngine() = default;
  virtual ClientSessionPtr session() const = 0;
  virtual int conversationVersion(const QString& chatId) const = 0;
  virtual ChatTimelineState timeline(const QString& chatId) const = 0;
  virtual bool startReply(const QString& chatId, const ChatMessagePtr& message, std::optional<qsizetype> offset,
                          std::optional<QString> selectedText) = 0;
  virtual bool startEdit(const QString& chatId, const ChatMessagePtr& message) = 0;
  virtual QCoro::Task<void> retry(QString chatId, QString messageId) = 0;
  virtual QCoro::Task<bool> deleteMessage(QString chatId, QString messageId) = 0;
  virtual QCoro::Task<bool> cancelSend(QString chatId, QString messageId) = 0;
  virtual QCoro::Task<bool> toggleReaction(QString chatId, QString messageId, QString emoji) = 0;
  virtual QCoro::Task<bool> forwardMessage(QString chatId, QString messageId, QString targetChatId) = 0;
};

// The engine of the chat providers of `scope`, which must outlive every command it runs (the
// window's scope does; a command checks that its tile is mounted before it reads the engine).
std::shared_ptr<MessageActionEngine> messageActionEngine(state::ProviderScope& scope);

// What the message menu gives back: a command, or a tapped quick reaction (the menu then closes
// without a command). None when it was dismissed.
using MessageMenuChoice = std::variant<MessageCommand, QString>;

// The tile's side of a command: whether it is still mounted, what it shows, its reader's
// selection, and the dialogs, menu, clipboard and snack bars of its window. It reports
// isMounted() false once its view is gone; every other call is made only while it is mounted.
class MessageActionTile {
 public:
  virtual ~MessageActionTile() = default;
  virtual bool isMounted() const = 0;
  // The tile's current data; none once the tile is gone.
  virtual std::optional<MessageTileData> tileData() const = 0;
  // The content controller's current selection and plain display text; none without one.
  virtual std::optional<ConversationSelectionSnapshot> selection() const { return std::nullopt; }
  virtual std::optional<QString> displayText() const { return std::nullopt; }
  // Whether the tile has a select callback, and the callback (enters selection mode with it).
  virtual bool canSelect() const { return false; }
  virtual void select(const ChatMessagePtr& message) { Q_UNUSED(message); }

  virtual QCoro::Task<bool> confirmRemoval(MessageRemovalKind kind) = 0;
  virtual QCoro::Task<std::optional<QString>> chooseForwardDestination() = 0;
  virtual QCoro::Task<std::optional<QString>> pickEmoji() = 0;
  // Opens the message menu with these commands (never empty), and the quick reactions when
  // `react` is among them, at a global position (none: the centre of the tile).
  virtual QCoro::Task<std::optional<MessageMenuChoice>> openMenu(QList<MessageCommand> commands,
                                                                 std::optional<QPointF> position) = 0;
  virtual void copyToClipboard(const QString& text) = 0;
  // A plain snack bar that closes by itself.
  virtual void showSnackBar(const l10n::LocalizedText& text) = 0;
};

// The texts the commands show.
struct MessageActionTexts {
  static l10n::LocalizedText fragmentGone();
  static l10n::LocalizedText copied();
  static l10n::LocalizedText forwarded();
  static l10n::LocalizedText updateFailed();
};

// The guard captured when a command starts. The session is compared by identity, so a new
// sign-in or a sign-out makes every older scope stale.
struct MessageActionScope {
  QString chatId{};
  ClientSessionPtr session{};
  int conversationVersion = 0;

  static MessageActionScope capture(const MessageActionEngine& engine, const QString& chatId);
  bool isCurrent(const MessageActionTile& tile, const MessageActionEngine& engine) const;
};

struct MessageCommandInvocation {
  MessageCommand command = MessageCommand::copy;
  MessageActionScope scope{};
  QString messageId{};
  QString text{};  // what the command works on (copy)
  std::optional<ConversationSelectionSnapshot> selection{};
};

// One per tile build; holds nothing between operations (every one re-reads the tile and the
// engine). Copies share the tile and the engine, and a running command keeps both alive.
class MessageActionCoordinator {
 public:
  MessageActionCoordinator(std::shared_ptr<MessageActionTile> tile, std::shared_ptr<MessageActionEngine> engine);

  // An invocation for the tile's current message when the command is available for it; none
  // otherwise. The text is the selection's, else the shown text, else the message text.
  std::optional<MessageCommandInvocation> prepare(
      MessageCommand command, std::optional<ConversationSelectionSnapshot> selection = std::nullopt) const;
  // Re-resolves the invocation and runs it; completes when its work is done.
  QCoro::Task<void> execute(MessageCommandInvocation invocation) const;
  // prepare, then execute (reply by swipe and by the accessibility action, the "Try again" button).
  QCoro::Task<void> run(MessageCommand command,
                        std::optional<ConversationSelectionSnapshot> selection = std::nullopt) const;
  // Opens the message menu and runs the choice: a command, or a quick reaction.
  QCoro::Task<void> showMenu(std::optional<QPointF> position = std::nullopt,
                             std::optional<ConversationSelectionSnapshot> selection = std::nullopt) const;
  // The reaction pills under the bubble.
  QCoro::Task<void> toggleReaction(QString emoji) const;
  // The copy shortcut: the reader's selection, else the shown text, else the message text.
  void copyMessage() const;
  void copyText(const QString& text) const;

  // The tile's message: the message found in its chat's timeline (for an album, with the status
  // of all of its members still there); none when the tile is gone, shows another message or
  // one of its messages is busy.
  static ChatMessagePtr currentMessage(const MessageActionTile& tile, const MessageActionEngine& engine,
                                       const std::optional<QString>& expectedId = std::nullopt);
  // The invocation's message when its scope is current, the tile still shows it and the command is
  // still available for it; else none.
  static ChatMessagePtr resolve(const MessageActionTile& tile, const MessageActionEngine& engine,
                                const MessageCommandInvocation& invocation);

 private:
  using TilePtr = std::shared_ptr<MessageActionTile>;
  using EnginePtr = std::shared_ptr<MessageActionEngine>;

  static QCoro::Task<void> executeWith(TilePtr tile, EnginePtr engine, MessageCommandInvocation invocation);
  static QCoro::Task<void> applyReaction(TilePtr tile, EnginePtr engine, MessageCommandInvocation invocation,
                                         QString emoji);
  static QCoro::Task<void> forward(TilePtr tile, EnginePtr engine, MessageCommandInvocation invocation);
  static QCoro::Task<void> remove(TilePtr tile, EnginePtr engine, MessageCommandInvocation invocation);
  static QCoro::Task<void> retry(TilePtr tile, EnginePtr engine, MessageCommandInvocation invocation);
  static QCoro::Task<void> menu(TilePtr tile, EnginePtr engine, std::optional<QPointF> position,
                                std::optional<ConversationSelectionSnapshot> selection);
  static void startReply(MessageActionTile& tile, MessageActionEngine& engine, const ChatMessagePtr& message,
                         const std::optional<ConversationSelectionSnapshot>& selection);
  static void copyTextTo(MessageActionTile& tile, const QString& text);
  static QString commandText(const MessageActionTile& tile, const ChatMessage& message,
                             const std::optional<ConversationSelectionSnapshot>& selection);
  static std::optional<MessageCommandInvocation> prepareFor(const MessageActionTile& tile,
                                                            const MessageActionEngine& engine, MessageCommand command,
                                                            std::optional<ConversationSelectionSnapshot> selection);

  TilePtr _tile;
  EnginePtr _engine;
};

class QmlMessageActionTile;

// The QML face of one tile's commands: it implements the tile's side of the coordinator over the
// tile item (mounted while it is in a window), its MessageTileModel and its reader's
// MessageContentModel, and runs each command through a MessageActionCoordinator over the chat
// providers. The menu, the removal confirmation, the forward dialog and the reaction picker open
// over the tile's window.
class MessageTileActions : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(velmo::chats::MessageTileModel* tile READ tile WRITE setTile NOTIFY tileChanged)
  Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
  Q_PROPERTY(velmo::chats::MessageContentModel* content READ content WRITE setContent NOTIFY contentChanged)
  // The tile can enter selection mode ("Select" is offered and emits selectRequested).
  Q_PROPERTY(bool selectable READ selectable WRITE setSelectable NOTIFY selectableChanged)

 public:
  explicit MessageTileActions(QObject* parent = nullptr);
  ~MessageTileActions() override;

  MessageTileModel* tile() const { return _tileModel; }
  void setTile(MessageTileModel* tile);
  QQuickItem* item() const { return _item; }
  void setItem(QQuickItem* item);
  MessageContentModel* content() const { return _content; }
  void setContent(MessageContentModel* content);
  bool selectable() const { return _selectable; }
  void setSelectable(bool selectable);

  // The menu at the centre of the tile (Shift+F10, the Menu key), or at a point of the window
  // (a secondary click).
  Q_INVOKABLE void showMenu();
  Q_INVOKABLE void showMenuAt(double sceneX, double sceneY);
  // The menu asked for from the message's text, with the selection it had then (a value of
  // MessageContentModel::selectionSnapshot, or null): at a point of the window (a secondary click
  // in the text) or, when `scenePosition` is not a point, at the centre of the tile (the touch
  // selection toolbar's "Message actions").
  Q_INVOKABLE void showMenuForSelection(const QVariant& selection, const QVariant& scenePosition);
  // Ctrl+C: the reader's selection, else the shown text.
  Q_INVOKABLE void copyMessage();
  // Copies a text taken from the message (the selection toolbar's "Copy").
  Q_INVOKABLE void copyText(const QString& text);
  // Starts a reply quoting the selection (a value of MessageContentModel::selectionSnapshot).
  Q_INVOKABLE void quoteSelection(const QVariant& selection);
  // One command by its name ("reply", "retry", ...), as the swipe, the "Try again" button and the
  // accessibility menu start them.
  Q_INVOKABLE void run(const QString& command);
  // The reaction pills under the bubble.
  Q_INVOKABLE void toggleReaction(const QString& emoji);

  // The coordinator over this tile, for tests; null before the component is complete.
  const MessageActionCoordinator* coordinator() const { return _coordinator.get(); }

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void tileChanged();
  void itemChanged();
  void contentChanged();
  void selectableChanged();
  // "Select": the history enters selection mode with this tile's message.
  void selectRequested();
  // A plain snack bar that closes by itself, in both languages.
  void snackBarRequested(const QString& en, const QString& ru);

 private:
  void launch(QCoro::Task<void> task, const char* what);

  QPointer<MessageTileModel> _tileModel;
  QPointer<QQuickItem> _item;
  QPointer<MessageContentModel> _content;
  bool _selectable = false;
  std::shared_ptr<QmlMessageActionTile> _tile;
  std::unique_ptr<MessageActionCoordinator> _coordinator;
};

// Puts plain text on the clipboard of the providers of `scope`; a failure goes to the error reporter.
void writeClipboardText(state::ProviderScope& scope, const QString& text);

// The removal confirmation over the window of `context`: true only from its confirm button.
QCoro::Task<bool> confirmMessageRemoval(QQuickItem* context, MessageRemovalKind kind);

// The menu's entries for these commands: {command, en, ru, icon, shortcut, destructive} each, in
// order, and the quick reactions {emoji, en, ru} when `react` is among them.
QVariantList messageMenuEntries(const QList<MessageCommand>& commands);
QVariantList messageMenuReactions();

}  // namespace velmo::chats
