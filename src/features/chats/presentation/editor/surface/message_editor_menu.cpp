// The editor view model's context menu (its state and commands) and the format dialogs it opens:
// the link, code-language and date dialogs, with the clock and time zone the date dialog reads.

#include "features/chats/presentation/editor/surface/message_editor_model.h"

#include "core/platform/platform_providers.h"
#include "core/platform/time_zone.h"
#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"
#include "core/time/date_time.h"
#include "features/chats/presentation/editor/document/message_date_text.h"
#include "l10n/localization.h"

#include <QQmlEngine>

#include <algorithm>

namespace velmo::chats::editor {

// Pulls the view's selection into the controller before taking the snapshot, so the snapshot holds
// what the user sees selected. menuState() reports on it and runMenuCommand() uses it up. A second
// call replaces the earlier snapshot.
void MessageEditorModel::captureMenuSelection() {
  if (!_input) return;
  syncSelectionFromView();
  _menuSnapshot.emplace(_input->editor());
}

// Reads the styles over the captured selection while a snapshot is held, otherwise over the
// editor's live selection. The map is empty when there is no controller, so the menu must cope
// with missing keys.
QVariantMap MessageEditorModel::menuState() const {
  if (!_input) return {};
  const EditorController& editor = _input->editor();
  const TextSelection selection = _menuSnapshot ? _menuSnapshot->selection() : editor.selection();
  const Attributes style = editor.styleAt(selection.start(), selection.end() - selection.start());
  // Only a bool that is true counts as on; a missing attribute or one of another type reads as
  // off.
  const auto on = [&](const QString& key) {
    const QVariant* value = style.find(key);
    return value && value->typeId() == QMetaType::Bool && value->toBool();
  };
  // A read-only editor reports no undo or redo even when it has history. Monospace is on for
  // inline code and for a code block alike, and the expandable-quote state is asked of the editor
  // itself, not of the snapshot.
  return {{QStringLiteral("canUndo"), editor.canUndo() && !editor.readOnly()},
          {QStringLiteral("canRedo"), editor.canRedo() && !editor.readOnly()},
          {QStringLiteral("selected"), !selection.isCollapsed()},
          {QStringLiteral("editable"), !editor.readOnly()},
          {QStringLiteral("bold"), on(keys::bold)},
          {QStringLiteral("italic"), on(keys::italic)},
          {QStringLiteral("underline"), on(keys::underline)},
          {QStringLiteral("strike"), on(keys::strike)},
          {QStringLiteral("quote"), on(keys::blockquote)},
          {QStringLiteral("monospace"), on(keys::code) || on(keys::codeBlock)},
          {QStringLiteral("spoiler"), on(keys::spoiler)},
          {QStringLiteral("expandableQuote"), MessageFormatCommands::isExpandableQuote(editor)}};
}

// Order matters here: the read-only check comes first, the dialog commands leave next, and only
// then is the captured selection put back for the commands that act on the editor's selection.
void MessageEditorModel::runMenuCommand(const QString& id) {
  if (!_input) return;
  // Moving out of an optional leaves it engaged, so the reset is needed too. A snapshot then
  // serves one command, whichever way this method returns.
  std::optional<MessageSelectionSnapshot> snapshot = std::move(_menuSnapshot);
  _menuSnapshot.reset();
  EditorController& editor = _input->editor();
  // These two ids leave the document as it is, so they alone pass in a read-only editor.
  const bool readOnlySafe = id == QLatin1String("copy") || id == QLatin1String("select-all");
  if (editor.readOnly() && !readOnlySafe) return;
  const std::optional<TextSelection> selection = snapshot ? std::optional(snapshot->selection()) : std::nullopt;
  // For a dialog command this runs later, when the dialog is finished, and the controller may be
  // gone by then; hence the second check.
  const auto keyboard = [this] {
    if (_input) _input->requestKeyboard();
  };
  // The dialog commands take the captured selection as an argument instead of restoring the
  // snapshot, and hand over the keyboard request to be run once the dialog's result is applied.
  if (id == QLatin1String("link")) return openFormatDialog(MessageFormatDialog::link, keyboard, selection);
  if (id == QLatin1String("date")) return openFormatDialog(MessageFormatDialog::date, keyboard, selection);
  if (id == QLatin1String("code-language")) return openFormatDialog(MessageFormatDialog::codeLanguage, keyboard, selection);
  // The document or its text changed while the menu was open: the command no longer applies.
  if (snapshot && !snapshot->restore()) return;
  // Shows the restored selection in the text area; otherwise the area's older selection could come
  // back through syncSelectionFromView().
  syncView();
  // The offset of the closing line break: a document "ab\n" has length 3, so last is 2.
  const qsizetype last = editor.document()->length() - 1;
  if (id == QLatin1String("undo")) {
    undo();
  } else if (id == QLatin1String("redo")) {
    redo();
  } else if (id == QLatin1String("cut")) {
    cut();
  } else if (id == QLatin1String("copy")) {
    copy();
  } else if (id == QLatin1String("paste")) {
    paste();
  } else if (id == QLatin1String("delete")) {
    // The closing line break of the document is never deleted.
    const TextSelection current = editor.selection();
    // Both ends are clamped to the closing line break: with "ab\n", a selection 0..3 deletes 0..2,
    // while 2..3 shrinks to 2..2 and deletes nothing.
    const qsizetype end = std::min(current.end(), last);
    const qsizetype start = std::min(current.start(), end);
    if (end > start) editor.replaceText(start, end - start, QString(), TextSelection::collapsed(start));
  } else if (id == QLatin1String("select-all")) {
    // Stops before the closing line break; the lower bound keeps the range from turning negative.
    editor.updateSelection(TextSelection{0, std::max<qsizetype>(0, last)});
  } else if (id == QLatin1String("bold")) {
    MessageFormatCommands::toggle(editor, keys::bold);
  } else if (id == QLatin1String("italic")) {
    MessageFormatCommands::toggle(editor, keys::italic);
  } else if (id == QLatin1String("underline")) {
    MessageFormatCommands::toggle(editor, keys::underline);
  } else if (id == QLatin1String("strike")) {
    MessageFormatCommands::toggle(editor, keys::strike);
  } else if (id == QLatin1String("spoiler")) {
    MessageFormatCommands::toggle(editor, keys::spoiler);
  } else if (id == QLatin1String("quote")) {
    MessageFormatCommands::toggleQuote(editor);
  } else if (id == QLatin1String("monospace")) {
    MessageFormatCommands::toggleMonospace(editor);
  } else if (id == QLatin1String("clear")) {
    MessageFormatCommands::clearFormatting(editor);
  } else if (id == QLatin1String("expandable-quote")) {
    MessageFormatCommands::toggleExpandableQuote(editor);
  } else {
    return;
  }
  syncView();
  keyboard();
}

// For example, key "B" with shift gives "Ctrl+Shift+B", or "Cmd+Shift+B" with macOS set. Without a
// key or off the desktop the label is empty.
QString MessageEditorModel::shortcutLabel(const QString& key, bool shift, bool desktop, bool macOS) const {
  if (key.isEmpty() || !desktop) return {};
  QString label = macOS ? QStringLiteral("Cmd+") : QStringLiteral("Ctrl+");
  if (shift) label += QStringLiteral("Shift+");
  return label + key;
}

// ---- the format dialogs -----------------------------------------------------------------------

void MessageEditorModel::openFormatDialog(MessageFormatDialog kind, std::function<void()> done,
                                          std::optional<TextSelection> selection) {
  // One dialog at a time: while a run is held, a further request is dropped and its callback is
  // not called.
  if (!_input || _dialogRun) return;
  syncSelectionFromView();
  // The run may decline to begin; then nothing is stored and no signal goes out.
  std::optional<MessageFormatDialogRun> run = MessageFormatDialogRun::begin(_input->editor(), kind, selection);
  if (!run) return;
  syncView();
  const QVariant current = run->current() ? QVariant(*run->current()) : QVariant();
  // The run is stored before the signals are emitted, because a handler may answer at once through
  // finishFormatDialog(), which ignores a result when no run is held.
  _dialogRun.emplace(DialogRun{std::move(*run), std::move(done)});
  emit dialogOpenChanged();
  const QString name = kind == MessageFormatDialog::link   ? QStringLiteral("link")
                       : kind == MessageFormatDialog::date ? QStringLiteral("date")
                                                           : QStringLiteral("codeLanguage");
  emit formatDialogRequested(name, current);
}

// Takes a string as the text result and a map as a date. Anything else, such as null, leaves both
// empty, and the run is finished with no value.
void MessageEditorModel::finishFormatDialog(const QVariant& result) {
  if (!_dialogRun) return;
  // The run is moved to a local and cleared before the signal, so a handler can open the next
  // dialog and a repeated finish does nothing.
  DialogRun run = std::move(*_dialogRun);
  _dialogRun.reset();
  emit dialogOpenChanged();
  if (!_input) return;
  std::optional<QString> text;
  std::optional<MessageDateTime> date;
  if (result.typeId() == QMetaType::QString) {
    text = result.toString();
  } else if (result.canConvert<QVariantMap>() && result.isValid() && !result.isNull()) {
    const QVariantMap map = result.toMap();
    const QString format = map.value(QStringLiteral("format")).toString();
    const auto parsed = enumFromName<MessageDateFormat>(format);
    // A date needs both the seconds and a known format name; if either is missing the result
    // counts as empty.
    if (map.contains(QStringLiteral("seconds")) && parsed) {
      // The number is read as a double and the cast drops any fraction: 12.9 becomes 12.
      date = MessageDateTime(qint64(map.value(QStringLiteral("seconds")).toDouble()), *parsed);
    }
  }
  const bool applied = run.run.finish(text, date, [this](const MessageDateTime& value) {
    return dateLabel(double(value.unixSeconds()), enumName(value.format()));
  });
  syncView();
  // The callback runs after the view shows the result, and not at all when nothing was applied.
  if (applied && run.done) run.done();
}

// Takes a character offset. Of "ab\n" only 0 and 1 are looked up; a negative or too large index
// gives an empty string before the document is asked.
QString MessageEditorModel::linkAt(int index) const {
  if (!_input || index < 0) return {};
  const EditorController& editor = _input->editor();
  if (index >= editor.document()->length() - 1) return {};  // the final "\n" carries no link
  const Attributes style = editor.document()->attributesAt(index);
  const QVariant* link = style.find(keys::link);
  return link && link->typeId() == QMetaType::QString ? link->toString() : QString();
}

// A refused text comes back as an empty string, since QML has no optional.
QString MessageEditorModel::acceptedLink(const QString& text) const {
  return MessageFormatDialogRules::acceptedLink(text).value_or(QString());
}

QVariantList MessageEditorModel::codeLanguages(const QVariant& current) const {
  const std::optional<QString> language =
      current.isValid() && !current.isNull() ? std::optional(current.toString()) : std::nullopt;
  return MessageFormatDialogRules::codeLanguages(language);
}

// Prefers the zone of the application's provider scope and falls back to the system's when the
// model has no engine or the engine no scope.
QTimeZone MessageEditorModel::zone() const {
  if (QQmlEngine* engine = qmlEngine(this)) {
    if (state::ProviderScope* scope = services::providerScopeOf(engine)) return scope->read(platform::timeZoneProvider)->zone();
  }
  return QTimeZone::systemTimeZone();
}

// Returns the instant in UTC; callers convert it to zone() themselves.
QDateTime MessageEditorModel::now() const {
  if (QQmlEngine* engine = qmlEngine(this)) {
    if (state::ProviderScope* scope = services::providerScopeOf(engine)) {
      const DateTime instant = scope->read(platform::clockProvider)->now();
      return QDateTime::fromMSecsSinceEpoch(instant.millisecondsSinceEpoch(), QTimeZone::utc());
    }
  }
  return QDateTime::currentDateTimeUtc();
}

// The conversion must come before the date is taken: 23:30 UTC in a zone two hours ahead is
// already the next day, at hour 1.
QDate MessageEditorModel::today() const { return now().toTimeZone(zone()).date(); }
int MessageEditorModel::currentHour() const { return now().toTimeZone(zone()).time().hour(); }
int MessageEditorModel::currentMinute() const { return now().toTimeZone(zone()).time().minute(); }

double MessageEditorModel::unixSeconds(const QDate& date, int hour, int minute) const {
  return double(MessageFormatDialogRules::unixSeconds(date, hour, minute, zone()));
}

// An unknown format name falls back to the date-and-time format instead of failing. The text is
// relative to now() and zone(), so both must agree with what the date dialog shows.
QString MessageEditorModel::dateLabel(double seconds, const QString& format) const {
  const auto parsed = enumFromName<MessageDateFormat>(format);
  const MessageDateTime date(qint64(seconds), parsed.value_or(MessageDateFormat::dateTime));
  if (QQmlEngine* engine = qmlEngine(this)) {
    if (l10n::Localization* localization = l10n::Localization::of(engine)) {
      return formatMessageDateTime(localization->catalogue(), date, now(), zone());
    }
  }
  // Without a localization in the engine the label is English; this catalogue is built at the
  // first such call and kept.
  static const std::unique_ptr<l10n::AppLocalizations> english = l10n::lookupAppLocalizations(QStringLiteral("en"));
  return formatMessageDateTime(*english, date, now(), zone());
}

}  // namespace velmo::chats::editor
