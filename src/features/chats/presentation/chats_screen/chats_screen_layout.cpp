/*
 * Turns widths and flags into a pane layout, and key states into actions, through plain functions;
 * the QML model keeps their inputs and calls them. A changed input passes through assign to
 * _update, which recomputes the whole layout before the signals go out. With a scope, the list
 * width makes a round trip: _store writes it to chatLayoutProvider, and the subscription made in
 * componentComplete brings it back as an input. Escape and back work on a snapshot from _keyState
 * and return a name; apart from closing the emoji dock, carrying out the action is left to the
 * caller.
 */
#include "features/chats/presentation/chats_screen/chats_screen_layout.h"

#include "core/errors/errors.h"
#include "core/navigation/navigation.h"
#include "core/navigation/velmo_routes.h"
#include "core/services/message_composer_dismissal.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_providers.h"

#include <algorithm>

namespace velmo::chats {

namespace sl = screen_layout;

double ChatListBounds::clamp(double width) const {
  // The smallest never exceeds the largest (a narrow screen lowers it), so this is well formed;
  // a screen too narrow for any list gets none rather than a negative width.
  return std::max(0.0, std::clamp(width, smallest, largest));
}

// With 1000 px available, 632 are left for the list, capped at 560, and the smallest stays 260.
// With 600 px only 232 are left, so both bounds become 232. With 300 px both are -68, which clamp
// turns into a width of 0.
ChatListBounds chatListBounds(double availableWidth) {
  const double largest = std::min(availableWidth - sl::conversationReserve - sl::handleWidth, sl::largestListWidth);
  return {std::min(sl::smallestListWidth, largest), largest};
}

ChatsScreenLayout chatsScreenLayout(const ChatsScreenInput& input) {
  ChatsScreenLayout out;
  out.compact = input.viewportWidth < sl::compactBelow;
  const double wideDefault = input.viewportWidth >= sl::wideFrom ? sl::wideListWidth : sl::listWidth;
  out.resizable = !out.compact && input.desktop;
  out.defaultListWidth = out.compact ? input.availableWidth : wideDefault;
  if (out.resizable) {
    out.bounds = chatListBounds(input.availableWidth);
    // The default is clamped like a stored width: at a viewport of 800 with 600 available, 292
    // becomes 232. The stored value itself is left alone, so a wider window brings it back.
    out.listWidth = out.bounds.clamp(input.storedListWidth.value_or(out.defaultListWidth));
  } else {
    out.bounds = {out.defaultListWidth, out.defaultListWidth};
    out.listWidth = out.defaultListWidth;
  }
  // The compact layout has room for one pane, so hasChatId picks either the list or the
  // conversation; otherwise both show.
  out.showList = !out.compact || !input.hasChatId;
  out.showSeparator = !out.compact;
  out.showConversation = !out.compact || input.hasChatId;
  // Depends on the list width just computed, so widening the list can turn an inline inspector
  // into an overlay: with 1200 px available, a list of 332 leaves 559 for the conversation, but
  // one of 560 leaves 331, under the 440 required.
  out.inspectorFits = input.viewportWidth >= sl::wideFrom &&
                      input.availableWidth - out.listWidth - sl::handleWidth - sl::inspectorWidth - 1 >=
                          sl::smallestInlineConversation;
  // An open inspector without a found chat shows nowhere; otherwise exactly one of the two forms
  // is set.
  const bool shown = input.inspectorOpen && input.chatFound;
  out.inspectorInline = shown && out.inspectorFits;
  out.inspectorOverlay = shown && !out.inspectorFits;
  out.overlayPanelWidth = std::clamp(input.availableWidth, 0.0, sl::overlayPanelWidth);
  return out;
}

ChatsScreenAction escapeAction(const ChatsScreenKeyState& state, const DismissEmoji& dismissEmoji) {
  // Calling dismissEmoji is both the test and the act, so it has to come first: a true result uses
  // up the key press and leaves the inspector and the chat as they are.
  if (dismissEmoji && dismissEmoji()) return ChatsScreenAction::closedEmoji;
  if (state.inspectorShown) return ChatsScreenAction::closeInspector;
  if (state.compact && state.hasChatId) return ChatsScreenAction::goToChats;
  return ChatsScreenAction::none;
}

// A compact chat opened with nothing beneath it (canPop false) is intercepted, so that back leads
// to the list; with a page to pop, the same chat lets the navigator work. An overlay or an open
// dock is intercepted in either case.
bool backPopsNormally(const ChatsScreenKeyState& state) {
  const bool handlesConversationBack = state.hasChatId && (state.compact || !state.desktop);
  return !state.overlayShown && !state.emojiOpen && (state.canPop || !handlesConversationBack);
}

// The normal pop is ruled out before dismissEmoji runs, since that call has a side effect. Only
// the overlay form is closed by back; an inline inspector is closed by Escape alone.
ChatsScreenAction backAction(const ChatsScreenKeyState& state, const DismissEmoji& dismissEmoji) {
  if (backPopsNormally(state)) return ChatsScreenAction::popNormally;
  if (dismissEmoji && dismissEmoji()) return ChatsScreenAction::closedEmoji;
  if (state.overlayShown) return ChatsScreenAction::closeInspector;
  return ChatsScreenAction::goToChats;
}

QString chatsScreenActionName(ChatsScreenAction action) {
  switch (action) {
    case ChatsScreenAction::none:
      return QStringLiteral("none");
    case ChatsScreenAction::closedEmoji:
      return QStringLiteral("closedEmoji");
    case ChatsScreenAction::closeInspector:
      return QStringLiteral("closeInspector");
    case ChatsScreenAction::goToChats:
      return QStringLiteral("goToChats");
    case ChatsScreenAction::popNormally:
      return QStringLiteral("popNormally");
  }
  return QStringLiteral("none");
}

// Computes once from the default input, so the getters agree with each other before any setter
// runs: a viewport of 0 counts as compact, with the list shown.
ChatsScreenLayoutModel::ChatsScreenLayoutModel(QObject* parent) : QObject(parent) { _layout = chatsScreenLayout(_input); }

namespace {
// Returns true only on a real change, which keeps repeated QML writes of the same value from
// recomputing and signalling.
template <typename T>
bool assign(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}
}  // namespace

void ChatsScreenLayoutModel::setViewportWidth(double value) {
  if (assign(_input.viewportWidth, value)) _update();
}
void ChatsScreenLayoutModel::setAvailableWidth(double value) {
  if (assign(_input.availableWidth, value)) _update();
}
void ChatsScreenLayoutModel::setDesktop(bool value) {
  if (assign(_input.desktop, value)) _update();
}
void ChatsScreenLayoutModel::setHasChatId(bool value) {
  if (assign(_input.hasChatId, value)) _update();
}
void ChatsScreenLayoutModel::setInspectorOpen(bool value) {
  if (assign(_input.inspectorOpen, value)) _update();
}
void ChatsScreenLayoutModel::setChatFound(bool value) {
  if (assign(_input.chatFound, value)) _update();
}

bool ChatsScreenLayoutModel::emojiOpen() const { return _dismissal && _dismissal->emojiOpen(); }

QObject* ChatsScreenLayoutModel::dismissal() const { return _dismissal.data(); }

void ChatsScreenLayoutModel::setDismissal(QObject* value) {
  // An object of another type casts to null and so clears the dismissal, as null itself does.
  auto* dismissal = qobject_cast<services::MessageComposerDismissal*>(value);
  if (_dismissal == dismissal) return;
  // Without this, the former dock would go on triggering layoutChanged here.
  if (_dismissal) disconnect(_dismissal, nullptr, this, nullptr);
  _dismissal = dismissal;
  // The back handling follows the dock: it intercepts back while the dock is open.
  if (_dismissal) connect(_dismissal, &services::MessageComposerDismissal::emojiOpenChanged, this, &ChatsScreenLayoutModel::layoutChanged);
  emit inputChanged();
  // emojiOpen notifies through layoutChanged, and its value may differ with the new dock although
  // _layout is untouched.
  emit layoutChanged();
}

void ChatsScreenLayoutModel::_update() {
  _layout = chatsScreenLayout(_input);
  emit inputChanged();
  emit layoutChanged();
}

void ChatsScreenLayoutModel::componentComplete() {
  try {
    // If this throws, _scope stays null and _store falls back to keeping the width in _input.
    _scope = &services::providerScopeFor(this);
    _stored = _scope->subscribe(chatLayoutProvider, [this](const std::optional<double>&, const std::optional<double>& next) {
      if (assign(_input.storedListWidth, next)) _update();
    });
    // The callback handles changes; the width already stored is read here, and _update runs even
    // when there is none.
    _input.storedListWidth = _stored.read();
    _update();
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("chats screen layout"));
  }
}

// An empty width means the default. With a scope, _input is not touched here: the new width
// arrives through the subscription, which then calls _update.
void ChatsScreenLayoutModel::_store(std::optional<double> width) {
  if (!_layout.resizable) return;
  if (_scope) {
    _scope->read(chatLayoutProvider.controller())->setState(width);
  } else if (assign(_input.storedListWidth, width)) {
    _update();
  }
}

// Only computes; resizeBy stores the result. With bounds of 260 to 560, a list of 550 stepped by
// 16 gives 560.
double ChatsScreenLayoutModel::steppedWidth(double delta) const { return _layout.bounds.clamp(_layout.listWidth + delta); }

void ChatsScreenLayoutModel::resizeTo(double width) { _store(_layout.bounds.clamp(width)); }

void ChatsScreenLayoutModel::resizeBy(double delta) { _store(steppedWidth(delta)); }

void ChatsScreenLayoutModel::resetWidth() { _store(std::nullopt); }

void ChatsScreenLayoutModel::startDrag() { _dragBase = _layout.listWidth; }

// Each call moves the base, so successive deltas add up: from 300, two calls with 10 give 320.
// Keeping the base here means the drag does not rely on the stored width having come back. Without
// startDrag, the default width is the base.
void ChatsScreenLayoutModel::dragBy(double delta) {
  if (!_layout.resizable) return;
  // The base is the width the drag has reached, clamped, so a pointer that went past a bound
  // first has to come back before the list follows again.
  const double next = _layout.bounds.clamp(_dragBase.value_or(_layout.defaultListWidth) + delta);
  _dragBase = next;
  _store(next);
}

void ChatsScreenLayoutModel::endDrag() { _dragBase.reset(); }

ChatsScreenKeyState ChatsScreenLayoutModel::_keyState(bool canPop) const {
  ChatsScreenKeyState state;
  state.inspectorShown = inspectorShown();
  state.overlayShown = _layout.inspectorOverlay;
  state.compact = _layout.compact;
  state.desktop = _input.desktop;
  state.hasChatId = _input.hasChatId;
  state.emojiOpen = _dismissal && _dismissal->emojiOpen();
  state.canPop = canPop;
  return state;
}

DismissEmoji ChatsScreenLayoutModel::_dismissEmoji() const {
  // The closure holds its own guarded pointer, so a dock destroyed in the meantime yields false
  // instead of a dangling call.
  QPointer<services::MessageComposerDismissal> dismissal = _dismissal;
  return [dismissal] { return dismissal && dismissal->dismissEmoji(); };
}

// escapeAction does not read canPop, so false is only a filler.
QString ChatsScreenLayoutModel::handleEscape() { return chatsScreenActionName(escapeAction(_keyState(false), _dismissEmoji())); }

QString ChatsScreenLayoutModel::handleBack(bool canPop) {
  return chatsScreenActionName(backAction(_keyState(canPop), _dismissEmoji()));
}

bool ChatsScreenLayoutModel::backPopsNormally(bool canPop) const { return chats::backPopsNormally(_keyState(canPop)); }

namespace {
// A null page gives null, which makes the navigation methods below do nothing and canPop return
// false.
navigation::Navigation* navigationOf(QQuickItem* page) {
  return page ? services::screenContextFor(page).navigation : nullptr;
}
}  // namespace

bool ChatsScreenLayoutModel::canPop() const {
  navigation::Navigation* navigation = navigationOf(_page);
  return navigation && navigation->canPop();
}

void ChatsScreenLayoutModel::pop() const {
  if (navigation::Navigation* navigation = navigationOf(_page)) navigation->pop();
}

void ChatsScreenLayoutModel::goToChats() const {
  if (navigation::Navigation* navigation = navigationOf(_page)) navigation->go(navigation::VelmoRoutes::chats);
}

void ChatsScreenLayoutModel::openProfileRoute(const QString& chatId) const {
  if (navigation::Navigation* navigation = navigationOf(_page)) navigation->go(navigation::VelmoRoutes::profile(chatId));
}

void ChatsScreenLayoutModel::searchChat(const QString& chatId) const {
  if (navigation::Navigation* navigation = navigationOf(_page)) {
    navigation->go(navigation::VelmoRoutes::chat(chatId) + QStringLiteral("?search=1"));
  }
}

}  // namespace velmo::chats

#include "moc_chats_screen_layout.cpp"
