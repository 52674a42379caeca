// The actions menu of a chat in the whole main window over the demonstration chats: its entries
// follow the chat's state, every control is named, and a chosen entry runs through the handler
// with the window's router, dialog and snack bars.
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/application/chat_providers.h"
#include "support/accessibility_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace velmo::test {
namespace {

using namespace Qt::StringLiterals;

// Opens a chat's actions menu inside the main window, presses entries and dialog buttons through
// the accessibility tree, and checks the outcome in the chat catalog, the router and the window.
// SetUp() opens one conversation and waits until it is on screen, since open() uses that item as
// the menu's parent, anchor and context. Presses take effect through the event loop, so the tests
// wait with processUntil() until the catalog or the screen shows the result. TearDown() deletes
// the menu first, then fails the test if the shell collected warnings, and then destroys the
// fixture.
class ChatActionsMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture = std::make_unique<ChatsFixture>();
    shell().openSession();
    shell().go(u"/chats/irva"_s);
    ASSERT_TRUE(processUntil([&] { return context() != nullptr; }));
    shell().settle();
  }
  void TearDown() override {
    if (menu) delete menu.data();
    if (fixture) {
      EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join(u'\n').toStdString();
    }
    fixture.reset();
    drainEvents();
  }
  ShellHarness& shell() { return fixture->shell(); }
  QQuickItem* context() { return shell().visibleItem(u"conversation-irva"_s); }
  // Looks the chat up anew on each call and gives null once the catalog no longer holds it, so a
  // processUntil() condition built on it sees changes as they happen.
  chats::ChatSummaryPtr summary(const QString& id) { return shell().scope().read(chats::chatCatalogProvider).find(id); }

  // Opens the menu of `chatId` anchored on the conversation (a stand-in for a row).
  void open(const QString& chatId) {
    QQmlComponent component(&shell().engine());
    component.setData("import Velmo.Chats.ChatList\nChatActionsMenu {}", QUrl(u"qrc:/test/ChatActionsMenuHost.qml"_s));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // The values go in before the object completes; setting them afterwards would be too late for
    // any property that is required.
    QObject* created = component.createWithInitialProperties(
        {{u"parent"_s, QVariant::fromValue<QObject*>(context())},
         {u"summary"_s, chatId},
         {u"anchorItem"_s, QVariant::fromValue<QObject*>(context())},
         {u"context"_s, QVariant::fromValue<QObject*>(context())}},
        qmlContext(context()));
    ASSERT_NE(created, nullptr) << component.errorString().toStdString();
    // Owned by the conversation, as a row owns its menu.
    created->setParent(context());
    // A second open() in one test points menu at the new object; the earlier menu stays with the
    // conversation that owns it.
    menu = qobject_cast<QQuickItem*>(created);
    menu->setParentItem(context());
    QMetaObject::invokeMethod(created, "open");
    // ASSERT macros return from the function they stand in, which is why open() is void; a failure
    // here ends open(), not the calling test.
    ASSERT_TRUE(processUntil([&] { return shell().visibleItem(u"chat-action-profile"_s) != nullptr; }));
    shell().settle();
  }
  // Reads the accessible names in a fixed order, with "-" for an entry that is not visible, so
  // positions stay stable: index 3 is the pin entry whatever else is shown.
  QStringList itemNames() {
    QStringList names;
    for (const QString& action : {u"profile"_s, u"copy"_s, u"unread"_s, u"pin"_s, u"mute"_s, u"archive"_s, u"delete"_s}) {
      QQuickItem* item = shell().visibleItem(u"chat-action-"_s + action);
      names << (item ? QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name) : u"-"_s);
    }
    return names;
  }
  // Presses the menu's entry of `action` through its accessibility action.
  bool choose(const QString& action) {
    QQuickItem* item = shell().visibleItem(u"chat-action-"_s + action);
    if (!item) return false;
    const bool pressed = pressAccessible(QAccessible::queryAccessibleInterface(item));
    shell().settle();
    return pressed;
  }
  // Searches the whole window by role and accessible name, for controls outside the menu such as
  // the snack bar's Undo. It does not wait: a control that is not there yet gives false at once.
  bool press(QAccessible::Role role, const QString& name) {
    QAccessibleInterface* node = findAccessible(shell().window(), role, name);
    if (!node) return false;
    const bool pressed = pressAccessible(node);
    shell().settle();
    return pressed;
  }

  std::unique_ptr<ChatsFixture> fixture;
  // Becomes null by itself when the conversation takes its menu down with it, so TearDown() cannot
  // delete it twice.
  QPointer<QQuickItem> menu;
};

TEST_F(ChatActionsMenuTest, EntriesFollowTheChatsStateAndEveryControlIsNamed) {
  open(u"irva"_s);
  EXPECT_EQ(itemNames(), (QStringList{u"Open profile"_s, u"Copy name"_s,
                                      summary(u"irva"_s)->unread() > 0 || summary(u"irva"_s)->markedUnread()
                                          ? u"Mark as read"_s
                                          : u"Mark as unread"_s,
                                      summary(u"irva"_s)->pinned() ? u"Unpin chat"_s : u"Pin chat"_s,
                                      summary(u"irva"_s)->muted() ? u"Unmute notifications"_s : u"Mute notifications"_s,
                                      u"Archive chat"_s, u"Delete chat"_s}));
  EXPECT_TRUE(expectAccessibleTree(shell().window(), u"chat actions menu"_s));

  // Choosing "Pin chat" (or its opposite) closes the menu and flips the chat.
  const bool pinned = summary(u"irva"_s)->pinned();
  ASSERT_TRUE(choose(u"pin"_s));
  ASSERT_TRUE(processUntil([&] { return summary(u"irva"_s)->pinned() != pinned; }));
  EXPECT_EQ(shell().visibleItem(u"chat-action-profile"_s), nullptr);

  // Reopened, the entry reads the other way.
  open(u"irva"_s);
  // The flag was read before the press, so a chat that started pinned is now unpinned and offers
  // "Pin chat".
  EXPECT_EQ(itemNames()[3], pinned ? u"Pin chat"_s : u"Unpin chat"_s);
}

TEST_F(ChatActionsMenuTest, DeletingTheOpenChatAsksThenLeavesItsConversation) {
  open(u"irva"_s);
  ASSERT_TRUE(choose(u"delete"_s));
  ASSERT_TRUE(processUntil([&] { return shell().visibleItem(u"confirm-delete-chat"_s) != nullptr; }));
  shell().settle();
  QObject* dialog = shell().window()->contentItem()->findChild<QObject*>(u"chat-delete-confirmation"_s);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->property("title").toString(), u"Delete this chat?"_s);
  EXPECT_TRUE(dialog->property("destructive").toBool());
  EXPECT_TRUE(expectAccessibleTree(shell().window(), u"delete confirmation"_s));
  ASSERT_TRUE(pressAccessible(QAccessible::queryAccessibleInterface(shell().visibleItem(u"confirm-delete-chat"_s))));
  // The chat has to leave the catalog first; the route then falls back from the conversation to
  // the plain list.
  ASSERT_TRUE(processUntil([&] { return summary(u"irva"_s) == nullptr; }));
  ASSERT_TRUE(processUntil([&] { return shell().router().location() == u"/chats"_s; }));
}

TEST_F(ChatActionsMenuTest, CancellingTheConfirmationKeepsTheChat) {
  open(u"irva"_s);
  ASSERT_TRUE(choose(u"delete"_s));
  ASSERT_TRUE(processUntil([&] { return shell().visibleItem(u"confirm-delete-chat"_s) != nullptr; }));
  shell().settle();
  QQuickItem* cancel = shell().visibleItem(u"alert-dialog-cancel"_s);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(cancel)->text(QAccessible::Name), u"Cancel"_s);
  ASSERT_TRUE(pressAccessible(QAccessible::queryAccessibleInterface(cancel)));
  ASSERT_TRUE(processUntil([&] { return shell().visibleItem(u"confirm-delete-chat"_s) == nullptr; }));
  // Lets late events run, so that a deletion still queued behind the closing dialog would show up
  // in the checks below.
  drainEvents();
  EXPECT_NE(summary(u"irva"_s), nullptr);
  EXPECT_EQ(shell().router().location(), u"/chats/irva"_s);
}

TEST_F(ChatActionsMenuTest, ArchivingShowsAnUndoThatRestoresTheChat) {
  open(u"irva"_s);
  ASSERT_TRUE(choose(u"archive"_s));
  // Archiving keeps the chat in the catalog and only sets its flag; the null check keeps the
  // condition from dereferencing a missing chat.
  ASSERT_TRUE(processUntil([&] { return summary(u"irva"_s) && summary(u"irva"_s)->archived(); }));
  ASSERT_TRUE(processUntil([&] { return findAccessible(shell().window(), QAccessible::Button, u"Undo"_s) != nullptr; }));
  ASSERT_TRUE(press(QAccessible::Button, u"Undo"_s));
  ASSERT_TRUE(processUntil([&] { return !summary(u"irva"_s)->archived(); }));
}

}  // namespace
}  // namespace velmo::test
