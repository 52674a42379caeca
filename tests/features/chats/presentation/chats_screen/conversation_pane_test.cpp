// The conversation pane without a conversation: which state it shows for the catalog's state and
// the route's chat id.
#include "features/chats/presentation/chats_fixture.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>

#include "support/test_support.h"

namespace velmo::test {
namespace {

QQuickItem* createPane(ShellHarness& shell, const QByteArray& properties) {
  QQmlComponent component(&shell.engine());
  component.setData("import QtQuick\nimport Velmo.Chats\nConversationContent { width: 600; height: 500; " + properties +
                        " }",
                    QUrl(QStringLiteral("file:///velmo-tests/Pane.qml")));
  auto* pane = qobject_cast<QQuickItem*>(component.create());
  if (!pane) {
    ADD_FAILURE() << component.errorString().toStdString();
    return nullptr;
  }
  pane->setParentItem(shell.window()->contentItem());
  pane->setZ(100);
  shell.settle();
  return pane;
}

QString shownState(QQuickItem* pane) {
  const char* names[] = {"conversation-loading", "conversation-failed", "empty-chats-view", "conversation-choose",
                         "conversation-not-found"};
  QStringList shown;
  for (const char* name : names) {
    auto* item = pane->findChild<QQuickItem*>(QString::fromLatin1(name));
    if (item && item->isVisible()) shown << QString::fromLatin1(name);
  }
  return shown.join(u',');
}

TEST(ConversationPaneTest, ShowsOneStateByPrecedence) {
  const struct {
    const char* properties;
    const char* shown;
  } cases[] = {
      {"catalogLoading: true; catalogFailed: true; chatId: 'a'", "conversation-loading"},
      {"catalogFailed: true; chatId: 'a'", "conversation-failed"},
      {"hasChats: false", "empty-chats-view"},
      {"hasChats: true", "conversation-choose"},
      {"hasChats: true; chatId: 'missing'", "conversation-not-found"},
      {"hasChats: false; chatId: ''", "conversation-not-found"},
  };
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.properties);
    QQuickItem* pane = createPane(shell, c.properties);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(shownState(pane), QString::fromLatin1(c.shown));
    delete pane;
  }
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

QObject* visibleAction(QQuickItem* root) {
  for (QObject* action : root->findChildren<QObject*>(QStringLiteral("state-view-action"))) {
    if (qobject_cast<QQuickItem*>(action)->isVisible()) return action;
  }
  return nullptr;
}

TEST(ConversationPaneTest, ActionsRetryAndGoBackToTheChats) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  // An unknown chat on the chats page: "Back to chats" navigates through the page's own context.
  shell.go(QStringLiteral("/chats/missing"));
  QQuickItem* notFound = shell.visibleItem(QStringLiteral("conversation-not-found"));
  ASSERT_NE(notFound, nullptr);
  QObject* visibleBack = visibleAction(notFound);
  ASSERT_NE(visibleBack, nullptr);
  EXPECT_EQ(visibleBack->property("text").toString(), QStringLiteral("Back to chats"));
  QMetaObject::invokeMethod(visibleBack, "clicked");
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));

  QQuickItem* failed = createPane(shell, "catalogFailed: true; property int retries: 0; retry: function() { retries++ }");
  ASSERT_NE(failed, nullptr);
  QObject* retry = visibleAction(failed);
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->property("text").toString(), QStringLiteral("Try again"));
  QMetaObject::invokeMethod(retry, "clicked");
  EXPECT_EQ(failed->property("retries").toInt(), 1);
  delete failed;
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
