// The conversation in the whole main window: opening a demonstration chat from the chats page,
// its header, history and search, the route's "search" and "message", the call buttons, and
// that every shown control carries an accessible name.
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/presentation/message_fixture.h"

#include "features/chats/application/chat_providers.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QQuickWindow>
#include <QTest>

#include "support/accessibility_tree.h"
#include "support/test_support.h"

namespace velmo::test {
namespace {

void press(ShellHarness& shell, const QString& name) {
  QQuickItem* item = shell.visibleItem(name);
  ASSERT_NE(item, nullptr) << name.toStdString();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  ASSERT_NE(accessible, nullptr);
  ASSERT_NE(accessible->actionInterface(), nullptr);
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  shell.settle();
}

TEST(ConversationScreenTest, OpensADemoChatFromTheChatsPage) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  ASSERT_TRUE(waitVisible(shell, "chat-tile-irva")) << shell.warnings().join('\n').toStdString()
                                                   << (shell.visibleItem("chats-screen") ? " screen" : " no screen");
  press(shell, "chat-tile-irva");
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats/irva"));
  ASSERT_TRUE(waitVisible(shell, "conversation-irva")) << shell.warnings().join('\n').toStdString();
  QQuickItem* heading = shell.visibleItem("conversation-profile-area");
  ASSERT_NE(heading, nullptr);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(heading);
  EXPECT_EQ(accessible->role(), QAccessible::Heading);
  EXPECT_TRUE(accessible->text(QAccessible::Name).endsWith(QStringLiteral(". Demo conversation")));
  EXPECT_EQ(shell.visibleItem("conversation-status")->property("text").toString(),
            QStringLiteral("Demo conversation · local messages"));
  // The history shows rows with a date pill on the oldest one.
  ASSERT_TRUE(processUntil([&] {
    QQuickItem* list = shell.visibleItem("history-list");
    return list && list->property("count").toInt() > 0;
  }));
  // The oldest loaded row always carries a date pill.
  auto* rows = shell.visibleItem("history-list")->property("model").value<QAbstractItemModel*>();
  ASSERT_NE(rows, nullptr);
  const int pillRole = rows->roleNames().key("showDatePill");
  EXPECT_TRUE(rows->data(rows->index(rows->rowCount() - 1, 0), pillRole).toBool());

  // The call buttons open a call window for this chat.
  press(shell, "conversation-video-call");
  ASSERT_TRUE(processUntil([&] { return shell.flush().log.contains(QStringLiteral("open:irva")); }));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// A changed message re-reads the whole of its own row only; the other rows re-read just the roles
// that follow their neighbours, so one change never re-binds every shown tile.
TEST(ConversationScreenTest, AChangedMessageRebindsOnlyItsOwnRow) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  ASSERT_TRUE(waitVisible(shell, "chat-tile-irva"));
  press(shell, "chat-tile-irva");
  ASSERT_TRUE(processUntil([&] {
    QQuickItem* list = shell.visibleItem("history-list");
    return list && list->property("count").toInt() > 2;
  }));
  auto* rows = shell.visibleItem("history-list")->property("model").value<QAbstractItemModel*>();
  ASSERT_NE(rows, nullptr);
  const int idRole = rows->roleNames().key("messageId");
  const int messageRole = rows->roleNames().key("message");
  const int changedRow = 1;
  const QString id = rows->data(rows->index(changedRow, 0), idRole).toString();
  const QVariant before = rows->data(rows->index(changedRow, 0), messageRole);

  struct Change {
    int first;
    int last;
    QList<int> roles;
  };
  QList<Change> changes;
  QObject::connect(rows, &QAbstractItemModel::dataChanged, rows,
                   [&](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                     changes.append({first.row(), last.row(), roles});
                   });
  auto timeline = shell.scope().read(chats::chatTimelineProvider(QStringLiteral("irva")).controller());
  ASSERT_TRUE(await(timeline->toggleReaction(id, QStringLiteral("👍"))));
  shell.settle();
  ASSERT_EQ(rows->data(rows->index(changedRow, 0), idRole).toString(), id);
  ASSERT_NE(rows->data(rows->index(changedRow, 0), messageRole), before);

  int wholeRowChanges = 0;
  for (const Change& change : changes) {
    if (!change.roles.isEmpty()) {
      EXPECT_FALSE(change.roles.contains(messageRole));
      continue;
    }
    ++wholeRowChanges;
    EXPECT_EQ(change.first, changedRow);
    EXPECT_EQ(change.last, changedRow);
  }
  EXPECT_GE(wholeRowChanges, 1);
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ConversationScreenTest, SearchOpensFromTheRouteOnceAndClosingDropsTheQuery) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  shell.go(QStringLiteral("/chats/irva?search=1&message=irva-example-0"));
  ASSERT_TRUE(waitVisible(shell, "message-search"));
  QQuickItem* field = shell.visibleItem("message-search");
  field->setProperty("text", QStringLiteral("привет"));
  ASSERT_TRUE(waitVisible(shell, "message-search-count"));
  ASSERT_TRUE(processUntil([&] {
    QQuickItem* count = shell.visibleItem("message-search-count");
    return count && count->property("text").toString().endsWith(QStringLiteral(" results"));
  }));
  press(shell, "message-search-result-0");
  ASSERT_TRUE(waitVisible(shell, "back-to-position"));

  press(shell, "message-search-close");
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats/irva"));
  EXPECT_EQ(shell.visibleItem("message-search"), nullptr);
  // The plain route does not reopen the bar; the header's search action does.
  shell.settle();
  EXPECT_EQ(shell.visibleItem("message-search"), nullptr);
  press(shell, "conversation-search");
  EXPECT_NE(shell.visibleItem("message-search"), nullptr);
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// Escape inside the history clears a selection first and only then closes the search; a message
// of another chat opens that chat's route with "?message=", one of this chat opens in place.
TEST(ConversationScreenTest, EscapeClearsTheSelectionBeforeTheSearchAndSourcesOpen) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  shell.go(QStringLiteral("/chats/irva?search=1"));
  ASSERT_TRUE(waitVisible(shell, "message-search"));
  ASSERT_TRUE(processUntil([&] {
    QQuickItem* list = shell.visibleItem("history-list");
    return list && list->property("count").toInt() > 0;
  }));
  QQuickItem* history = shell.visibleItem("conversation-history");
  ASSERT_NE(history, nullptr);
  auto* rows = shell.visibleItem("history-list")->property("model").value<QAbstractItemModel*>();
  ASSERT_NE(rows, nullptr);
  const QString first = rows->data(rows->index(0, 0), rows->roleNames().key("messageId")).toString();
  QMetaObject::invokeMethod(rows, "toggleSelection", Q_ARG(QString, first));
  EXPECT_TRUE(rows->property("selecting").toBool());
  EXPECT_TRUE(rows->data(rows->index(0, 0), rows->roleNames().key("selected")).toBool());

  history->forceActiveFocus();
  QTest::keyClick(shell.window(), Qt::Key_Escape);
  shell.settle();
  EXPECT_FALSE(rows->property("selecting").toBool());
  EXPECT_NE(shell.visibleItem("message-search"), nullptr);
  QTest::keyClick(shell.window(), Qt::Key_Escape);
  shell.settle();
  EXPECT_EQ(shell.visibleItem("message-search"), nullptr);

  QMetaObject::invokeMethod(history, "openSource", Q_ARG(QVariant, QStringLiteral("irva")),
                            Q_ARG(QVariant, QStringLiteral("irva-example-0")));
  ASSERT_TRUE(waitVisible(shell, "back-to-position"));
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats/irva"));
  QMetaObject::invokeMethod(history, "openSource", Q_ARG(QVariant, QStringLiteral("team")),
                            Q_ARG(QVariant, QStringLiteral("a b&c")));
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats/team?message=a%20b%26c"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// The session remembers each chat's distance from the newest end: switching to another chat and
// back puts the reader where they were; a route message placed the reader instead; a new session
// starts at the newest end.
TEST(ConversationScreenTest, ReopenedChatReturnsToItsReadingPosition) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.resize(700, 800);
  seedFormattingChat(fixture.repository(), chatsFixtureNow().microsecondsSinceEpoch() / 1'000'000);
  shell.openSession();
  const auto openChat = [&](const QString& location) -> QQuickItem* {
    shell.go(location);
    QQuickItem* list = nullptr;
    processUntil([&] {
      list = shell.visibleItem(QStringLiteral("history-list"));
      return list && list->property("count").toInt() > 0 && list->height() > 0;
    }, 3000);
    shell.settle();
    return list;
  };
  // Distances from the newest end, the list's margins included.
  const auto bottomOf = [](QQuickItem* list) {
    return list->property("originY").toReal() + list->property("contentHeight").toReal() +
           list->property("bottomMargin").toReal() - list->height();
  };
  const auto fromNewest = [&](QQuickItem* list) { return bottomOf(list) - list->property("contentY").toReal(); };
  QQuickItem* list = openChat(QStringLiteral("/chats/saved"));
  ASSERT_NE(list, nullptr);
  EXPECT_NEAR(fromNewest(list), 0, 0.5);
  const qreal end = bottomOf(list);
  ASSERT_GT(end - list->property("originY").toReal(), 200) << "the chat must scroll";
  list->setProperty("contentY", end - 150);
  shell.settle();

  list = openChat(QStringLiteral("/chats/irva"));
  ASSERT_NE(list, nullptr);
  list = openChat(QStringLiteral("/chats/saved"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(processUntil([&] { return std::abs(fromNewest(list) - 150) < 0.5; }))
      << fromNewest(list);

  // A message in the route places the reader itself.
  auto* rows = list->property("model").value<QAbstractItemModel*>();
  const QString newest = rows->data(rows->index(0, 0), rows->roleNames().key("messageId")).toString();
  list = openChat(QStringLiteral("/chats/irva"));
  list = openChat(QStringLiteral("/chats/saved?message=") + newest);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(processUntil([&] { return fromNewest(list) < 100; })) << fromNewest(list);

  // A new session forgets every position.
  shell.closeSession();
  shell.openSession();
  list = openChat(QStringLiteral("/chats/saved"));
  ASSERT_NE(list, nullptr);
  EXPECT_NEAR(fromNewest(list), 0, 0.5);
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// A small walk of the accessibility tree of the open conversation: every control that can be
// pressed has a name.
TEST(ConversationScreenTest, EveryShownControlHasAName) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  shell.go(QStringLiteral("/chats/team?search=1"));
  ASSERT_TRUE(waitVisible(shell, "message-search"));
  QStringList unnamed;
  int pressable = 0;
  std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
    if (!node || depth > 60) return;
    if (node->state().invisible) return;
    const QAccessible::Role role = node->role();
    if (role == QAccessible::Button || role == QAccessible::EditableText || role == QAccessible::Heading) {
      ++pressable;
      if (node->text(QAccessible::Name).trimmed().isEmpty()) {
        QObject* object = node->object();
        unnamed << (object ? object->objectName() + QStringLiteral(" (") + object->metaObject()->className() + ")"
                           : QStringLiteral("?"));
      }
    }
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
  };
  walk(QAccessible::queryAccessibleInterface(shell.window()), 0);
  EXPECT_GT(pressable, 5);
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
  for (const char* name : {"conversation-voice-call", "conversation-video-call", "conversation-search",
                           "conversation-profile", "message-search-close"}) {
    QQuickItem* item = shell.visibleItem(QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
  }
  const QStringList expected = {"Voice call", "Video call", "Search messages", "Contact profile", "Close search"};
  QStringList names;
  for (const char* name : {"conversation-voice-call", "conversation-video-call", "conversation-search",
                           "conversation-profile", "message-search-close"}) {
    names << QAccessible::queryAccessibleInterface(shell.visibleItem(QString::fromLatin1(name)))->text(QAccessible::Name);
  }
  EXPECT_EQ(names, expected);
}

// What the screen shows a screen reader can reach: the pinned message, the date separators, who
// wrote each message (own ones included, in a direct chat too) and the search's result count;
// and the containers it meets are named, each popup once.
TEST(ConversationScreenTest, PinnedMessageDatesSendersAndTheResultCountAreRead) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  shell.go(QStringLiteral("/chats/irva"));
  ASSERT_TRUE(waitVisible(shell, "conversation-irva"));
  ASSERT_TRUE(processUntil([&] {
    QQuickItem* list = shell.visibleItem("history-list");
    return list && list->property("count").toInt() > 0;
  }));
  shell.settle();
  const QString tree = dumpAccessibleTree(shell.window());
  EXPECT_NE(findAccessible(shell.window(), QAccessible::StaticText,
                           QStringLiteral("Pinned message: Встречаемся в 10:30 у кофейни")),
            nullptr)
      << tree.toStdString();

  auto* rows = shell.visibleItem("history-list")->property("model").value<QAbstractItemModel*>();
  ASSERT_NE(rows, nullptr);
  const int labelRole = rows->roleNames().key("dateLabel");
  const QString oldestDate = rows->data(rows->index(rows->rowCount() - 1, 0), labelRole).toString();
  ASSERT_FALSE(oldestDate.isEmpty());
  // The oldest row in view (4: ListView.Contain).
  QMetaObject::invokeMethod(shell.visibleItem("history-list"), "positionViewAtIndex", Q_ARG(int, rows->rowCount() - 1),
                            Q_ARG(int, 4));
  shell.settle();
  EXPECT_NE(findAccessible(shell.window(), QAccessible::StaticText, oldestDate), nullptr) << tree.toStdString();

  int own = 0;
  int theirs = 0;
  for (QAccessibleInterface* node : shownAccessibleNodes(shell.window())) {
    if (node->role() != QAccessible::ListItem || !node->object() ||
        !node->object()->objectName().startsWith(QStringLiteral("message-")))
      continue;
    const QString name = node->text(QAccessible::Name);
    if (name.endsWith(QStringLiteral(", Delivered")) || name.endsWith(QStringLiteral(", Read"))) {
      ++own;
      EXPECT_TRUE(name.startsWith(QStringLiteral("You, "))) << name.toStdString();
    } else {
      ++theirs;
      EXPECT_FALSE(name.startsWith(QStringLiteral("You, "))) << name.toStdString();
    }
  }
  EXPECT_GT(own, 0);
  EXPECT_GT(theirs, 0);

  shell.go(QStringLiteral("/chats/irva?search=1"));
  ASSERT_TRUE(waitVisible(shell, "message-search"));
  shell.visibleItem("message-search")->setProperty("text", QStringLiteral("привет"));
  ASSERT_TRUE(processUntil([&] {
    QQuickItem* count = shell.visibleItem("message-search-count");
    return count && count->property("text").toString().endsWith(QStringLiteral(" results"));
  }));
  const QString count = shell.visibleItem("message-search-count")->property("text").toString();
  EXPECT_NE(findAccessible(shell.window(), QAccessible::StaticText, count), nullptr)
      << dumpAccessibleTree(shell.window()).toStdString();
  const QStringList structure = accessibilityStructureProblems(shell.window());
  EXPECT_TRUE(structure.isEmpty()) << structure.join('\n').toStdString();
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
