#pragma once

#include "features/chats/domain/formatted_message_text.h"
#include "features/chats/presentation/editor/document/delta.h"
#include "features/chats/presentation/editor/document/editor_controller.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace velmo::chats::editor {

// Limits of what the editor holds, in Unicode code points.
constexpr qsizetype kMessageLengthLimit = 4000;
constexpr qsizetype kDraftSizeLimit = 16000;
// More UTF-16 units than this always hold more than kDraftSizeLimit code points.
constexpr qsizetype kPasteReadLimit = 32000;

enum class MessageInputAllowance { allowed, draftSizeExceeded, messageLengthExceeded };

// Whether an edit keeps the draft and the message within their limits.
class MessageInputBudget {
 public:
  // `pasted` is the sanitised delta of a rich paste; none for text.
  static MessageInputAllowance assessReplacement(const FormattedMessageText& current, const EditorController& controller,
                                                 const QString& replacement, qsizetype index, qsizetype length,
                                                 const std::optional<Delta>& pasted = std::nullopt);
  static bool exceedsDraftSize(const QString& text);
};

// Owner of one message editor (the composer's, or an attachment caption's): keeps the current
// message text (`published`) in step with the document, gates every replacement (budget and
// metadata rules), intercepts clipboard pastes and raises notice flags for its owner.
class MessageInputController : public QObject {
  Q_OBJECT

 public:
  // Takes the clipboard content itself (as attachments, say) when it answers true.
  using ClipboardCallback = std::function<QCoro::Task<bool>()>;

  MessageInputController(FormattedMessageText initial, ClipboardCallback clipboardCallback, QObject* parent = nullptr);
  ~MessageInputController() override;

  EditorController& editor() { return *_editor; }
  const EditorController& editor() const { return *_editor; }
  const FormattedMessageText& published() const { return _published; }

  bool isComposing() const;
  void insertText(const QString& text, TextSelection selection, bool showKeyboard = true);
  void deletePrevious(TextSelection selection, bool showKeyboard = true);
  void requestKeyboard();
  void enableKeyboard();
  QCoro::Task<void> hideKeyboard();
  bool keyboardEnabled() const { return _keyboardEnabled; }

  // Enter-to-send and the editor shortcuts that a message cannot carry; true when handled.
  bool handleKey(const QKeyEvent& event, bool desktop, const std::function<void()>& send);
  void replaceFormatted(const FormattedMessageText& text, bool showKeyboard);
  bool allowTextReplacement(qsizetype index, qsizetype length, const ReplacementData& data);
  void dispose();
  bool isDisposed() const { return _disposed; }

  bool formattingRemoved() const { return _formattingRemoved; }
  bool pasteRejected() const { return _pasteRejected; }
  bool messageLengthExceeded() const { return _messageLengthExceeded; }
  bool draftSizeExceeded() const { return _draftSizeExceeded; }

 signals:
  // After every change notification of the editor (selection-only changes included) and after
  // a refused edit.
  void changed();

 private:
  void readDocument();
  bool refuse(MessageInputAllowance allowance);
  void applyThroughEditor(qsizetype index, qsizetype length, const ReplacementData& data, TextSelection selection);
  bool textPath(qsizetype index, qsizetype length, const QString& text);
  bool pastePath(qsizetype index, qsizetype length, const Delta& pasted);
  QCoro::Task<bool> interceptPaste();

  std::unique_ptr<EditorController> _editor;
  ClipboardCallback _clipboardCallback;
  FormattedMessageText _published;
  const EditorDocument* _lastDocument = nullptr;
  int _lastRevision = 0;
  // `_published` is the reading of that document at that revision (not a text given from outside).
  bool _publishedIsRead = false;
  bool _keyboardEnabled = true;
  bool _replacing = false;
  bool _disposed = false;
  bool _applying = false;
  bool _formattingRemoved = false;
  bool _pasteRejected = false;
  bool _messageLengthExceeded = false;
  bool _draftSizeExceeded = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// A remembered editor selection, put back after a menu or dialog when nothing changed meanwhile.
class MessageSelectionSnapshot {
 public:
  explicit MessageSelectionSnapshot(EditorController& controller, std::optional<TextSelection> selection = std::nullopt);
  bool restore() const;
  const TextSelection& selection() const { return _selection; }

 private:
  EditorController* _controller;
  std::shared_ptr<EditorDocument> _document;
  QString _plainText;
  TextSelection _selection;
};

}  // namespace velmo::chats::editor
