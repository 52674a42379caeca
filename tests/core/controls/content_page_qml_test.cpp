/*
 * Loads small QML scenes into the fixture's window and checks how content pages, form surfaces,
 * clipboard feedback and the Android back handler behave in it. Each test builds a frame around
 * the control, drives it with keys, clicks, property changes or accessibility actions, and reads
 * the outcome from properties and counters declared in the scene. The platform has to be set
 * before the scene is loaded or the form opened, because several outcomes differ between desktop
 * and mobile. What finishes later is awaited with processUntil or by draining the events.
 */
#include "qml_fixture.h"

#include <QAccessible>
#include <QTest>

namespace velmo::test {
namespace {

using platform::TargetPlatform;

// ---- content page, forms, feedback, back ----

class PageQml : public QmlFixture {};

TEST_F(PageQml, LeadingButtonOfTheContentPage) {
  struct Case {
    const char* frame;  // what surrounds the page
    const char* pageProps;
    const char* button;  // empty: none
  };
  // Without a drawer or a back action there is no button, a drawer alone gives the menu button,
  // and a back action gives the back button even when there is a drawer too.
  const Case cases[] = {
      {"Item { width: 600; height: 400; %1 }", "", ""},
      {"Item { width: 600; height: 400; property QtObject velmoNavigationDrawer: QtObject { function open() {} } %1 }",
       "", "content-page-menu"},
      {"Item { width: 600; height: 400; property QtObject velmoNavigationDrawer: QtObject { function open() {} } %1 }",
       "backAction: function () {}", "content-page-back"},
      {"Item { width: 600; height: 400; %1 }", "backAction: function () {}", "content-page-back"},
  };
  for (const Case& c : cases) {
    const QString page = QStringLiteral("VelmoContentPage { objectName: 'page'; anchors.fill: parent; title: 'Settings'; %1 }")
                             .arg(QLatin1String(c.pageProps));
    // Two substitutions in turn: the page has already received its properties, and now the
    // finished page takes the placeholder in the frame.
    QQuickItem* root = load(QString::fromLatin1(c.frame).arg(page).toUtf8());
    QQuickItem* back = child(root, "content-page-back");
    QQuickItem* menu = child(root, "content-page-menu");
    // One of the two buttons must exist even in the case that expects none; there it is only
    // hidden, and the visibility check below covers it.
    QQuickItem* shown = back ? back : menu;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->isVisible(), qstrlen(c.button) > 0) << c.frame << c.pageProps;
    if (qstrlen(c.button) > 0) {
      EXPECT_EQ(shown->objectName(), QLatin1String(c.button));
    }
    // Removes the scene before the next case, so that its items neither stay in the window nor
    // take part in the next lookup.
    delete root;
  }
}

// The frame sets and clears its drawer as the window crosses the compact width; the page's menu
// button follows without the page being made again, and opens the drawer of that moment.
TEST_F(PageQml, MenuButtonFollowsTheFramesDrawer) {
  QQuickItem* root = load(R"(
    Item {
      width: 600; height: 400
      property QtObject velmoNavigationDrawer: null
      property QtObject drawer: QtObject { property int opened: 0; function open() { opened++ } }
      property QtObject otherDrawer: QtObject { property int opened: 0; function open() { opened++ } }
      Item {
        anchors.fill: parent
        VelmoContentPage { objectName: "page"; anchors.fill: parent; title: "Settings" }
      }
    })");
  QQuickItem* menu = child(root, "content-page-menu");
  ASSERT_NE(menu, nullptr);
  auto* drawer = root->property("drawer").value<QObject*>();
  auto* otherDrawer = root->property("otherDrawer").value<QObject*>();
  // Calls the button's action directly, so the result does not depend on where the button lies.
  // The action is read at every press, since it may change with the drawer. A failed assertion
  // leaves only this lambda, not the test.
  const auto press = [&] {
    QJSValue action = menu->property("pressAction").value<QJSValue>();
    ASSERT_TRUE(action.isCallable());
    action.call();
  };
  EXPECT_FALSE(menu->isVisible());

  root->setProperty("velmoNavigationDrawer", QVariant::fromValue(drawer));
  EXPECT_TRUE(menu->isVisible());
  press();
  EXPECT_EQ(drawer->property("opened").toInt(), 1);

  root->setProperty("velmoNavigationDrawer", QVariant::fromValue(otherDrawer));
  EXPECT_TRUE(menu->isVisible());
  press();
  // The first drawer stays at one, so the button did not keep the drawer it had when it first
  // appeared.
  EXPECT_EQ(drawer->property("opened").toInt(), 1);
  EXPECT_EQ(otherDrawer->property("opened").toInt(), 1);

  root->setProperty("velmoNavigationDrawer", QVariant::fromValue<QObject*>(nullptr));
  EXPECT_FALSE(menu->isVisible());
  QQuickItem* title = child(root, "content-page-title");
  // With the button hidden the title takes the full width of its parent, so no room is kept for a
  // button that is not there.
  EXPECT_EQ(title->width(), title->parentItem()->width());

  // And back again, as when the window narrows a second time.
  root->setProperty("velmoNavigationDrawer", QVariant::fromValue(drawer));
  EXPECT_TRUE(menu->isVisible());
}

// The frame publishes its drawer as an untyped property, and the page may be moved into a frame
// after it was made.
TEST_F(PageQml, MenuButtonFollowsAnUntypedDrawerOfANewFrame) {
  // The page starts as a sibling of the frame, not inside it. The frame's drawer is a read-only
  // binding to the compact flag, so the test changes it through that flag.
  QQuickItem* root = load(R"(
    Item {
      width: 600; height: 400
      property bool compact: false
      Item {
        objectName: "frame"
        anchors.fill: parent
        readonly property var velmoNavigationDrawer: parent.compact ? drawer : null
        QtObject { id: drawer; function open() {} }
      }
      VelmoContentPage { objectName: "page"; anchors.fill: parent; title: "Settings" }
    })");
  QQuickItem* page = child(root, "page");
  QQuickItem* menu = child(root, "content-page-menu");
  root->setProperty("compact", true);
  EXPECT_FALSE(menu->isVisible()) << "the frame is not an ancestor yet";

  // The flag is already true, so no drawer changes here; the move alone must make the page look
  // again at what surrounds it.
  page->setParentItem(child(root, "frame"));
  EXPECT_TRUE(menu->isVisible());
  root->setProperty("compact", false);
  EXPECT_FALSE(menu->isVisible());
  root->setProperty("compact", true);
  EXPECT_TRUE(menu->isVisible());

  // Moved out of the frame, the page has no drawer.
  page->setParentItem(root);
  // The frame still has its drawer, as compact remains true, so the button can be hidden only
  // because the page has left that frame.
  EXPECT_FALSE(menu->isVisible());
}

// A keyboard or screen-reader user moving the focus onto a control below the fold sees it: the
// page scrolls it into view, whether Tab or the accessibility focus action moved it.
TEST_F(PageQml, FocusBelowTheFoldScrollsIntoView) {
  QByteArray page = "VelmoContentPage { width: 600; height: 400; title: 'Settings'\n";
  // Every placeholder in the line is replaced, so the object name and the label of a button carry
  // the same number.
  for (int i = 0; i < 12; ++i) page += QByteArray("VelmoButton { objectName: 'button-%1'; text: 'Button %1' }\n").replace("%1", QByteArray::number(i));
  page += "Item { width: 1; height: 300 }\nVelmoButton { objectName: 'last'; text: 'Sign out' } }";
  QQuickItem* root = load(page);
  ASSERT_NE(root, nullptr);
  QQuickItem* body = child(root, "content-page-body");
  QQuickItem* last = child(root, "last");
  ASSERT_NE(body, nullptr);
  ASSERT_NE(last, nullptr);
  // Maps the item into the coordinates of the scrolling body and asks for both edges to be inside,
  // so a control that is cut off counts as not shown.
  const auto shown = [&](QQuickItem* item) {
    const QRectF inBody = item->mapRectToItem(body, QRectF(0, 0, item->width(), item->height()));
    return inBody.top() >= 0 && inBody.bottom() <= body->height();
  };
  // The twelve buttons and the spacer push the last button out of the 400 pixels of the page. Were
  // it visible from the start, the rest would prove nothing about scrolling.
  ASSERT_FALSE(shown(last));

  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(last);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->actionInterface(), nullptr);
  ASSERT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
  // Moves the focus the way assistive technology does, without a key event, so scrolling must not
  // depend on the Tab key.
  node->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
  EXPECT_TRUE(last->hasActiveFocus());
  EXPECT_TRUE(shown(last));
  // The offset shows that the button came into view by scrolling and not by a change of layout.
  EXPECT_GT(body->property("contentY").toReal(), 0);

  // Back to the first button: the page scrolls up to it, then Tab walks down without losing sight
  // of the focused control.
  QQuickItem* first = child(root, "button-0");
  ASSERT_NE(first, nullptr);
  // The page is scrolled down at this point, so the first button lies above the view and the
  // scroll has to go upwards.
  first->forceActiveFocus(Qt::TabFocusReason);
  EXPECT_TRUE(shown(first));
  for (int i = 1; i < 12; ++i) {
    // Eleven presses lead from button 1 to button 11, and each must land on the very next button
    // and leave it fully visible.
    QTest::keyClick(&window(), Qt::Key_Tab);
    QQuickItem* focused = window().activeFocusItem();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("button-%1").arg(i));
    EXPECT_TRUE(shown(focused)) << i;
  }
  EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

TEST_F(PageQml, SystemBackRunsTheBackActionOnce) {
  setPlatform(TargetPlatform::Android);
  // The outer item counts the back keys that the page did not accept, which tells a handled key
  // from one that was passed on.
  QQuickItem* root = load(R"(
    Item {
      width: 600; height: 400
      property int backs: 0
      property int unhandled: 0
      Keys.onBackPressed: unhandled++
      VelmoContentPage { objectName: "page"; anchors.fill: parent; title: "T"; backAction: function () { backs++ } }
    })");
  child(root, "page")->forceActiveFocus();
  QTest::keyClick(&window(), Qt::Key_Back);
  // One press gives one back action and nothing for the outer item, so the page also accepts the
  // key that it handles.
  EXPECT_EQ(root->property("backs").toInt(), 1);
  EXPECT_EQ(root->property("unhandled").toInt(), 0);
  // Without a back action the key goes on to the frame.
  child(root, "page")->setProperty("backAction", QVariant());
  QTest::keyClick(&window(), Qt::Key_Back);
  EXPECT_EQ(root->property("backs").toInt(), 1);
  EXPECT_EQ(root->property("unhandled").toInt(), 1);
}

// Shared scene of the form tests. The form stores itself in surface once it is created, and result
// stays "pending" until the promise of the form resolves, so the tests wait on these two
// properties. Two tests insert a button by replacing the literal text where the component starts;
// a change to its indentation would leave their scene without that button.
const char* kFormHost = R"(
  Item {
    id: host
    width: 900; height: 700
    property var result: "pending"
    property Item surface: null
    // The control the form serves (where the keyboard goes back to), when not the host.
    property Item opener: null
    function openForm() {
      VelmoUi.showVelmoForm(host, form, { title: "Contact" }, opener).then(function (value) { host.result = value })
    }
    Component {
      id: form
      VelmoFormSurface {
        bodyWidth: 440
        submitTooltip: "Save"
        submitAction: function () { finish("submitted") }
        backAction: function () { finish(undefined) }
        Component.onCompleted: host.surface = this
        Text { text: "Name" }
      }
    }
  })";

TEST_F(PageQml, FormIsAModalDialogOnDesktop) {
  QQuickItem* host = load(kFormHost);
  QMetaObject::invokeMethod(host, "openForm");
  ASSERT_TRUE(processUntil([&] { return host->property("surface").value<QQuickItem*>() != nullptr; }));
  auto* surface = host->property("surface").value<QQuickItem*>();
  // The form exists before it is laid out, so the size and position are checked only once it has a
  // width.
  processUntil([&] { return surface->width() > 0; });
  EXPECT_EQ(surface->width(), 440 + 48);
  const QPointF centre = surface->mapToScene(QPointF(surface->width() / 2, surface->height() / 2));
  // The host is 900 wide, so a centred form has its middle at 450; one pixel is allowed for
  // rounding.
  EXPECT_NEAR(centre.x(), 450, 1);
  // A click outside does not close it.
  QTest::mouseClick(&window(), Qt::LeftButton, {}, QPoint(5, 5));
  // The form is 488 wide around 450, so it spans about 206 to 694 and the click at 5, 5 fell
  // outside. Draining gives a close that the click might have started the time to show.
  drainEvents();
  EXPECT_TRUE(surface->isVisible());
  EXPECT_EQ(host->property("result").toString(), "pending");
  // The popup around the form is named like the form: no unnamed dialog.
  QAccessible::setActive(true);
  // The popup's item is found two parents above the surface, so another item placed between them
  // would make this look at the wrong level.
  QAccessibleInterface* outer = QAccessible::queryAccessibleInterface(surface->parentItem()->parentItem());
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->text(QAccessible::Name), QStringLiteral("Contact"));
  // Finishes the form from outside with a value of its own, to show that the promise passes on
  // exactly what finish was given.
  QMetaObject::invokeMethod(surface, "finish", Q_ARG(QVariant, QVariant(42)));
  EXPECT_TRUE(processUntil([&] { return host->property("result").toInt() == 42; }));
}

// Escape closes the form and hands the focus back to the control that opened it.
TEST_F(PageQml, EscapeClosesTheFormAndHandsTheFocusBack) {
  QQuickItem* host = load(QByteArray(kFormHost).replace(
      "    Component {\n      id: form", "    VelmoButton { objectName: 'opener'; text: 'Add contact'; onClicked: host.openForm() }\n"
                                         "    Component {\n      id: form"));
  QQuickItem* opener = child(host, "opener");
  ASSERT_NE(opener, nullptr);
  // The opener must hold the focus before the form opens, since this is the control that should
  // get it back. Space then clicks it as a keyboard user would.
  opener->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&window(), Qt::Key_Space);
  ASSERT_TRUE(processUntil([&] { return host->property("surface").value<QQuickItem*>() != nullptr; }));
  // Lets the form take the focus, so that the check below sees the state after opening.
  drainEvents();
  EXPECT_FALSE(opener->hasActiveFocus());
  QTest::keyClick(&window(), Qt::Key_Escape);
  // Waits for any change away from "pending", since a form that was dismissed gives no particular
  // value to wait for.
  ASSERT_TRUE(processUntil([&] { return host->property("result").toString() != QStringLiteral("pending"); }));
  EXPECT_TRUE(opener->hasActiveFocus());
  EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

// A form opened while the window itself held the keyboard (a file dialog that had just closed left
// it there) gives it, when it closes, to the control it serves: the window holds nothing to return.
TEST_F(PageQml, AFormOpenedWithTheKeyboardOnTheWindowGivesItToTheControlItServes) {
  QQuickItem* host = load(QByteArray(kFormHost).replace(
      "    Component {\n      id: form", "    VelmoButton { objectName: 'served'; text: 'Add contact' }\n"
                                         "    Component {\n      id: form"));
  QQuickItem* served = child(host, "served");
  ASSERT_NE(served, nullptr);
  // The scene reads opener at the moment it opens the form, so it has to be set before openForm is
  // called.
  host->setProperty("opener", QVariant::fromValue<QObject*>(served));
  window().contentItem()->forceActiveFocus();
  // Makes sure that no control holds the focus; otherwise the form could simply hand it back to
  // the earlier owner and the test would pass for another reason.
  ASSERT_EQ(window().activeFocusItem(), window().contentItem());
  QMetaObject::invokeMethod(host, "openForm");
  ASSERT_TRUE(processUntil([&] { return host->property("surface").value<QQuickItem*>() != nullptr; }));
  drainEvents();
  QTest::keyClick(&window(), Qt::Key_Escape);
  ASSERT_TRUE(processUntil([&] { return host->property("result").toString() != QStringLiteral("pending"); }));
  // The focus may arrive after the result, so it is polled for. On failure the message names the
  // class of the item that has the focus instead.
  EXPECT_TRUE(processUntil([&] { return served->hasActiveFocus(); }))
      << (window().activeFocusItem() ? window().activeFocusItem()->metaObject()->className() : "none");
  EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

TEST_F(PageQml, FormIsAFullScreenPageOnMobile) {
  setPlatform(TargetPlatform::Android);
  QQuickItem* host = load(kFormHost);
  QMetaObject::invokeMethod(host, "openForm");
  ASSERT_TRUE(processUntil([&] { return host->property("surface").value<QQuickItem*>() != nullptr; }));
  auto* surface = host->property("surface").value<QQuickItem*>();
  processUntil([&] { return surface->width() > 0; });
  // On mobile the form starts at the scene's origin and fills the whole 900 by 700 host, instead
  // of using its body width of 440.
  EXPECT_EQ(surface->mapToScene(QPointF(0, 0)), QPointF(0, 0));
  EXPECT_EQ(surface->width(), 900);
  EXPECT_EQ(surface->height(), 700);
  QQuickItem* submit = child(surface, "form-submit");
  ASSERT_NE(submit, nullptr);
  EXPECT_TRUE(submit->isVisible());
  EXPECT_EQ(submit->width(), 48);  // filled, mobile
  // The centre of the button is mapped to the scene because the click is sent to the window. It
  // runs submitAction, which finishes the form with "submitted".
  QTest::mouseClick(&window(), Qt::LeftButton, {},
                    submit->mapToScene(QPointF(submit->width() / 2, submit->height() / 2)).toPoint());
  EXPECT_TRUE(processUntil([&] { return host->property("result").toString() == "submitted"; }));
}

TEST_F(PageQml, ClipboardFeedbackOnlyOnMobileAndOnlyWhileShown) {
  const char* qml = R"(
    Item {
      id: frame
      width: 600; height: 400
      property Item velmoSnackBarHost: snackHost
      property Item page: page
      function copied(target) { VelmoUi.showClipboardFeedback(target, "Message copied") }
      Item { id: page; objectName: "page" }
      VelmoSnackBarHost { id: snackHost; objectName: "host"; anchors.fill: parent }
    })";
  struct Case {
    TargetPlatform platform;
    bool detach;
    bool shown;
  };
  // The message appears in one case only: on Android with the page in place. Windows shows
  // nothing, and neither does Android once the page is detached.
  const Case cases[] = {{TargetPlatform::Windows, false, false}, {TargetPlatform::Android, false, true},
                        {TargetPlatform::Android, true, false}};
  for (const Case& c : cases) {
    setPlatform(c.platform);
    QQuickItem* frame = load(qml);
    QQuickItem* page = child(frame, "page");
    // Without a visual parent the page still exists as an object but is no longer part of the
    // scene, like a page that was left before the feedback came.
    if (c.detach) page->setParentItem(nullptr);
    QMetaObject::invokeMethod(frame, "copied", Q_ARG(QVariant, QVariant::fromValue<QObject*>(page)));
    drainEvents();
    QQuickItem* host = child(frame, "host");
    // The comparison gives a bool that is matched with the expected flag, so one line covers both
    // the shown and the silent cases.
    EXPECT_EQ(host->property("currentText").toString() == "Message copied", c.shown);
    if (c.detach) page->setParentItem(frame);
    delete frame;
  }
}

TEST_F(PageQml, AndroidRootBackLeavesInsteadOfPopping) {
  struct Case {
    TargetPlatform platform;
    bool rootPage;
    int leaves;
    int popped;
  };
  // Only a root page on Android asks to leave the application. A deeper page on Android and a root
  // page on Windows both let the key through to the outer item, which counts it as popped.
  const Case cases[] = {{TargetPlatform::Android, true, 1, 0}, {TargetPlatform::Android, false, 0, 1},
                        {TargetPlatform::Windows, true, 0, 1}};
  for (const Case& c : cases) {
    setPlatform(c.platform);
    // The value of rootPage is written into the source, so the handler has it from its creation
    // and not through a later change.
    QQuickItem* root = load(QByteArray(R"(
      Item {
        width: 300; height: 300
        property int popped: 0
        property int leaves: 0
        Keys.onBackPressed: popped++
        AndroidRootBack {
          objectName: "back"; anchors.fill: parent; focus: true
          rootPage: )") + (c.rootPage ? "true" : "false") + R"(
          onLeaveApplicationRequested: leaves++
          Item { objectName: "content" }
        }
      })");
    // With the focus on the handler the key reaches it first and goes to the outer item only if it
    // is not accepted.
    child(root, "back")->forceActiveFocus();
    QTest::keyClick(&window(), Qt::Key_Back);
    EXPECT_EQ(root->property("leaves").toInt(), c.leaves);
    // In every case the two counters add up to one, so a single press never both leaves the
    // application and pops a page.
    EXPECT_EQ(root->property("popped").toInt(), c.popped);
    delete root;
  }
}

}  // namespace
}  // namespace velmo::test
