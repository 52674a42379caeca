/*
 * Carries a formatting dialog from opening to result and holds the value rules its fields use. A
 * run starts with begin, which takes a snapshot of the selection and reads the starting value;
 * finish restores that snapshot before it passes the result to the formatting commands. The run
 * keeps a plain pointer to the controller, which therefore has to outlive it. The rules are
 * stateless and serve the dialogs separately, except that finish also checks links with them.
 */
#include "features/chats/presentation/editor/dialogs/message_format_dialogs.h"

#include "core/errors/errors.h"
#include "core/navigation/external_links.h"
#include "features/chats/presentation/editor/document/message_document_codec.h"

#include <QDateTime>

#include <algorithm>

namespace velmo::chats::editor {

std::optional<MessageFormatDialogRun> MessageFormatDialogRun::begin(EditorController& controller,
                                                                    MessageFormatDialog kind,
                                                                    std::optional<TextSelection> selection) {
  if (controller.readOnly()) return std::nullopt;
  MessageSelectionSnapshot snapshot(controller, selection);
  // Links need selected text.
  if (kind == MessageFormatDialog::link && snapshot.selection().isCollapsed()) return std::nullopt;
  // A selection handed in by a menu becomes the editor's own.
  if (!snapshot.restore()) return std::nullopt;
  // The starting value is read only after the restore, because these queries look at the
  // controller's selection, which a menu may have just replaced. A date run has no starting value.
  std::optional<QString> current;
  if (kind == MessageFormatDialog::link) {
    const Attributes style = controller.selectionStyle();
    if (const QVariant* link = style.find(keys::link); link && link->typeId() == QMetaType::QString) {
      current = link->toString();
    }
  } else if (kind == MessageFormatDialog::codeLanguage) {
    current = MessageFormatCommands::currentCodeLanguage(controller);
  }
  return MessageFormatDialogRun(controller, kind, std::move(snapshot), std::move(current));
}

bool MessageFormatDialogRun::finish(const std::optional<QString>& text, const std::optional<MessageDateTime>& date,
                                    const DateLabel& label) const {
  // The editor may have changed while the dialog was open, so both conditions from the opening are
  // checked again before anything is written.
  if (_controller->readOnly() || !_snapshot.restore()) return false;
  try {
    switch (_kind) {
      case MessageFormatDialog::link:
        // Only a truly empty text removes the link. Text of mere spaces is not accepted as an
        // address, so it leaves the existing link as it was.
        if (text && text->isEmpty()) {
          MessageFormatCommands::setLink(*_controller, std::nullopt);
        } else if (text) {
          if (const std::optional<QString> link = MessageFormatDialogRules::acceptedLink(*text)) {
            MessageFormatCommands::setLink(*_controller, link);
          }
        }
        break;
      case MessageFormatDialog::date:
        if (date && label) MessageFormatCommands::insertDate(*_controller, *date, label(*date));
        break;
      case MessageFormatDialog::codeLanguage:
        if (text) MessageFormatCommands::setCodeLanguage(*_controller, text->isEmpty() ? std::nullopt : text);
        break;
    }
  } catch (const ArgumentError& error) {
    // The dialogs hand over only accepted values; anything else changes nothing.
    ErrorReporter::report(error, QStringLiteral("format dialog"));
  }
  // True means the run ended normally, also after a cancel, a refused address or a reported error.
  return true;
}

std::optional<QString> MessageFormatDialogRules::acceptedLink(const QString& text) {
  const QString trimmed = text.trimmed();
  // Parsing serves only as a check; the result is the trimmed text as typed, not a rewritten
  // address.
  if (trimmed.isEmpty() || !navigation::parseExternalLink(trimmed)) return std::nullopt;
  return trimmed;
}

// A date in 2024 gives January 1, 1900, and one in 1850 gives January 1, 1850, so the date itself
// is always on offer.
QDate MessageFormatDialogRules::firstDay(const QDate& date) { return QDate(std::min(date.year(), 1900), 1, 1); }

QDate MessageFormatDialogRules::lastDay(const QDate& date) { return QDate(std::max(date.year(), 2200), 12, 31); }

// The zone decides the instant: January 2, 1970, 01:00 is 90000 in UTC but 86400 in a zone one
// hour ahead.
qint64 MessageFormatDialogRules::unixSeconds(const QDate& date, int hour, int minute, const QTimeZone& zone) {
  return QDateTime(date, QTime(hour, minute, 0), zone).toSecsSinceEpoch();
}

QVariantList MessageFormatDialogRules::codeLanguages(const std::optional<QString>& current) {
  static const std::pair<const char*, const char*> languages[] = {
      {"dart", "Dart"},     {"javascript", "JavaScript"}, {"typescript", "TypeScript"}, {"python", "Python"},
      {"cpp", "C++"},       {"java", "Java"},             {"kotlin", "Kotlin"},         {"swift", "Swift"},
      {"sql", "SQL"},       {"json", "JSON"},             {"bash", "Bash"},             {"html", "HTML"},
      {"css", "CSS"},       {"go", "Go"},                 {"rust", "Rust"},
  };
  const QString selected = current.value_or(QString());
  const auto row = [&](const QString& id, const QString& label) {
    return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("label"), label}, {QStringLiteral("selected"), id == selected}};
  };
  // The first row has an empty id for plain code and is the selected one when no language is set.
  QVariantList rows{row(QString(), QString())};
  const bool known = selected.isEmpty() || std::any_of(std::begin(languages), std::end(languages), [&](const auto& l) {
                       return selected == QLatin1String(l.first);
                     });
  // A language outside the table gets its own row, so the present choice stays visible and can be
  // kept. The comparison respects case: "Dart" is not "dart" and would appear as an extra row.
  if (!known) rows << row(selected, selected);
  for (const auto& [id, label] : languages) rows << row(QString::fromLatin1(id), QString::fromLatin1(label));
  return rows;
}

}  // namespace velmo::chats::editor
