/*
 * Feeds picked emoji and backspaces into the message input, from a popover overlay on desktop and
 * otherwise while an open flag is set and the keyboard is hidden. In that second mode edits go to
 * a remembered selection, which is taken at opening and read again after each edit. Both modes
 * announce opening and closing through changed(), which stays silent after dispose().
 */
#include "features/chats/presentation/editor/emoji/composer_emoji_session.h"

#include "features/chats/presentation/editor/editing/message_input_controller.h"

namespace velmo::chats {

ComposerEmojiSession::ComposerEmojiSession(editor::MessageInputController& input, bool desktop, QObject* parent)
    : QObject(parent), _input(input), _overlay(new ChatEmojiOverlayController(this)), _desktop(desktop) {
  connect(_overlay, &ChatEmojiOverlayController::changed, this, [this] {
    if (!_disposed) emit changed();
  });
}

ComposerEmojiSession::~ComposerEmojiSession() { dispose(); }

void ComposerEmojiSession::setAnchor(QQuickItem* anchor) {
  if (_anchor == anchor) return;
  _anchor = anchor;
  emit anchorChanged();
}

void ComposerEmojiSession::setEditorFocus(QQuickItem* item) {
  if (_editorFocus == item) return;
  _editorFocus = item;
  emit editorFocusChanged();
}

void ComposerEmojiSession::toggle(QQuickItem* host) {
  if (_disposed) return;
  if (_desktop) {
    if (_overlay->isShown()) {
      _overlay->hide();
      return;
    }
    // Without a mounted emoji button there is nothing to open the popover at.
    if (!_anchor || !_anchor->window()) return;
    ChatEmojiOverlayController::Options options;
    options.editorFocus = _editorFocus;
    options.onBackspace = [this] { deletePrevious(); };
    _overlay->show(host ? host : _anchor.data(), _anchor, [this](const QString& emoji) { insert(emoji); },
                   std::move(options));
    return;
  }
  if (_mobileOpen) {
    showKeyboard();
    return;
  }
  // Taken before the keyboard is hidden, so later picks don't depend on what hiding does to the
  // editor's selection.
  _selection = _input.editor().selection();
  _mobileOpen = true;
  emit changed();
  _input.hideKeyboard();
}

editor::TextSelection ComposerEmojiSession::editSelection() const {
  return _mobileOpen ? _selection : _input.editor().selection();
}

void ComposerEmojiSession::insert(const QString& emoji) {
  if (_disposed) return;
  // While the mobile panel is open the last argument is false, so a pick doesn't ask for the
  // keyboard.
  _input.insertText(emoji, editSelection(), !_mobileOpen);
  // Without this, a second pick would reuse the selection from before the first.
  _selection = _input.editor().selection();
}

void ComposerEmojiSession::deletePrevious() {
  if (_disposed) return;
  _input.deletePrevious(editSelection(), !_mobileOpen);
  _selection = _input.editor().selection();
}

void ComposerEmojiSession::showKeyboard() {
  dismissMobile();
  _input.requestKeyboard();
}

bool ComposerEmojiSession::dismissMobile() {
  if (!_mobileOpen) return false;
  // Both state changes come before changed(), so its listeners already find the panel closed.
  _input.enableKeyboard();
  _mobileOpen = false;
  if (!_disposed) emit changed();
  return true;
}

void ComposerEmojiSession::reset() {
  _overlay->hide();
  dismissMobile();
  // dismissMobile() returns early when the panel is closed; this call enables the keyboard in that
  // case too.
  _input.enableKeyboard();
}

void ComposerEmojiSession::synchronizeSelection() { _selection = _input.editor().selection(); }

void ComposerEmojiSession::dispose() {
  if (_disposed) return;
  _disposed = true;
  disconnect(_overlay, nullptr, this, nullptr);
  _overlay->dispose();
}

}  // namespace velmo::chats

#include "moc_composer_emoji_session.cpp"
