/*
 * Prepares a shell window, brings it to a settled state and writes it to a PNG. Saving grabs the
 * window at once, so the chat must be loaded and its stored images waited for beforehand.
 */
#include "screenshot_window.h"

#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/media/stored_media_image_item.h"
#include "media_fixture.h"
#include "support/test_support.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace velmo::test {

ShellHarness::Options pictureOptions(QSize size, bool dark, bool russian) {
  ShellHarness::Options options;
  options.themeSettings.preference = dark ? theme::ThemePreference::dark : theme::ThemePreference::light;
  options.language = russian ? theme::LanguagePreference::russian : theme::LanguagePreference::english;
  options.realWindowManager = false;
  options.size = size;
  return options;
}

// Only Loading holds up the wait, so a failed image doesn't block it. With no images shown the
// condition is met immediately, so the items must exist before the call. The wait is limited to
// 2000 ms and its outcome isn't reported.
void waitForStoredImages(QQuickItem* root) {
  processUntil([&] {
    const QList<chats::media::StoredMediaImageItem*> images = shownStoredImages(root);
    return std::none_of(images.begin(), images.end(), [](chats::media::StoredMediaImageItem* image) {
      return image->status() == chats::media::StoredMediaImageItem::Loading;
    });
  }, 2000);
  drainEvents();
}

bool savePicture(ShellHarness& harness, const QDir& folder, const QString& file, QTextStream& out) {
  const QImage image = harness.window()->grabWindow();
  const QString path = folder.filePath(file);
  for (const QString& warning : harness.warnings()) out << file << ": " << warning << '\n';
  if (image.isNull() || !image.save(path, "PNG")) {
    out << "could not write " << path << '\n';
    return false;
  }
  out << path << '\n';
  // Warnings make the result false even though the picture has been written.
  return harness.warnings().isEmpty();
}

void openLoadedChat(ShellHarness& harness, const QString& chat) {
  harness.openSession();
  harness.router().go(QStringLiteral("/chats/") + chat);
  // The router only starts the navigation, so the timeline's own loaded flag is polled.
  auto timeline = harness.scope().read(chats::chatTimelineProvider(chat).controller());
  processUntil([&] { return timeline->state().loaded; });
}

}  // namespace velmo::test
