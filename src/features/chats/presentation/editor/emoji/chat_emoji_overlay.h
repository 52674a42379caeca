#pragma once

// The desktop emoji popover: a popup in the window's overlay next to an anchor, which closes on
// Escape (seen before any focused item), on a tap outside its tap region, on its close button,
// and when its anchor goes away with its page. `showChatEmojiPicker` is the one-shot form that
// completes with one picked emoji (the reaction picker of the message commands).

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace velmo::chats {

// The items that count as inside a popover for its outside-tap test: the popover itself and
// whatever else joins (the composer's input row, the popover's own skin-tone chooser).
class EmojiTapRegion : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the emoji overlay controller")

 public:
  explicit EmojiTapRegion(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE void add(QQuickItem* item);
  Q_INVOKABLE void remove(QQuickItem* item);
  // Whether a visible member under `scenePoint` lies in `window`.
  bool contains(const QQuickWindow* window, QPointF scenePoint) const;

 private:
  QList<QPointer<QQuickItem>> _items;
};

class ChatEmojiOverlayController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool shown READ isShown NOTIFY changed)

 public:
  struct Options {
    // Gets the focus back after a pick, a deletion and Escape; none: the item focused at `show`.
    QPointer<QQuickItem> editorFocus;
    // Given: the popover has a backspace button that calls it.
    std::function<void()> onBackspace;
    // Called once when the popover closes by `hide` (not by `dispose`).
    std::function<void()> onClosed;
  };

  explicit ChatEmojiOverlayController(QObject* parent = nullptr);
  ~ChatEmojiOverlayController() override;

  // Shows the popover in the overlay of `host`'s window next to `anchor`. Does nothing while a
  // popover is shown, or when `host` is not in a window of a QML engine.
  void show(QQuickItem* host, QQuickItem* anchor, std::function<void(const QString&)> onSelected, Options options = {});
  void hide();
  // With true, the keyboard moves into the panel when it opens (the one-shot picker); otherwise
  // it stays where it is (the composer's editor keeps it while emoji are picked).
  void setFocusInside(bool inside) { _focusInside = inside; }
  // Removes the popover without calling the close callback; the controller shows nothing after.
  void dispose();

  bool isShown() const { return !_popup.isNull(); }
  EmojiTapRegion* tapRegion() const { return _tapRegion; }
  // The shown popup (a Popup of Velmo.Chats.Editor's EmojiPopover), for tests; null when none.
  QObject* popup() const { return _popup; }

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void onPopupSelected(const QString& emoji);
  void onPopupBackspace();
  void onPopupClose();

 private:
  void removeEntry();
  void restoreFocus();
  bool focusInPopover() const;
  void place();

  EmojiTapRegion* _tapRegion;
  QPointer<QObject> _popup;
  QPointer<QQuickItem> _popupItem;
  QPointer<QQuickWindow> _window;
  QPointer<QQuickItem> _anchor;
  QPointer<QQuickItem> _focus;
  std::function<void(const QString&)> _onSelected;
  std::function<void()> _onBackspace;
  std::function<void()> _onClosed;
  QList<QMetaObject::Connection> _connections;
  int _generation = 0;
  int _signalDepth = 0;
  bool _windowGoing = false;
  bool _disposed = false;
  bool _focusInside = false;
};

// Shows a one-shot popover at `context` and completes with the picked emoji, or with none when it
// closes without a pick (Escape, a tap outside, the end of the anchor's page) or cannot be shown.
QCoro::Task<std::optional<QString>> showChatEmojiPicker(QQuickItem* context);

}  // namespace velmo::chats
