#include "core/services/snack_bars.h"
#include "qml_fixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QJSValue>
#include <QSignalSpy>
#include <QTest>

namespace velmo::test {
namespace {

bool accessibleAction(QObject* item, const QString& action) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  if (!node || !node->actionInterface()) return false;
  node->actionInterface()->doAction(action);
  return true;
}

// The snack bar host: one bar at a time, an action that runs once and hides the bar, persistent
// bars that stay, and the C++ helpers that view models use to reach the nearest host.
class SnackBarHostQml : public QmlFixture {};

constexpr const char* kHostFrame = R"(
    Item {
      id: frame
      width: 600; height: 400
      property Item velmoSnackBarHost: snackHost
      property int actions: 0
      function showWithAction() {
        snackHost.show("Message deleted", true, "Undo", function () { frame.actions += 1 })
      }
      Item { id: page; objectName: "page"; anchors.fill: parent }
      VelmoSnackBarHost { id: snackHost; objectName: "host"; anchors.fill: parent; displayMs: 50 }
    })";

TEST_F(SnackBarHostQml, ActionRunsOnceAndHidesPersistentStaysTransientGoes) {
  QQuickItem* frame = load(kHostFrame);
  QQuickItem* host = child(frame, "host");

  QMetaObject::invokeMethod(frame, "showWithAction");
  ASSERT_EQ(host->property("currentActionLabel").toString(), QStringLiteral("Undo"));
  QMetaObject::invokeMethod(host, "triggerAction");
  QMetaObject::invokeMethod(host, "triggerAction");  // the bar is gone: nothing runs twice
  EXPECT_EQ(frame->property("actions").toInt(), 1);
  EXPECT_FALSE(host->property("_visible").toBool());

  // Persistent: outlives its display time until hidden.
  QMetaObject::invokeMethod(frame, "showWithAction");
  QTest::qWait(120);
  EXPECT_TRUE(host->property("_visible").toBool());
  QMetaObject::invokeMethod(host, "hideCurrent");
  EXPECT_FALSE(host->property("_visible").toBool());
  EXPECT_EQ(frame->property("actions").toInt(), 1);

  // Transient: hides itself.
  QMetaObject::invokeMethod(host, "show", Q_ARG(QVariant, QVariant(QStringLiteral("Saved"))),
                            Q_ARG(QVariant, QVariant(false)), Q_ARG(QVariant, QVariant(QString())),
                            Q_ARG(QVariant, QVariant()));
  EXPECT_TRUE(host->property("_visible").toBool());
  EXPECT_TRUE(processUntil([&] { return !host->property("_visible").toBool(); }));
}

TEST_F(SnackBarHostQml, ViewModelsReachTheNearestHostOfTheirItem) {
  QQuickItem* frame = load(kHostFrame);
  QQuickItem* host = child(frame, "host");
  QQuickItem* page = child(frame, "page");

  EXPECT_EQ(services::snackBarHostFor(page), host);
  // A QML function as the action, as a view model receives it from its screen.
  QJSValue counter = engine().evaluate(QStringLiteral("(function (f) { return function () { f.actions += 1 } })"));
  const QJSValue action = counter.call({engine().newQObject(frame)});
  ASSERT_TRUE(services::showSnackBar(page, QStringLiteral("Chat archived"), true, QStringLiteral("Undo"), action));
  EXPECT_EQ(host->property("currentText").toString(), QStringLiteral("Chat archived"));
  EXPECT_EQ(host->property("currentActionLabel").toString(), QStringLiteral("Undo"));
  QMetaObject::invokeMethod(host, "triggerAction");
  EXPECT_EQ(frame->property("actions").toInt(), 1);

  ASSERT_TRUE(services::showSnackBar(page, QStringLiteral("Couldn't update the chat. Try again."), true));
  services::hideSnackBar(page);
  EXPECT_FALSE(host->property("_visible").toBool());

  // An item outside any window has no host.
  page->setParentItem(nullptr);
  EXPECT_EQ(services::snackBarHostFor(page), nullptr);
  EXPECT_FALSE(services::showSnackBar(page, QStringLiteral("lost")));
  page->setParentItem(frame);
}

// The shared alert dialog answers true only from its filled button, and a reopened dialog never
// repeats an earlier answer.
class AlertDialogQml : public QmlFixture {};

TEST_F(AlertDialogQml, OnlyTheFilledButtonAnswersTrue) {
  QQuickItem* frame = load(R"(
    Item {
      width: 800; height: 600
      property var answers: []
      property alias dialog: dialog
      VelmoAlertDialog {
        id: dialog
        title: "Sign out?"
        text: "Local history stays."
        cancelLabel: "Cancel"
        confirmLabel: "Sign out"
        onFinished: function (result) { answers = answers.concat([result]) }
      }
    })");
  auto* dialog = frame->property("dialog").value<QObject*>();
  ASSERT_NE(dialog, nullptr);
  auto openAndClose = [&](const std::function<void()>& close) {
    QMetaObject::invokeMethod(dialog, "open");
    drainEvents();
    close();
    EXPECT_TRUE(processUntil([&] { return !dialog->property("visible").toBool(); }));
  };
  auto button = [&](const char* name) { return child(dialog, name); };
  openAndClose([&] { QMetaObject::invokeMethod(button("alert-dialog-confirm"), "clicked"); });
  openAndClose([&] { QTest::keyClick(&window(), Qt::Key_Escape); });
  openAndClose([&] { QMetaObject::invokeMethod(button("alert-dialog-cancel"), "clicked"); });
  openAndClose([&] { QMetaObject::invokeMethod(dialog, "close"); });
  const QVariantList answers = frame->property("answers").toList();
  EXPECT_EQ(answers, (QVariantList{true, false, false, false}));

  // One accessible dialog node, named by its title.
  QMetaObject::invokeMethod(dialog, "open");
  drainEvents();
  auto* popupItem = dialog->property("contentItem").value<QQuickItem*>()->parentItem();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(popupItem);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Dialog);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Sign out?"));
  QMetaObject::invokeMethod(dialog, "close");
  drainEvents();
}

// Escape closes the dialog and the focus goes back to the control that opened it, so a keyboard
// or screen-reader user carries on from there.
TEST_F(AlertDialogQml, EscapeHandsTheFocusBackToTheOpener) {
  QQuickItem* frame = load(R"(
    Item {
      width: 800; height: 600
      property alias dialog: dialog
      VelmoButton { objectName: "opener"; text: "Sign out"; onClicked: dialog.open() }
      VelmoAlertDialog { id: dialog; title: "Sign out?"; cancelLabel: "Cancel"; confirmLabel: "Sign out" }
    })");
  auto* dialog = frame->property("dialog").value<QObject*>();
  QQuickItem* opener = child(frame, "opener");
  ASSERT_NE(opener, nullptr);
  opener->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&window(), Qt::Key_Space);
  ASSERT_TRUE(processUntil([&] { return dialog->property("opened").toBool(); }));
  EXPECT_FALSE(opener->hasActiveFocus());
  QTest::keyClick(&window(), Qt::Key_Escape);
  ASSERT_TRUE(processUntil([&] { return !dialog->property("visible").toBool(); }));
  EXPECT_TRUE(opener->hasActiveFocus()) << (window().activeFocusItem() ? qPrintable(window().activeFocusItem()->objectName()) : "nothing");
  EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

// A radio row reports the choice from a click and from the accessibility press and toggle
// actions alike, and shows the selection its owner gives it.
class RadioRowQml : public QmlFixture {};

TEST_F(RadioRowQml, ChoosesThroughEveryPathAndShowsTheGivenSelection) {
  QQuickItem* row = load(R"(
    VelmoRadioRow {
      width: 300
      title: "English"
      subtitle: "Follow the language of your device."
      property int chosenCount: 0
      onChosen: chosenCount += 1
    })");
  ASSERT_NE(row, nullptr);
  drainEvents();
  QTest::mouseClick(&window(), Qt::LeftButton, {}, row->mapToScene(QPointF(20, row->height() / 2)).toPoint());
  EXPECT_TRUE(accessibleAction(row, QAccessibleActionInterface::pressAction()));
  EXPECT_TRUE(accessibleAction(row, QAccessibleActionInterface::toggleAction()));
  EXPECT_EQ(row->property("chosenCount").toInt(), 3);

  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
  EXPECT_EQ(node->role(), QAccessible::RadioButton);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("English"));
  EXPECT_FALSE(node->state().checked);
  row->setProperty("checked", true);
  EXPECT_TRUE(node->state().checked);
  // The owner decides: choosing never flips the mark by itself.
  row->setProperty("checked", false);
  EXPECT_TRUE(accessibleAction(row, QAccessibleActionInterface::toggleAction()));
  EXPECT_FALSE(row->property("checked").toBool());

  row->setEnabled(false);
  QTest::mouseClick(&window(), Qt::LeftButton, {}, row->mapToScene(QPointF(20, row->height() / 2)).toPoint());
  EXPECT_EQ(row->property("chosenCount").toInt(), 4);
}

}  // namespace
}  // namespace velmo::test
