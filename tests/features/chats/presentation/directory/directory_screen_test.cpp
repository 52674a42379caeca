// The contacts page, the contact form and the group editor in the whole main window over the
// in-memory engine with the demonstration contacts (irva, tarvin, nelya) and groups ("team" is
// owned by the user with the three contacts as members). Everything is pressed the way an
// assistive technology presses it, and each screen's accessibility tree is walked.
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/directory/contact_list_model.h"
#include "features/chats/presentation/directory/group_editing.h"
#include "features/chats/presentation/directory/group_editor_model.h"
#include "support/accessibility_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QJSValue>
#include <QQuickWindow>
#include <QTest>

namespace velmo::test {
namespace {

using namespace Qt::StringLiterals;
using chats::ContactProfilePtr;
using chats::GroupEditorModel;
using chats::GroupRole;

class DirectoryScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void start(ChatsFixtureOptions options) {
    fixture.reset();
    fixture = std::make_unique<ChatsFixture>(std::move(options));
    shell().openSession();
  }
  void TearDown() override {
    if (fixture) {
      EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
    }
    fixture.reset();
  }
  ShellHarness& shell() { return fixture->shell(); }
  chats::MockChatRepository& repository() { return fixture->repository(); }

  bool waitVisible(const QString& name) {
    return processUntil([&] { return shell().visibleItem(name) != nullptr; }, 3000);
  }
  bool waitGone(const QString& name) {
    return processUntil([&] { return shell().visibleItem(name) == nullptr; }, 3000);
  }
  // Presses through the accessibility action, as a screen reader does.
  void press(const QString& name) {
    QQuickItem* item = shell().visibleItem(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(node, nullptr) << name.toStdString();
    ASSERT_TRUE(pressAccessible(node)) << name.toStdString();
    shell().settle();
  }
  void openContacts() {
    shell().go(u"/contacts"_s);
    ASSERT_TRUE(waitVisible(u"contact-irva"_s)) << shell().warnings().join('\n').toStdString();
    shell().settle();
  }
  QList<ContactProfilePtr> contacts() { return await(repository().loadContacts()); }
  ContactProfilePtr contactOf(const QString& id) {
    for (const ContactProfilePtr& contact : contacts()) {
      if (contact->id() == id) return contact;
    }
    return nullptr;
  }
  chats::ChatGroupPtr groupOf(const QString& chatId) { return await(repository().loadGroup(chatId)); }
  GroupEditorModel* editorIn(const QString& formName) {
    QQuickItem* form = shell().visibleItem(formName);
    return form ? form->findChild<GroupEditorModel*>() : nullptr;
  }
  void typeInto(const QString& fieldName, const QString& text) {
    QQuickItem* field = shell().visibleItem(fieldName);
    ASSERT_NE(field, nullptr) << fieldName.toStdString();
    field->setProperty("text", text);
    if (field->metaObject()->indexOfSignal("textEdited()") >= 0) QMetaObject::invokeMethod(field, "textEdited");
    shell().settle();
  }
  QString description(const QString& name) {
    QQuickItem* item = shell().visibleItem(name);
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return node ? node->text(QAccessible::Description) : u"<none>"_s;
  }
  // Opens the group editor from the contacts page the way the profile's "Manage group" does.
  QJSValue openEditor(const QString& chatId) {
    QJSValue pending = chats::GroupEditing().openGroupEditor(shell().visibleItem(u"contacts-screen"_s), chatId);
    EXPECT_TRUE(waitVisible(u"group-editor"_s));
    EXPECT_TRUE(processUntil([&] { return editorIn(u"group-editor"_s)->groupStatus() == u"ready"_s; }));
    shell().settle();
    return pending;
  }

  std::unique_ptr<ChatsFixture> fixture;
};

TEST_F(DirectoryScreenTest, ContactsPageSearchesAndOpensAContactsChat) {
  openContacts();
  EXPECT_TRUE(expectAccessibleTree(shell().window(), u"contacts page"_s));
  EXPECT_NE(findAccessible(shell().window(), QAccessible::Button, u"Тарвин"_s), nullptr);
  EXPECT_EQ(description(u"contact-irva"_s), u"@irva.kr"_s);

  QQuickItem* search = shell().visibleItem(u"contacts-search"_s);
  QMetaObject::invokeMethod(search, "edited", Q_ARG(QString, u"  @TARVIN "_s));
  shell().settle();
  EXPECT_EQ(shell().visibleItem(u"contact-irva"_s), nullptr);
  EXPECT_NE(shell().visibleItem(u"contact-tarvin"_s), nullptr);
  QMetaObject::invokeMethod(search, "edited", Q_ARG(QString, u"nobody"_s));
  shell().settle();
  ASSERT_TRUE(waitVisible(u"contacts-state"_s));
  EXPECT_NE(findAccessible(shell().window(), QAccessible::Button, u"Clear search"_s), nullptr);
  press(u"state-view-action"_s);
  EXPECT_NE(shell().visibleItem(u"contact-irva"_s), nullptr);

  press(u"contact-tarvin"_s);
  ASSERT_TRUE(processUntil([&] { return shell().router().location() == u"/chats/tarvin"_s; }))
      << shell().router().location().toStdString();
}

// A second tap while the first contact's chat is being opened does nothing.
TEST_F(DirectoryScreenTest, RowsWaitWhileAChatOpens) {
  openContacts();
  auto* model = shell().visibleItem(u"contacts-screen"_s)->findChild<chats::ContactListModel*>();
  ASSERT_NE(model, nullptr);
  model->openContact(shell().visibleItem(u"contact-irva"_s), u"irva"_s);
  EXPECT_TRUE(model->busy());
  model->openContact(shell().visibleItem(u"contact-nelya"_s), u"nelya"_s);
  ASSERT_TRUE(processUntil([&] { return shell().router().location() != u"/contacts"_s; }));
  EXPECT_EQ(shell().router().location(), u"/chats/irva"_s);
  processUntil([] { return false; }, 100);
  EXPECT_EQ(shell().router().location(), u"/chats/irva"_s);
}

TEST_F(DirectoryScreenTest, AddContactFormCountsAndSavesUnderAFreeId) {
  openContacts();
  press(u"contacts-add"_s);
  ASSERT_TRUE(waitVisible(u"contact-form"_s));
  shell().settle();
  EXPECT_TRUE(expectAccessibleTree(shell().window(), u"contact form"_s));

  // The counter shows from 81 characters, in sight and in the field's description.
  typeInto(u"contact-form-name"_s, QString(80, u'a'));
  EXPECT_EQ(shell().visibleItem(u"contact-form-name-counter"_s), nullptr);
  EXPECT_EQ(description(u"contact-form-name"_s), QString());
  typeInto(u"contact-form-name"_s, QString(81, u'a'));
  EXPECT_EQ(shell().visibleItem(u"contact-form-name-counter"_s)->property("text").toString(), u"81/100"_s);
  EXPECT_EQ(description(u"contact-form-name"_s), u"81/100"_s);
  typeInto(u"contact-form-name"_s, QString(101, u'a'));
  EXPECT_EQ(shell().visibleItem(u"contact-form-name"_s)->property("text").toString().size(), 100);

  // A blank name stays in the form with the field's error.
  typeInto(u"contact-form-name"_s, u"   "_s);
  press(u"contact-form-save"_s);
  ASSERT_TRUE(waitVisible(u"contact-form-name-error"_s));
  EXPECT_TRUE(description(u"contact-form-name"_s).startsWith(u"Couldn't save changes."_s));
  EXPECT_EQ(contacts().size(), 3);

  // The next microsecond values are taken: the new contact goes to the first free one, and the
  // contacts holding them are left alone.
  const qint64 next = nextMicrosecondId(*shell().scope().read(chats::chatClockProvider));
  const auto directory = shell().scope().read(chats::directoryControllerProvider);
  for (qint64 taken : {next + 1, next + 2}) {
    await(directory->saveContact(chats::ContactProfile::create({.id = u"contact-"_s + QString::number(taken), .name = u"Taken"_s})));
  }
  typeInto(u"contact-form-name"_s, u"  Grace Hopper "_s);
  typeInto(u"contact-form-username"_s, u"   "_s);
  press(u"contact-form-save"_s);
  ASSERT_TRUE(waitGone(u"contact-form"_s));
  const QString expected = u"contact-"_s + QString::number(next + 3);
  const ContactProfilePtr added = contactOf(expected);
  ASSERT_NE(added, nullptr) << expected.toStdString() << " among " << [&] {
    QStringList all;
    for (const ContactProfilePtr& contact : contacts()) all << contact->id();
    return all.join(u' ').toStdString();
  }();
  EXPECT_EQ(added->name(), u"Grace Hopper"_s);
  EXPECT_FALSE(added->username().has_value());
  EXPECT_EQ(contactOf(u"contact-"_s + QString::number(next + 1))->name(), u"Taken"_s);
  ASSERT_TRUE(waitVisible(u"contact-"_s + expected));
}

// "Add contact" and "Create group", pressed by a screen reader while the keyboard is elsewhere,
// put it into their form and give it back to the button when the form closes.
TEST_F(DirectoryScreenTest, TheContactsPageFormsGiveTheFocusBackToTheirButton) {
  ASSERT_TRUE(shell().activate());
  openContacts();
  const auto focusedName = [&] {
    QQuickItem* focused = shell().window()->activeFocusItem();
    return focused ? focused->objectName() : u"<none>"_s;
  };
  const auto focusInside = [&](const QString& formName) {
    // The form's popup: its ancestor right under the window's overlay.
    QQuickItem* popup = shell().visibleItem(formName);
    while (popup && popup->parentItem() && popup->parentItem()->parentItem() != shell().window()->contentItem())
      popup = popup->parentItem();
    for (QQuickItem* at = shell().window()->activeFocusItem(); at; at = at->parentItem()) {
      if (at == popup) return true;
    }
    return false;
  };
  const struct {
    const char* button;
    const char* form;
  } cases[] = {{"contacts-add", "contact-form"}, {"contacts-create-group", "group-editor"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    shell().window()->contentItem()->forceActiveFocus();
    press(QString::fromLatin1(c.button));
    ASSERT_TRUE(waitVisible(QString::fromLatin1(c.form)));
    shell().settle();
    EXPECT_TRUE(processUntil([&] { return focusInside(QString::fromLatin1(c.form)); }, 2000))
        << focusedName().toStdString();
    QTest::keyClick(shell().window(), Qt::Key_Escape);
    shell().settle();
    ASSERT_TRUE(waitGone(QString::fromLatin1(c.form)));
    EXPECT_TRUE(processUntil([&] { return focusedName() == QString::fromLatin1(c.button); }, 2000))
        << focusedName().toStdString();
  }
}

TEST_F(DirectoryScreenTest, MenuBlocksUnblocksEditsAndRemovesAfterConfirmation) {
  await(repository().saveContact(chats::ContactProfile::create(
      {.id = u"irva"_s, .name = u"Ирва Кравина"_s, .username = u"@irva.kr"_s, .phone = u"+7 900"_s})));
  openContacts();
  // The row's menu opens from the keyboard as well.
  ASSERT_TRUE(shell().activate());
  shell().visibleItem(u"contact-irva"_s)->forceActiveFocus();
  QTest::keyClick(shell().window(), Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(waitVisible(u"contact-menu-edit"_s));
  QTest::keyClick(shell().window(), Qt::Key_Escape);
  ASSERT_TRUE(waitGone(u"contact-menu-edit"_s));

  press(u"contact-menu-button-irva"_s);
  ASSERT_TRUE(waitVisible(u"contact-menu-block"_s));
  EXPECT_TRUE(expectAccessibleTree(shell().window(), u"contact menu"_s));
  press(u"contact-menu-block"_s);
  ASSERT_TRUE(processUntil([&] { return contactOf(u"irva"_s)->blocked(); }));
  ASSERT_TRUE(processUntil([&] { return description(u"contact-irva"_s) == u"Contact blocked"_s; }));

  // Editing a blocked contact keeps it blocked, with its phone.
  press(u"contact-menu-button-irva"_s);
  ASSERT_TRUE(waitVisible(u"contact-menu-edit"_s));
  EXPECT_EQ(shell().visibleItem(u"contact-menu-block"_s)->property("text").toString(), u"Unblock contact"_s);
  press(u"contact-menu-edit"_s);
  ASSERT_TRUE(waitVisible(u"contact-form"_s));
  EXPECT_EQ(shell().visibleItem(u"contact-form-name"_s)->property("text").toString(), u"Ирва Кравина"_s);
  typeInto(u"contact-form-name"_s, u"Ирва"_s);
  press(u"contact-form-save"_s);
  ASSERT_TRUE(waitGone(u"contact-form"_s));
  EXPECT_EQ(contactOf(u"irva"_s)->name(), u"Ирва"_s);
  EXPECT_TRUE(contactOf(u"irva"_s)->blocked());
  EXPECT_EQ(contactOf(u"irva"_s)->phone(), u"+7 900"_s);

  // Dismissing the removal dialog removes nothing; confirming removes.
  press(u"contact-menu-button-irva"_s);
  ASSERT_TRUE(waitVisible(u"contact-menu-remove"_s));
  press(u"contact-menu-remove"_s);
  ASSERT_TRUE(waitVisible(u"alert-dialog-cancel"_s));
  QObject* dialog = shell().visibleItem(u"contacts-screen"_s)->findChild<QObject*>(u"contact-remove-dialog"_s);
  ASSERT_NE(dialog, nullptr);
  QMetaObject::invokeMethod(dialog, "close");
  ASSERT_TRUE(waitGone(u"alert-dialog-cancel"_s));
  EXPECT_NE(contactOf(u"irva"_s), nullptr);
  press(u"contact-menu-button-irva"_s);
  ASSERT_TRUE(waitVisible(u"contact-menu-remove"_s));
  press(u"contact-menu-remove"_s);
  ASSERT_TRUE(waitVisible(u"alert-dialog-confirm"_s));
  press(u"alert-dialog-confirm"_s);
  ASSERT_TRUE(processUntil([&] { return contactOf(u"irva"_s) == nullptr; }));
  ASSERT_TRUE(waitGone(u"contact-irva"_s));
}

TEST_F(DirectoryScreenTest, CreatesAGroupFromTheContactsPage) {
  openContacts();
  press(u"contacts-create-group"_s);
  ASSERT_TRUE(waitVisible(u"group-editor"_s));
  shell().settle();
  EXPECT_TRUE(expectAccessibleTree(shell().window(), u"group editor"_s));
  GroupEditorModel* editor = editorIn(u"group-editor"_s);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(shell().visibleItem(u"group-editor-leave"_s), nullptr);

  typeInto(u"group-name"_s, u"  Trip  "_s);
  EXPECT_FALSE(shell().visibleItem(u"group-editor-save"_s)->isEnabled());  // nobody chosen yet
  press(u"group-member-irva"_s);
  press(u"group-member-tarvin"_s);
  EXPECT_EQ(editor->memberCount(), 2);
  EXPECT_NE(shell().visibleItem(u"group-selected-tarvin"_s), nullptr);
  press(u"group-selected-remove-tarvin"_s);
  press(u"group-member-tarvin"_s);
  ASSERT_TRUE(shell().visibleItem(u"group-editor-save"_s)->isEnabled());

  // The engine refuses a member that is no contact any more: the form stays as it was.
  await(repository().removeContact(u"tarvin"_s));
  press(u"group-editor-save"_s);
  ASSERT_TRUE(waitVisible(u"group-editor-failure"_s));
  EXPECT_EQ(editor->title(), u"  Trip  "_s);
  EXPECT_EQ(editor->memberCount(), 2);
  EXPECT_NE(shell().visibleItem(u"group-member-tarvin"_s), nullptr);  // listed by its id now
  press(u"group-selected-remove-tarvin"_s);
  press(u"group-member-nelya"_s);
  press(u"group-editor-save"_s);
  ASSERT_TRUE(waitGone(u"group-editor"_s));
  ASSERT_TRUE(processUntil([&] { return shell().router().location().startsWith(u"/chats/group-"_s); }));
  const QString chatId = shell().router().location().mid(7);
  const chats::ChatGroupPtr group = groupOf(chatId);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), u"Trip"_s);
  EXPECT_EQ(group->members().size(), 3);
  EXPECT_EQ(group->roleOf(u"irva"_s), GroupRole::member);
  EXPECT_EQ(group->roleOf(u"nelya"_s), GroupRole::member);
}

// The owner hands the group over: nothing is written until Save; then, as an administrator, the
// user may leave, which closes the editor and shows the chat list.
TEST_F(DirectoryScreenTest, TransferIsSavedWithTheFormAndLeavingGoesToTheChats) {
  openContacts();
  QJSValue pending = openEditor(u"team"_s);
  EXPECT_TRUE(expectAccessibleTree(shell().window(), u"manage group"_s));
  GroupEditorModel* editor = editorIn(u"group-editor"_s);

  // The owner cannot leave while others remain: the failure shows and the form stays.
  press(u"group-editor-leave"_s);
  ASSERT_TRUE(waitVisible(u"alert-dialog-confirm"_s));
  press(u"alert-dialog-confirm"_s);
  ASSERT_TRUE(waitVisible(u"group-editor-failure"_s));
  EXPECT_FALSE(editor->saving());

  press(u"group-role-menu-irva"_s);
  ASSERT_TRUE(waitVisible(u"group-role-transfer"_s));
  press(u"group-role-transfer"_s);
  ASSERT_TRUE(waitVisible(u"alert-dialog-confirm"_s));
  press(u"alert-dialog-confirm"_s);
  ASSERT_TRUE(processUntil([&] { return !editor->owner(); }));
  EXPECT_EQ(editor->rules().members().value(u"irva"_s), GroupRole::owner);
  EXPECT_EQ(groupOf(u"team"_s)->roleOf(u"self"_s), GroupRole::owner);  // not written yet
  EXPECT_EQ(shell().visibleItem(u"group-role-menu-tarvin"_s), nullptr);  // no more role menus

  typeInto(u"group-description"_s, u"  Plans  "_s);
  press(u"group-editor-save"_s);
  ASSERT_TRUE(waitGone(u"group-editor"_s));
  chats::ChatGroupPtr saved = groupOf(u"team"_s);
  EXPECT_EQ(saved->roleOf(u"self"_s), GroupRole::administrator);
  EXPECT_EQ(saved->roleOf(u"irva"_s), GroupRole::owner);
  EXPECT_EQ(saved->description(), u"Plans"_s);

  // As an administrator: the owner's and own rows are fixed, plain members may go.
  openEditor(u"team"_s);
  editor = editorIn(u"group-editor"_s);
  EXPECT_FALSE(editor->canChangeMember(u"irva"_s));
  EXPECT_TRUE(editor->canChangeMember(u"tarvin"_s));
  EXPECT_EQ(shell().visibleItem(u"group-selected-remove-irva"_s), nullptr);
  press(u"group-editor-leave"_s);
  ASSERT_TRUE(waitVisible(u"alert-dialog-confirm"_s));
  press(u"alert-dialog-confirm"_s);
  ASSERT_TRUE(waitGone(u"group-editor"_s));
  ASSERT_TRUE(processUntil([&] { return shell().router().location() == u"/chats"_s; }))
      << shell().router().location().toStdString();
  EXPECT_EQ(groupOf(u"team"_s), nullptr);
}

// On mobile the editor shows a summary of the members; the "Participants and roles" sub-form
// starts from the current map, hands its map back on submit, and changes nothing when cancelled.
TEST_F(DirectoryScreenTest, MobileMembersSubFormReturnsItsMapOrNothing) {
  ChatsFixtureOptions options;
  options.shell.platform = platform::TargetPlatform::Android;
  start(options);
  openContacts();
  chats::GroupEditing().openGroupEditor(shell().visibleItem(u"contacts-screen"_s), QString());
  ASSERT_TRUE(waitVisible(u"group-member-summary"_s));
  GroupEditorModel* editor = editorIn(u"group-editor"_s);
  EXPECT_EQ(shell().visibleItem(u"group-member-picker"_s), nullptr);
  EXPECT_TRUE(expectAccessibleTree(shell().window(), u"mobile group editor"_s));

  const auto subForm = [&] { return shell().visibleItem(u"group-members-form"_s); };
  press(u"group-choose-members"_s);
  ASSERT_TRUE(processUntil([&] { return subForm() != nullptr; }));
  GroupEditorModel* members = subForm()->findChild<GroupEditorModel*>();
  ASSERT_NE(members, nullptr);
  EXPECT_FALSE(members->choicesBounded());  // three choices on mobile: a plain column
  members->selectMember(u"irva"_s, true);
  members->save();
  ASSERT_TRUE(processUntil([&] { return subForm() == nullptr; }));
  ASSERT_TRUE(processUntil([&] { return editor->memberCount() == 1; }));
  ASSERT_TRUE(waitVisible(u"group-selected-irva"_s));

  press(u"group-edit-members"_s);
  ASSERT_TRUE(processUntil([&] { return subForm() != nullptr; }));
  members = subForm()->findChild<GroupEditorModel*>();
  EXPECT_EQ(members->memberCount(), 1);  // starts from the editor's map
  members->selectMember(u"tarvin"_s, true);
  QMetaObject::invokeMethod(subForm(), "cancel");
  ASSERT_TRUE(processUntil([&] { return subForm() == nullptr; }));
  shell().settle();
  EXPECT_EQ(editor->memberCount(), 1);
}

}  // namespace
}  // namespace velmo::test
