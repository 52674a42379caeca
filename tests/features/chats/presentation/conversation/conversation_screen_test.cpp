// The conversation in the whole main window: opening a demonstration chat from the chats page,
// its header, history and search, the route's "search" and "message", the call buttons, and
// that every shown control carries an accessible name.
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/presentation/message_fixture.h"

#include "features/chats/application/chat_providers.h"

#include <cmath>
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

// Types `text` (letters and spaces) into whatever holds the keyboard focus.
void typeKeys(ShellHarness& shell, const QString& text) {
  for (const QChar c : text) QTest::keyClick(shell.window(), c.toLatin1());
  shell.settle();
}

// Opens the chat at `location` and waits for its history list to show rows (null when it never does).
QQuickItem* openHistory(ShellHarness& shell, const QString& location) {
  shell.openSession();
  shell.go(location);
  QQuickItem* list = nullptr;
  processUntil([&] {
    list = shell.visibleItem(QStringLiteral("history-list"));
    return list && list->property("count").toInt() > 0 && list->height() > 0;
  });
  return list && list->property("count").toInt() > 0 ? list : nullptr;
}

// Jumps to the oldest loaded message of the history `list`, as a search result does, and waits
// for "Back to position"; the message's id, or nothing when the jump never showed.
QString jumpToTheOldestMessage(ShellHarness& shell, QQuickItem* list) {
  auto* rows = list->property("model").value<QAbstractItemModel*>();
  const int idRole = rows->roleNames().key("messageId");
  const QString oldest = rows->data(rows->index(rows->rowCount() - 1, 0), idRole).toString();
  QMetaObject::invokeMethod(shell.visibleItem(QStringLiteral("conversation-history")), "openMessage",
                            Q_ARG(QVariant, oldest));
  return waitVisible(shell, "back-to-position") ? oldest : QString();
}

// The heading speaks what the header shows: a group's and the saved chat's own line, the direct
// chat's ". Demo conversation", in both languages.
TEST(ConversationScreenTest, TheHeadingSpeaksWhatTheHeaderShows) {
  struct Case {
    theme::LanguagePreference language;
    const char* chat;
    const char* heading;
  };
  const Case cases[] = {
      {theme::LanguagePreference::english, "irva", "Ирва Кравина. Demo conversation"},
      {theme::LanguagePreference::english, "team", "Команда Velmo. Demo group · local messages"},
      {theme::LanguagePreference::english, "saved", "Saved messages. Personal local notes"},
      {theme::LanguagePreference::russian, "irva", "Ирва Кравина. Демонстрационная переписка"},
      {theme::LanguagePreference::russian, "team", "Команда Velmo. Демогруппа · локальные сообщения"},
      {theme::LanguagePreference::russian, "saved", "Избранное. Личные локальные заметки"},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.heading);
    ChatsFixtureOptions options;
    options.shell.language = entry.language;
    ChatsFixture fixture(std::move(options));
    ShellHarness& shell = fixture.shell();
    shell.openSession();
    shell.go(QStringLiteral("/chats/") + QLatin1String(entry.chat));
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("conversation-") + QLatin1String(entry.chat)));
    QQuickItem* heading = shell.visibleItem("conversation-profile-area");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(heading)->text(QAccessible::Name), QString::fromUtf8(entry.heading));
    EXPECT_TRUE(QString::fromUtf8(entry.heading).endsWith(shell.visibleItem("conversation-status")->property("text").toString()) ||
                QLatin1String(entry.chat) == QLatin1String("irva"));
  }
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

// Sending while the history is scrolled far up brings the newest end into view, the sent message
// whole on screen, as it does when the reader is already at the bottom.
TEST(ConversationScreenTest, SendingWhileScrolledUpShowsTheSentMessage) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  // Low, so that the top of the chat lies beyond the rows made below the viewport.
  shell.resize(700, 420);
  seedFormattingChat(fixture.repository(), chatsFixtureNow().microsecondsSinceEpoch() / 1'000'000);
  shell.openSession();
  shell.go(QStringLiteral("/chats/saved"));
  QQuickItem* list = nullptr;
  ASSERT_TRUE(processUntil([&] {
    list = shell.visibleItem(QStringLiteral("history-list"));
    return list && list->property("count").toInt() > 0 && list->height() > 0;
  }));
  shell.settle();
  const auto bottomOf = [&] {
    return list->property("originY").toReal() + list->property("contentHeight").toReal() +
           list->property("bottomMargin").toReal() - list->height();
  };
  // Far up: beyond the rows the view keeps made below the viewport.
  list->setProperty("contentY", list->property("originY").toReal());
  shell.settle();
  ASSERT_GT(bottomOf() - list->property("contentY").toReal(), 450) << "the chat must scroll far";
  ASSERT_TRUE(waitVisible(shell, "latest-messages"));

  QQuickItem* editor = shell.visibleItem(QStringLiteral("message-editor"));
  ASSERT_NE(editor, nullptr);
  editor->forceActiveFocus();
  typeKeys(shell, QStringLiteral("sent from far up"));
  // Frame by frame, how far the list goes past its end once the newest row is made (the end is
  // then known): the glide stops there rather than carrying on to an estimate too far.
  double pastEnd = 0;
  const QMetaObject::Connection frames = QObject::connect(shell.window(), &QQuickWindow::afterAnimating, [&] {
    QQuickItem* newest = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, newest), Q_ARG(int, 0));
    if (newest) pastEnd = std::max(pastEnd, list->property("contentY").toReal() - bottomOf());
  });
  QTest::keyClick(shell.window(), Qt::Key_Return);
  auto* rows = list->property("model").value<QAbstractItemModel*>();
  const int textRole = rows->roleNames().key("text");
  ASSERT_TRUE(processUntil([&] {
    return rows->data(rows->index(0, 0), textRole).toString() == QStringLiteral("sent from far up");
  }));
  const auto newestRowShown = [&] {
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
    if (!row || !row->isVisible()) return false;
    const QRectF box = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
    return box.top() >= 0 && box.bottom() <= list->height() + 0.5;
  };
  EXPECT_TRUE(processUntil(newestRowShown, 3000)) << bottomOf() - list->property("contentY").toReal();
  // The row shows whole while the list still glides the last pixels to its end.
  const auto atEnd = [&] { return std::abs(bottomOf() - list->property("contentY").toReal()) < 0.5; };
  // The glide advances with the frames, and a loaded machine draws few of them.
  EXPECT_TRUE(processUntil(atEnd, 10000)) << bottomOf() - list->property("contentY").toReal();
  QObject::disconnect(frames);
  EXPECT_LT(pastEnd, 0.5);
  EXPECT_TRUE(waitGone(shell, "latest-messages"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// A forwarded message reads who sent it, then where it came from, then its text: the origin the
// bubble shows above the text, once.
TEST(ConversationScreenTest, AForwardedMessageReadsItsOriginBeforeItsText) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  ASSERT_NE(openHistory(shell, QStringLiteral("/chats/irva")), nullptr);
  auto timeline = shell.scope().read(chats::chatTimelineProvider(QStringLiteral("irva")).controller());
  const struct {
    const char* text;
    bool outgoing;
  } cases[] = {{"Тогда в субботу? 🌿", false}, {"Кофе за мной ☕", true}};
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    SCOPED_TRACE(text.toStdString());
    chats::ChatMessagePtr source;
    for (const chats::ChatMessagePtr& message : timeline->state().messages) {
      if (message->text() == text && !message->forwardedFrom()) source = message;
    }
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->outgoing(), c.outgoing);
    ASSERT_TRUE(await(timeline->forwardMessage(source->id(), QStringLiteral("irva"))));
    chats::ChatMessagePtr copy;
    ASSERT_TRUE(processUntil([&] {
      const chats::ChatMessagePtr newest = timeline->state().messages.value(0);
      if (newest && newest->forwardedFrom() && newest->text() == text) copy = newest;
      return copy != nullptr && shell.visibleItem(QStringLiteral("message-") + copy->id()) != nullptr;
    }));
    const QString author = copy->forwardedFrom()->author;
    EXPECT_FALSE(author.isEmpty());
    QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(shell.visibleItem(QStringLiteral("message-") + copy->id()));
    ASSERT_NE(tile, nullptr);
    const QString name = tile->text(QAccessible::Name);
    EXPECT_TRUE(name.startsWith(QStringLiteral("You, Forwarded from ") + author + QStringLiteral(", ") + text + QStringLiteral(", ")))
        << name.toStdString();
    EXPECT_EQ(name.count(QStringLiteral("Forwarded from")), 1) << name.toStdString();
  }
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// A jump centres its message from estimated row heights; at the oldest end the rows above settle
// afterwards, and the message must end up whole in view, in a tall and in a short list (the
// search results take half the height over it).
TEST(ConversationScreenTest, AJumpToTheOldestMessageShowsItWhole) {
  for (const int height : {800, 480}) {
    SCOPED_TRACE(height);
    ChatsFixture fixture;
    ShellHarness& shell = fixture.shell();
    shell.resize(1280, height);
    QQuickItem* list = openHistory(shell, QStringLiteral("/chats/irva"));
    ASSERT_NE(list, nullptr);
    const QString oldest = jumpToTheOldestMessage(shell, list);
    ASSERT_FALSE(oldest.isEmpty());
    const auto box = [&] {
      QQuickItem* row = shell.visibleItem(QStringLiteral("message-") + oldest);
      return row ? row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height())) : QRectF();
    };
    const auto whole = [&] {
      const QRectF shown = box();
      return !shown.isEmpty() && shown.top() >= -0.5 && shown.bottom() <= list->height() + 0.5;
    };
    EXPECT_TRUE(processUntil(whole, 3000)) << box().top() << " " << box().bottom() << " in " << list->height();
    // And it stays there once the jump has settled.
    processUntil([] { return false; }, 300);
    EXPECT_TRUE(whole()) << box().top() << " " << box().bottom() << " in " << list->height();
  }
}

// A jump to the oldest message (a search result) leaves the newest messages out of the loaded
// window; a message sent from there brings the newest end into view with the sent message whole.
TEST(ConversationScreenTest, SendingAfterAJumpFarUpShowsTheSentMessage) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  QQuickItem* list = openHistory(shell, QStringLiteral("/chats/irva"));
  ASSERT_NE(list, nullptr);
  auto* rows = list->property("model").value<QAbstractItemModel*>();
  ASSERT_FALSE(jumpToTheOldestMessage(shell, list).isEmpty());
  ASSERT_TRUE(waitVisible(shell, "latest-messages"));

  QQuickItem* editor = shell.visibleItem(QStringLiteral("message-editor"));
  ASSERT_NE(editor, nullptr);
  editor->forceActiveFocus();
  typeKeys(shell, QStringLiteral("sent from far up"));
  QTest::keyClick(shell.window(), Qt::Key_Return);
  const int textRole = rows->roleNames().key("text");
  const auto newestRowShown = [&] {
    if (rows->data(rows->index(0, 0), textRole).toString() != QStringLiteral("sent from far up")) return false;
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
    if (!row || !row->isVisible()) return false;
    const QRectF box = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
    return box.top() >= 0 && box.bottom() <= list->height() + 0.5;
  };
  EXPECT_TRUE(processUntil(newestRowShown, 3000))
      << rows->data(rows->index(0, 0), textRole).toString().toStdString() << " at "
      << list->property("contentY").toReal();
  EXPECT_TRUE(waitGone(shell, "latest-messages"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// After a jump, "Back to position" floats at the bottom-left; a reader at the newest end sees the
// last message whole above it, not under it, at both window widths.
TEST(ConversationScreenTest, BackToPositionLeavesTheLastMessageUncovered) {
  for (const int width : {1280, 700}) {
    SCOPED_TRACE(width);
    ChatsFixture fixture;
    ShellHarness& shell = fixture.shell();
    shell.resize(width, 800);
    shell.openSession();
    shell.go(QStringLiteral("/chats/irva"));
    QQuickItem* list = nullptr;
    ASSERT_TRUE(processUntil([&] {
      list = shell.visibleItem(QStringLiteral("history-list"));
      return list && list->property("count").toInt() > 0 && list->height() > 0;
    }));
    QQuickItem* history = shell.visibleItem(QStringLiteral("conversation-history"));
    ASSERT_NE(history, nullptr);
    auto* rows = list->property("model").value<QAbstractItemModel*>();
    const int count = rows->rowCount();
    const QString oldest = rows->data(rows->index(count - 1, 0), rows->roleNames().key("messageId")).toString();
    QMetaObject::invokeMethod(history, "openMessage", Q_ARG(QVariant, oldest));
    ASSERT_TRUE(waitVisible(shell, "back-to-position"));
    QQuickItem* button = shell.visibleItem(QStringLiteral("back-to-position"));
    // The reader goes down to the newest messages; the saved position stays.
    ASSERT_TRUE(waitVisible(shell, "latest-messages"));
    press(shell, QStringLiteral("latest-messages"));
    ASSERT_NE(shell.visibleItem(QStringLiteral("back-to-position")), nullptr);
    const auto newestClear = [&] {
      QQuickItem* row = nullptr;
      QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
      if (!row || !row->isVisible()) return false;
      const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
      return box.bottom() <= button->mapToScene(QPointF(0, 0)).y();
    };
    EXPECT_TRUE(processUntil(newestClear)) << [&] {
      QQuickItem* row = nullptr;
      QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
      return QStringLiteral("row %1 bottom %2 button %3 margin %4 y %5 end %6")
          .arg(row != nullptr)
          .arg(row ? row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).bottom() : -1)
          .arg(button->mapToScene(QPointF(0, 0)).y())
          .arg(list->property("bottomMargin").toReal())
          .arg(list->property("contentY").toReal())
          .arg(list->property("originY").toReal() + list->property("contentHeight").toReal() +
               list->property("bottomMargin").toReal() - list->height())
          .toStdString();
    }();
    // Going back drops the button.
    press(shell, QStringLiteral("back-to-position"));
    EXPECT_TRUE(waitGone(shell, "back-to-position"));
    EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
  }
}

// A persistent snack bar ("Chat archived" with "Undo" stays until replaced) sits above the
// composer and its reply bar at both window sizes, and drops back once the conversation is gone.
TEST(ConversationScreenTest, APersistentSnackBarSitsAboveTheComposer) {
  for (const QSize size : {QSize(1280, 800), QSize(700, 800)}) {
    SCOPED_TRACE(size.width());
    ChatsFixture fixture;
    ShellHarness& shell = fixture.shell();
    shell.resize(size.width(), size.height());
    shell.openSession();
    shell.go(QStringLiteral("/chats/irva"));
    ASSERT_TRUE(waitVisible(shell, "message-editor"));
    ASSERT_TRUE(processUntil([&] { return shell.scope().read(chats::chatTimelineProvider(QStringLiteral("irva"))).loaded; }));
    auto compositions = shell.scope().read(chats::chatCompositionProvider.controller());
    const auto messages = shell.scope().read(chats::chatTimelineProvider(QStringLiteral("irva"))).messages;
    ASSERT_FALSE(messages.isEmpty());
    ASSERT_TRUE(compositions->startReply(QStringLiteral("irva"), messages.first()));
    ASSERT_TRUE(waitVisible(shell, "message-context-bar"));

    QQuickItem* host = shell.anyItem(QStringLiteral("velmo-snack-bar-host"));
    ASSERT_NE(host, nullptr);
    QMetaObject::invokeMethod(host, "show", Q_ARG(QVariant, QStringLiteral("Chat archived")), Q_ARG(QVariant, true),
                              Q_ARG(QVariant, QStringLiteral("Undo")), Q_ARG(QVariant, QVariant()));
    ASSERT_TRUE(waitVisible(shell, "snack-bar"));
    QQuickItem* bar = shell.visibleItem(QStringLiteral("snack-bar"));
    QQuickItem* composer = shell.visibleItem(QStringLiteral("message-composer"));
    ASSERT_NE(composer, nullptr);
    const auto barBottom = [&] { return bar->mapToScene(QPointF(0, bar->height())).y(); };
    const auto composerTop = [&] { return composer->mapToScene(QPointF(0, 0)).y(); };
    EXPECT_TRUE(processUntil([&] { return barBottom() <= composerTop() - 8; })) << barBottom() << " " << composerTop();
    // The bar stays clear as the composer grows with a longer text.
    QQuickItem* editor = shell.visibleItem(QStringLiteral("message-editor"));
    editor->setProperty("text", QStringLiteral("one\ntwo\nthree\nfour"));
    shell.settle();
    EXPECT_TRUE(processUntil([&] { return barBottom() <= composerTop() - 8; })) << barBottom() << " " << composerTop();

    // Without a conversation on screen the bar returns to the window's bottom.
    shell.go(size.width() < 760 ? QStringLiteral("/chats") : QStringLiteral("/contacts"));
    EXPECT_TRUE(processUntil([&] { return barBottom() >= shell.window()->height() - 20; })) << barBottom();
    EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
  }
}

QString focusedName(ShellHarness& shell) {
  QQuickItem* at = shell.window()->activeFocusItem();
  return at ? at->objectName() : QStringLiteral("<none>");
}

// A chat opened by a click or by the accessibility press takes the keyboard at once: Ctrl+F opens
// its search. Closing the search, by Escape or "Close search", gives the keyboard to the
// composer: later typing goes into the message, and the search reopens empty.
TEST(ConversationScreenTest, TheOpenedChatTakesTheKeyboardAndClosingTheSearchReturnsIt) {
  for (const bool byMouse : {true, false}) {
    for (const bool byEscape : {true, false}) {
      SCOPED_TRACE(std::string(byMouse ? "click" : "press") + (byEscape ? ", Escape" : ", Close search"));
      ChatsFixture fixture;
      ShellHarness& shell = fixture.shell();
      ASSERT_TRUE(shell.activate());
      shell.openSession();
      ASSERT_TRUE(waitVisible(shell, "chat-tile-irva"));
      QQuickItem* row = shell.visibleItem(QStringLiteral("chat-tile-irva"));
      row->forceActiveFocus();
      if (byMouse) {
        QTest::mouseClick(shell.window(), Qt::LeftButton, Qt::NoModifier,
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        shell.settle();
      } else {
        press(shell, QStringLiteral("chat-tile-irva"));
      }
      ASSERT_TRUE(waitVisible(shell, "conversation-irva"));
      EXPECT_TRUE(processUntil([&] { return focusedName(shell) == QStringLiteral("message-editor"); }))
          << focusedName(shell).toStdString();

      QTest::keyClick(shell.window(), Qt::Key_F, Qt::ControlModifier);
      shell.settle();
      ASSERT_TRUE(waitVisible(shell, "message-search"));
      EXPECT_TRUE(processUntil([&] { return focusedName(shell) == QStringLiteral("message-search"); }))
          << focusedName(shell).toStdString();
      typeKeys(shell, QStringLiteral("demo"));
      shell.settle();

      if (byEscape) {
        QTest::keyClick(shell.window(), Qt::Key_Escape);
        shell.settle();
      } else {
        press(shell, QStringLiteral("message-search-close"));
      }
      EXPECT_TRUE(waitGone(shell, "message-search"));
      EXPECT_TRUE(processUntil([&] { return focusedName(shell) == QStringLiteral("message-editor"); }))
          << focusedName(shell).toStdString();
      typeKeys(shell, QStringLiteral("hi"));
      shell.settle();
      EXPECT_EQ(shell.visibleItem(QStringLiteral("message-editor"))->property("text").toString(), QStringLiteral("hi"));
      press(shell, QStringLiteral("conversation-search"));
      ASSERT_TRUE(waitVisible(shell, "message-search"));
      EXPECT_EQ(shell.visibleItem(QStringLiteral("message-search"))->property("text").toString(), QString());
      EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
    }
  }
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
  // A screen reader meets the rows on screen: once the list has laid the oldest one out there.
  EXPECT_TRUE(processUntil([&] { return findAccessible(shell.window(), QAccessible::StaticText, oldestDate) != nullptr; }))
      << dumpAccessibleTree(shell.window()).toStdString();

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
