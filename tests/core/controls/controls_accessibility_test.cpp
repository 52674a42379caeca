// The shared controls through Qt's accessibility interfaces, as an assistive technology meets
// them: role, name, enabled state, and a press action that runs exactly what a click runs.
#include "qml_fixture.h"
#include "support/accessibility_tree.h"

#include <QAccessible>

namespace velmo::test {
namespace {

class ControlsAccessibility : public QmlFixture {
 protected:
  void SetUp() override {
    QAccessible::setActive(true);
    QmlFixture::SetUp();
  }
};

TEST_F(ControlsAccessibility, RolesNamesStatesAndPressOfTheSharedButtons) {
  struct Case {
    const char* qml;  // a control whose click (or press action) adds one to the root's `presses`
    QAccessible::Role role;
    const char* name;
    bool enabled;
  };
  const Case cases[] = {
      {"VelmoButton { text: 'Try again'; onClicked: root.presses++ }", QAccessible::Button, "Try again", true},
      {"VelmoButton { text: 'Try again'; enabled: false; onClicked: root.presses++ }", QAccessible::Button,
       "Try again", false},
      {"VelmoIconButton { iconName: 'send'; tooltip: 'Send'; pressAction: function () { root.presses++ } }",
       QAccessible::Button, "Send", true},
      {"VelmoIconButton { iconName: 'send'; tooltip: 'Send' }", QAccessible::Button, "Send", false},
      {"VelmoIconButton { iconName: 'eye'; tooltip: 'Show password'; toggleButton: true; "
       "pressAction: function () { root.presses++ } }",
       QAccessible::CheckBox, "Show password", true},
      {"VelmoAbstractButton { text: 'Open'; width: 80; height: 40; Accessible.role: Accessible.Button; "
       "Accessible.name: text; onClicked: root.presses++ }",
       QAccessible::Button, "Open", true},
      {"VelmoStateView { width: 300; height: 300; title: 'T'; message: 'M'; status: 'error'; "
       "actionLabel: 'Retry'; action: function () { root.presses++ } }",
       QAccessible::Button, "Retry", true},
  };
  for (const Case& c : cases) {
    QQuickItem* root = load(QByteArray("Item { id: root; width: 400; height: 400; property int presses: 0\n") +
                            c.qml + " }");
    ASSERT_NE(root, nullptr) << c.qml;
    QAccessibleInterface* node = findAccessible(&window(), c.role, QString::fromUtf8(c.name));
    ASSERT_NE(node, nullptr) << c.qml << "\n" << dumpAccessibleTree(&window()).toStdString();
    // (Qt 6.4 reports no disabled state for Qt Quick items; a disabled control's press runs nothing.)
    EXPECT_TRUE(handlesPressAction(node->object())) << c.qml;
    ASSERT_TRUE(pressAccessible(node)) << c.qml;
    EXPECT_EQ(root->property("presses").toInt(), c.enabled ? 1 : 0) << c.qml;
    EXPECT_TRUE(accessibilityProblems(&window()).isEmpty()) << c.qml << "\n"
                                                            << accessibilityProblems(&window()).join('\n').toStdString();
    EXPECT_TRUE(warnings().isEmpty()) << c.qml << "\n" << warnings().join('\n').toStdString();
    warnings().clear();
    delete root;
  }
}

TEST_F(ControlsAccessibility, AnAssistiveToggleFlipsACheckableButtonOnce) {
  QQuickItem* root = load(
      "Item { id: root; width: 200; height: 100; property int presses: 0\n"
      "VelmoAbstractButton { objectName: 'bold'; text: 'Bold'; checkable: true; width: 80; height: 40; "
      "Accessible.role: Accessible.Button; Accessible.name: text; Accessible.checkable: true; "
      "Accessible.checked: checked; onClicked: root.presses++ } }");
  ASSERT_NE(root, nullptr);
  // The template exposes a checkable button as a check box.
  QAccessibleInterface* node = findAccessible(&window(), QAccessible::CheckBox, QStringLiteral("Bold"));
  ASSERT_NE(node, nullptr);
  node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(child(root, "bold")->property("checked").toBool());
  EXPECT_EQ(root->property("presses").toInt(), 1);
  EXPECT_TRUE(node->state().checked);
  delete root;
}

// A page taller than its window shows a scroll bar: a screen reader names it after the page and
// moves the page with its increase and decrease actions, as dragging the bar does.
TEST_F(ControlsAccessibility, APagesScrollBarIsNamedAfterThePageAndMovesIt) {
  QQuickItem* root = load(
      "Item { width: 400; height: 300\n"
      "VelmoContentPage { anchors.fill: parent; title: 'Privacy'\n"
      "Item { width: 10; height: 2000 } } }");
  ASSERT_NE(root, nullptr);
  QQuickItem* body = child(root, "content-page-body");
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(processUntil(
      [&] { return findAccessible(&window(), QAccessible::ScrollBar, QStringLiteral("Privacy")) != nullptr; }))
      << dumpAccessibleTree(&window()).toStdString();
  QAccessibleInterface* bar = findAccessible(&window(), QAccessible::ScrollBar, QStringLiteral("Privacy"));
  EXPECT_TRUE(accessibilityProblems(&window()).isEmpty()) << accessibilityProblems(&window()).join('\n').toStdString();
  ASSERT_NE(bar->actionInterface(), nullptr);
  EXPECT_EQ(body->property("contentY").toReal(), 0);
  bar->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  const qreal moved = body->property("contentY").toReal();
  EXPECT_GT(moved, 0);
  bar->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_LT(body->property("contentY").toReal(), moved);
  delete root;
}

}  // namespace
}  // namespace velmo::test
