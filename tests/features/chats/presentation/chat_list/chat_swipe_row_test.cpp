// The swipe rows and the preview's chat state over the demonstration chats: one open row at a time,
// a full swipe that runs its action and returns, a cancelled drag that never runs one, and the
// preview told to go when the session changes or its chat is deleted.
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/chat_list/chat_actions_model.h"
#include "features/chats/presentation/chat_list/chat_swipe_row_model.h"
#include "support/accessibility_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace velmo::test {
namespace {

using namespace Qt::StringLiterals;
using chats::ChatSwipeRowModel;

class ChatSwipeRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture = std::make_unique<ChatsFixture>();
    shell().openSession();
    shell().go(u"/chats"_s);
    shell().settle();
  }
  void TearDown() override {
    objects.clear();
    fixture.reset();
    drainEvents();
  }
  ShellHarness& shell() { return fixture->shell(); }
  std::optional<QString> openRow() { return shell().scope().read(chats::chatSwipeProvider); }

  template <typename T>
  T* create(const QByteArray& type, const QVariantMap& properties) {
    QQmlComponent component(&shell().engine());
    component.setData("import Velmo.Chats.ChatList\n" + type + " {}", QUrl(u"qrc:/test/SwipeRowHost.qml"_s));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    if (!component.isReady()) return nullptr;
    objects.emplace_back(component.createWithInitialProperties(properties));
    return qobject_cast<T*>(objects.back().get());
  }
  ChatSwipeRowModel* row(const QString& chatId) {
    auto* model = create<ChatSwipeRowModel>("ChatSwipeRowModel", {{u"chatId"_s, chatId}, {u"rowWidth"_s, 390.0}});
    // The view's side: settles finish at once.
    QObject::connect(model, &ChatSwipeRowModel::settle, model, [model](int generation, double target) {
      model->setSlide(target);
      model->settleFinished(generation);
    });
    return model;
  }

  std::unique_ptr<ChatsFixture> fixture;
  std::vector<std::unique_ptr<QObject>> objects;
};

TEST_F(ChatSwipeRowTest, OneRowIsOpenAtATime) {
  ChatSwipeRowModel* first = row(u"irva"_s);
  ChatSwipeRowModel* second = row(u"team"_s);
  first->dragStart();
  first->dragUpdate(-100);
  first->dragEnd(0);
  EXPECT_EQ(first->phaseName(), u"open"_s);
  EXPECT_DOUBLE_EQ(first->slide(), -216);
  EXPECT_EQ(openRow(), std::optional<QString>(u"irva"_s));

  // A drag on another row closes the first.
  second->dragStart();
  EXPECT_EQ(openRow(), std::optional<QString>(u"team"_s));
  EXPECT_EQ(first->phaseName(), u"closed"_s);
  EXPECT_DOUBLE_EQ(first->slide(), 0);
  second->dragUpdate(80);
  second->dragEnd(0);
  EXPECT_EQ(second->phaseName(), u"open"_s);

  // Closing all (a vertical scroll of the list) closes it; so does a change of the filter.
  shell().scope().read(chats::chatSwipeProvider.controller())->closeAll();
  EXPECT_EQ(second->phaseName(), u"closed"_s);
  second->dragStart();
  shell().scope().read(chats::chatCatalogProvider.controller())->setFilter(chats::ChatListFilter::unread);
  EXPECT_EQ(openRow(), std::nullopt);
}

TEST_F(ChatSwipeRowTest, AFullSwipeRunsTheMainActionAndACancelNeverDoes) {
  ChatSwipeRowModel* model = row(u"irva"_s);
  QSignalSpy executed(model, &ChatSwipeRowModel::execute);

  // Pulled past the arming point, then cancelled: it closes and runs nothing.
  model->dragStart();
  model->dragUpdate(-300);
  EXPECT_EQ(model->phaseName(), u"armed"_s);
  model->close();
  EXPECT_EQ(model->phaseName(), u"closed"_s);
  EXPECT_EQ(executed.count(), 0);
  EXPECT_EQ(openRow(), std::nullopt);

  // Released armed: the left side's main action runs; the row waits for it, then returns.
  model->dragStart();
  model->dragUpdate(-300);
  model->dragEnd(0);
  ASSERT_EQ(executed.count(), 1);
  EXPECT_EQ(executed.first().first().toString(), u"archive"_s);
  EXPECT_TRUE(model->executing());
  model->dragStart();  // ignored while it runs
  EXPECT_TRUE(model->executing());
  model->executeFinished();
  EXPECT_EQ(model->phaseName(), u"closed"_s);
  EXPECT_EQ(openRow(), std::nullopt);

  // A busy row closes and takes no drag.
  model->dragStart();
  model->dragUpdate(100);
  model->setBusy(true);
  EXPECT_EQ(model->phaseName(), u"closed"_s);
  EXPECT_FALSE(model->acceptsPointer(100));
}

TEST_F(ChatSwipeRowTest, ThePreviewIsToldToGoWhenItsChatOrTheSessionGoes) {
  auto* actions = create<chats::ChatActionsModel>("ChatActionsModel", {{u"summary"_s, u"irva"_s}});
  ASSERT_NE(actions, nullptr);
  QSignalSpy dismissed(actions, &chats::ChatActionsModel::dismissed);
  EXPECT_TRUE(actions->found());
  EXPECT_EQ(actions->label(u"archive"_s), u"Archive chat"_s);

  // Archived elsewhere: it stays and its tile reads the other way.
  ASSERT_TRUE(await(shell().scope().read(chats::chatCatalogProvider.controller())->setArchived(u"irva"_s, true)));
  EXPECT_EQ(actions->label(u"archive"_s), u"Unarchive chat"_s);
  EXPECT_EQ(dismissed.count(), 0);

  // Deleted: told to go, still labelled by the summary it last saw.
  ASSERT_TRUE(await(shell().scope().read(chats::chatCatalogProvider.controller())->deleteChat(u"irva"_s)));
  EXPECT_EQ(dismissed.count(), 1);
  EXPECT_FALSE(actions->found());
  EXPECT_EQ(actions->label(u"archive"_s), u"Unarchive chat"_s);

  auto* other = create<chats::ChatActionsModel>("ChatActionsModel", {{u"summary"_s, QVariantMap{{u"id"_s, u"team"_s}}}});
  QSignalSpy otherDismissed(other, &chats::ChatActionsModel::dismissed);
  EXPECT_EQ(other->chatId(), u"team"_s);
  shell().closeSession();
  EXPECT_GE(otherDismissed.count(), 1);
}

TEST_F(ChatSwipeRowTest, TheFolderPagerFollowsTabsAndFilterChangesElsewhere) {
  QQmlComponent component(&shell().engine());
  component.setData(R"(
import QtQuick
import Velmo.Chats.ChatList
ChatFolderPager {
    id: pager
    width: 390
    height: 600
    property var reported: []
    header: Component { Rectangle { implicitHeight: 100; color: "grey" } }
    page: Component { Item { property string filter } }
    onFilterSelected: filter => reported = reported.concat([filter])
}
)", QUrl(u"qrc:/test/PagerHost.qml"_s));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  std::unique_ptr<QObject> created(component.createWithInitialProperties({{u"parent"_s, QVariant::fromValue<QObject*>(shell().window()->contentItem())}}));
  auto* pager = qobject_cast<QQuickItem*>(created.get());
  ASSERT_NE(pager, nullptr);
  pager->setParentItem(shell().window()->contentItem());
  auto* pages = pager->findChild<QQuickItem*>(u"chat-folder-pager"_s);
  ASSERT_NE(pages, nullptr);
  shell().settle();

  // A tab tap reports its filter at once and moves the pages there.
  QMetaObject::invokeMethod(pager, "selectFilter", Q_ARG(QVariant, u"work"_s));
  EXPECT_EQ(pager->property("reported").toStringList(), QStringList{u"work"_s});
  ASSERT_TRUE(processUntil([&] { return qAbs(pages->property("contentX").toReal() - 780) < 0.5; }));

  // The pane takes the filter: no second move or report. A change made elsewhere moves the pages
  // after the frame without reporting.
  pager->setProperty("selectedFilter", u"work"_s);
  pager->setProperty("selectedFilter", u"unread"_s);
  ASSERT_TRUE(processUntil([&] { return qAbs(pages->property("contentX").toReal() - 390) < 0.5; }));
  EXPECT_EQ(pager->property("reported").toStringList(), QStringList{u"work"_s});
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join(u'\n').toStdString();
}

TEST_F(ChatSwipeRowTest, ThePreviewHandsBackTheChosenActionOrNothing) {
  QQuickItem* host = shell().window()->contentItem();
  QQmlComponent component(&shell().engine());
  component.setData(R"(
import QtQuick
import Velmo.Chats.ChatList
Item {
    property var results: []
    property alias dialog: preview
    ChatPreviewDialog {
        id: preview
        summary: "irva"
        context: parent
        onFinished: action => parent.results = parent.results.concat([action])
    }
}
)", QUrl(u"qrc:/test/PreviewHost.qml"_s));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  std::unique_ptr<QObject> created(component.createWithInitialProperties({{u"parent"_s, QVariant::fromValue<QObject*>(host)}}));
  auto* item = qobject_cast<QQuickItem*>(created.get());
  item->setParentItem(host);
  item->setSize(host->size());
  auto* dialog = item->property("dialog").value<QObject*>();
  const auto results = [&] { return item->property("results").toStringList(); };
  const auto open = [&] {
    QMetaObject::invokeMethod(dialog, "open");
    EXPECT_TRUE(processUntil([&] { return shell().visibleItem(u"chat-action-archive"_s) != nullptr; }));
    shell().settle();
  };

  open();
  EXPECT_TRUE(expectAccessibleTree(shell().window(), u"chat preview"_s));
  QQuickItem* archive = shell().visibleItem(u"chat-action-archive"_s);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(archive)->text(QAccessible::Name), u"Archive chat"_s);
  ASSERT_TRUE(pressAccessible(QAccessible::queryAccessibleInterface(archive)));
  ASSERT_TRUE(processUntil([&] { return results().size() == 1; }));
  EXPECT_EQ(results(), QStringList{u"archive"_s});
  // It never runs the action itself.
  EXPECT_FALSE(shell().scope().read(chats::chatCatalogProvider).find(u"irva"_s)->archived());

  // A tap beside the cards dismisses it with nothing.
  open();
  QTest::mouseClick(shell().window(), Qt::LeftButton, {}, QPoint(40, shell().window()->height() / 2));
  ASSERT_TRUE(processUntil([&] { return results().size() == 2; }));
  EXPECT_EQ(results().last(), QString());

  // "Open chat" hands back open; deleting the chat meanwhile closes it with nothing.
  open();
  ASSERT_TRUE(pressAccessible(QAccessible::queryAccessibleInterface(shell().visibleItem(u"open-chat-preview"_s))));
  ASSERT_TRUE(processUntil([&] { return results().size() == 3; }));
  EXPECT_EQ(results().last(), u"open"_s);
  open();
  ASSERT_TRUE(await(shell().scope().read(chats::chatCatalogProvider.controller())->deleteChat(u"irva"_s)));
  ASSERT_TRUE(processUntil([&] { return results().size() == 4; }));
  EXPECT_EQ(results().last(), QString());
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join(u'\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
