/*
 * Loads one preview component at a time and drives it through accessibility presses and key clicks
 * rather than by calling its QML functions. The moveAction and removeAction callbacks given in the
 * QML only record their arguments or a count in properties of the root item, which the tests then
 * read back. Nothing there changes index, so each test sets it by hand to reach another position.
 * Records build up over a whole test, so later expectations include the earlier steps.
 */
#include "core/controls/qml_fixture.h"
#include "support/accessibility_tree.h"

#include <QAccessible>
#include <QQmlExtensionPlugin>
#include <QTest>

// References the plugin so that a static build links it in; the import in loadPreview depends on
// that.
Q_IMPORT_QML_PLUGIN(Velmo_Chats_Media_PreviewPlugin)

namespace velmo::chats::media {
namespace {

class AttachmentPreviewViewsTest : public velmo::test::QmlFixture {
 protected:
  QQuickItem* loadPreview(const QByteArray& body) { return load("import Velmo.Chats.Media.Preview\n" + body); }
};

TEST_F(AttachmentPreviewViewsTest, OrderControlsMoveThroughTheirAccessibilityActionsAndStopAtTheEnds) {
  QQuickItem* controls = loadPreview(R"(
    AttachmentPreviewOrderControls {
      property var moves: []
      property int removals: 0
      width: 360
      index: 0
      count: 3
      editable: true
      moveAction: (from, to) => { moves = moves.concat([from + ">" + to]) }
      removeAction: () => { removals += 1 }
    })");
  ASSERT_NE(controls, nullptr);
  EXPECT_TRUE(test::expectAccessibleTree(&window(), QStringLiteral("order controls")));
  EXPECT_FALSE(child(controls, "attachment-move-earlier")->isEnabled()) << "the first item cannot go earlier";

  QAccessibleInterface* later = test::findAccessible(&window(), QAccessible::Button, QStringLiteral("Move later"));
  ASSERT_NE(later, nullptr);
  ASSERT_TRUE(test::pressAccessible(later));
  QAccessibleInterface* remove =
      test::findAccessible(&window(), QAccessible::Button, QStringLiteral("Remove attachment"));
  ASSERT_NE(remove, nullptr);
  ASSERT_TRUE(test::pressAccessible(remove));
  // The callback leaves index at 0, so one press records only "0>1".
  EXPECT_EQ(controls->property("moves").toStringList(), QStringList{QStringLiteral("0>1")});
  EXPECT_EQ(controls->property("removals").toInt(), 1);

  controls->setProperty("index", 2);
  EXPECT_TRUE(child(controls, "attachment-move-earlier")->isEnabled());
  EXPECT_FALSE(child(controls, "attachment-move-later")->isEnabled()) << "the last item cannot go later";
  // The earlier button was enabled at index 2 just above, so its being disabled now can come only
  // from editable.
  controls->setProperty("editable", false);
  EXPECT_FALSE(child(controls, "attachment-move-earlier")->isEnabled());
  EXPECT_FALSE(child(controls, "attachment-remove")->isEnabled());
}

// A picture's tile at `index` of three: its menu, its accessibility actions and its shortcuts all
// move through the same callback, and none goes past an end.
TEST_F(AttachmentPreviewViewsTest, TileMovesStopAtTheEndsWhicheverWayTheyAreAsked) {
  QQuickItem* tile = loadPreview(R"(
    AttachmentPreviewTile {
      property var moves: []
      property var removed: []
      width: 200; height: 160
      itemId: "a"
      name: "a.png"
      visual: true
      iconName: "image"
      index: 0
      count: 3
      editable: true
      moveAction: (from, to) => { moves = moves.concat([from + ">" + to]) }
      removeAction: (id) => { removed = removed.concat([id]) }
    })");
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(test::expectAccessibleTree(&window(), QStringLiteral("tile")));
  QAccessibleInterface* node = test::findAccessible(&window(), QAccessible::ListItem, QStringLiteral("a.png"));
  ASSERT_NE(node, nullptr);
  // The position is counted from one: index 0 of 3 reads "1 / 3".
  EXPECT_EQ(node->text(QAccessible::Description), QStringLiteral("1 / 3, Drag to reorder"));
  QAccessibleActionInterface* actions = node->actionInterface();
  ASSERT_NE(actions, nullptr);
  actions->doAction(QAccessibleActionInterface::decreaseAction());  // already first
  actions->doAction(QAccessibleActionInterface::increaseAction());

  QAccessibleInterface* menuButton =
      test::findAccessible(&window(), QAccessible::Button, QStringLiteral("Actions for a.png"));
  ASSERT_NE(menuButton, nullptr);
  ASSERT_TRUE(test::pressAccessible(menuButton));
  // The menu may not be showing as soon as the press returns, so wait for an item before looking
  // it up by role and name.
  ASSERT_TRUE(test::processUntil([&] { return child(tile, "attachment-tile-move-later")->isVisible(); }));
  EXPECT_FALSE(child(tile, "attachment-tile-move-earlier")->isEnabled());
  EXPECT_TRUE(test::expectAccessibleTree(&window(), QStringLiteral("tile menu")));
  QAccessibleInterface* later = test::findAccessible(&window(), QAccessible::MenuItem, QStringLiteral("Move later"));
  ASSERT_NE(later, nullptr);
  ASSERT_TRUE(test::pressAccessible(later));
  test::drainEvents();

  // The last of three: the keyboard moves it back, never further.
  tile->setProperty("index", 2);
  // Key clicks are sent to the window and reach the item with active focus, so the tile needs
  // focus first.
  child(tile, "attachment-preview-open")->forceActiveFocus();
  QTest::keyClick(&window(), Qt::Key_Right, Qt::ControlModifier);
  QTest::keyClick(&window(), Qt::Key_Left, Qt::ControlModifier);
  QTest::keyClick(&window(), Qt::Key_Delete);
  // The increase action and the menu each gave "0>1", as index was still 0, and Ctrl+Left gave
  // "2>1". The decrease at index 0 and Ctrl+Right at index 2 must leave no entry.
  EXPECT_EQ(tile->property("moves").toStringList(), (QStringList{"0>1", "0>1", "2>1"}));
  EXPECT_EQ(tile->property("removed").toStringList(), QStringList{QStringLiteral("a")});

  // Editing off: no menu, no moves, no hint.
  tile->setProperty("editable", false);
  EXPECT_FALSE(child(tile, "attachment-preview-tile-menu")->isEnabled());
  EXPECT_EQ(node->text(QAccessible::Description), QStringLiteral("3 / 3"));
  // From index 2 a move back would be in range, so an unchanged count of 3 shows that editable
  // alone stops it.
  actions->doAction(QAccessibleActionInterface::decreaseAction());
  QTest::keyClick(&window(), Qt::Key_Delete);
  EXPECT_EQ(tile->property("moves").toStringList().size(), 3);
  EXPECT_EQ(tile->property("removed").toStringList().size(), 1);
}

}  // namespace
}  // namespace velmo::chats::media
