// Positioners placed at once: nested columns and rows report the size they will be drawn at as
// soon as they are settled, without waiting for the window's polish pass.
#include "core/controls/layout_settling.h"

#include "qml_fixture.h"

namespace velmo::test {
namespace {

class LayoutSettling : public QmlFixture {};

TEST_F(LayoutSettling, NestedPositionersTakeTheirChildrensSizesAtOnce) {
  QQuickItem* root = load(
      "Column { property alias inner: inner; property alias row: row; property alias flow: flow; property alias items: items\n"
      "  Rectangle { height: 10; width: 10 }\n"
      "  Row { id: row; Column { id: inner; Rectangle { height: 20; width: 30 } } Rectangle { height: 5; width: 5 } }\n"
      "  Flow { id: flow; width: 40; Repeater { id: items; model: 0; Rectangle { width: 30; height: 7 } } } }");
  ASSERT_NE(root, nullptr);
  drainEvents();
  ASSERT_EQ(root->implicitHeight(), 30);

  // The innermost column's child grows and the flow gains items: without a polish pass nothing
  // above them knows.
  auto* inner = root->property("inner").value<QQuickItem*>();
  inner->childItems().constFirst()->setHeight(50);
  root->property("items").value<QObject*>()->setProperty("model", 3);
  ASSERT_EQ(root->implicitHeight(), 30);

  controls::settlePositioners(root);
  EXPECT_EQ(inner->implicitHeight(), 50);
  EXPECT_EQ(root->property("row").value<QQuickItem*>()->implicitHeight(), 50);
  // Three items of 30 in a flow 40 wide: three lines of 7.
  EXPECT_EQ(root->property("flow").value<QQuickItem*>()->implicitHeight(), 21);
  EXPECT_EQ(root->implicitHeight(), 10 + 50 + 21);

  // A settled tree, a plain item and nothing at all are left as they are.
  controls::settlePositioners(root);
  EXPECT_EQ(root->implicitHeight(), 81);
  controls::settlePositioners(root->childItems().constFirst());
  controls::settlePositioners(nullptr);
}

}  // namespace
}  // namespace velmo::test
