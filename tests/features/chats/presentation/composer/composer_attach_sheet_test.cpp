// The phones' attachment sheet in the main window under the mobile platform: the attach button
// opens it with its sources and the library's access hint (this build's library grants no
// access); an empty clipboard keeps it open, a file dialog closed without a choice closes it, and
// picked files go on to the preview. Over a library with photos and videos, its tiles are named
// and toggle through their accessibility action as through a tap.
#include "attach/sample_media_library.h"
#include "recorded_previews.h"
#include "features/chats/presentation/chats_fixture.h"

#include "core/platform/clipboard.h"
#include "core/platform/directories.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/platform_providers.h"
#include "core/platform/secret_store.h"
#include "core/storage/storage_providers.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/composer/attach/composer_attachment_environment.h"
#include "features/chats/presentation/media/bounded_media_image_item.h"
#include "features/chats/presentation/composer/attach/mobile_attachment_sheet_model.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "support/accessibility_tree.h"
#include "support/test_support.h"

namespace velmo::test {
namespace {

// Drives the attachment sheet through the whole window and checks what a user or screen reader
// would find there, then checks the sheet's height rules on the model alone. A SheetScreen owns
// the fakes and the window built over them; a test opens the chat, then the sheet, acts through
// accessible actions or mouse events, and reads back names, positions and the fakes' records. The
// order matters: the attach button works only once the chat is ready, and the sheet must be fully
// closed before it is opened again. Waits poll up to the limit below, so a slow machine delays a
// test instead of failing it.
constexpr int kSheetWaitMs = 20000;
const QString kSheetChat = QStringLiteral("irva");

// One window with its own storage and fakes. Tests keep using the fakes through the public members
// after the window is built, because the providers share the same objects.
class SheetScreen {
 public:
  // The fixture's options are built from members declared before it, so those already exist here.
  // A null library leaves the media library provider as it is.
  explicit SheetScreen(theme::LanguagePreference language = theme::LanguagePreference::english,
                       std::shared_ptr<chats::MediaLibrary> library = nullptr)
      : fixture(options(language, dialogs, clipboard, previews, storage.path(), std::move(library))) {
    fixture.shell().openSession();
  }

  ShellHarness& shell() { return fixture.shell(); }
  // Returns "<missing>" when the item isn't shown or has no accessible interface, so a missing
  // item can't be confused with one whose name is empty.
  QString text(const QString& name) {
    QQuickItem* item = shell().visibleItem(name);
    QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<missing>");
  }
  // True means that the action was sent, not that it had an effect: callers check the result
  // themselves. Events are settled before returning, so what follows directly from the press can
  // be read at once.
  bool press(const QString& name) {
    QQuickItem* item = shell().visibleItem(name);
    QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!accessible || !accessible->actionInterface()) return false;
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    shell().settle();
    return true;
  }
  bool attachEnabled() {
    QQuickItem* button = shell().visibleItem(QStringLiteral("message-attach-mobile"));
    return button && button->isEnabled();
  }
  // Waits for the enabled button as well as the loaded timeline, since either may come first and
  // the sheet is opened through that button.
  bool openChat() {
    shell().go(QStringLiteral("/chats/") + kSheetChat);
    return processUntil(
        [&] { return attachEnabled() && shell().scope().read(chats::chatTimelineProvider(kSheetChat)).loaded; }, kSheetWaitMs);
  }
  // Opens the sheet and waits for the library's answer: the empty text, or the grid with its
  // tiles. The grid shows as soon as the library answers, but makes its tiles only when it is
  // next laid out, a frame later.
  bool openSheet() {
    // The steps short-circuit: without a press there is no waiting, and the library's answer is
    // awaited only once the grab bar shows. Either outcome ends the wait, so a test must still
    // check which of the two it got.
    return press(QStringLiteral("message-attach-mobile")) &&
           waitVisible(shell(), QStringLiteral("mobile-attachment-sheet-grab"), kSheetWaitMs) &&
           processUntil([&] {
             return text(QStringLiteral("mobile-attachment-empty")) != QStringLiteral("<missing>") ||
                    shownTiles() > 0;
           }, kSheetWaitMs);
  }
  int shownTiles() {
    QQuickItem* grid = shell().visibleItem(QStringLiteral("mobile-attachment-grid"));
    if (!grid) return 0;
    // The grid's cells are children of its content item, not of the grid itself. Other children
    // can live there too, so the name prefix picks out the tiles.
    const QList<QQuickItem*> cells = qobject_cast<QQuickItem*>(grid->property("contentItem").value<QObject*>())->childItems();
    return int(std::count_if(cells.begin(), cells.end(), [](QQuickItem* cell) {
      return cell->isVisible() && cell->objectName().startsWith(QStringLiteral("mobile-attachment-tile-"));
    }));
  }
  // The grab bar going away is not enough: the attach button must be enabled again too, or a
  // following openSheet could press it too early.
  bool sheetClosed() {
    return waitGone(shell(), QStringLiteral("mobile-attachment-sheet-grab"), kSheetWaitMs) &&
           processUntil([&] { return attachEnabled(); }, kSheetWaitMs);
  }

  // Declared before the fixture, so the directory exists when its path is handed over and is
  // removed only after the window is gone.
  QTemporaryDir storage;
  std::shared_ptr<platform::FakeFileDialogs> dialogs = std::make_shared<platform::FakeFileDialogs>();
  std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();
  // One entry for each opened preview, holding the names of its files.
  std::shared_ptr<QList<QStringList>> previews = std::make_shared<QList<QStringList>>();
  // Must stay the last data member: its initializer reads the ones above, and being destroyed
  // first it never outlives the storage directory.
  ChatsFixture fixture;

 private:
  // Static because it runs while the fixture is still being constructed; everything it needs comes
  // in as arguments.
  static ChatsFixtureOptions options(theme::LanguagePreference language,
                                     const std::shared_ptr<platform::FakeFileDialogs>& dialogs,
                                     const std::shared_ptr<platform::FakeClipboard>& clipboard,
                                     const std::shared_ptr<QList<QStringList>>& previews, const QString& storage,
                                     std::shared_ptr<chats::MediaLibrary> library) {
    ChatsFixtureOptions made;
    made.shell.platform = platform::TargetPlatform::Android;
    // The height of 800 is built into the position checks below; changing it means changing their
    // numbers.
    made.shell.size = QSize(700, 800);
    made.shell.language = language;
    made.shell.overrides.push_back(
        storage::secretStoreProvider.overrideWithValue(std::make_shared<platform::FakeSecretStore>()));
    made.shell.overrides.push_back(
        storage::appDirectoriesProvider.overrideWithValue(std::make_shared<const platform::FakeDirectories>(storage)));
    // The cast hands the provider its interface type, while the test keeps the fake's own type to
    // answer the dialog.
    made.shell.overrides.push_back(
        platform::fileDialogsProvider.overrideWithValue(std::static_pointer_cast<platform::FileDialogs>(dialogs)));
    made.shell.overrides.push_back(
        platform::clipboardProvider.overrideWithValue(std::static_pointer_cast<platform::Clipboard>(clipboard)));
    made.shell.overrides.push_back(
        chats::attachmentPreviewOpenerProvider.overrideWithValue(velmo::test::recordingPreviewOpener(previews)));
    // Overridden only when a test brings a library; otherwise the default one answers and the
    // sheet shows its access hint instead of a grid.
    if (library) made.shell.overrides.push_back(chats::mediaLibraryProvider.overrideWithValue(std::move(library)));
    return made;
  }
};

TEST(ComposerAttachSheetTest, TheSheetShowsItsSourcesAndTheAccessHintInBothLanguages) {
  struct Case {
    theme::LanguagePreference language;
    QString title;
    QStringList sources;
    QString hint;
  };
  const Case cases[] = {
      {theme::LanguagePreference::english, QStringLiteral("Gallery"), {"Gallery", "Files", "Music", "Paste"},
       QStringLiteral("Allow photo and video access or choose files with the system picker.")},
      {theme::LanguagePreference::russian, QStringLiteral("Галерея"), {"Галерея", "Файлы", "Музыка", "Буфер"},
       QStringLiteral("Разрешите доступ к фото и видео или выберите файлы через системное окно.")},
  };
  // Each language gets a fresh window and fakes, so nothing from the first pass can leak into the
  // second.
  for (const Case& c : cases) {
    SheetScreen screen(c.language);
    ASSERT_TRUE(screen.openChat());
    ASSERT_TRUE(screen.openSheet());
    QStringList sources;
    // In the order of the expected lists, as the two are compared position by position.
    for (const char* name : {"library", "files", "music", "clipboard"}) {
      sources << screen.text(QStringLiteral("mobile-attachment-source-") + QLatin1String(name));
    }
    EXPECT_EQ(sources, c.sources);
    EXPECT_EQ(screen.text(QStringLiteral("mobile-attachment-empty")), c.hint);
    EXPECT_FALSE(screen.shell().visibleItem(QStringLiteral("attachment-preview-selected"))) << "nothing selected";
    // The hint and the grid exclude each other: without access there must be no empty grid beside
    // the text.
    EXPECT_FALSE(screen.shell().visibleItem(QStringLiteral("mobile-attachment-grid")));
    EXPECT_TRUE(expectAccessibleTree(screen.shell().window(), QStringLiteral("the attachment sheet")));

    // The sheet sits at the bottom at 0.72 of the screen.
    QQuickItem* grab = screen.shell().visibleItem(QStringLiteral("mobile-attachment-sheet-grab"));
    const QPointF top = grab->mapToScene(QPointF(0, 0));
    // 0.72 of 800 is 576, so the top edge is expected at 224, give or take 2 pixels for rounding.
    EXPECT_NEAR(top.y(), 800 - 0.72 * 800, 2.0);

    ASSERT_TRUE(screen.press(QStringLiteral("mobile-attachment-cancel")));
    ASSERT_TRUE(screen.sheetClosed());
    EXPECT_TRUE(screen.previews->isEmpty()) << "a cancelled sheet opens no preview";
    // Checked last so that warnings raised while the sheet closes count too.
    EXPECT_TRUE(screen.shell().warnings().isEmpty()) << screen.shell().warnings().join('\n').toStdString();
  }
}

TEST(ComposerAttachSheetTest, AnEmptyClipboardKeepsTheSheetAndACancelledFileDialogClosesIt) {
  SheetScreen screen;
  ASSERT_TRUE(screen.openChat());
  ASSERT_TRUE(screen.openSheet());
  // Nothing was put on the fake clipboard, so the paste has nothing to take.
  ASSERT_TRUE(screen.press(QStringLiteral("mobile-attachment-source-clipboard")));
  screen.shell().settle();
  EXPECT_TRUE(screen.shell().visibleItem(QStringLiteral("mobile-attachment-sheet-grab"))) << "nothing to paste";

  ASSERT_TRUE(screen.press(QStringLiteral("mobile-attachment-source-files")));
  // The dialog request may arrive after the press returns; it has to be pending before the test
  // can answer it.
  ASSERT_TRUE(processUntil([&] { return screen.dialogs->pendingOpens() == 1; }, kSheetWaitMs));
  // No value stands for a dialog closed without a choice, as opposed to a list of paths.
  screen.dialogs->answerOpen(std::nullopt);
  ASSERT_TRUE(screen.sheetClosed());
  EXPECT_TRUE(screen.previews->isEmpty());

  // Files picked through the sheet go on to the preview.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("notes.txt"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("notes");
  // Closed before the sheet is used, so the content is flushed to disk by the time the path is
  // handed on.
  file.close();
  // The same window is used again, which also shows that a cancelled dialog leaves the sheet able
  // to open.
  ASSERT_TRUE(screen.openSheet());
  ASSERT_TRUE(screen.press(QStringLiteral("mobile-attachment-source-files")));
  ASSERT_TRUE(processUntil([&] { return screen.dialogs->pendingOpens() == 1; }, kSheetWaitMs));
  screen.dialogs->answerOpen(QStringList{path});
  ASSERT_TRUE(screen.sheetClosed());
  // Exactly one: the cancelled round before must not have left an entry.
  ASSERT_EQ(screen.previews->size(), 1);
  EXPECT_EQ(screen.previews->first(), QStringList{QStringLiteral("notes.txt")});
  EXPECT_TRUE(screen.shell().warnings().isEmpty()) << screen.shell().warnings().join('\n').toStdString();
}

// The library thumbnails of the window that show a decoded picture.
qsizetype shownThumbnails(ShellHarness& shell) {
  // Collects the items by name through the whole window, then counts those visible and ready; a
  // picture still loading or failed doesn't count.
  const QList<QQuickItem*> pictures =
      itemsNamed(shell.window()->contentItem(), QStringLiteral("mobile-attachment-thumbnail"));
  return std::count_if(pictures.begin(), pictures.end(), [](QQuickItem* picture) {
    return picture->isVisible() &&
           picture->property("status").toInt() == int(chats::media::BoundedMediaImageItem::Status::Ready);
  });
}

TEST(ComposerAttachSheetTest, LibraryTilesAreNamedAndToggleThroughTheirAccessibilityActionAsThroughATap) {
  // The test keeps its own pointer to read the request count later.
  auto library = std::make_shared<SampleMediaLibrary>();
  SheetScreen screen(theme::LanguagePreference::english, library);
  ASSERT_TRUE(screen.openChat());
  ASSERT_TRUE(screen.openSheet());
  ASSERT_TRUE(screen.shell().visibleItem(QStringLiteral("mobile-attachment-grid")));
  EXPECT_FALSE(screen.shell().visibleItem(QStringLiteral("mobile-attachment-empty")));

  // Looks the tile up anew on each call, so no interface is held across changes to the grid; null
  // when the tile isn't shown.
  auto tile = [&](const QString& id) -> QAccessibleInterface* {
    QQuickItem* item = screen.shell().visibleItem(QStringLiteral("mobile-attachment-tile-") + id);
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  };
  // One entry for each id, in the given order: the description of a checked tile, "-" for an
  // unchecked one, "<missing>" for one not shown. A single comparison thus covers both the check
  // state and the numbering.
  auto numbers = [&](const QStringList& ids) {
    QStringList shown;
    for (const QString& id : ids) {
      QAccessibleInterface* node = tile(id);
      shown << (!node ? QStringLiteral("<missing>")
                      : node->state().checked ? node->text(QAccessible::Description)
                                              : QStringLiteral("-"));
    }
    return shown;
  };

  // Every shown tile is a named check box with its press action; the first rows are on screen.
  int tiles = 0;
  for (QAccessibleInterface* node : shownAccessibleNodes(screen.shell().window())) {
    // Nodes without an object behind them have no name to match and are skipped along with
    // everything that isn't a tile.
    if (!node->object() || !node->object()->objectName().startsWith(QStringLiteral("mobile-attachment-tile-"))) continue;
    ++tiles;
    EXPECT_EQ(node->role(), QAccessible::CheckBox) << node->object()->objectName().toStdString();
    EXPECT_FALSE(node->text(QAccessible::Name).isEmpty()) << node->object()->objectName().toStdString();
    EXPECT_TRUE(node->actionInterface() &&
                node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  }
  // Guards the loop above, which would pass without checking anything if no tile were found.
  EXPECT_GE(tiles, 6);
  const struct {
    const char* id;
    const char* name;
  } names[] = {{"harbour", "Photo"}, {"street", "Video, 0:42"}, {"concert", "Video, 12:34"}, {"lake", "Photo"}};
  for (const auto& n : names) {
    ASSERT_TRUE(tile(QLatin1String(n.id))) << n.id;
    EXPECT_EQ(tile(QLatin1String(n.id))->text(QAccessible::Name), QLatin1String(n.name));
  }

  // The thumbnails come from the library and are drawn.
  EXPECT_TRUE(processUntil([&] { return shownThumbnails(screen.shell()) >= 6; }, kSheetWaitMs))
      << "the tiles show their thumbnails";
  // Compared with the tiles counted above, so a repeated request, or one for a tile not shown,
  // would fail here.
  EXPECT_EQ(library->thumbnailRequests, tiles) << "one thumbnail a tile";

  // "desk" is left unselected at first, to show that selecting others doesn't touch it.
  const QStringList ids{"lake", "harbour", "street", "desk"};
  ASSERT_TRUE(screen.press(QStringLiteral("mobile-attachment-tile-lake")));
  ASSERT_TRUE(screen.press(QStringLiteral("mobile-attachment-tile-harbour")));
  ASSERT_TRUE(screen.press(QStringLiteral("mobile-attachment-tile-street")));
  // Numbers follow the order of the presses, not the tiles' places in the grid.
  EXPECT_EQ(numbers(ids), (QStringList{"Selected: 1", "Selected: 2", "Selected: 3", "-"}));
  EXPECT_EQ(screen.text(QStringLiteral("attachment-preview-selected")), QStringLiteral("Preview (3)"));

  // The toggle action deselects the first; the others move up.
  tile(QStringLiteral("lake"))->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  screen.shell().settle();
  // Numbers stay without gaps: harbour goes from 2 to 1 and street from 3 to 2.
  EXPECT_EQ(numbers(ids), (QStringList{"-", "Selected: 1", "Selected: 2", "-"}));

  // A tap takes the same way.
  QQuickItem* desk = screen.shell().visibleItem(QStringLiteral("mobile-attachment-tile-desk"));
  ASSERT_TRUE(desk);
  // Aimed at the tile's centre in scene coordinates, so the click goes through the window's
  // ordinary event delivery and not through accessibility.
  QTest::mouseClick(screen.shell().window(), Qt::LeftButton, Qt::NoModifier,
                    desk->mapToScene(QPointF(desk->width() / 2, desk->height() / 2)).toPoint());
  screen.shell().settle();
  // The new choice goes to the end: two were left, so desk becomes 3.
  EXPECT_EQ(numbers(ids), (QStringList{"-", "Selected: 1", "Selected: 2", "Selected: 3"}));
  EXPECT_EQ(screen.text(QStringLiteral("attachment-preview-selected")), QStringLiteral("Preview (3)"));

  EXPECT_TRUE(expectAccessibleTree(screen.shell().window(), QStringLiteral("the sheet with library items")));
  ASSERT_TRUE(screen.press(QStringLiteral("mobile-attachment-cancel")));
  ASSERT_TRUE(screen.sheetClosed());
  EXPECT_TRUE(screen.shell().warnings().isEmpty()) << screen.shell().warnings().join('\n').toStdString();
}

TEST(ComposerAttachSheetTest, DraggingTheGrabBarResizesTheSheetAndReleasingSnapsIt) {
  SheetScreen screen;
  ASSERT_TRUE(screen.openChat());
  ASSERT_TRUE(screen.openSheet());
  QQuickWindow* window = screen.shell().window();
  // The sheet's top edge in the window. The -1 for a missing grab bar lies far from every expected
  // position, so the checks fail instead of passing by chance.
  auto top = [&] {
    QQuickItem* grab = screen.shell().visibleItem(QStringLiteral("mobile-attachment-sheet-grab"));
    return grab ? grab->mapToScene(QPointF(0, 0)).y() : -1.0;
  };
  // The cases run in order on one sheet, each starting from the height where the one before
  // settled. For example, 100 pixels up from 0.72 gives 0.845, which is 0.105 from 0.95 but 0.125
  // from 0.72, so it snaps to 0.95. The last goes from 0.42 to 0.67 and snaps to 0.72.
  const struct {
    int dy;
    qreal heldShare;   // while the finger is down
    qreal finalShare;  // after letting go
  } cases[] = {
      {-100, 0.72 + 100.0 / 800, 0.95},  // up, nearer the largest than the opening height
      {400, 0.95 - 400.0 / 800, 0.42},   // down, nearer the smallest
      {160, 0.42, 0.42},                 // down past the smallest: held at it
      {-200, 0.42 + 200.0 / 800, 0.72},
  };
  for (const auto& c : cases) {
    // Taken afresh for each case because the sheet has moved; 8 pixels below the top edge puts the
    // press on the grab bar.
    const QPoint start(350, int(top()) + 8);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step) {
      // Multiplied before dividing, so the last step lands exactly on the full distance. Settling
      // after each step lets the sheet follow the pointer as in a real drag.
      QTest::mouseMove(window, start + QPoint(0, c.dy * step / 10));
      screen.shell().settle();
    }
    // Must be read before the release, which sends the sheet to its stop. In the first case the
    // top is held at 124 and later settles at 40.
    EXPECT_NEAR(top(), 800 * (1 - c.heldShare), 2.0) << c.dy;
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, c.dy));
    // Polled because the sheet need not be at its stop as soon as the button is released.
    EXPECT_TRUE(processUntil([&] { return std::abs(top() - 800 * (1 - c.finalShare)) < 2.0; }, kSheetWaitMs))
        << c.dy << ": settled at " << top();
  }
  ASSERT_TRUE(screen.press(QStringLiteral("mobile-attachment-cancel")));
  ASSERT_TRUE(screen.sheetClosed());
  EXPECT_TRUE(screen.shell().warnings().isEmpty()) << screen.shell().warnings().join('\n').toStdString();
}

TEST(ComposerAttachSheetTest, TheSheetHeightDragsBetweenItsBoundsAndSnapsToTheNearestStop) {
  using Model = chats::MobileAttachmentSheetModel;
  // Dragging only limits the share to 0.42 to 0.95; snapping then picks the nearest of 0.42, 0.72
  // and 0.95. The midpoints are 0.57 and 0.835, so 0.5 goes down to 0.42, 0.6 up to 0.72, 0.8 back
  // to 0.72 and 0.9 up to 0.95.
  const struct {
    qreal share;
    qreal dragged;
    qreal snapped;
  } cases[] = {{0.2, 0.42, 0.42}, {0.5, 0.5, 0.42}, {0.6, 0.6, 0.72}, {0.8, 0.8, 0.72}, {0.9, 0.9, 0.95}, {1.2, 0.95, 0.95}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Model::dragShare(c.share), c.dragged) << c.share;
    // Snapping gets the limited share, as after a drag, so 0.2 and 1.2 reach it as 0.42 and 0.95.
    EXPECT_DOUBLE_EQ(Model::snapShare(Model::dragShare(c.share)), c.snapped) << c.share;
  }
}

}  // namespace
}  // namespace velmo::test
