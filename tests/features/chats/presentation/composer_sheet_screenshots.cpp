/*
 * Opens a conversation, brings up the attachment sheet in one of two states and hands the window
 * to the caller's save function. renderComposerSheet presses the attach button, waits for the grid
 * or the empty view that matches the state, and in the library state also selects three tiles.
 * Presses go through the items' accessibility actions. A step that does not get there writes its
 * reason to the stream and ends the run with false; otherwise the result is what save returned.
 */
#include "composer_sheet_screenshots.h"

#include "chats_fixture.h"
#include "screenshot_window.h"
#include "composer/attach/sample_media_library.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/composer/attach/composer_attachment_environment.h"
#include "features/chats/presentation/media/bounded_media_image_item.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QQuickItem>

#include <algorithm>

namespace velmo::test {

namespace {

// Runs the press action of the named shown item, as a tap would; false when there is none.
bool press(ShellHarness& harness, const QString& name) {
  QQuickItem* item = harness.visibleItem(name);
  QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  // A missing item leaves node null, and a node need not offer an action interface, so both are
  // tested before the press.
  if (!node || !node->actionInterface()) return false;
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  harness.settle();
  return true;
}

qsizetype shownThumbnails(ShellHarness& harness) {
  const QList<QQuickItem*> pictures =
      itemsNamed(harness.window()->contentItem(), QStringLiteral("mobile-attachment-thumbnail"));
  // A thumbnail counts once it is visible and its status has reached Ready, so a picture still
  // loading is left out.
  return std::count_if(pictures.begin(), pictures.end(), [](QQuickItem* picture) {
    return picture->isVisible() &&
           picture->property("status").toInt() == int(chats::media::BoundedMediaImageItem::Status::Ready);
  });
}

}  // namespace

QStringList composerSheetStates() { return {QStringLiteral("empty"), QStringLiteral("library")}; }

bool renderComposerSheet(const QString& state, ShellHarness::Options options,
                         const std::function<bool(ShellHarness&)>& save, QTextStream& out) {
  const QString name = QStringLiteral("composer-sheet-") + state;
  const bool library = state == QLatin1String("library");
  options.platform = platform::TargetPlatform::Android;
  if (library) {
    options.overrides.push_back(chats::mediaLibraryProvider.overrideWithValue(
        std::static_pointer_cast<chats::MediaLibrary>(std::make_shared<SampleMediaLibrary>())));
  }
  // The clock and the repository are held outside the block below, so they outlive the harness
  // built on them.
  auto clock = std::make_shared<FakeClock>(chatsFixtureNow());
  auto repository = std::make_shared<chats::MockChatRepository>(QStringLiteral("Ada Lovelace"), true, *clock);
  bool clean = false;
  {
    ShellHarness harness(chatsShellOptions(std::move(options), repository, clock));
    openLoadedChat(harness, QStringLiteral("irva"));
    // Being visible is not enough for the press that follows: the button must be enabled too.
    processUntil([&] {
      QQuickItem* attach = harness.visibleItem(QStringLiteral("message-attach-mobile"));
      return attach && attach->isEnabled();
    });
    harness.settle();
    if (!press(harness, QStringLiteral("message-attach-mobile")) ||
        !waitVisible(harness, QStringLiteral("mobile-attachment-sheet-grab"))) {
      out << name << ": the sheet did not open\n";
      return false;
    }
    const QString shown = library ? QStringLiteral("mobile-attachment-grid") : QStringLiteral("mobile-attachment-empty");
    if (!waitVisible(harness, shown)) {
      out << name << ": the library did not answer\n";
      return false;
    }
    if (library) {
      for (const char* tile : {"lake", "harbour", "street"}) {
        // The grid shows before the library's items have laid out their tiles.
        const QString tileName = QStringLiteral("mobile-attachment-tile-") + QLatin1String(tile);
        if (!waitVisible(harness, tileName) || !press(harness, tileName)) {
          out << name << ": no tile " << tile << '\n';
          return false;
        }
      }
      processUntil([&] { return shownThumbnails(harness) >= 6; }, 3000);
    }
    // The predicate is never true, so this runs the event loop for the full 300 instead of waiting
    // for a condition.
    processUntil([] { return false; }, 300);  // let the sheet finish its entry
    harness.settle();
    clean = save(harness);
    // The result of save is already kept, so closing the sheet cannot change what is returned.
    press(harness, QStringLiteral("mobile-attachment-cancel"));
    waitGone(harness, QStringLiteral("mobile-attachment-sheet-grab"));
  }
  drainEvents();
  return clean;
}

}  // namespace velmo::test
