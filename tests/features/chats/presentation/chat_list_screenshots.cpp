/*
 * Renders pictures of the chat list and the chat actions from the running shell. Each function
 * sets its options first, since the harness takes them when it is built, then opens a session over
 * a mock repository with a fixed clock, waits for a named item, brings the interface into the
 * requested state and saves the window. The state string picks the branch. When an item a picture
 * depends on is missing, the function writes a line to `out` and returns false; otherwise the
 * result is that of savePicture().
 */
#include "chat_list_screenshots.h"

#include "chats_fixture.h"
#include "core/platform/target_platform.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/chat_list/chat_swipe_row_model.h"
#include "media_fixture.h"
#include "screenshot/render_qml.h"
#include "screenshot_window.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <optional>

namespace velmo::test {

namespace {

// The actions menu the pane opens on a row ("chat-list-menu").
constexpr const char* kRowMenuQml = R"(
import Velmo.Chats.ChatList
ChatActionsMenu {}
)";

}  // namespace

bool renderChatList(const QString& state, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  const QString file = screenshot::pictureFileName(state, size, dark, russian);
  ShellHarness::Options options = pictureOptions(size, dark, russian);
  // The platform and the media store must be in the options before the harness is built from them.
  if (state == QLatin1String("chat-list-mobile")) options.platform = platform::TargetPlatform::Android;
  const bool media = state == QLatin1String("chat-list-media");
  if (media) options.overrides.push_back(mediaStoreOverride(mediaFixtureStore()));
  auto clock = std::make_shared<FakeClock>(chatsFixtureNow());
  auto repository = std::make_shared<chats::MockChatRepository>(QStringLiteral("Ada Lovelace"), true, *clock);
  ShellHarness harness(chatsShellOptions(options, repository, clock));
  // Seeded before the session opens, so the media is in the repository when the list is first
  // shown.
  if (media) seedChatRowMedia(*repository);
  harness.openSession();
  // Waits for a row and not just for the pane, which can be there before its chats are loaded.
  processUntil([&] { return harness.visibleItem(QStringLiteral("chat-tile-irva")) != nullptr; });
  QQuickItem* pane = harness.visibleItem(QStringLiteral("chat-list-pane"));
  if (!pane) {
    out << file << ": no chat list\n";
    return false;
  }
  // Declared outside the branch because the pane uses the component until the picture is saved,
  // and after the harness so that it is destroyed before the engine it belongs to.
  std::unique_ptr<QQmlComponent> menu;
  if (state == QLatin1String("chat-list-archive")) {
    QQuickItem* entry = harness.visibleItem(QStringLiteral("chat-archive-entry"));
    if (entry) QMetaObject::invokeMethod(entry, "clicked");
  } else if (state == QLatin1String("chat-list-menu")) {
    // The open chat shows as selected, the menu belongs to another row.
    if (size.width() >= 760) harness.router().go(QStringLiteral("/chats/irva"));
    harness.settle();
    menu = std::make_unique<QQmlComponent>(&harness.engine());
    // The URL names the inline source in error messages and serves as the base for relative paths.
    menu->setData(kRowMenuQml, QUrl(QStringLiteral("file:///chat-list/RowMenu.qml")));
    // Looked up again because the navigation above may have replaced the pane.
    pane = harness.visibleItem(QStringLiteral("chat-list-pane"));
    QQuickItem* row = harness.visibleItem(QStringLiteral("chat-tile-team"));
    if (!pane || !row || !menu->isReady()) {
      out << file << ": no row menu " << menu->errorString() << "\n";
      return false;
    }
    pane->setProperty("actionsMenu", QVariant::fromValue(menu.get()));
    // Functions declared in QML without types take their arguments as QVariant, so both values are
    // wrapped; with other argument types the call would not find the method.
    QMetaObject::invokeMethod(pane, "showActions", Q_ARG(QVariant, QVariant::fromValue(row)),
                              Q_ARG(QVariant, QVariant::fromValue(QPointF(0, 0))));
  }
  harness.settle();
  // The condition is never true, so the event loop runs for the full 400 ms and animations that
  // follow real time can end.
  processUntil([] { return false; }, 400);  // let rows and menus finish their entry
  harness.settle();
  // Images can finish loading after the layout is quiet, so this wait comes last before the
  // picture.
  waitForStoredImages(harness.window()->contentItem());
  return savePicture(harness, folder, file, out);
}

// Shares the setup of renderChatList(), but waits for a swipe row and moves the list with a tab
// click or a real pointer drag. Any state other than "chat-list-mobile-work" takes the drag.
bool renderMobileChatList(const QString& state, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  const QString file = screenshot::pictureFileName(state, size, dark, russian);
  ShellHarness::Options options = pictureOptions(size, dark, russian);
  options.platform = platform::TargetPlatform::Android;
  auto clock = std::make_shared<FakeClock>(chatsFixtureNow());
  auto repository = std::make_shared<chats::MockChatRepository>(QStringLiteral("Ada Lovelace"), true, *clock);
  ShellHarness harness(chatsShellOptions(options, repository, clock));
  harness.openSession();
  processUntil([&] { return harness.visibleItem(QStringLiteral("chat-swipe-row-tarvin")) != nullptr; });
  if (state == QLatin1String("chat-list-mobile-work")) {
    QQuickItem* tab = harness.visibleItem(QStringLiteral("chat-filter-work"));
    if (tab) QMetaObject::invokeMethod(tab, "clicked");
  } else {
    // A finger drags the row left, past a quarter of its actions: it stays open on them.
    QQuickItem* row = harness.visibleItem(QStringLiteral("chat-swipe-row-tarvin"));
    if (!row) {
      out << file << ": no swipe row\n";
      return false;
    }
    // Starts 60 pixels in from the right edge at half height, which leaves room to go left: in a
    // row 390 wide that starts at the window's edge, the pointer goes from 330 to 180.
    QPointF at = row->mapToScene(QPointF(row->width() - 60, row->height() / 2));
    QTest::mousePress(harness.window(), Qt::LeftButton, {}, at.toPoint());
    // A small first move and then ten steps of 15 pixels, 16 ms apart, give the row a series of
    // moves as from a finger; a single jump would give it just one.
    QTest::mouseMove(harness.window(), (at - QPointF(6, 0)).toPoint(), 16);
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(harness.window(), (at - QPointF(15 * step, 0)).toPoint(), 16);
    // The release is where the last step ended, 15 * 10 = 150 pixels to the left, so it adds no
    // movement of its own.
    QTest::mouseRelease(harness.window(), Qt::LeftButton, {}, (at - QPointF(150, 0)).toPoint(), 16);
  }
  harness.settle();
  processUntil([] { return false; }, 500);  // let the row and the pages settle
  harness.settle();
  return savePicture(harness, folder, file, out);
}

// Shows one component from the chat list module on top of an open conversation, without going
// through the list. The component is built from inline QML, placed in the conversation item,
// opened or dragged according to the state, and deleted after the picture.
bool renderChatActions(const QString& state, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  const QString file = screenshot::pictureFileName(state, size, dark, russian);
  // Declared ahead of the harness, so the override is in force while the harness is built and ends
  // after the harness is gone. The menu state is the one that runs without it.
  std::optional<platform::ScopedTargetPlatformOverride> mobile;
  if (state != QLatin1String("chat-actions-menu")) mobile.emplace(platform::TargetPlatform::Android);
  ShellHarness::Options options = pictureOptions(size, dark, russian);
  auto clock = std::make_shared<FakeClock>(chatsFixtureNow());
  auto repository = std::make_shared<chats::MockChatRepository>(QStringLiteral("Ada Lovelace"), true, *clock);
  ShellHarness harness(chatsShellOptions(options, repository, clock));
  harness.openSession();
  const QString chat = QStringLiteral("team");
  harness.router().go(QStringLiteral("/chats/") + chat);
  processUntil([&] { return harness.visibleItem(QStringLiteral("conversation-") + chat) != nullptr; });
  harness.settle();
  QQuickItem* context = harness.visibleItem(QStringLiteral("conversation-") + chat);
  if (!context) {
    out << file << ": no conversation\n";
    return false;
  }
  // The last choice serves each remaining state: a swipe row 390 wide around a plain box 84 high
  // that stands in for a chat row.
  const char* qml = state == QLatin1String("chat-actions-menu") ? "import Velmo.Chats.ChatList\nChatActionsMenu {}"
                    : state == QLatin1String("chat-preview")   ? "import Velmo.Chats.ChatList\nChatPreviewDialog {}"
                                                               : "import QtQuick\nimport Velmo.Chats.ChatList\nimport Velmo.Theme\n"
                                                                 "ChatSwipeRow { width: 390; Rectangle { width: 390; height: 84; "
                                                                 "color: Theme.surface; Text { x: 16; y: 30; text: \"Team\"; "
                                                                 "font: Theme.titleSmall; color: Theme.textPrimary } } }";
  QQmlComponent component(&harness.engine());
  component.setData(qml, QUrl(QStringLiteral("qrc:/screenshots/ChatActionsShot.qml")));
  // The stand-in anchor of the menu: a row-sized box near the top of the conversation.
  auto* anchor = new QQuickItem(context);
  anchor->setPosition(QPointF(24, 96));
  anchor->setSize(QSizeF(320, 72));
  // The values are set while the object is being created, so its first bindings already see them.
  // The conversation's QML context is passed along so that names resolve as they do inside the
  // conversation.
  QObject* created = component.createWithInitialProperties(
      {{QStringLiteral("parent"), QVariant::fromValue<QObject*>(context)},
       {QStringLiteral("summary"), chat},
       {QStringLiteral("context"), QVariant::fromValue<QObject*>(context)}},
      qmlContext(context));
  // Errors in the inline source also end up here, since no object can be created from a component
  // that failed to compile.
  if (!created) {
    out << file << ": " << component.errorString() << '\n';
    return false;
  }
  auto* item = qobject_cast<QQuickItem*>(created);
  item->setParentItem(context);
  if (state == QLatin1String("chat-actions-menu")) {
    item->setProperty("anchorItem", QVariant::fromValue<QObject*>(anchor));
    QMetaObject::invokeMethod(item, "open");
  } else if (state == QLatin1String("chat-preview")) {
    QMetaObject::invokeMethod(item, "open");
    processUntil([] { return false; }, 300);
  } else {
    item->setPosition(QPointF(0, 120));
    item->setZ(10);
    // The drag is played on the model itself, without pointer events. The settle comes first so
    // that the row is laid out, and the calls must keep the order start, update, end. The distance
    // is positive, unlike the leftward drag in renderMobileChatList().
    auto* model = item->findChild<chats::ChatSwipeRowModel*>();
    harness.settle();
    if (model) {
      model->dragStart();
      model->dragUpdate(180);
      model->dragEnd(0);
    }
  }
  harness.settle();
  processUntil([] { return false; }, 400);
  harness.settle();
  // The result is kept because the object can be deleted only after the picture is taken.
  const bool clean = savePicture(harness, folder, file, out);
  // The root object of a component belongs to the caller. It is deleted while the engine and the
  // conversation still exist, and the events this leaves behind are handled before the harness
  // goes.
  delete created;
  drainEvents();
  return clean;
}

}  // namespace velmo::test
