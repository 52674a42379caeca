// The message commands in the whole main window over the demonstration chats: the menu opened by
// an assistive press and by Shift+F10 on the focused message, its quick reactions and commands,
// the removal confirmation, and selection mode with its toolbar.
#include "features/chats/presentation/chats_fixture.h"

#include "support/accessibility_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QQuickWindow>
#include <QTest>

namespace velmo::test {
namespace {

// Finds a visible item by name, triggers it through its accessibility interface instead of the
// mouse, then lets the shell settle. A failed ASSERT leaves only this helper: the calling test
// records the failure and runs on, so a wrong name can also show up as a later wait that fails.
void press(ShellHarness& shell, const QString& name) {
  QQuickItem* item = shell.visibleItem(name);
  ASSERT_NE(item, nullptr) << name.toStdString();
  ASSERT_TRUE(pressAccessible(QAccessible::queryAccessibleInterface(item))) << name.toStdString();
  shell.settle();
}

// Gives null when the list is not visible, and also when its `model` property does not hold an
// item model, so callers have to check the result.
QAbstractItemModel* rows(ShellHarness& shell) {
  QQuickItem* list = shell.visibleItem(QStringLiteral("history-list"));
  return list ? list->property("model").value<QAbstractItemModel*>() : nullptr;
}

// The id of the newest message of the open chat's history.
QString newestId(ShellHarness& shell) {
  QAbstractItemModel* model = rows(shell);
  // A list that is not there and a history without rows both give an empty id, which lets `open`
  // poll this until the history has loaded.
  if (!model || model->rowCount() == 0) return {};
  // The role number is looked up from its name, so the test does not depend on the model's role
  // values.
  return model->data(model->index(0, 0), model->roleNames().key("messageId")).toString();
}

// Each test calls `open` first: it sets `id`, from which the tile's name is built and which later
// checks compare with. GoogleTest builds a new fixture object for each test, so no session or id
// carries over.
class MessageMenuScreenTest : public testing::Test {
 protected:
  void open(const QString& chat) {
    shell.openSession();
    shell.go(QStringLiteral("/chats/") + chat);
    // The order of the two waits matters: the tile's name needs the id, and the id can be read
    // only once the history has rows.
    ASSERT_TRUE(processUntil([&] { return !newestId(shell).isEmpty(); }));
    id = newestId(shell);
    ASSERT_TRUE(waitVisible(shell, tileName()));
  }
  QString tileName() const { return QStringLiteral("message-") + id; }
  void openMenuByKeyboard() {
    // Key events go to the item with the active focus, so the window has to be active and the tile
    // focused before Shift+F10 is sent. The tile must be visible by now, which `open` has waited
    // for.
    ASSERT_TRUE(shell.activate());
    shell.visibleItem(tileName())->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(shell.window(), Qt::Key_F10, Qt::ShiftModifier);
    shell.settle();
    // The reply entry stands for the whole menu in these tests: when it is visible the menu is
    // open, and when it is gone the menu has closed.
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-menu-reply"))) << shell.warnings().join('\n').toStdString();
  }

  ChatsFixture fixture;
  // Members are initialised in the order of their declaration, so `fixture` has to stay above this
  // reference, which is taken from it.
  ShellHarness& shell = fixture.shell();
  QString id;
};

TEST_F(MessageMenuScreenTest, AssistivePressOpensTheMenuWithReactionsAndReplyStartsAReply) {
  open(QStringLiteral("irva"));
  press(shell, tileName());
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-menu-reply"))) << shell.warnings().join('\n').toStdString();
  // The quick heart is U+2764 alone, named by its emoji and annotation.
  QAccessibleInterface* heart = QAccessible::queryAccessibleInterface(shell.visibleItem("message-menu-reaction-0"));
  ASSERT_NE(heart, nullptr);
  EXPECT_EQ(heart->text(QAccessible::Name), QStringLiteral("\u2764 red heart"));
  // The tree is checked while the menu is still open, since the reply press below closes it.
  expectAccessibleTree(shell.window(), QStringLiteral("message menu"));
  EXPECT_EQ(shell.visibleItem("message-menu-copy")->property("shortcutText").toString(), QStringLiteral("Ctrl+C"));

  press(shell, QStringLiteral("message-menu-reply"));
  ASSERT_TRUE(waitGone(shell, QStringLiteral("message-menu-reply")));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-context-bar")));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST_F(MessageMenuScreenTest, AQuickReactionClosesTheMenuAndTogglesThatReaction) {
  open(QStringLiteral("irva"));
  openMenuByKeyboard();
  // Index 1 is the second quick reaction, after the heart at index 0. The loop below expects it to
  // be U+1F44D.
  press(shell, QStringLiteral("message-menu-reaction-1"));
  ASSERT_TRUE(waitGone(shell, QStringLiteral("message-menu-reply")));
  // The reactions item is looked up again on every turn, because it may not be there until the
  // message has a reaction.
  ASSERT_TRUE(processUntil([&] {
    QQuickItem* reactions = shell.visibleItem(QStringLiteral("reactions-") + id);
    return reactions && reactions->property("reactions").toList().size() > 0;
  })) << shell.warnings().join('\n').toStdString();
  const QVariantList reactions = shell.visibleItem(QStringLiteral("reactions-") + id)->property("reactions").toList();
  // Stays false when the emoji is not in the list, so the final check fails both for a missing
  // reaction and for one not marked as the user's own.
  bool mine = false;
  for (const QVariant& reaction : reactions) {
    const QVariantMap map = reaction.toMap();
    if (map.value("emoji").toString() == QStringLiteral("\U0001F44D")) mine = map.value("mine").toBool();
  }
  EXPECT_TRUE(mine);
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST_F(MessageMenuScreenTest, DeleteAsksFirstAndRemovesTheMessageOnlyWhenConfirmed) {
  open(QStringLiteral("irva"));
  openMenuByKeyboard();
  press(shell, QStringLiteral("message-menu-delete"));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("alert-dialog-title"))) << shell.warnings().join('\n').toStdString();
  expectAccessibleTree(shell.window(), QStringLiteral("removal dialog"));
  EXPECT_EQ(shell.visibleItem("alert-dialog-title")->property("text").toString(),
            QStringLiteral("Delete this local message?"));
  press(shell, QStringLiteral("alert-dialog-cancel"));
  ASSERT_TRUE(waitGone(shell, QStringLiteral("alert-dialog-title")));
  // Cancelling must leave the same message in row 0. The second round then opens the menu again
  // and confirms.
  EXPECT_EQ(newestId(shell), id);

  openMenuByKeyboard();
  press(shell, QStringLiteral("message-menu-delete"));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("alert-dialog-confirm")));
  press(shell, QStringLiteral("alert-dialog-confirm"));
  // The id changes when an older message moves up into row 0. An emptied history would also pass,
  // since it gives an empty id.
  ASSERT_TRUE(processUntil([&] { return newestId(shell) != id; })) << shell.warnings().join('\n').toStdString();
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// Whatever closes them, the message menu and the dialogs it leads to hand the keyboard back to the
// message they served (their own menu item is gone by then), so a screen reader lands somewhere.
TEST_F(MessageMenuScreenTest, ClosedPopupsGiveTheFocusBackToTheMessage) {
  open(QStringLiteral("irva"));
  const auto focusIsOnTheMessage = [&] {
    QQuickItem* tile = shell.visibleItem(tileName());
    QQuickItem* focused = shell.window()->activeFocusItem();
    // Climbs from the focused item to its ancestors, so focus on a child inside the tile counts
    // too. With no focused item or no tile the answer is false.
    for (QQuickItem* at = focused; at; at = at->parentItem()) {
      if (at == tile) return true;
    }
    return false;
  };
  const struct {
    const char* what;
    const char* entry;    // the menu entry that opens a dialog; null: the menu alone
    const char* closing;  // the control that closes the dialog; null: Escape
  } cases[] = {
      {"menu, Escape", nullptr, nullptr},
      {"removal, Cancel", "message-menu-delete", "alert-dialog-cancel"},
      {"removal, Escape", "message-menu-delete", nullptr},
      {"forward, Cancel", "message-menu-forward", "alert-dialog-cancel"},
  };
  // All rows share one session. Each round puts the focus on the tile again through
  // `openMenuByKeyboard`, so a row does not rely on where the one before left it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    openMenuByKeyboard();
    if (c.entry) {
      press(shell, QString::fromLatin1(c.entry));
      // The removal and the forward dialog are both recognised by this cancel button. The menu
      // must also be gone before the focus is examined.
      ASSERT_TRUE(waitVisible(shell, QStringLiteral("alert-dialog-cancel")));
      ASSERT_TRUE(waitGone(shell, QStringLiteral("message-menu-reply")));
      QQuickItem* focused = shell.window()->activeFocusItem();
      EXPECT_TRUE(focused && focused->isVisible()) << "the dialog holds the focus";
    }
    if (c.closing) {
      press(shell, QString::fromLatin1(c.closing));
    } else {
      QTest::keyClick(shell.window(), Qt::Key_Escape);
      shell.settle();
    }
    // In the row without an entry no dialog was opened, so only the menu wait below has something
    // to wait for.
    ASSERT_TRUE(waitGone(shell, QStringLiteral("alert-dialog-cancel")));
    ASSERT_TRUE(waitGone(shell, QStringLiteral("message-menu-reply")));
    // Polled rather than checked once, as the focus may come back after the popup has gone. On
    // failure the message names the item that holds it instead.
    EXPECT_TRUE(processUntil(focusIsOnTheMessage, 2000))
        << (shell.window()->activeFocusItem() ? shell.window()->activeFocusItem()->objectName().toStdString() : "none");
  }
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST_F(MessageMenuScreenTest, SelectEntersSelectionModeWithItsToolbarAndClearLeavesIt) {
  open(QStringLiteral("irva"));
  openMenuByKeyboard();
  press(shell, QStringLiteral("message-menu-select"));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("selection-toolbar"))) << shell.warnings().join('\n').toStdString();
  // The message whose menu was used is selected from the start, hence a count of 1 and a ticked
  // checkbox.
  EXPECT_EQ(shell.visibleItem("selection-count")->property("text").toString(), QStringLiteral("1 selected"));
  QQuickItem* checkbox = shell.visibleItem(QStringLiteral("select-message-") + id);
  ASSERT_NE(checkbox, nullptr);
  EXPECT_TRUE(checkbox->property("checked").toBool());
  expectAccessibleTree(shell.window(), QStringLiteral("selection mode"));

  // Toggling through the checkbox's own accessibility action empties the selection.
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(checkbox);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::CheckBox);
  // Unticking the only selected message must end selection mode by itself, without the clear
  // button. The second half enters the mode again to test that button.
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  shell.settle();
  ASSERT_TRUE(waitGone(shell, QStringLiteral("selection-toolbar")));

  openMenuByKeyboard();
  press(shell, QStringLiteral("message-menu-select"));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("selection-clear")));
  press(shell, QStringLiteral("selection-clear"));
  ASSERT_TRUE(waitGone(shell, QStringLiteral("selection-toolbar")));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// In a window too low for every destination, the forward dialog's list scrolls; its scroll bar
// runs in a lane of its own, clear of the search field's end (the clear button lives there).
TEST_F(MessageMenuScreenTest, TheForwardDialogsScrollBarKeepsClearOfItsSearchField) {
  // Resized before the chat opens, so the dialog is laid out in the low window from the beginning.
  shell.resize(700, 420);
  open(QStringLiteral("irva"));
  openMenuByKeyboard();
  press(shell, QStringLiteral("message-menu-forward"));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("forward-search")));
  // Without a visible bar the comparison of edges below would have nothing to measure.
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("alert-dialog-scroll-bar"))) << "the list must scroll";
  QQuickItem* search = shell.visibleItem(QStringLiteral("forward-search"));
  QQuickItem* bar = shell.visibleItem(QStringLiteral("alert-dialog-scroll-bar"));
  // Both edges are mapped to scene coordinates, because positions inside two different items
  // cannot be compared directly. Touching is allowed: a field ending at 500 passes with a bar
  // starting at 500, but not at 499.
  const qreal searchRight = search->mapToScene(QPointF(search->width(), 0)).x();
  EXPECT_LE(searchRight, bar->mapToScene(QPointF(0, 0)).x());
  QTest::keyClick(shell.window(), Qt::Key_Escape);
  shell.settle();
  EXPECT_TRUE(waitGone(shell, QStringLiteral("forward-search")));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
