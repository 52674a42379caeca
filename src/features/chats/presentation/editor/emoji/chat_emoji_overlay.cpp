#include "features/chats/presentation/editor/emoji/chat_emoji_overlay.h"

#include "core/async/shared_future.h"
#include "core/errors/errors.h"
#include "features/chats/presentation/editor/emoji/emoji_layout.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTouchEvent>

#include <memory>

namespace velmo::chats {

namespace {

const QUrl popoverQml(QStringLiteral("qrc:/Velmo/Chats/Editor/emoji/EmojiPopover.qml"));

bool itemContains(const QQuickItem* item, const QQuickWindow* window, QPointF scenePoint) {
  if (!item || item->window() != window || !item->isVisible()) return false;
  return item->contains(item->mapFromScene(scenePoint));
}

// Counts the popup's signals on the stack, so that closing from one of them defers the deletion.
struct SignalScope {
  explicit SignalScope(int& depth) : _depth(depth) { ++_depth; }
  ~SignalScope() { --_depth; }
  int& _depth;
};

// The first shown item under `root` that takes the keyboard by Tab, in tree order.
QQuickItem* firstTabStop(QQuickItem* root) {
  if (!root || !root->isVisible()) return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (!child->isVisible() || !child->isEnabled()) continue;
    if (child->activeFocusOnTab()) return child;
    if (QQuickItem* found = firstTabStop(child)) return found;
  }
  return nullptr;
}

}  // namespace

void EmojiTapRegion::add(QQuickItem* item) {
  if (!item) return;
  _items.removeAll(nullptr);
  if (!_items.contains(item)) _items << item;
}

void EmojiTapRegion::remove(QQuickItem* item) {
  _items.removeAll(item);
  _items.removeAll(nullptr);
}

bool EmojiTapRegion::contains(const QQuickWindow* window, QPointF scenePoint) const {
  return std::any_of(_items.begin(), _items.end(),
                     [&](const QPointer<QQuickItem>& item) { return itemContains(item, window, scenePoint); });
}

ChatEmojiOverlayController::ChatEmojiOverlayController(QObject* parent)
    : QObject(parent), _tapRegion(new EmojiTapRegion(this)) {}

ChatEmojiOverlayController::~ChatEmojiOverlayController() { dispose(); }

void ChatEmojiOverlayController::show(QQuickItem* host, QQuickItem* anchor, std::function<void(const QString&)> onSelected,
                                      Options options) {
  if (_disposed || isShown() || !host || !host->window()) return;
  QQmlEngine* engine = qmlEngine(host);
  if (!engine) return;
  QQuickWindow* window = host->window();

  QQmlComponent component(engine, popoverQml);
  QObject* popup = component.createWithInitialProperties(
      {{QStringLiteral("parent"), QVariant::fromValue<QObject*>(window->contentItem())},
       {QStringLiteral("tapRegion"), QVariant::fromValue<QObject*>(_tapRegion)},
       {QStringLiteral("showBackspace"), bool(options.onBackspace)}},
      qmlContext(host));
  if (!popup) {
    ErrorReporter::report(StateError(component.errorString()), QStringLiteral("emoji popover"));
    return;
  }
  popup->setParent(this);
  _popup = popup;
  // The popup's own item (the parent of its content and background) is what the overlay shows.
  if (auto* content = popup->property("contentItem").value<QQuickItem*>()) _popupItem = content->parentItem();
  _window = window;
  _anchor = anchor;
  _focus = options.editorFocus ? options.editorFocus : QPointer<QQuickItem>(window->activeFocusItem());
  _onSelected = std::move(onSelected);
  _onBackspace = std::move(options.onBackspace);
  _onClosed = std::move(options.onClosed);
  _tapRegion->add(_popupItem);

  connect(popup, SIGNAL(selected(QString)), this, SLOT(onPopupSelected(QString)));
  connect(popup, SIGNAL(backspaceRequested()), this, SLOT(onPopupBackspace()));
  connect(popup, SIGNAL(closeRequested()), this, SLOT(onPopupClose()));

  // The popover closes with its anchor's page: once the anchor is gone, hidden or out of the
  // window. A later popover has another generation, so a stale signal leaves it alone.
  const int generation = ++_generation;
  const auto closeWithPage = [this, generation] {
    if (generation == _generation && isShown()) hide();
  };
  if (anchor) {
    _connections << connect(anchor, &QObject::destroyed, this, closeWithPage);
    _connections << connect(anchor, &QQuickItem::visibleChanged, this, [this, closeWithPage] {
      if (_anchor && !_anchor->isVisible()) closeWithPage();
    });
    _connections << connect(anchor, &QQuickItem::windowChanged, this, [this, closeWithPage](QQuickWindow* next) {
      if (next) return;
      _windowGoing = true;
      closeWithPage();
    });
  }
  _connections << connect(window, &QWindow::widthChanged, this, &ChatEmojiOverlayController::place);
  _connections << connect(window, &QWindow::heightChanged, this, &ChatEmojiOverlayController::place);
  _connections << connect(window, &QObject::destroyed, this, [this, closeWithPage] {
    _windowGoing = true;
    closeWithPage();
  });
  place();
  QMetaObject::invokeMethod(popup, "open");
  if (_focusInside) {
    if (QQuickItem* first = firstTabStop(_popupItem)) first->forceActiveFocus(Qt::PopupFocusReason);
  }

  qApp->installEventFilter(this);
  emit changed();
}

void ChatEmojiOverlayController::place() {
  if (!_popup || !_window) return;
  const QSizeF overlay = _window->contentItem()->size();
  std::optional<QRectF> anchorBox;
  if (_anchor && _anchor->window() == _window && _anchor->width() > 0 && _anchor->height() > 0) {
    anchorBox = _anchor->mapRectToScene(QRectF(0, 0, _anchor->width(), _anchor->height()));
  }
  // Desktop windows have no safe-area insets and no on-screen keyboard.
  const QRectF box = emojiPopoverGeometry(overlay, {}, 0, anchorBox);
  _popup->setProperty("x", box.x());
  _popup->setProperty("y", box.y());
  _popup->setProperty("width", box.width());
  _popup->setProperty("height", box.height());
}

void ChatEmojiOverlayController::hide() {
  if (!isShown()) return;
  // Whatever closes it (its close button, a tap outside, the emoji button), the keyboard leaves
  // the popover for where it came from instead of going nowhere.
  const bool hadFocus = focusInPopover();
  removeEntry();
  if (hadFocus) restoreFocus();
  std::function<void()> onClosed = std::exchange(_onClosed, {});
  if (onClosed) onClosed();
  emit changed();
}

void ChatEmojiOverlayController::dispose() {
  if (_disposed) return;
  _disposed = true;
  _onClosed = {};
  removeEntry();
}

void ChatEmojiOverlayController::removeEntry() {
  if (!_popup) return;
  QObject* popup = _popup;
  _popup = nullptr;
  ++_generation;
  qApp->removeEventFilter(this);
  for (const QMetaObject::Connection& connection : std::as_const(_connections)) disconnect(connection);
  _connections.clear();
  disconnect(popup, nullptr, this, nullptr);
  _tapRegion->remove(_popupItem);
  _popupItem = nullptr;
  _onSelected = {};
  _onBackspace = {};
  // The popup may be the sender of the signal that closes it, and a window being torn down
  // must not see its popup closing: then it goes on a later turn (or with the controller,
  // whichever comes first).
  if (_signalDepth > 0 || _windowGoing) {
    popup->deleteLater();
  } else {
    popup->setProperty("visible", false);
    delete popup;
  }
  _windowGoing = false;
}

void ChatEmojiOverlayController::restoreFocus() {
  // The item focused at the opening may be gone by now (the menu item that opened a picker): the
  // anchor, the message or field the popover served, takes the keyboard instead.
  for (QQuickItem* target : {_focus.data(), _anchor.data()}) {
    if (!target || !target->window() || !target->isVisible()) continue;
    target->forceActiveFocus(Qt::OtherFocusReason);
    return;
  }
}

bool ChatEmojiOverlayController::focusInPopover() const {
  const QQuickItem* focused = _window ? _window->activeFocusItem() : nullptr;
  for (const QQuickItem* at = focused; at; at = at->parentItem()) {
    if (at == _popupItem) return true;
  }
  return false;
}

void ChatEmojiOverlayController::onPopupSelected(const QString& emoji) {
  const SignalScope scope(_signalDepth);
  // The callback may hide the popover (the one-shot picker does): keep what follows local.
  const std::function<void(const QString&)> onSelected = _onSelected;
  const QPointer<ChatEmojiOverlayController> self(this);
  if (onSelected) onSelected(emoji);
  if (self) restoreFocus();
}

void ChatEmojiOverlayController::onPopupBackspace() {
  const SignalScope scope(_signalDepth);
  const std::function<void()> onBackspace = _onBackspace;
  const QPointer<ChatEmojiOverlayController> self(this);
  if (onBackspace) onBackspace();
  if (self) restoreFocus();
}

void ChatEmojiOverlayController::onPopupClose() {
  const SignalScope scope(_signalDepth);
  hide();
}

bool ChatEmojiOverlayController::eventFilter(QObject* watched, QEvent* event) {
  // Events reach the window before any of its items: this sees them first.
  if (!_popup || watched != _window.data()) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() != Qt::Key_Escape || key->isAutoRepeat()) return false;
      restoreFocus();
      hide();
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin: {
      const auto* pointer = static_cast<QPointerEvent*>(event);
      if (pointer->points().isEmpty()) return false;
      const QPointF point = pointer->points().front().scenePosition();
      if (!_tapRegion->contains(_window, point)) hide();
      return false;
    }
    default:
      return false;
  }
}

QCoro::Task<std::optional<QString>> showChatEmojiPicker(QQuickItem* context) {
  auto controller = std::make_unique<ChatEmojiOverlayController>();
  auto promise = std::make_shared<async::SharedPromise<std::optional<QString>>>();
  const auto complete = [promise](std::optional<QString> value) {
    if (!promise->isCompleted()) promise->setValue(std::move(value));
  };
  ChatEmojiOverlayController* raw = controller.get();
  ChatEmojiOverlayController::Options options;
  options.onClosed = [complete] { complete(std::nullopt); };
  raw->setFocusInside(true);
  raw->show(context, context, [complete, raw](const QString& emoji) {
    complete(emoji);
    raw->hide();
  }, std::move(options));
  if (!raw->isShown()) complete(std::nullopt);
  async::SharedFuture<std::optional<QString>> future = promise->future();
  std::optional<QString> result;
  try {
    result = co_await future;
  } catch (...) {
    controller->dispose();
    throw;
  }
  controller->dispose();
  co_return result;
}

}  // namespace velmo::chats

#include "moc_chat_emoji_overlay.cpp"
