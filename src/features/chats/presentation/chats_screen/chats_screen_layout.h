#pragma once

#include "core/state/provider_scope.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace velmo::services {
class MessageComposerDismissal;
}

namespace velmo::chats {

// The chats screen's panes: the chat list, the conversation and the profile inspector, decided
// from the layout's viewport width (the 760 and 1200 px steps) and the width the screen itself is
// given (whether the panes and an inline inspector fit).
namespace screen_layout {
inline constexpr double compactBelow = 760;
inline constexpr double wideFrom = 1200;
inline constexpr double wideListWidth = 332;
inline constexpr double listWidth = 292;
inline constexpr double smallestListWidth = 260;
inline constexpr double largestListWidth = 560;
// What the list leaves for the conversation, and the resize handle's own width.
inline constexpr double conversationReserve = 360;
inline constexpr double handleWidth = 8;
inline constexpr double inspectorWidth = 300;
inline constexpr double smallestInlineConversation = 440;
inline constexpr double overlayPanelWidth = 320;
inline constexpr double keyboardStep = 16;
}  // namespace screen_layout

struct ChatListBounds {
  double smallest = 0;
  double largest = 0;
  double clamp(double width) const;
};

// Largest: the available width less the conversation's reserve and the handle, at most 560;
// smallest: 260, or the largest when a narrow screen leaves less than that.
ChatListBounds chatListBounds(double availableWidth);

struct ChatsScreenInput {
  double viewportWidth = 0;
  double availableWidth = 0;
  bool desktop = true;
  std::optional<double> storedListWidth;
  bool hasChatId = false;
  bool inspectorOpen = false;
  bool chatFound = false;
};

struct ChatsScreenLayout {
  bool compact = false;
  // The list's width when nothing is stored (the available width in the compact layout).
  double defaultListWidth = 0;
  bool resizable = false;
  ChatListBounds bounds;
  double listWidth = 0;
  bool showList = false;
  // A resize handle when resizable, else a 1 px divider; never in the compact layout.
  bool showSeparator = false;
  bool showConversation = false;
  bool inspectorFits = false;
  bool inspectorInline = false;
  bool inspectorOverlay = false;
  double overlayPanelWidth = 0;
};

ChatsScreenLayout chatsScreenLayout(const ChatsScreenInput& input);

// What Escape or a system back does on the chats screen.
enum class ChatsScreenAction {
  none,            // nothing to do (Escape goes on to whoever is above)
  closedEmoji,     // the composer's emoji dock was open and is now closed
  closeInspector,  // the inspector closes
  goToChats,       // back to the chat list ("/chats")
  popNormally,     // back is not intercepted: the navigator pops, or the platform does its own
};

struct ChatsScreenKeyState {
  bool inspectorShown = false;
  bool overlayShown = false;
  bool compact = false;
  bool desktop = true;
  bool hasChatId = false;
  bool emojiOpen = false;
  bool canPop = false;
};

// Closes the emoji dock when there is one open (true when it did).
using DismissEmoji = std::function<bool()>;

// Escape: the emoji dock, then the inspector (inline or overlay), then a compact chat.
ChatsScreenAction escapeAction(const ChatsScreenKeyState& state, const DismissEmoji& dismissEmoji);
// Whether the screen leaves a back action alone: no overlay, no dock, and either something to pop
// or no conversation back of its own (a chat in the compact layout or on a mobile platform).
bool backPopsNormally(const ChatsScreenKeyState& state);
// A system back (also Alt+Left and the mouse's back button on the desktop).
ChatsScreenAction backAction(const ChatsScreenKeyState& state, const DismissEmoji& dismissEmoji);

QString chatsScreenActionName(ChatsScreenAction action);

// The chats screen's layout for QML: feed it the widths and flags, read the panes. It keeps the
// stored list width (chatLayoutProvider) and the drag in progress, and answers Escape and back
// with the name of what to do ("none", "closedEmoji", "closeInspector", "goToChats",
// "popNormally"); the dock itself is closed here through `dismissal`.
class ChatsScreenLayoutModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(double viewportWidth READ viewportWidth WRITE setViewportWidth NOTIFY inputChanged)
  Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY inputChanged)
  Q_PROPERTY(bool desktop READ desktop WRITE setDesktop NOTIFY inputChanged)
  Q_PROPERTY(bool hasChatId READ hasChatId WRITE setHasChatId NOTIFY inputChanged)
  Q_PROPERTY(bool inspectorOpen READ inspectorOpen WRITE setInspectorOpen NOTIFY inputChanged)
  Q_PROPERTY(bool chatFound READ chatFound WRITE setChatFound NOTIFY inputChanged)
  Q_PROPERTY(QObject* dismissal READ dismissal WRITE setDismissal NOTIFY inputChanged)
  // The screen: routes are followed from its page.
  Q_PROPERTY(QQuickItem* page MEMBER _page NOTIFY inputChanged)

  Q_PROPERTY(bool compact READ compact NOTIFY layoutChanged)
  Q_PROPERTY(double defaultListWidth READ defaultListWidth NOTIFY layoutChanged)
  Q_PROPERTY(bool resizable READ resizable NOTIFY layoutChanged)
  Q_PROPERTY(double smallestListWidth READ smallestListWidth NOTIFY layoutChanged)
  Q_PROPERTY(double largestListWidth READ largestListWidth NOTIFY layoutChanged)
  Q_PROPERTY(double listWidth READ listWidth NOTIFY layoutChanged)
  Q_PROPERTY(bool showList READ showList NOTIFY layoutChanged)
  Q_PROPERTY(bool showSeparator READ showSeparator NOTIFY layoutChanged)
  Q_PROPERTY(bool showConversation READ showConversation NOTIFY layoutChanged)
  Q_PROPERTY(bool inspectorShown READ inspectorShown NOTIFY layoutChanged)
  Q_PROPERTY(bool inspectorInline READ inspectorInline NOTIFY layoutChanged)
  Q_PROPERTY(bool inspectorOverlay READ inspectorOverlay NOTIFY layoutChanged)
  Q_PROPERTY(double overlayPanelWidth READ overlayPanelWidth NOTIFY layoutChanged)
  // The composer's emoji dock: while it is open, Escape and back close it first.
  Q_PROPERTY(bool emojiOpen READ emojiOpen NOTIFY layoutChanged)

 public:
  explicit ChatsScreenLayoutModel(QObject* parent = nullptr);

  double viewportWidth() const { return _input.viewportWidth; }
  void setViewportWidth(double value);
  double availableWidth() const { return _input.availableWidth; }
  void setAvailableWidth(double value);
  bool desktop() const { return _input.desktop; }
  void setDesktop(bool value);
  bool hasChatId() const { return _input.hasChatId; }
  void setHasChatId(bool value);
  bool inspectorOpen() const { return _input.inspectorOpen; }
  void setInspectorOpen(bool value);
  bool chatFound() const { return _input.chatFound; }
  void setChatFound(bool value);
  QObject* dismissal() const;
  void setDismissal(QObject* value);

  const ChatsScreenLayout& layout() const { return _layout; }
  bool compact() const { return _layout.compact; }
  double defaultListWidth() const { return _layout.defaultListWidth; }
  bool resizable() const { return _layout.resizable; }
  double smallestListWidth() const { return _layout.bounds.smallest; }
  double largestListWidth() const { return _layout.bounds.largest; }
  double listWidth() const { return _layout.listWidth; }
  bool showList() const { return _layout.showList; }
  bool showSeparator() const { return _layout.showSeparator; }
  bool showConversation() const { return _layout.showConversation; }
  bool inspectorShown() const { return _layout.inspectorInline || _layout.inspectorOverlay; }
  bool inspectorInline() const { return _layout.inspectorInline; }
  bool inspectorOverlay() const { return _layout.inspectorOverlay; }
  double overlayPanelWidth() const { return _layout.overlayPanelWidth; }
  bool emojiOpen() const;

  // The list width a keyboard step of `delta` pixels gives (clamped to the bounds).
  Q_INVOKABLE double steppedWidth(double delta) const;
  // Store a width (clamped), or go back to the default width.
  Q_INVOKABLE void resizeTo(double width);
  Q_INVOKABLE void resizeBy(double delta);
  Q_INVOKABLE void resetWidth();
  // A drag follows the pointer from where it started and stops at the bounds.
  Q_INVOKABLE void startDrag();
  Q_INVOKABLE void dragBy(double delta);
  Q_INVOKABLE void endDrag();

  Q_INVOKABLE QString handleEscape();
  Q_INVOKABLE QString handleBack(bool canPop);
  Q_INVOKABLE bool backPopsNormally(bool canPop) const;

  // Routes of the screen's page (nothing when it is not inside a routed page).
  Q_INVOKABLE bool canPop() const;
  Q_INVOKABLE void pop() const;
  Q_INVOKABLE void goToChats() const;
  // The chat's profile page ("/chats/<id>/profile"), and the chat with its message search open.
  Q_INVOKABLE void openProfileRoute(const QString& chatId) const;
  Q_INVOKABLE void searchChat(const QString& chatId) const;

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void inputChanged();
  void layoutChanged();

 private:
  void _update();
  void _store(std::optional<double> width);
  ChatsScreenKeyState _keyState(bool canPop) const;
  DismissEmoji _dismissEmoji() const;

  ChatsScreenInput _input;
  ChatsScreenLayout _layout;
  std::optional<double> _dragBase;
  QPointer<services::MessageComposerDismissal> _dismissal;
  QPointer<QQuickItem> _page;
  state::ProviderScope* _scope = nullptr;
  state::Subscription<std::optional<double>> _stored;
};

}  // namespace velmo::chats
