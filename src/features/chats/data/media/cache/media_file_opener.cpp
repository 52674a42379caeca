/*
 * Checks that a path names a regular file directly inside the given cache directory, then passes
 * it to the launcher as a file URL; each failed step throws.
 */
#include "features/chats/data/media/cache/media_file_opener.h"

#include "core/errors/errors.h"
#include "core/platform/external_links.h"
#include "features/chats/data/media/cache/media_cache_file_system.h"

#include <QDir>
#include <QFileInfo>

namespace velmo::chats {

MediaFileOpener::MediaFileOpener(Launcher launcher)
    : _launcher(launcher ? std::move(launcher) : Launcher(&platform::PlatformExternalLinks::launchWithDesktop)) {}

QCoro::Task<void> MediaFileOpener::open(QString cacheDirectory, QString path) {
  const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // Compares the parent after cleaning: for "/c/media", "/c/media/a.png" passes, while
  // "/c/media/../x.png" and "/c/media/sub/a.png" fail.
  if (cacheDirectory.isEmpty() || QFileInfo(file).path() != QDir::cleanPath(cacheDirectory)) {
    throw FileSystemError(QStringLiteral("Media cache file is outside its directory"));
  }
  // The entry itself, not what a link would lead to.
  if (cachefs::statusOf(file, false).type != cachefs::EntryType::regular) {
    throw FileSystemError(QStringLiteral("Media cache file is unavailable"));
  }
  if (!_launcher(QUrl::fromLocalFile(file))) throw FileSystemError(QStringLiteral("No file handler"));
  // Nothing is awaited above, so this statement makes the function a coroutine and the errors
  // arrive through its task.
  co_return;
}

const state::Provider<std::shared_ptr<MediaFileOpener>> mediaFileOpenerProvider{
    state::Lifetime::kept, [](state::Ref&) { return std::make_shared<MediaFileOpener>(); }};

}  // namespace velmo::chats
