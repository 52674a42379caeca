#pragma once

#include "features/chats/domain/formatted_message_text.h"
#include "features/chats/presentation/editor/document/delta.h"
#include "features/chats/presentation/editor/document/editor_controller.h"

#include <functional>
#include <optional>

class QKeyEvent;

namespace velmo::chats::editor {

// The formatting commands of a message editor. Each command is exactly one undo step and changes
// the document only within the message vocabulary.
class MessageFormatCommands {
 public:
  // bold, italic, underline, strike, code or velmo-spoiler.
  static void toggle(EditorController& controller, const QString& key);
  static void toggleQuote(EditorController& controller);
  static void toggleExpandableQuote(EditorController& controller);
  static bool isExpandableQuote(const EditorController& controller);
  static void toggleMonospace(EditorController& controller);
  // ArgumentError "url" for a target that is not a safe link; none removes the link.
  static void setLink(EditorController& controller, const std::optional<QString>& target);
  // ArgumentError "language" for an invalid id; blank or none removes only the language.
  static void setCodeLanguage(EditorController& controller, const std::optional<QString>& language);
  static std::optional<QString> currentCodeLanguage(const EditorController& controller);
  // ArgumentError "text" for a blank label or one with a line break.
  static void insertDate(EditorController& controller, const MessageDateTime& date, const QString& label);
  static void clearFormatting(EditorController& controller);

  static bool replacePreservingMetadata(EditorController& controller, qsizetype index, qsizetype length,
                                        const QString& text, const FormattedMessageText& current,
                                        std::optional<TextSelection> selection = std::nullopt);
  static bool replacePastePreservingMetadata(EditorController& controller, qsizetype index, qsizetype length,
                                             const Delta& pasted, const FormattedMessageText& current,
                                             std::optional<TextSelection> selection = std::nullopt);
};

// The formatting shortcuts, in table order.
enum class MessageFormatShortcut { bold, italic, underline, strike, quote, monospace, spoiler, clear, link, date };

// The link, date and code-language dialogs, which the editor's owner provides. The opener runs
// `done` after it applied the dialog's result.
enum class MessageFormatDialog { link, date, codeLanguage };
struct MessageFormatShortcutContext {
  std::function<void(MessageFormatDialog dialog, EditorController& controller, std::function<void()> done)> showDialog;
};

// The shortcut a key press stands for, or none. Ctrl (Cmd on macOS) must be held; shifted symbols
// are matched in both forms ("." with Shift also arrives as ">").
std::optional<MessageFormatShortcut> resolveMessageFormatShortcut(const QKeyEvent& event);

// Runs the formatting shortcut of a key press; returns true when the event was one (a read-only
// editor consumes it without acting). `done` runs after an applied command, or is handed to the
// dialog opener for links and dates.
bool handleMessageFormatShortcut(const MessageFormatShortcutContext& context, EditorController& controller,
                                 const QKeyEvent& event, const std::function<void()>& done);

}  // namespace velmo::chats::editor
