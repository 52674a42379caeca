#pragma once

#include "features/chats/presentation/message_actions/message_commands.h"
#include "features/chats/presentation/message_text/message_content_projection.h"
#include "features/chats/presentation/message_text/message_tile_data.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace velmo::chats {

// Which confirmation the removal asks for.
enum class MessageRemovalKind { delete_, cancelSend };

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
  // Starts saving a copy of the attachment from the tile's box (nothing while the tile's previous
  // export still runs); a failure shows the persistent notice with "Try again" while `stillWanted`
  // holds.
  virtual void exportAttachment(const MessageAttachmentPtr& attachment, std::function<bool()> stillWanted) {
    Q_UNUSED(attachment);
    Q_UNUSED(stillWanted);
  }
};

}  // namespace velmo::chats
