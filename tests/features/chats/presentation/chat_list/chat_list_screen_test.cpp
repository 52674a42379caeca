// The chat list pane in the whole main window over the demonstration chats: its rows, the search
// that filters as the user types, the filter tabs, the archive view, "Nothing found" with its
// reset, the way a row asks for its actions menu, the mobile arrangement, and that every shown
// control carries a name.
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/chat_list/chat_list_pane_model.h"
#include "features/chats/presentation/chat_list/chat_list_rows_model.h"
#include "features/chats/presentation/chat_list/chat_row_rules.h"
#include "features/chats/presentation/chat_list/chat_swipe_controller.h"
#include "features/chats/presentation/media/stored_media_image_item.h"
#include "features/chats/presentation/media_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QQuickWindow>
#include <QTest>

#include <QCoroTask>

#include <algorithm>

#include "support/accessibility_tree.h"
#include "support/test_support.h"

namespace velmo::test {
namespace {

// A mouse drag of 120 px upwards from the middle of `item`: enough to scroll the rows.
void dragUpFrom(ShellHarness& shell, QQuickItem* item) {
  QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  QTest::mousePress(shell.window(), Qt::LeftButton, {}, at);
  for (int step = 0; step < 8; ++step) {
    at.ry() -= 15;
    QTest::mouseMove(shell.window(), at, 16);
  }
  QTest::mouseRelease(shell.window(), Qt::LeftButton, {}, at, 16);
}

using chats::ChatListPaneModel;
using chats::ChatListRowsModel;

void press(ShellHarness& shell, const QString& name) {
  QQuickItem* item = shell.visibleItem(name);
  ASSERT_NE(item, nullptr) << name.toStdString();
  ASSERT_TRUE(pressAccessible(QAccessible::queryAccessibleInterface(item))) << name.toStdString();
  shell.settle();
}

QString accessibleName(ShellHarness& shell, const QString& name) {
  QQuickItem* item = shell.visibleItem(name);
  if (!item) return QStringLiteral("<none>");
  return QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name);
}

ChatListPaneModel* paneModel(ShellHarness& shell) {
  QQuickItem* pane = shell.visibleItem(QStringLiteral("chat-list-pane"));
  return pane ? qobject_cast<ChatListPaneModel*>(pane->property("model").value<QObject*>()) : nullptr;
}

// The chat ids of the rows as the list holds them now (removed rows still shrinking included).
QStringList rowIds(ShellHarness& shell) {
  ChatListPaneModel* model = paneModel(shell);
  QStringList ids;
  if (!model || !model->rows()) return ids;
  for (const auto& row : model->rows()->rows()) ids << row.summary->id();
  return ids;
}

// Types into the focused item the way a keyboard does.
void typeKeys(QQuickWindow* window, const QString& text) {
  for (const QChar unit : text) QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(unit), Qt::NoModifier);
}

void type(ShellHarness& shell, const QString& text) {
  typeKeys(shell.window(), text);
  shell.settle();
}

struct ListFixture {
  ListFixture(ChatsFixtureOptions options = {}) : fixture(std::move(options)), shell(fixture.shell()) {
    shell.openSession();
    EXPECT_TRUE(waitVisible(shell, QStringLiteral("chat-tile-irva"))) << shell.warnings().join('\n').toStdString();
    EXPECT_TRUE(shell.activate());
  }
  ChatsFixture fixture;
  ShellHarness& shell;
};

const QStringList kAllChats{"irva", "team", "tarvin", "weekend", "design", "saved", "nelya", "family"};

TEST(ChatListScreenTest, RowsShowTheCatalogWithTheirSpokenLabels) {
  ListFixture list;
  ShellHarness& shell = list.shell;
  // The demonstration list in catalog order (pinned first), archived chats left out.
  QStringList ids = rowIds(shell);
  std::sort(ids.begin(), ids.end());
  QStringList expected = kAllChats;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(shell.visibleItem(QStringLiteral("chat-list-title"))->property("text").toString(), QStringLiteral("Chats"));

  // The spoken label: name first, unread count and marks after; the saved chat reads by its label.
  const QString team = accessibleName(shell, QStringLiteral("chat-tile-team"));
  EXPECT_TRUE(team.startsWith(QStringLiteral("Команда Velmo. "))) << team.toStdString();
  EXPECT_TRUE(team.contains(QStringLiteral(" unread messages"))) << team.toStdString();
  EXPECT_TRUE(accessibleName(shell, QStringLiteral("chat-tile-irva")).endsWith(QStringLiteral(". Pinned")));
  EXPECT_TRUE(accessibleName(shell, QStringLiteral("chat-tile-weekend")).endsWith(QStringLiteral(". Notifications muted")));
  EXPECT_TRUE(accessibleName(shell, QStringLiteral("chat-tile-saved")).startsWith(QStringLiteral("Saved messages. ")));
  // Only the row's own label speaks: its badge, name and preview are silent.
  QQuickItem* teamRow = shell.visibleItem(QStringLiteral("chat-tile-team"));
  EXPECT_EQ(teamRow->height(), chats::chatRowExtent(true, 1.0));
  EXPECT_NE(shell.visibleItem(QStringLiteral("chat-tile-team"))->findChild<QQuickItem*>(QStringLiteral("chat-row-badge")),
            nullptr);

  // A tap opens the chat, and its row becomes the selected one.
  press(shell, QStringLiteral("chat-tile-tarvin"));
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats/tarvin"));
  ASSERT_TRUE(processUntil([&] {
    QQuickItem* row = shell.visibleItem(QStringLiteral("chat-tile-tarvin"));
    return row && QAccessible::queryAccessibleInterface(row)->state().selected;
  }));
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(shell.visibleItem(QStringLiteral("chat-tile-irva")))->state().selected);
  expectAccessibleTree(shell.window(), QStringLiteral("chat list with an open chat"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ChatListScreenTest, RowsShowMiniaturesOfTheirLatestPicturesAndVideos) {
  ChatsFixtureOptions options;
  options.shell.overrides.push_back(mediaStoreOverride(mediaFixtureStore()));
  ChatsFixture fixture(std::move(options));
  ShellHarness& shell = fixture.shell();
  seedChatRowMedia(fixture.repository());
  shell.openSession();
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("chat-tile-tarvin"))) << shell.warnings().join('\n').toStdString();
  const auto miniatures = [&](const QString& chatId) {
    return itemsNamed(shell.visibleItem(QStringLiteral("chat-tile-") + chatId), QStringLiteral("chat-row-miniature-0")) +
           itemsNamed(shell.visibleItem(QStringLiteral("chat-tile-") + chatId), QStringLiteral("chat-row-miniature-1"));
  };
  const auto iconShown = [&](const QString& chatId) {
    const QList<QQuickItem*> icons =
        itemsNamed(shell.visibleItem(QStringLiteral("chat-tile-") + chatId), QStringLiteral("chat-row-preview-icon"));
    return !icons.isEmpty() && icons.first()->isVisible() && icons.first()->parentItem()->isVisible();
  };

  // An album of a file and three pictures: the first two pictures, 20 px square, 2 px apart; the
  // text starts after them.
  const QList<QQuickItem*> album = miniatures(QStringLiteral("tarvin"));
  ASSERT_EQ(album.size(), 2);
  EXPECT_EQ(album[0]->size(), QSizeF(20, 20));
  EXPECT_EQ(album[1]->x() - album[0]->x(), 22);
  EXPECT_FALSE(iconShown(QStringLiteral("tarvin")));
  QQuickItem* preview = itemsNamed(shell.visibleItem(QStringLiteral("chat-tile-tarvin")), QStringLiteral("chat-row-preview")).value(0);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->mapToItem(album[1], QPointF(0, 0)).x(), 20 + 2 + 4);
  // They show the stored thumbnails, decoded away from the interface's thread.
  for (QQuickItem* miniature : album) {
    const QList<chats::media::StoredMediaImageItem*> shown = shownStoredImages(miniature);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->resolution(), chats::media::StoredMediaImageItem::Thumbnail);
    EXPECT_TRUE(processUntil([&] { return shown.first()->status() == chats::media::StoredMediaImageItem::Ready; }, 4000))
        << shown.first()->errorMessage().toStdString();
  }
  // A video: its poster; a voice note and a document: the kind's icon and no miniature; a chat
  // without attachments: neither.
  EXPECT_EQ(miniatures(QStringLiteral("design")).size(), 1);
  for (const QString& chatId : {QStringLiteral("weekend"), QStringLiteral("family")}) {
    EXPECT_TRUE(miniatures(chatId).isEmpty()) << chatId.toStdString();
    EXPECT_TRUE(iconShown(chatId)) << chatId.toStdString();
  }
  EXPECT_TRUE(miniatures(QStringLiteral("irva")).isEmpty());
  EXPECT_FALSE(iconShown(QStringLiteral("irva")));

  // The miniatures stay out of the screen reader's way and out of the pointer's: a click on one
  // opens the chat.
  expectAccessibleTree(shell.window(), QStringLiteral("chat list with miniatures"));
  EXPECT_EQ(findAccessible(shell.window(), QAccessible::Button, QStringLiteral("Photo")), nullptr);
  const QPoint onMiniature = album[0]->mapToScene(QPointF(10, 10)).toPoint();
  QTest::mouseClick(shell.window(), Qt::LeftButton, {}, onMiniature);
  ASSERT_TRUE(processUntil([&] { return shell.router().location() == QStringLiteral("/chats/tarvin"); }))
      << shell.router().location().toStdString();
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ChatListScreenTest, SearchFiltersAsYouTypeAndResetBringsEverythingBack) {
  ListFixture list;
  ShellHarness& shell = list.shell;
  // Ctrl+K lands in the field.
  QTest::keyClick(shell.window(), Qt::Key_K, Qt::ControlModifier);
  shell.settle();
  QQuickItem* field = shell.visibleItem(QStringLiteral("chat-search"));
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->hasActiveFocus());

  // Every keystroke filters at once: no delay, no timer to wait for.
  typeKeys(shell.window(), QStringLiteral("дизайн"));
  QCoreApplication::processEvents();
  EXPECT_EQ(rowIds(shell), QStringList{"design"});
  EXPECT_EQ(paneModel(shell)->query(), QStringLiteral("дизайн"));

  // Nothing matches: "Nothing found" offers the reset, which empties the field and the query.
  type(shell, QStringLiteral("zz"));
  EXPECT_TRUE(rowIds(shell).isEmpty());
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("chat-list-no-match")));
  EXPECT_EQ(shell.visibleItem(QStringLiteral("empty-chats-view")), nullptr);
  ASSERT_NE(findAccessible(shell.window(), QAccessible::Button, QStringLiteral("Reset search")), nullptr);
  ASSERT_TRUE(pressAccessible(findAccessible(shell.window(), QAccessible::Button, QStringLiteral("Reset search"))));
  shell.settle();
  EXPECT_EQ(field->property("text").toString(), QString());
  EXPECT_EQ(rowIds(shell).size(), kAllChats.size());

  // The saved chat is found by the name the list shows for it.
  field->forceActiveFocus();
  type(shell, QStringLiteral("saved mess"));
  EXPECT_EQ(rowIds(shell), QStringList{"saved"});
  // The field's clear button reports the empty query.
  press(shell, QStringLiteral("search-field-clear"));
  EXPECT_EQ(paneModel(shell)->query(), QString());
  EXPECT_EQ(rowIds(shell).size(), kAllChats.size());
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ChatListScreenTest, TabsSwitchTheFilterAndTheArchiveHasItsOwnView) {
  ListFixture list;
  ShellHarness& shell = list.shell;
  // Four unarchived chats are unread (three with messages, none only marked).
  EXPECT_EQ(accessibleName(shell, QStringLiteral("chat-filter-unread")), QStringLiteral("Unread 4"));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(shell.visibleItem(QStringLiteral("chat-filter-all")))->state().selected);

  struct Case {
    const char* tab;
    QStringList ids;
  };
  for (const Case& c : {Case{"chat-filter-unread", {"team", "tarvin", "design", "family"}},
                        Case{"chat-filter-work", {"team", "design"}}, Case{"chat-filter-all", kAllChats}}) {
    press(shell, QString::fromLatin1(c.tab));
    QStringList ids = rowIds(shell);
    QStringList expected = c.ids;
    std::sort(ids.begin(), ids.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected) << c.tab;
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(shell.visibleItem(QString::fromLatin1(c.tab)))->state().selected)
        << c.tab;
  }

  // The archive: its own title and rows, a way back, and the unread tab still counts the main list.
  EXPECT_EQ(accessibleName(shell, QStringLiteral("chat-archive-entry")), QStringLiteral("Archive, 2"));
  press(shell, QStringLiteral("chat-filter-work"));
  press(shell, QStringLiteral("chat-archive-entry"));
  EXPECT_EQ(shell.visibleItem(QStringLiteral("chat-list-title"))->property("text").toString(), QStringLiteral("Archive"));
  EXPECT_EQ(accessibleName(shell, QStringLiteral("chat-archive-entry")), QStringLiteral("Back to chats"));
  EXPECT_EQ(paneModel(shell)->filter(), QStringLiteral("all"));
  QStringList archived = rowIds(shell);
  std::sort(archived.begin(), archived.end());
  EXPECT_EQ(archived, (QStringList{"books", "travel"}));
  EXPECT_EQ(accessibleName(shell, QStringLiteral("chat-filter-unread")), QStringLiteral("Unread 4"));
  expectAccessibleTree(shell.window(), QStringLiteral("archive view"));

  press(shell, QStringLiteral("chat-archive-entry"));
  EXPECT_EQ(shell.visibleItem(QStringLiteral("chat-list-title"))->property("text").toString(), QStringLiteral("Chats"));
  EXPECT_EQ(rowIds(shell).size(), kAllChats.size());
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// A stand-in for the actions menu: records what it was given and that it was opened.
constexpr const char* kMenuQml = R"(
import QtQuick
import Velmo.Controls
VelmoMenu {
    objectName: "test-row-menu"
    property var summary
    property Item anchorItem
    property var context
    property int openings: 0
    title: "Chat actions"
    onAboutToShow: openings += 1
    VelmoMenuItem { objectName: "test-row-menu-pin"; text: "Pin chat" }
}
)";

TEST(ChatListScreenTest, ARowAsksForItsActionsMenuByKeyAndRightClick) {
  ListFixture list;
  ShellHarness& shell = list.shell;
  QQuickItem* pane = shell.visibleItem(QStringLiteral("chat-list-pane"));
  QQuickItem* row = shell.visibleItem(QStringLiteral("chat-tile-team"));
  ASSERT_NE(row, nullptr);

  // Without a menu component a request does nothing.
  row->forceActiveFocus();
  QTest::keyClick(shell.window(), Qt::Key_F10, Qt::ShiftModifier);
  shell.settle();
  EXPECT_EQ(pane->findChild<QObject*>(QStringLiteral("test-row-menu")), nullptr);

  QQmlComponent component(&shell.engine());
  component.setData(kMenuQml, QUrl(QStringLiteral("file:///chat-list/TestRowMenu.qml")));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  pane->setProperty("actionsMenu", QVariant::fromValue(&component));

  const auto menu = [&] { return pane->findChild<QObject*>(QStringLiteral("test-row-menu")); };
  const auto expectMenuFor = [&](const QString& how) {
    ASSERT_TRUE(processUntil([&] { return menu() && menu()->property("openings").toInt() == 1; })) << how.toStdString();
    EXPECT_EQ(menu()->property("summary").toMap().value(QStringLiteral("id")).toString(), QStringLiteral("team")) << how.toStdString();
    EXPECT_EQ(menu()->property("anchorItem").value<QQuickItem*>(), row) << how.toStdString();
    EXPECT_TRUE(menu()->property("visible").toBool()) << how.toStdString();
    // Closing destroys it.
    QMetaObject::invokeMethod(menu(), "close");
    ASSERT_TRUE(processUntil([&] { return menu() == nullptr; })) << how.toStdString();
  };

  row->forceActiveFocus();
  QTest::keyClick(shell.window(), Qt::Key_F10, Qt::ShiftModifier);
  expectMenuFor(QStringLiteral("Shift+F10"));
  row->forceActiveFocus();
  QTest::keyClick(shell.window(), Qt::Key_Menu);
  expectMenuFor(QStringLiteral("Menu key"));
  const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
  QTest::mouseClick(shell.window(), Qt::RightButton, {}, centre);
  expectMenuFor(QStringLiteral("right click"));
  // A right click asks for the menu and does not open the chat.
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));
  pane->setProperty("actionsMenu", QVariant());
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// The row's actions menu hands the keyboard back to the row it served: after an entry that keeps
// the row, after Escape, and after the confirmation that an entry opened is cancelled.
TEST(ChatListScreenTest, TheActionsMenuGivesTheFocusBackToItsRow) {
  ListFixture list;
  ShellHarness& shell = list.shell;
  const auto rowHasFocus = [&] {
    QQuickItem* row = shell.visibleItem(QStringLiteral("chat-tile-tarvin"));
    for (QQuickItem* at = shell.window()->activeFocusItem(); at; at = at->parentItem()) {
      if (at == row) return true;
    }
    return false;
  };
  const auto focusedName = [&] {
    QQuickItem* focused = shell.window()->activeFocusItem();
    return focused ? focused->objectName().toStdString() : std::string("none");
  };
  const struct {
    const char* what;
    const char* entry;    // null: Escape closes the menu
    const char* closing;  // the dialog's button that closes it; null: no dialog
  } cases[] = {
      {"mute", "chat-action-mute", nullptr},
      {"Escape", nullptr, nullptr},
      {"delete, Cancel", "chat-action-delete", "alert-dialog-cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shell.visibleItem(QStringLiteral("chat-tile-tarvin"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(shell.window(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("chat-action-mute")));
    if (c.entry) {
      press(shell, QString::fromLatin1(c.entry));
    } else {
      QTest::keyClick(shell.window(), Qt::Key_Escape);
      shell.settle();
    }
    ASSERT_TRUE(waitGone(shell, QStringLiteral("chat-action-mute")));
    if (c.closing) {
      ASSERT_TRUE(waitVisible(shell, QString::fromLatin1(c.closing)));
      press(shell, QString::fromLatin1(c.closing));
      ASSERT_TRUE(waitGone(shell, QString::fromLatin1(c.closing)));
    }
    EXPECT_TRUE(processUntil(rowHasFocus, 2000)) << focusedName();
  }
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// Archiving a chat elsewhere: its row shrinks out in place and then leaves the list; the rows
// below it close the gap.
TEST(ChatListScreenTest, ARemovedChatShrinksOutAndLeaves) {
  ListFixture list;
  ShellHarness& shell = list.shell;
  auto catalog = shell.scope().read(chats::chatCatalogProvider.controller());
  const int before = int(rowIds(shell).size());
  bool done = false;
  [](std::shared_ptr<chats::ChatCatalogController> controller, bool& finished) -> QCoro::Task<void> {
    const bool archived = co_await controller->setArchived(QStringLiteral("weekend"), true);
    finished = archived;
  }(catalog, done);
  ASSERT_TRUE(processUntil([&] { return done; }));
  // Still listed while it shrinks, as a removing row that takes no input.
  ChatListRowsModel* rows = paneModel(shell)->rows();
  const int index = rows->indexOf(QStringLiteral("weekend"));
  if (index >= 0) {
    EXPECT_TRUE(rows->rows().at(index).removing);
    EXPECT_EQ(int(rows->rows().size()), before);
  }
  ASSERT_TRUE(processUntil([&] { return rows->indexOf(QStringLiteral("weekend")) < 0; }, 2000));
  EXPECT_EQ(int(rowIds(shell).size()), before - 1);
  EXPECT_EQ(accessibleName(shell, QStringLiteral("chat-archive-entry")), QStringLiteral("Archive, 3"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// A chat that moves (pinned from the bottom) reads where it now stands: a screen reader walks
// the rows top to bottom, as they are drawn.
TEST(ChatListScreenTest, RowsReadInTheOrderTheyStandAfterAMove) {
  ListFixture list;
  ShellHarness& shell = list.shell;
  const auto spokenRows = [&] {
    QStringList ids;
    for (QAccessibleInterface* node : shownAccessibleNodes(shell.window())) {
      const QString name = node->object() ? node->object()->objectName() : QString();
      if (name.startsWith(QStringLiteral("chat-tile-"))) ids << name.mid(10);
    }
    return ids;
  };
  const auto drawnRows = [&] {
    QList<QQuickItem*> rows;
    for (const QString& id : rowIds(shell))
      if (QQuickItem* row = shell.visibleItem(QStringLiteral("chat-tile-") + id)) rows << row;
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) {
      return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    QStringList ids;
    for (QQuickItem* row : rows) ids << row->objectName().mid(10);
    return ids;
  };
  EXPECT_EQ(spokenRows(), drawnRows());

  auto catalog = shell.scope().read(chats::chatCatalogProvider.controller());
  bool done = false;
  [](std::shared_ptr<chats::ChatCatalogController> controller, bool& finished) -> QCoro::Task<void> {
    finished = co_await controller->setPinned(QStringLiteral("family"), true);
  }(catalog, done);
  ASSERT_TRUE(processUntil([&] { return done; }));
  ASSERT_TRUE(processUntil([&] { return rowIds(shell).indexOf(QStringLiteral("family")) == 1; }));
  // Once its slide has ended.
  ASSERT_TRUE(processUntil([&] { return drawnRows().indexOf(QStringLiteral("family")) == 1; }))
      << drawnRows().join(',').toStdString();
  shell.settle();
  EXPECT_EQ(spokenRows(), drawnRows());
  // The list and its scroll bar are named.
  const QStringList structure = accessibilityStructureProblems(shell.window());
  EXPECT_TRUE(structure.isEmpty()) << structure.join('\n').toStdString();
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ChatListScreenTest, MobileShowsTheHeaderAboveTallerRows) {
  ChatsFixtureOptions options;
  options.shell.platform = platform::TargetPlatform::Android;
  options.shell.size = QSize(420, 800);
  ListFixture list(options);
  ShellHarness& shell = list.shell;
  QQuickItem* row = shell.visibleItem(QStringLiteral("chat-tile-irva"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->height(), chats::chatRowExtent(false, 1.0));
  // The row carries the swipe hint for assistive technologies.
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Description).isEmpty());
  QQuickItem* field = shell.visibleItem(QStringLiteral("chat-search"));
  ASSERT_NE(field, nullptr);
  EXPECT_LT(field->mapToScene(QPointF()).y(), row->mapToScene(QPointF()).y());
  expectAccessibleTree(shell.window(), QStringLiteral("mobile chat list"));

  // A drag that scrolls the rows is reported (an open swipe row closes on it); a scroll that no
  // drag started is not.
  QQuickItem* pane = shell.visibleItem(QStringLiteral("chat-list-pane"));
  QSignalSpy drags(pane, SIGNAL(dragScrollStarted()));
  QQuickItem* rows = shell.visibleItem(QStringLiteral("chat-list-scroll-false-all"));
  ASSERT_NE(rows, nullptr);
  rows->setProperty("contentY", rows->property("contentY").toReal() + 20);
  shell.settle();
  EXPECT_EQ(drags.size(), 0);
  dragUpFrom(shell, row);
  shell.settle();
  EXPECT_EQ(drags.size(), 1);
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}


// The mobile arrangement: rows inside swipe rows, the folder pager under the header.
struct MobileList : ListFixture {
  static ChatsFixtureOptions options() {
    ChatsFixtureOptions options;
    options.shell.platform = platform::TargetPlatform::Android;
    options.shell.size = QSize(420, 800);
    return options;
  }
  MobileList() : ListFixture(options()) {}

  std::optional<QString> openRow() { return shell.scope().read(chats::chatSwipeProvider); }
  chats::ChatSummaryPtr chat(const QString& id) {
    return shell.scope().read(chats::chatCatalogProvider).find(id);
  }
  QQuickItem* swipeRow(const QString& id) { return shell.visibleItem(QStringLiteral("chat-swipe-row-") + id); }
  qreal slide(const QString& id) { return swipeRow(id) ? swipeRow(id)->property("slide").toReal() : -1; }
  // A finger's horizontal drag across a row, starting `fromX` in from its left edge.
  void dragRow(const QString& id, qreal fromX, qreal distance, int steps = 12) {
    QQuickItem* row = swipeRow(id);
    ASSERT_NE(row, nullptr) << id.toStdString();
    QPointF at = row->mapToScene(QPointF(fromX, row->height() / 2));
    QTest::mousePress(shell.window(), Qt::LeftButton, {}, at.toPoint());
    // A finger starts slowly: the row notices the sideways move before the list and the pages.
    QTest::mouseMove(shell.window(), (at + QPointF(distance > 0 ? 6 : -6, 0)).toPoint(), 16);
    for (int step = 1; step <= steps; ++step)
      QTest::mouseMove(shell.window(), (at + QPointF(distance * step / steps, 0)).toPoint(), 16);
    QTest::mouseRelease(shell.window(), Qt::LeftButton, {}, (at + QPointF(distance, 0)).toPoint(), 16);
    shell.settle();
  }
  QQuickItem* pages() { return shell.visibleItem(QStringLiteral("chat-folder-pager")); }
  qreal currentPage() {
    QQuickItem* view = pages();
    return view && view->width() > 0 ? view->property("contentX").toReal() / view->width() : -1;
  }
};

// A swipe reveals the row's actions and they run through the chat actions, as the menu's do; a
// full swipe runs the side's main action; one row is open at a time.
TEST(ChatListMobileTest, SwipedRowsRunTheirActionsLikeTheMenu) {
  MobileList list;
  ShellHarness& shell = list.shell;
  ASSERT_NE(list.swipeRow(QStringLiteral("weekend")), nullptr);
  ASSERT_FALSE(list.chat(QStringLiteral("weekend"))->pinned());

  // Dragged right past a quarter of the actions, the row stays open on read/unread and pin.
  list.dragRow(QStringLiteral("weekend"), 120, 150);
  ASSERT_TRUE(processUntil([&] { return list.slide(QStringLiteral("weekend")) == 216; }))
      << list.slide(QStringLiteral("weekend"));
  EXPECT_EQ(list.openRow(), std::optional<QString>(QStringLiteral("weekend")));
  expectAccessibleTree(shell.window(), QStringLiteral("mobile chat list with a row open"));
  press(shell, QStringLiteral("chat-swipe-weekend-pin"));
  ASSERT_TRUE(processUntil([&] { return list.chat(QStringLiteral("weekend"))->pinned(); }));
  // Done, the row closes.
  ASSERT_TRUE(processUntil([&] { return list.slide(QStringLiteral("weekend")) == 0 && !list.openRow(); }));
  EXPECT_TRUE(accessibleName(shell, QStringLiteral("chat-tile-weekend")).endsWith(QStringLiteral("Pinned")));
  // Revealed again, the button follows the chat's new state: it now offers the reverse.
  list.dragRow(QStringLiteral("weekend"), 120, 150);
  ASSERT_TRUE(processUntil([&] { return list.slide(QStringLiteral("weekend")) == 216; }));
  EXPECT_EQ(accessibleName(shell, QStringLiteral("chat-swipe-weekend-pin")), QStringLiteral("Unpin chat"));

  // Opening another row closes the first.
  list.dragRow(QStringLiteral("tarvin"), 300, -150);
  ASSERT_TRUE(processUntil([&] { return list.slide(QStringLiteral("tarvin")) == -216; }));
  list.dragRow(QStringLiteral("team"), 300, -150);
  ASSERT_TRUE(processUntil([&] { return list.slide(QStringLiteral("tarvin")) == 0; }));
  EXPECT_EQ(list.openRow(), std::optional<QString>(QStringLiteral("team")));
  // A tap on the open row closes it and does not open the chat.
  press(shell, QStringLiteral("chat-tile-team"));
  ASSERT_TRUE(processUntil([&] { return list.slide(QStringLiteral("team")) == 0; }));
  EXPECT_FALSE(list.openRow().has_value());
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));

  // A full swipe to the left archives at once, with the snack bar's undo.
  list.dragRow(QStringLiteral("tarvin"), 380, -360, 20);
  ASSERT_TRUE(processUntil([&] { return list.chat(QStringLiteral("tarvin"))->archived(); }));
  ASSERT_TRUE(processUntil([&] {
    return findAccessible(shell.window(), QAccessible::Button, QStringLiteral("Undo")) != nullptr;
  }));
  ASSERT_TRUE(processUntil([&] { return !rowIds(shell).contains(QStringLiteral("tarvin")); }, 2000));
  // The row's drag never moved the folder pages.
  EXPECT_EQ(list.currentPage(), 0);
  EXPECT_EQ(paneModel(shell)->filter(), QStringLiteral("all"));

  // A drag that starts within 32 px of the row's edge pages the folders and leaves the row alone.
  QQuickItem* weekend = list.swipeRow(QStringLiteral("weekend"));
  ASSERT_NE(weekend, nullptr);
  list.dragRow(QStringLiteral("weekend"), weekend->width() - 10, -250);
  ASSERT_TRUE(processUntil([&] { return paneModel(shell)->filter() == QStringLiteral("unread"); }, 3000));
  EXPECT_EQ(weekend->property("slide").toReal(), 0);
  EXPECT_FALSE(list.openRow().has_value());
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ChatListMobileTest, ScrollingTheListClosesTheOpenRow) {
  MobileList list;
  ShellHarness& shell = list.shell;
  list.dragRow(QStringLiteral("irva"), 300, -150);
  ASSERT_TRUE(processUntil([&] { return list.slide(QStringLiteral("irva")) == -216; }));

  // A scroll that no drag started leaves it open; a drag that scrolls the rows closes it.
  QQuickItem* rows = shell.visibleItem(QStringLiteral("chat-list-scroll-false-all"));
  ASSERT_NE(rows, nullptr);
  rows->setProperty("contentY", rows->property("contentY").toReal() + 10);
  shell.settle();
  EXPECT_EQ(list.openRow(), std::optional<QString>(QStringLiteral("irva")));
  QQuickItem* row = list.swipeRow(QStringLiteral("weekend"));
  ASSERT_NE(row, nullptr);
  dragUpFrom(shell, row);
  ASSERT_TRUE(processUntil([&] { return list.slide(QStringLiteral("irva")) == 0; }));
  EXPECT_FALSE(list.openRow().has_value());

  // Inside its swipe row a long press still asks for the chat's preview, and closes the row. (A
  // press while the list still flicks only stops it.)
  ASSERT_TRUE(processUntil([&] { return !rows->property("moving").toBool(); }, 5000));
  list.dragRow(QStringLiteral("weekend"), 300, -150);
  ASSERT_TRUE(processUntil([&] { return list.slide(QStringLiteral("weekend")) == -216; }));
  QQuickItem* pane = shell.visibleItem(QStringLiteral("chat-list-pane"));
  QSignalSpy previews(pane, SIGNAL(previewRequested(QVariant,QQuickItem*)));
  QQuickItem* weekend = shell.visibleItem(QStringLiteral("chat-tile-weekend"));
  const QPoint centre = weekend->mapToScene(QPointF(weekend->width() - 100, weekend->height() / 2)).toPoint();
  QTest::mousePress(shell.window(), Qt::LeftButton, {}, centre);
  ASSERT_TRUE(processUntil([&] { return previews.size() == 1; }, 3000));
  QTest::mouseRelease(shell.window(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(previews.at(0).at(0).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("weekend"));
  ASSERT_TRUE(processUntil([&] { return list.slide(QStringLiteral("weekend")) == 0; }));
  EXPECT_FALSE(list.openRow().has_value());
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// The folder pager: a tab pages to its filter; a swipe of the pages, or of the tab strip, settles
// on a page and that page's filter becomes the catalog's; a filter set elsewhere moves the pages.
TEST(ChatListMobileTest, FolderPagesFollowTheFilter) {
  MobileList list;
  ShellHarness& shell = list.shell;
  ASSERT_NE(list.pages(), nullptr);
  EXPECT_EQ(list.currentPage(), 0);
  ChatListPaneModel* model = paneModel(shell);

  press(shell, QStringLiteral("chat-filter-work"));
  EXPECT_EQ(model->filter(), QStringLiteral("work"));
  ASSERT_TRUE(processUntil([&] { return list.currentPage() == 2; })) << list.currentPage();
  // The work page lists the work chats.
  QQuickItem* workRows = shell.visibleItem(QStringLiteral("chat-list-scroll-false-work"));
  ASSERT_NE(workRows, nullptr);
  EXPECT_EQ(workRows->property("count").toInt(), 2);
  EXPECT_NE(shell.visibleItem(QStringLiteral("chat-tile-design")), nullptr);
  expectAccessibleTree(shell.window(), QStringLiteral("mobile folder pager"));

  // A swipe of the pages from a row's edge goes back one page.
  QQuickItem* row = list.swipeRow(QStringLiteral("design"));
  ASSERT_NE(row, nullptr);
  QPointF at = row->mapToScene(QPointF(8, row->height() / 2));
  QTest::mousePress(shell.window(), Qt::LeftButton, {}, at.toPoint());
  for (int step = 1; step <= 12; ++step) QTest::mouseMove(shell.window(), (at + QPointF(25 * step, 0)).toPoint(), 16);
  QTest::mouseRelease(shell.window(), Qt::LeftButton, {}, (at + QPointF(300, 0)).toPoint(), 16);
  ASSERT_TRUE(processUntil([&] { return model->filter() == QStringLiteral("unread"); }, 3000)) << model->filter().toStdString();
  ASSERT_TRUE(processUntil([&] { return list.currentPage() == 1; }));

  // Dragging the tab strip drags the pages.
  QQuickItem* strip = shell.visibleItem(QStringLiteral("chat-filters"));
  ASSERT_NE(strip, nullptr);
  at = strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2));
  QTest::mousePress(shell.window(), Qt::LeftButton, {}, at.toPoint());
  for (int step = 1; step <= 12; ++step) {
    QTest::mouseMove(shell.window(), (at + QPointF(-25 * step, 0)).toPoint(), 16);
    if (step == 6) {
      EXPECT_GT(list.currentPage(), 1.0);
    }
  }
  QTest::mouseRelease(shell.window(), Qt::LeftButton, {}, (at + QPointF(-300, 0)).toPoint(), 16);
  ASSERT_TRUE(processUntil([&] { return model->filter() == QStringLiteral("work"); }, 3000)) << model->filter().toStdString();
  ASSERT_TRUE(processUntil([&] { return list.currentPage() == 2; }));

  // A reset elsewhere brings the pages back to all.
  model->resetSearch();
  ASSERT_TRUE(processUntil([&] { return list.currentPage() == 0; })) << list.currentPage();
  EXPECT_EQ(model->filter(), QStringLiteral("all"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
