#pragma once

#include "features/chats/presentation/editor/document/editor_controller.h"
#include "features/chats/presentation/editor/emoji/chat_emoji_overlay.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace velmo::chats::editor {
class MessageInputController;
}

namespace velmo::chats {

// The composer's emoji state: on desktop platforms the popover next to the emoji button (picks
// and deletions go to the caret and the editor keeps the focus), on mobile platforms the dock in
// place of the on-screen keyboard (edits go to the selection remembered when it opened).
class ComposerEmojiSession : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the composer")
  Q_PROPERTY(bool desktopOpen READ desktopOpen NOTIFY changed)
  Q_PROPERTY(bool mobileOpen READ mobileOpen NOTIFY changed)
  Q_PROPERTY(QQuickItem* anchor READ anchor WRITE setAnchor NOTIFY anchorChanged)
  Q_PROPERTY(QQuickItem* editorFocus READ editorFocus WRITE setEditorFocus NOTIFY editorFocusChanged)
  Q_PROPERTY(velmo::chats::EmojiTapRegion* tapRegion READ tapRegion CONSTANT)

 public:
  // `desktop`: the platform's kind (VelmoLayout::isDesktop), fixed for the session.
  ComposerEmojiSession(editor::MessageInputController& input, bool desktop, QObject* parent = nullptr);
  ~ComposerEmojiSession() override;

  bool desktopOpen() const { return _overlay && _overlay->isShown(); }
  bool mobileOpen() const { return _mobileOpen; }
  // The composer's emoji button (the popover's anchor) and its editor (which keeps the focus).
  QQuickItem* anchor() const { return _anchor; }
  void setAnchor(QQuickItem* anchor);
  QQuickItem* editorFocus() const { return _editorFocus; }
  void setEditorFocus(QQuickItem* item);
  // Taps on members (the composer's input row) do not close the popover.
  EmojiTapRegion* tapRegion() const { return _overlay->tapRegion(); }
  ChatEmojiOverlayController& overlay() { return *_overlay; }

  // The emoji button: `host` is the composer, whose window shows the popover.
  Q_INVOKABLE void toggle(QQuickItem* host);
  Q_INVOKABLE void insert(const QString& emoji);
  Q_INVOKABLE void deletePrevious();
  Q_INVOKABLE void showKeyboard();
  // True when the dock was open and is now closed.
  Q_INVOKABLE bool dismissMobile();
  Q_INVOKABLE void reset();
  Q_INVOKABLE void synchronizeSelection();
  void dispose();

  const editor::TextSelection& rememberedSelection() const { return _selection; }

 signals:
  void changed();
  void anchorChanged();
  void editorFocusChanged();

 private:
  editor::TextSelection editSelection() const;

  editor::MessageInputController& _input;
  ChatEmojiOverlayController* _overlay;
  QPointer<QQuickItem> _anchor;
  QPointer<QQuickItem> _editorFocus;
  editor::TextSelection _selection = editor::TextSelection::collapsed(0);
  bool _desktop;
  bool _mobileOpen = false;
  bool _disposed = false;
};

}  // namespace velmo::chats
