// The conversation pane: which state it shows without a conversation, for the catalog's state and
// the route's chat id, and a chat opened from another in the view that shows one.
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/presentation/conversation_media_fixture.h"
#include "features/chats/presentation/media_fixture.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTest>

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

// The shown history list once it holds rows, or null.
QQuickItem* shownHistory(ShellHarness& shell) {
  QQuickItem* list = nullptr;
  processUntil([&] {
    list = shell.visibleItem(QStringLiteral("history-list"));
    return list && list->property("count").toInt() > 0 && list->height() > 0;
  }, 15000);
  shell.settle();
  return list && list->property("count").toInt() > 0 ? list : nullptr;
}

QSet<QQuickItem*> rowsOf(QQuickItem* list) {
  const auto* content = list->property("contentItem").value<QQuickItem*>();
  const QList<QQuickItem*> rows = content ? content->childItems() : QList<QQuickItem*>();
  return {rows.cbegin(), rows.cend()};
}

// The messages the list's visible rows show.
QSet<QString> shownMessages(QQuickItem* list) {
  QSet<QString> ids;
  for (QQuickItem* row : rowsOf(list)) {
    if (row->isVisible() && row->opacity() > 0) ids.insert(row->property("messageId").toString());
  }
  ids.remove(QString());
  return ids;
}

QString focusedName(ShellHarness& shell) {
  QQuickItem* at = shell.window()->activeFocusItem();
  return at ? at->objectName() : QStringLiteral("<none>");
}

QString editorText(ShellHarness& shell) {
  QQuickItem* editor = shell.visibleItem(QStringLiteral("message-editor"));
  return editor ? editor->property("text").toString() : QStringLiteral("<none>");
}

// A chat opened from another, on a wide and on a narrow window, is shown by the view that showed
// the first: its history binds the rows it made to the new chat's messages. What belongs to a chat
// follows the chat: the draft, the open search, the selection, the open profile; the new chat takes
// the keyboard as a new view does.
TEST(ConversationPaneTest, AChatOpenedFromAnotherTakesTheRowsTheFirstMade) {
  for (const int width : {1280, 700}) {
    SCOPED_TRACE(width);
    ChatsFixture fixture;
    ShellHarness& shell = fixture.shell();
    ASSERT_TRUE(shell.activate());
    shell.resize(width, 800);
    shell.openSession();
    shell.go(QStringLiteral("/chats/team"));
    QQuickItem* list = shownHistory(shell);
    ASSERT_NE(list, nullptr);
    const QPointer<QQuickItem> view(shell.visibleItem(QStringLiteral("conversation-team")));
    ASSERT_TRUE(view);
    const QSet<QQuickItem*> made = rowsOf(list);
    const QSet<QString> teamMessages = shownMessages(list);
    ASSERT_FALSE(teamMessages.isEmpty());
    QObject* history = shell.visibleItem(QStringLiteral("conversation-history"))->property("history").value<QObject*>();
    ASSERT_NE(history, nullptr);
    QMetaObject::invokeMethod(history, "toggleSelection", Q_ARG(QString, *teamMessages.cbegin()));
    shell.settle();
    ASSERT_TRUE(history->property("selecting").toBool());
    const QPointer<QQuickItem> firstList(list);
    ASSERT_TRUE(processUntil([&] { return focusedName(shell) == QStringLiteral("message-editor"); }, 15000));
    for (const char c : {'d', 'r', 'a', 'f', 't'}) QTest::keyClick(shell.window(), c);
    QTest::keyClick(shell.window(), Qt::Key_F, Qt::ControlModifier);
    shell.settle();
    ASSERT_TRUE(waitVisible(shell, "message-search", 10000));
    QMetaObject::invokeMethod(shell.visibleItem(QStringLiteral("conversation-profile")), "clicked");
    shell.settle();
    const QString inspector = width > 1000 ? QStringLiteral("inline-chat-inspector") : QStringLiteral("chat-inspector-overlay");
    ASSERT_TRUE(waitVisible(shell, inspector, 10000));

    shell.go(QStringLiteral("/chats/irva"));
    // Until the new chat's first page is in, the first chat's rows are not shown under its header.
    EXPECT_TRUE(!firstList->isVisible() || !shownMessages(firstList).intersects(teamMessages));
    list = shownHistory(shell);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shell.visibleItem(QStringLiteral("conversation-irva")), view.data());
    EXPECT_EQ(shell.visibleItem(QStringLiteral("conversation-team")), nullptr);
    EXPECT_EQ(shell.visibleItem(QStringLiteral("conversation-history"))->property("chatId").toString(),
              QStringLiteral("irva"));
    EXPECT_EQ(list, firstList.data());
    EXPECT_TRUE(rowsOf(list).intersects(made));
    // The first chat's rows went at once: none lingers, fading, over the new chat's.
    EXPECT_FALSE(shownMessages(list).intersects(teamMessages));
    EXPECT_EQ(shell.visibleItem(QStringLiteral("message-search")), nullptr);
    EXPECT_FALSE(history->property("selecting").toBool());
    EXPECT_EQ(shell.visibleItem(inspector), nullptr);
    EXPECT_TRUE(processUntil([&] { return focusedName(shell) == QStringLiteral("message-editor"); }))
        << focusedName(shell).toStdString();
    EXPECT_EQ(editorText(shell), QString());

    shell.go(QStringLiteral("/chats/team"));
    ASSERT_NE(shownHistory(shell), nullptr);
    EXPECT_EQ(shell.visibleItem(QStringLiteral("conversation-team")), view.data());
    EXPECT_TRUE(processUntil([&] { return editorText(shell) == QStringLiteral("draft"); })) << editorText(shell).toStdString();
    EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
  }
}

// A chat of media opened from a chat of text, and the text chat again: each shows its own rows
// whole, in the same view. Rows with an album are made for it; the others come from the list's pool
// and take their own heights as they come.
TEST(ConversationPaneTest, AChatOfMediaOpenedFromAChatOfTextShowsItsOwnRows) {
  for (const bool album : {true, false}) {
    SCOPED_TRACE(album ? "with an album" : "photos of their own");
    ChatsFixtureOptions options;
    options.shell.size = QSize(1280, 1000);
    options.shell.overrides.push_back(mediaStoreOverride(mediaFixtureStore()));
    ChatsFixture fixture(std::move(options));
    ShellHarness& shell = fixture.shell();
    seedConversationMedia(fixture.repository(), QStringLiteral("tarvin"), album);
    // Read, so that the chat opens at its newest end: an unread message would take the reader up to
    // it once the read position is in, a few frames after the rows.
    await(fixture.repository().markRead(QStringLiteral("tarvin")));
    shell.openSession();
    shell.go(QStringLiteral("/chats/irva"));
    QQuickItem* list = shownHistory(shell);
    ASSERT_NE(list, nullptr);
    const QPointer<QQuickItem> view(shell.visibleItem(QStringLiteral("conversation-irva")));
    ASSERT_TRUE(view);
    const QSet<QString> irvaMessages = shownMessages(list);

    shell.go(QStringLiteral("/chats/tarvin"));
    ASSERT_TRUE(waitVisible(shell, "message-attachment-itinerary.pdf", 10000)) << shell.warnings().join('\n').toStdString();
    ASSERT_TRUE(waitVisible(shell, album ? "album-tile-1" : "message-attachment-pier.jpg", 10000));
    EXPECT_EQ(shell.visibleItem(QStringLiteral("conversation-tarvin")), view.data());
    EXPECT_FALSE(shownMessages(list).intersects(irvaMessages));
    QQuickItem* newest = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, newest), Q_ARG(int, 0));
    ASSERT_NE(newest, nullptr);
    // The newest row ends on screen, at the list's bottom edge, and no two rows overlap.
    const QPointF bottom = newest->mapToItem(list, QPointF(0, newest->height()));
    EXPECT_LE(bottom.y(), list->height() + 0.5);
    QList<QQuickItem*> rows;
    for (int i = 0;; ++i) {
      QQuickItem* row = nullptr;
      QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
      if (!row) break;
      rows.append(row);
    }
    for (int i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i]->y() + rows[i]->height(), rows[i - 1]->y() + 0.5) << i;

    shell.go(QStringLiteral("/chats/irva"));
    ASSERT_NE(shownHistory(shell), nullptr);
    EXPECT_TRUE(processUntil([&] { return shownMessages(list).intersects(irvaMessages); }));
    EXPECT_EQ(shell.visibleItem(QStringLiteral("message-attachment-itinerary.pdf")), nullptr);
    EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
  }
}

}  // namespace
}  // namespace velmo::test
