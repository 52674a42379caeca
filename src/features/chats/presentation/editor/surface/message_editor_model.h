#pragma once

#include "core/platform/clipboard.h"
#include "features/chats/presentation/editor/dialogs/message_format_dialogs.h"
#include "features/chats/presentation/editor/editing/message_format_commands.h"
#include "features/chats/presentation/editor/editing/message_input_controller.h"
#include "features/chats/presentation/editor/highlighting/message_syntax_highlighter.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqml.h>

#include <functional>
#include <memory>

class QInputMethodEvent;
class QKeyEvent;

namespace velmo::chats::editor {

// The view model of one message editor: binds a Qt Quick TextArea (plain text) to a message input
// controller. The TextArea only mirrors the model: every key, input-method commit, cut, paste,
// middle-click paste and drop is intercepted and goes through the controller's gate; the model's
// changes reach the TextArea through its insert and remove under a guard, so a refused edit leaves
// both equal. Inline formats come from a syntax highlighter on the TextArea's document; block
// looks (the quote rule, the code background) are drawn by QML from `blocks`.
class MessageEditorModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QQuickItem* textArea READ textArea WRITE setTextArea NOTIFY textAreaChanged)
  Q_PROPERTY(QVariantList blocks READ blocks NOTIFY blocksChanged)
  Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY readOnlyChanged)
  Q_PROPERTY(QColor linkColor MEMBER _linkColor WRITE setLinkColor NOTIFY paletteChanged)
  Q_PROPERTY(QColor codeColor MEMBER _codeColor WRITE setCodeColor NOTIFY paletteChanged)
  Q_PROPERTY(QColor spoilerColor MEMBER _spoilerColor WRITE setSpoilerColor NOTIFY paletteChanged)
  Q_PROPERTY(QColor dateColor MEMBER _dateColor WRITE setDateColor NOTIFY paletteChanged)
  // Whether a format dialog runs (the editor gives its focus away meanwhile).
  Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogOpenChanged)

 public:
  using DialogOpener = std::function<void(MessageFormatDialog, EditorController&, std::function<void()>)>;

  explicit MessageEditorModel(QObject* parent = nullptr);
  ~MessageEditorModel() override;

  void classBegin() override {}
  void componentComplete() override;

  MessageInputController& input() { return *_input; }
  // Shows another controller's editor (the composer's or a caption's); that controller must
  // outlive the model. By default the model shows an editor of its own.
  void setInput(MessageInputController* input);
  // The link, date and code-language dialogs. By default the model runs them itself: it asks its
  // view for the dialog (formatDialogRequested) and applies what finishFormatDialog hands back.
  void setDialogOpener(DialogOpener opener) { _dialogOpener = std::move(opener); }
  // The default opener's run, for a selection handed in by a menu (none: the editor's own).
  void openFormatDialog(MessageFormatDialog kind, std::function<void()> done,
                        std::optional<TextSelection> selection = std::nullopt);
  bool dialogOpen() const { return _dialogRun.has_value(); }
  void setClipboard(std::shared_ptr<platform::Clipboard> clipboard) { _clipboard = std::move(clipboard); }
  // Plain Enter sends on the desktop; on a phone only Ctrl/Cmd+Enter does.
  void setDesktop(bool desktop) { _desktop = desktop; }
  bool desktop() const { return _desktop; }

  QQuickItem* textArea() const { return _textArea; }
  void setTextArea(QQuickItem* item);
  QVariantList blocks() const { return _blocks; }
  bool readOnly() const;
  void setReadOnly(bool readOnly);
  void setLinkColor(const QColor& color);
  void setCodeColor(const QColor& color);
  void setSpoilerColor(const QColor& color);
  void setDateColor(const QColor& color);

  Q_INVOKABLE void copy();
  Q_INVOKABLE void cut();
  Q_INVOKABLE void paste();
  Q_INVOKABLE void undo();
  Q_INVOKABLE void redo();
  // Recomputes the block looks (the view calls it when its geometry changes).
  Q_INVOKABLE void updateBlocks();

  // ---- the context menu ----
  // Remembers the selection the menu acts on; the menu's commands and dialogs restore it first.
  Q_INVOKABLE void captureMenuSelection();
  // The menu's item states at the captured selection: canUndo, canRedo, selected, editable, and
  // the check marks bold, italic, underline, strike, quote, monospace, spoiler, expandableQuote.
  Q_INVOKABLE QVariantMap menuState() const;
  // Runs a menu command by its item id (undo, redo, cut, copy, paste, delete, select-all, bold,
  // italic, underline, strike, quote, monospace, spoiler, clear, expandable-quote, link, date,
  // code-language) on the captured selection; nothing when the editor changed since.
  Q_INVOKABLE void runMenuCommand(const QString& id);
  // The shortcut label of a menu item: Cmd on macOS, Ctrl on other desktops, none on phones.
  Q_INVOKABLE QString shortcutLabel(const QString& key, bool shift, bool desktop, bool macOS) const;

  // ---- the format dialogs ----
  // The dialog's result: null when cancelled; a string for a link or a code language; for a date
  // a map {"seconds", "format"}.
  Q_INVOKABLE void finishFormatDialog(const QVariant& result);
  // The trimmed address when the link dialog accepts it, else "".
  Q_INVOKABLE QString acceptedLink(const QString& text) const;
  // The link target of the character at `index` of the text; empty when it carries no link.
  Q_INVOKABLE QString linkAt(int index) const;
  Q_INVOKABLE QVariantList codeLanguages(const QVariant& current) const;
  Q_INVOKABLE QDate dateFirstDay(const QDate& date) const { return MessageFormatDialogRules::firstDay(date); }
  Q_INVOKABLE QDate dateLastDay(const QDate& date) const { return MessageFormatDialogRules::lastDay(date); }
  // Today in the user's zone, and the local day and time as Unix seconds (seconds zero).
  Q_INVOKABLE QDate today() const;
  Q_INVOKABLE int currentHour() const;
  Q_INVOKABLE int currentMinute() const;
  Q_INVOKABLE double unixSeconds(const QDate& date, int hour, int minute) const;
  // The label a date atom of this value gets ("dateTime", "date", "time" or "relative").
  Q_INVOKABLE QString dateLabel(double seconds, const QString& format) const;

 signals:
  void textAreaChanged();
  void blocksChanged();
  void readOnlyChanged();
  void paletteChanged();
  // Enter on the desktop outside an input-method composition.
  void sendRequested();
  void dialogOpenChanged();
  // The view shows a dialog ("link", "date" or "codeLanguage"), starting from `current` (the link
  // target or the code language; undefined for none), and answers with finishFormatDialog.
  void formatDialogRequested(const QString& kind, const QVariant& current);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void syncSelectionFromView();
  void viewTextChanged();

 private:
  bool handleKey(QKeyEvent* event);
  bool handleInputMethod(QInputMethodEvent* event);
  void replaceSelection(const QString& text);
  void syncView();
  void applyPalette();
  TextSelection viewSelection() const;
  QCoro::Task<void> pasteFromClipboard();

  void bindInput();
  void dropHighlighter();
  QTimeZone zone() const;
  QDateTime now() const;

  struct DialogRun {
    MessageFormatDialogRun run;
    std::function<void()> done;
  };
  std::optional<DialogRun> _dialogRun;
  std::optional<MessageSelectionSnapshot> _menuSnapshot;

  std::unique_ptr<MessageInputController> _ownInput;
  QPointer<MessageInputController> _input;
  std::shared_ptr<platform::Clipboard> _clipboard;
  DialogOpener _dialogOpener;
  QPointer<QQuickItem> _textArea;
  QPointer<MessageSyntaxHighlighter> _highlighter;
  QVariantList _blocks;
  bool _syncing = false;
  bool _forwarding = false;
  bool _desktop = true;
  QColor _linkColor{0x2a, 0x7a, 0xe2};
  QColor _codeColor{0xc0, 0x3a, 0x5a};
  QColor _spoilerColor{0x80, 0x80, 0x80, 0x60};
  QColor _dateColor{0x2a, 0x7a, 0xe2};
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace velmo::chats::editor
