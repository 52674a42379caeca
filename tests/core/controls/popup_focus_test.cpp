// Every kind of popup of the shared controls (menu, alert dialog, form) and the keyboard: it
// takes the focus inside when it opens, and gives it back when it closes, however it closes, to
// the control that opened it, or, when that control is gone or hidden, to the one the caller names.
#include "qml_fixture.h"

#include <QTest>

#include <functional>

namespace velmo::test {
namespace {

class PopupFocusQml : public QmlFixture {};

constexpr const char* kScene = R"(
    Item {
      id: frame
      width: 800; height: 600
      property alias opener: opener
      property alias menu: menu
      property alias dialog: dialog
      property var form: null

      function openKind(kind) {
        if (kind === "menu") menu.popup(opener, 0, opener.height)
        else if (kind === "dialog") dialog.open()
        else VelmoUi.showVelmoForm(frame, formComponent, {}, fallback)
      }

      VelmoButton { id: opener; objectName: "opener"; x: 20; y: 20; text: "Open" }
      VelmoButton { id: fallback; objectName: "fallback"; x: 20; y: 100; text: "Row" }

      VelmoMenu {
        id: menu
        title: "Actions"
        returnFocus: fallback
        VelmoMenuItem { objectName: "entry"; text: "Pin" }
      }
      VelmoAlertDialog {
        id: dialog
        title: "Sign out?"
        cancelLabel: "Cancel"
        confirmLabel: "Sign out"
        returnFocus: fallback
      }
      Component {
        id: formComponent
        VelmoFormSurface {
          id: surface
          title: "Add contact"
          Component.onCompleted: frame.form = surface
          actions: [
            VelmoButton { objectName: "form-done"; text: "Done"; onClicked: surface.finish(1) }
          ]
          TextInput { objectName: "form-field"; width: 200; height: 30; focus: true; Accessible.name: "Name" }
        }
      }
    })";

TEST_F(PopupFocusQml, EveryPopupTakesTheFocusAndGivesItBack) {
  struct Closer {
    const char* what;
    std::function<void(QQuickItem* frame)> close;
  };
  // Shown in the window's overlay, the popups still belong to the frame.
  const auto pressNamed = [&](QQuickItem* frame, const char* name) {
    QQuickItem* item = child(frame, name);
    ASSERT_NE(item, nullptr) << name;
    QMetaObject::invokeMethod(item, "clicked");
  };
  const struct {
    const char* kind;
    std::vector<Closer> closers;
  } kinds[] = {
      {"menu",
       {{"Escape", [&](QQuickItem*) { QTest::keyClick(&window(), Qt::Key_Escape); }},
        {"an entry", [&](QQuickItem* frame) { pressNamed(frame, "entry"); }}}},
      {"dialog",
       {{"Escape", [&](QQuickItem*) { QTest::keyClick(&window(), Qt::Key_Escape); }},
        {"its button", [&](QQuickItem* frame) { pressNamed(frame, "alert-dialog-cancel"); }}}},
      {"form",
       {{"Escape", [&](QQuickItem*) { QTest::keyClick(&window(), Qt::Key_Escape); }},
        {"its button", [&](QQuickItem* frame) { pressNamed(frame, "form-done"); }}}},
  };
  const auto focusedName = [&] {
    QQuickItem* focused = window().activeFocusItem();
    return focused ? focused->objectName().toStdString() : std::string("nothing");
  };
  for (const auto& kind : kinds) {
    for (const Closer& closer : kind.closers) {
      for (const bool openerGone : {false, true}) {
        SCOPED_TRACE(std::string(kind.kind) + ", " + closer.what + (openerGone ? ", opener hidden" : ""));
        QQuickItem* frame = load(kScene);
        ASSERT_NE(frame, nullptr);
        QQuickItem* opener = child(frame, "opener");
        QQuickItem* fallback = child(frame, "fallback");
        opener->forceActiveFocus(Qt::TabFocusReason);
        QMetaObject::invokeMethod(frame, "openKind", Q_ARG(QVariant, QString::fromLatin1(kind.kind)));
        drainEvents();
        // Inside: the focus left the page for the popup.
        ASSERT_TRUE(processUntil([&] {
          QQuickItem* focused = window().activeFocusItem();
          return focused && focused != opener && focused != fallback && focused != window().contentItem();
        })) << focusedName();
        if (openerGone) opener->setVisible(false);
        closer.close(frame);
        drainEvents();
        QQuickItem* expected = openerGone ? fallback : opener;
        EXPECT_TRUE(processUntil([&] { return expected->hasActiveFocus(); }, 2000)) << focusedName();
        delete frame;
        drainEvents();
      }
    }
  }
  EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

// A screen that goes while its form is open (the window closes, the page is replaced) takes the
// form with it; the form's clean-up then runs from the popup's destructor and must not trip over
// the half-destroyed popup.
TEST_F(PopupFocusQml, AFormWhoseScreenGoesWhileItIsOpenLeavesNoScriptError) {
  for (const bool animated : {true, false}) {
    SCOPED_TRACE(animated ? "animated" : "without animations");
    setAnimationsDisabled(!animated);
    QQuickItem* frame = load(kScene);
    ASSERT_NE(frame, nullptr);
    QMetaObject::invokeMethod(frame, "openKind", Q_ARG(QVariant, QStringLiteral("form")));
    ASSERT_TRUE(processUntil([&] { return frame->property("form").value<QObject*>() != nullptr; }));
    drainEvents();
    delete frame;
    drainEvents();
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
    warnings().clear();
  }
}

}  // namespace
}  // namespace velmo::test
