#pragma once

#include "features/chats/domain/text_entity.h"
#include "features/chats/presentation/editor/editing/message_format_commands.h"
#include "features/chats/presentation/editor/editing/message_input_controller.h"

#include <QDate>
#include <QTimeZone>
#include <QVariant>

#include <functional>
#include <optional>

namespace velmo::chats::editor {

// One run of a format dialog (link, date, code language) over an editor selection: the selection
// is remembered when the dialog opens and the result is applied to it only when the editor still
// holds the same document with the same text.
class MessageFormatDialogRun {
 public:
  using DateLabel = std::function<QString(const MessageDateTime&)>;

  // None when nothing may open: a read-only editor, a link without selected text, or a selection
  // that no longer fits the document.
  static std::optional<MessageFormatDialogRun> begin(EditorController& controller, MessageFormatDialog kind,
                                                     std::optional<TextSelection> selection = std::nullopt);

  MessageFormatDialog kind() const { return _kind; }
  // What the dialog starts from: the link target of a wholly linked selection, the code
  // language of the line; none otherwise.
  const std::optional<QString>& current() const { return _current; }

  // Applies the dialog's result: null (cancelled) changes nothing; for a link "" removes it and
  // any other text sets it; for a date a MessageDateTime; for a code language "" is plain code
  // and any other text the language id. False when the run ended without effect because the
  // editor changed meanwhile (the caller then skips its done callback).
  bool finish(const std::optional<QString>& text, const std::optional<MessageDateTime>& date,
              const DateLabel& label) const;

 private:
  MessageFormatDialogRun(EditorController& controller, MessageFormatDialog kind, MessageSelectionSnapshot snapshot,
                         std::optional<QString> current)
      : _controller(&controller), _kind(kind), _snapshot(std::move(snapshot)), _current(std::move(current)) {}

  EditorController* _controller;
  MessageFormatDialog _kind;
  MessageSelectionSnapshot _snapshot;
  std::optional<QString> _current;
};

// The rules of the three dialogs.
struct MessageFormatDialogRules {
  // An address the link dialog accepts, trimmed; none for anything else.
  static std::optional<QString> acceptedLink(const QString& text);
  // The days the date picker offers: from January 1 of the smaller of the date's year and 1900
  // to December 31 of the larger of its year and 2200.
  static QDate firstDay(const QDate& date);
  static QDate lastDay(const QDate& date);
  // A local day and time (seconds zero) in `zone` as Unix seconds.
  static qint64 unixSeconds(const QDate& date, int hour, int minute, const QTimeZone& zone);
  // The code-language rows: {"id", "label", "selected"}; "Plain text" is the caller's to name.
  static QVariantList codeLanguages(const std::optional<QString>& current);
};

}  // namespace velmo::chats::editor
