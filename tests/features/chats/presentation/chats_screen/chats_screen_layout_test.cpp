// The chats screen's decisions without a window: which panes show at which widths, the chat list's
// width and bounds with keyboard steps and drags, where the inspector goes, and what Escape and
// back do.
#include "features/chats/presentation/chats_screen/chats_screen_layout.h"

#include <gtest/gtest.h>

#include <optional>

namespace velmo::chats {
namespace {

struct PaneCase {
  const char* name;
  double viewport;
  double available;
  bool desktop;
  bool hasChatId;
  std::optional<double> stored;
  // Expected:
  bool compact;
  bool showList;
  bool showConversation;
  bool resizable;
  double defaultWidth;
  double smallest;
  double largest;
  double listWidth;
};

TEST(ChatsScreenLayoutTest, PanesAndListWidth) {
  const PaneCase cases[] = {
      // Below 760 one pane: the list at the full width without a chat, the conversation with one.
      {"759 without chat", 759, 759, true, false, std::nullopt, true, true, false, false, 759, 759, 759, 759},
      {"759 with chat", 759, 759, true, true, std::nullopt, true, false, true, false, 759, 759, 759, 759},
      {"759 ignores a stored width", 759, 759, true, false, 400.0, true, true, false, false, 759, 759, 759, 759},
      // From 760 both, with the narrow default width below 1200.
      {"760", 760, 760, true, true, std::nullopt, false, true, true, true, 292, 260, 392, 292},
      {"1199", 1199, 1199, true, true, std::nullopt, false, true, true, true, 292, 260, 560, 292},
      {"1200", 1200, 1200, true, true, std::nullopt, false, true, true, true, 332, 260, 560, 332},
      // The largest width: available less 368, capped at 560; a narrow screen pulls the smallest
      // down with it.
      {"available 900", 900, 900, true, true, std::nullopt, false, true, true, true, 292, 260, 532, 292},
      {"available 1000", 1000, 1000, true, true, std::nullopt, false, true, true, true, 292, 260, 560, 292},
      {"available 600", 900, 600, true, true, std::nullopt, false, true, true, true, 292, 232, 232, 232},
      // A stored width is kept within the bounds of the moment.
      {"stored 700 at 900", 900, 900, true, true, 700.0, false, true, true, true, 292, 260, 532, 532},
      {"stored 100 at 900", 900, 900, true, true, 100.0, false, true, true, true, 292, 260, 532, 260},
      {"stored 400 at 900", 900, 900, true, true, 400.0, false, true, true, true, 292, 260, 532, 400},
      // A wide mobile window: no resizing, the default width whatever was stored.
      {"mobile 1300", 1300, 1300, false, true, 500.0, false, true, true, false, 332, 332, 332, 332},
  };
  for (const PaneCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChatsScreenInput input;
    input.viewportWidth = c.viewport;
    input.availableWidth = c.available;
    input.desktop = c.desktop;
    input.hasChatId = c.hasChatId;
    input.storedListWidth = c.stored;
    const ChatsScreenLayout layout = chatsScreenLayout(input);
    EXPECT_EQ(layout.compact, c.compact);
    EXPECT_EQ(layout.showList, c.showList);
    EXPECT_EQ(layout.showConversation, c.showConversation);
    EXPECT_EQ(layout.showSeparator, !c.compact);
    EXPECT_EQ(layout.resizable, c.resizable);
    EXPECT_DOUBLE_EQ(layout.defaultListWidth, c.defaultWidth);
    EXPECT_DOUBLE_EQ(layout.bounds.smallest, c.smallest);
    EXPECT_DOUBLE_EQ(layout.bounds.largest, c.largest);
    EXPECT_DOUBLE_EQ(layout.listWidth, c.listWidth);
  }
}

TEST(ChatsScreenLayoutTest, InspectorInlineOnlyFromTwelveHundredWhenTheConversationKeepsItsRoom) {
  struct Case {
    const char* name;
    double viewport;
    double available;
    bool open;
    bool found;
    bool inlined;
    bool overlay;
  };
  // With the default 332 px list: inline needs available − list ≥ 749 (8 + 300 + 1 + 440).
  const Case cases[] = {
      {"closed", 1400, 1400, false, true, false, false},
      {"chat not found", 1400, 1400, true, false, false, false},
      {"1199 wide enough", 1199, 1199, true, true, false, true},
      {"1200", 1200, 1200, true, true, true, false},
      {"exactly 749 left", 1200, 332 + 749, true, true, true, false},
      {"748 left", 1200, 332 + 748, true, true, false, true},
      {"compact", 700, 700, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatsScreenInput input;
    input.viewportWidth = c.viewport;
    input.availableWidth = c.available;
    input.hasChatId = true;
    input.inspectorOpen = c.open;
    input.chatFound = c.found;
    const ChatsScreenLayout layout = chatsScreenLayout(input);
    EXPECT_EQ(layout.inspectorInline, c.inlined);
    EXPECT_EQ(layout.inspectorOverlay, c.overlay);
  }
  ChatsScreenInput narrow;
  narrow.viewportWidth = 300;
  narrow.availableWidth = 300;
  EXPECT_DOUBLE_EQ(chatsScreenLayout(narrow).overlayPanelWidth, 300);
  narrow.availableWidth = 1000;
  EXPECT_DOUBLE_EQ(chatsScreenLayout(narrow).overlayPanelWidth, 320);
}

TEST(ChatsScreenLayoutTest, KeyboardStepsAndDragsStayWithinTheBounds) {
  ChatsScreenLayoutModel model;  // no provider scope: the stored width stays in the model
  model.setViewportWidth(900);
  model.setAvailableWidth(900);
  model.setDesktop(true);
  EXPECT_DOUBLE_EQ(model.listWidth(), 292);

  model.resizeBy(16);
  EXPECT_DOUBLE_EQ(model.listWidth(), 308);
  EXPECT_DOUBLE_EQ(model.steppedWidth(-16), 292);
  model.resizeTo(model.largestListWidth());  // End
  EXPECT_DOUBLE_EQ(model.listWidth(), 532);
  model.resizeBy(16);
  EXPECT_DOUBLE_EQ(model.listWidth(), 532);
  model.resetWidth();  // Home, double tap
  EXPECT_DOUBLE_EQ(model.listWidth(), 292);
  for (int i = 0; i < 10; ++i) model.resizeBy(-16);
  EXPECT_DOUBLE_EQ(model.listWidth(), 260);

  // A drag follows the pointer from where it started; past a bound the list stops, and the
  // pointer has to come back before it moves again.
  model.resetWidth();
  model.startDrag();
  model.dragBy(40);
  EXPECT_DOUBLE_EQ(model.listWidth(), 332);
  model.dragBy(-100);
  EXPECT_DOUBLE_EQ(model.listWidth(), 260);
  model.dragBy(30);
  EXPECT_DOUBLE_EQ(model.listWidth(), 290);
  model.endDrag();

  // The window narrows: the stored width is shown at the new largest width.
  model.resizeTo(500);
  model.setAvailableWidth(700);
  EXPECT_DOUBLE_EQ(model.listWidth(), 332);

  // The compact layout has no handle: nothing is stored.
  model.setViewportWidth(700);
  model.resizeBy(16);
  model.setViewportWidth(900);
  model.setAvailableWidth(900);
  EXPECT_DOUBLE_EQ(model.listWidth(), 500);
}

struct KeyCase {
  const char* name;
  bool emojiOpen;
  bool inspectorInline;
  bool overlay;
  bool compact;
  bool desktop;
  bool hasChatId;
  bool canPop;
  ChatsScreenAction escape;
  ChatsScreenAction back;
};

TEST(ChatsScreenLayoutTest, EscapeAndBackTakeTheDockThenTheInspectorThenTheChat) {
  using A = ChatsScreenAction;
  const KeyCase cases[] = {
      // The dock goes first, and alone.
      {"dock, overlay", true, false, true, true, true, true, false, A::closedEmoji, A::closedEmoji},
      {"dock, wide", true, false, false, false, true, true, false, A::closedEmoji, A::closedEmoji},
      // Then the inspector: Escape closes either kind; back only the overlay.
      {"inline inspector", false, true, false, false, true, true, false, A::closeInspector, A::popNormally},
      {"overlay inspector", false, false, true, false, true, true, false, A::closeInspector, A::closeInspector},
      {"overlay, compact", false, false, true, true, true, true, true, A::closeInspector, A::closeInspector},
      // Then a chat of the compact layout, or of a mobile platform on back.
      {"compact chat", false, false, false, true, true, true, false, A::goToChats, A::goToChats},
      {"compact chat, can pop", false, false, false, true, true, true, true, A::goToChats, A::popNormally},
      {"wide chat", false, false, false, false, true, true, false, A::none, A::popNormally},
      {"mobile wide chat", false, false, false, false, false, true, false, A::none, A::goToChats},
      {"compact list", false, false, false, true, true, false, false, A::none, A::popNormally},
      {"mobile list", false, false, false, false, false, false, false, A::none, A::popNormally},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChatsScreenKeyState state;
    state.inspectorShown = c.inspectorInline || c.overlay;
    state.overlayShown = c.overlay;
    state.compact = c.compact;
    state.desktop = c.desktop;
    state.hasChatId = c.hasChatId;
    state.emojiOpen = c.emojiOpen;
    state.canPop = c.canPop;
    // The fake dock closes once when open.
    bool open = c.emojiOpen;
    int asked = 0;
    const DismissEmoji dismiss = [&] {
      ++asked;
      const bool was = open;
      open = false;
      return was;
    };
    EXPECT_EQ(escapeAction(state, dismiss), c.escape);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(open);
    open = c.emojiOpen;
    EXPECT_EQ(backAction(state, dismiss), c.back);
    EXPECT_EQ(backPopsNormally(state), c.back == A::popNormally);
    EXPECT_FALSE(open);
  }
}

}  // namespace
}  // namespace velmo::chats
