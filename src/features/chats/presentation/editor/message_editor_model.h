#pragma once

#include "core/platform/clipboard.h"
#include "features/chats/presentation/editor/message_format_commands.h"
#include "features/chats/presentation/editor/message_input_controller.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QSyntaxHighlighter>
#include <QVariantList>
#include <QtQml/qqml.h>

#include <functional>
#include <memory>

class QInputMethodEvent;
class QKeyEvent;

namespace velmo::chats::editor {

// Inline looks of the message vocabulary on the mirrored text document.
class MessageSyntaxHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  struct Palette {
    QColor link;
    QColor code;
    QColor spoiler;
    QColor date;
  };
  MessageSyntaxHighlighter(QTextDocument* document, const EditorController* controller);
  void setPalette(const Palette& palette);
  // Rebuilds the runs from the editor's document and repaints.
  void refresh();
  // The editor goes away before the highlighter: it reads nothing from now on.
  void detachController() {
    _controller = nullptr;
    _runs.clear();
  }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  struct Run {
    qsizetype start;
    qsizetype end;
    Attributes attributes;
  };
  const EditorController* _controller;
  std::vector<Run> _runs;
  Palette _palette;
  QFont _fixed;
};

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
  // The link and date dialogs; the default stand-in opens nothing and applies nothing.
  void setDialogOpener(DialogOpener opener) { _dialogOpener = std::move(opener); }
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

 signals:
  void textAreaChanged();
  void blocksChanged();
  void readOnlyChanged();
  void paletteChanged();
  // Enter on the desktop outside an input-method composition.
  void sendRequested();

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
