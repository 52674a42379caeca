// The sign-in steps as a screen-reader user meets them: every step passes the accessibility tree
// walker, assistive presses reach the same code as clicks, and a hidden password never leaves the
// field through accessibility.
#include "auth_ui_harness.h"
#include "support/accessibility_tree.h"

#include <QAccessible>
#include <QTest>

namespace velmo::auth {
namespace {

using test::AuthUiHarness;
using velmo::test::accessibilityStructureProblems;
using velmo::test::expectAccessibleTree;
using velmo::test::findAccessible;
using velmo::test::pressAccessible;

// QCoro tasks start when they are called, so the request is already under way when this function
// is entered. Time is moved on before the wait: a request that depends on the harness's time could
// otherwise keep the await from finishing. Settling afterwards lets the screen catch up with the
// result.
void run(AuthUiHarness& ui, QCoro::Task<void> request) {
  ui.advance(600);
  velmo::test::await(std::move(request));
  ui.settle();
}

TEST(AuthAccessibility, EveryStepPassesTheTreeWalker) {
  struct Case {
    const char* name;
    // Takes a freshly shown screen to the state under test. An empty function stays on the first
    // step.
    std::function<void(AuthUiHarness&)> reach;
  };
  const Case cases[] = {
      {"welcome", [](AuthUiHarness&) {}},
      {"login", [](AuthUiHarness& ui) { ui.controller().navigate(AuthStep::login); }},
      {"login failed",
       [](AuthUiHarness& ui) {
         ui.controller().navigate(AuthStep::login);
         // The sign-in is refused, so the walker also sees the login step with its failure
         // showing.
         run(ui, ui.controller().signIn(QStringLiteral("mirna@velmo.demo"), QStringLiteral("wrong")));
       }},
      {"register", [](AuthUiHarness& ui) { ui.controller().navigate(AuthStep::register_); }},
      {"verify",
       [](AuthUiHarness& ui) {
         ui.controller().navigate(AuthStep::register_);
         // The verify step is reached by registering an account rather than by navigating to it,
         // so the step has a real registration behind it.
         run(ui, ui.controller().registerAccount(QStringLiteral("ann@example.com"), QStringLiteral("a phrase with spaces")));
       }},
      {"recover", [](AuthUiHarness& ui) { ui.controller().navigate(AuthStep::recover); }},
      {"link", [](AuthUiHarness& ui) { ui.controller().navigate(AuthStep::link); }},
      {"approve", [](AuthUiHarness& ui) { ui.controller().navigate(AuthStep::approve); }},
  };
  // Two widths, so that a layout which changes with the window's width is walked in both forms.
  for (const QSize size : {QSize(1280, 800), QSize(700, 800)}) {
    for (const Case& c : cases) {
      // A new harness for each case keeps a failed sign-in or a registration from leaking into the
      // next one.
      AuthUiHarness ui(AuthUiHarness::Options{.size = size});
      ASSERT_NE(ui.showScreen(), nullptr);
      c.reach(ui);
      ui.settle();
      expectAccessibleTree(&ui.window(), QStringLiteral("%1 at %2 px").arg(QLatin1String(c.name)).arg(size.width()));
      // A warning collected by the harness fails the case even when the tree itself is in order.
      EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
    }
  }
}

TEST(AuthAccessibility, AssistivePressesWalkTheFlowLikeClicks) {
  QAccessible::setActive(true);  // as under a screen reader: on before the screen exists
  AuthUiHarness ui;
  ASSERT_NE(ui.showScreen(), nullptr);
  // Controls are looked up by role and spoken name, so changing a button's label changes what this
  // test has to search for. The press is fatal when it fails, since the later steps depend on it.
  ASSERT_TRUE(pressAccessible(findAccessible(&ui.window(), QAccessible::Button, QStringLiteral("I already have an account"))));
  ui.settle();
  EXPECT_EQ(ui.state().step, AuthStep::login);
  ASSERT_TRUE(pressAccessible(findAccessible(&ui.window(), QAccessible::Button, QStringLiteral("Forgot password?"))));
  ui.settle();
  EXPECT_EQ(ui.state().step, AuthStep::recover);
  ASSERT_TRUE(pressAccessible(findAccessible(&ui.window(), QAccessible::Button, QStringLiteral("Back"))));
  ui.settle();
  // Back from the recover step returns to login, the step it was opened from, and not to the first
  // one.
  EXPECT_EQ(ui.state().step, AuthStep::login);

  // The language menu: an assistive press opens it and picks an entry.
  ASSERT_TRUE(pressAccessible(findAccessible(&ui.window(), QAccessible::Button, QStringLiteral("Language"))));
  ui.settle();
  QAccessibleInterface* russian = nullptr;
  // The entry is not there right after the press, so the test polls. The lambda also stores the
  // node it finds, which the checks below go on using while the menu is open.
  ASSERT_TRUE(velmo::test::processUntil([&] {  // once the menu has faded in
    russian = findAccessible(&ui.window(), QAccessible::MenuItem, QStringLiteral("Русский"));
    return russian != nullptr;
  })) << velmo::test::dumpAccessibleTree(&ui.window()).toStdString();
  expectAccessibleTree(&ui.window(), QStringLiteral("language menu"));
  // The menu is one named node: no unnamed dialog, and no dialog around it read as a second menu.
  EXPECT_NE(findAccessible(&ui.window(), QAccessible::PopupMenu, QStringLiteral("Language")), nullptr);
  EXPECT_EQ(findAccessible(&ui.window(), QAccessible::Dialog, QStringLiteral("Language")), nullptr);
  EXPECT_EQ(findAccessible(&ui.window(), QAccessible::Dialog, QString()), nullptr);
  EXPECT_TRUE(accessibilityStructureProblems(&ui.window()).isEmpty())
      << accessibilityStructureProblems(&ui.window()).join('\n').toStdString();
  // The entries report a checked state, so a screen reader can tell which language is in use;
  // before the press that is English and not Russian.
  EXPECT_TRUE(russian->state().checkable);
  EXPECT_FALSE(russian->state().checked);
  QAccessibleInterface* english = findAccessible(&ui.window(), QAccessible::MenuItem, QStringLiteral("English"));
  ASSERT_NE(english, nullptr);
  EXPECT_TRUE(english->state().checked) << "the current language is the checked entry";
  ASSERT_TRUE(pressAccessible(russian));
  ui.settle();
  // Checks the saved preference and not just the menu. "russian" is the exact lower-case name that
  // decodeLanguagePreference accepts; any other spelling would read back as system.
  EXPECT_EQ(ui.preferences().values().value(QStringLiteral("settings.language")), QStringLiteral("russian"));
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

TEST(AuthAccessibility, AHiddenPasswordIsNeverReadableAndTheShownOneIs) {
  AuthUiHarness ui;
  ASSERT_NE(ui.showScreen(), nullptr);
  ui.controller().navigate(AuthStep::login);
  ui.settle();
  const QString secret = QStringLiteral("correct horse");
  ASSERT_TRUE(ui.type(QStringLiteral("auth-password"), secret));
  ui.settle();

  QAccessibleInterface* field = findAccessible(&ui.window(), QAccessible::EditableText, QStringLiteral("Password"));
  ASSERT_NE(field, nullptr) << "the hidden password field has a name";
  // This state tells assistive tools that the field holds a password; it has to go away once the
  // text is shown.
  EXPECT_TRUE(field->state().passwordEdit);
  // The text can be read by two routes, the node's value and its text interface, so both are
  // checked. The test only asks that the secret is absent and doesn't fix what stands in its
  // place.
  EXPECT_FALSE(field->text(QAccessible::Value).contains(secret));
  ASSERT_NE(field->textInterface(), nullptr);
  // Asks for the full range of characters, so a text interface that hides only part of the
  // password's text in the default value would still be caught.
  EXPECT_FALSE(field->textInterface()->text(0, field->textInterface()->characterCount()).contains(secret));
  expectAccessibleTree(&ui.window(), QStringLiteral("password typed"));

  // The toggle is a check box named for what it does; checked, the password shows and may then
  // be read.
  QAccessibleInterface* toggle = findAccessible(&ui.window(), QAccessible::CheckBox, QStringLiteral("Show password"));
  ASSERT_NE(toggle, nullptr) << velmo::test::dumpAccessibleTree(&ui.window()).toStdString();
  EXPECT_TRUE(toggle->state().checkable);
  EXPECT_FALSE(toggle->state().checked);
  ASSERT_TRUE(pressAccessible(toggle));
  ui.settle();
  // Looked up again after the press, so the checks don't rely on a node obtained before the field
  // changed its mode.
  field = findAccessible(&ui.window(), QAccessible::EditableText, QStringLiteral("Password"));
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->state().passwordEdit);
  EXPECT_EQ(field->text(QAccessible::Value), secret);
  // The toggle keeps the name "Show password" in both states and only its checked state changes. A
  // name that switched to its opposite as well would make "checked" ambiguous to a listener.
  toggle = findAccessible(&ui.window(), QAccessible::CheckBox, QStringLiteral("Show password"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->state().checked);
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

// What a step says is read, not only what can be pressed: subtitles, help, the code's address, the
// device card. A field's error is announced (an alert) and describes the field. (Qt 6.4 has no
// invalid-entry state to report.)
TEST(AuthAccessibility, InformationIsExposedAndFieldErrorsAreAnnounced) {
  struct Case {
    const char* name;
    std::function<void(AuthUiHarness&)> reach;
    // Texts that must be present as static text nodes, matched by their whole wording.
    QStringList texts;
  };
  const Case cases[] = {
      {"welcome", [](AuthUiHarness&) {},
       {QStringLiteral("Private conversations, shared plans and people you feel at home with.")}},
      {"verify",
       [](AuthUiHarness& ui) {
         ui.controller().navigate(AuthStep::register_);
         run(ui, ui.controller().registerAccount(QStringLiteral("ann@example.com"), QStringLiteral("a phrase with spaces")));
       },
       {QStringLiteral("Six digits, pasted or typed into one field.")}},
      {"approve", [](AuthUiHarness& ui) { ui.controller().navigate(AuthStep::approve); },
       {QStringLiteral("Work computer"), QStringLiteral("Windows · Velmo Desktop")}},
  };
  for (const Case& c : cases) {
    // Each step gets its own screen, so a text found here cannot be left over from the step
    // before.
    AuthUiHarness ui;
    ASSERT_NE(ui.showScreen(), nullptr);
    c.reach(ui);
    ui.settle();
    for (const QString& text : c.texts)
      EXPECT_NE(findAccessible(&ui.window(), QAccessible::StaticText, text), nullptr)
          << c.name << ": " << text.toStdString() << "\n" << velmo::test::dumpAccessibleTree(&ui.window()).toStdString();
  }

  // Submitting the empty sign-in form puts both fields in error.
  AuthUiHarness ui;
  ASSERT_NE(ui.showScreen(), nullptr);
  ui.controller().navigate(AuthStep::login);
  ui.settle();
  // Finding the field before submitting shows that it has its name without an error, so a later
  // failure points at the error state.
  QAccessibleInterface* email = findAccessible(&ui.window(), QAccessible::EditableText, QStringLiteral("Email address"));
  ASSERT_NE(email, nullptr);
  // Nothing has been typed, so this one press has to produce an error for the email and for the
  // password.
  ASSERT_TRUE(pressAccessible(findAccessible(&ui.window(), QAccessible::Button, QStringLiteral("Sign in"))));
  ui.settle();
  QQuickItem* error = ui.find(QStringLiteral("auth-email-error"));
  ASSERT_NE(error, nullptr);
  ASSERT_TRUE(error->isVisible());
  // The expected wording is taken from the visible error item. The test then holds for whatever
  // message is shown, and requires the spoken text to equal it.
  const QString errorText = error->property("text").toString();
  email = findAccessible(&ui.window(), QAccessible::EditableText, QStringLiteral("Email address"));
  ASSERT_NE(email, nullptr);
  // The error is exposed twice on purpose: as the field's description, heard on reaching the
  // field, and as an alert node, which can be announced while the focus is elsewhere.
  EXPECT_EQ(email->text(QAccessible::Description), errorText);
  EXPECT_NE(findAccessible(&ui.window(), QAccessible::AlertMessage, errorText), nullptr);
  QQuickItem* passwordError = ui.find(QStringLiteral("auth-password-error"));
  ASSERT_NE(passwordError, nullptr);
  QAccessibleInterface* password = findAccessible(&ui.window(), QAccessible::EditableText, QStringLiteral("Password"));
  ASSERT_NE(password, nullptr);
  // The password field has to carry its own error, not the email's.
  EXPECT_EQ(password->text(QAccessible::Description), passwordError->property("text").toString());
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

// A new step starts with the focus on its title, the one node that reports the focus.
TEST(AuthAccessibility, AStepChangePutsTheFocusOnTheStepsTitle) {
  AuthUiHarness ui;
  ASSERT_NE(ui.showScreen(), nullptr);
  // The steps run on one screen without a restart, so the focus has to move again at each change
  // and not only when the screen first appears.
  for (const AuthStep step : {AuthStep::login, AuthStep::link, AuthStep::recover}) {
    ui.controller().navigate(step);
    ui.settle();
    // Two views of the focus are compared: the item the harness reports as focused, and below it
    // the focused state that a screen reader is given. They can differ, so both are checked.
    EXPECT_EQ(ui.focusedName(), QStringLiteral("auth-heading-title"));
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(ui.find(QStringLiteral("auth-heading-title")));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_TRUE(title->state().focused);
    expectAccessibleTree(&ui.window(), QStringLiteral("after a step change"));
  }
  // Going back is a step change too and must move the focus to the title; otherwise it could stay
  // with a button that belonged to the step just left.
  ASSERT_TRUE(pressAccessible(findAccessible(&ui.window(), QAccessible::Button, QStringLiteral("Back"))));
  ui.settle();
  EXPECT_EQ(ui.focusedName(), QStringLiteral("auth-heading-title"));
}

TEST(AuthAccessibility, EscapeHandsTheFocusBackAndAStepChangeClosesAnOpenMenu) {
  AuthUiHarness ui;
  ASSERT_NE(ui.showScreen(), nullptr);
  ASSERT_TRUE(ui.click(QStringLiteral("auth-theme-button")));
  // The presence of a menu entry stands for the menu being open, and its absence for the menu
  // being closed. Both are polled, because opening and closing may take several turns of the event
  // loop.
  ASSERT_TRUE(velmo::test::processUntil([&] { return ui.find(QStringLiteral("auth-theme-dark")) != nullptr; }));
  ui.pressKey(Qt::Key_Escape);
  ASSERT_TRUE(velmo::test::processUntil([&] { return ui.find(QStringLiteral("auth-theme-dark")) == nullptr; }));
  // Without this, a keyboard user who dismisses the menu would lose their place on the screen.
  EXPECT_EQ(ui.focusedName(), QStringLiteral("auth-theme-button"));

  ASSERT_TRUE(ui.click(QStringLiteral("auth-language-button")));
  ASSERT_TRUE(velmo::test::processUntil([&] { return ui.find(QStringLiteral("auth-language-russian")) != nullptr; }));
  // The step is changed by the controller while the menu is open, with no click or key that could
  // close the menu by itself. The step change alone has to do it.
  ui.controller().navigate(AuthStep::login);
  EXPECT_TRUE(velmo::test::processUntil([&] { return ui.find(QStringLiteral("auth-language-russian")) == nullptr; }))
      << "the menu stays open over the next step";
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

TEST(AuthAccessibility, TheTermsDialogShowsItsWholeTextWhenTheWindowHasRoom) {
  // The size is given explicitly because the test holds only for a window with room for the whole
  // text; in a small one the body may have to scroll.
  AuthUiHarness ui(AuthUiHarness::Options{.size = QSize(1280, 800)});
  ASSERT_NE(ui.showScreen(), nullptr);
  ASSERT_TRUE(ui.click(QStringLiteral("auth-footer-terms")));
  QQuickItem* text = nullptr;
  // The lambda assigns and tests in one expression, so text holds the item as soon as the wait
  // succeeds.
  ASSERT_TRUE(velmo::test::processUntil([&] { return (text = ui.find(QStringLiteral("alert-dialog-text"))) != nullptr; }));
  ui.settle();
  // Two parents up, because a Flickable puts its children under an inner content item and not
  // directly under itself. Another item wrapped around the text would make this reach the wrong
  // box.
  QQuickItem* box = text->parentItem() ? text->parentItem()->parentItem() : nullptr;  // the body's Flickable
  ASSERT_NE(box, nullptr);
  // The implicit height is what the text needs to show in full. The half pixel allows for rounding
  // in the layout.
  EXPECT_GE(box->height() + 0.5, text->implicitHeight()) << "the text is clipped in a box of " << box->height();
  // Rejects a collapsed body: if the text reported almost no height, the check above would pass on
  // a box too small to read.
  EXPECT_GT(box->height(), 48);
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::auth
