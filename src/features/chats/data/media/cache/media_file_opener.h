#pragma once

#include "core/state/providers.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace velmo::chats {

// Shows a cache file in the desktop's default application for its type. Apart from the external
// links (which only ever pass web, mail and phone links), this hands out local files, and only
// those of the media cache: a regular file directly inside the cache's directory.
class MediaFileOpener {
 public:
  // Hands a file URL to the desktop; false when nothing handled it.
  using Launcher = std::function<bool(const QUrl&)>;

  // The desktop's launcher (QDesktopServices::openUrl) by default.
  explicit MediaFileOpener(Launcher launcher = {});

  // Fails with "Media cache file is outside its directory" for a path outside `cacheDirectory`,
  // "Media cache file is unavailable" when no regular file is there, and "No file handler" when
  // the desktop opened nothing. The directory is an absolute, clean path.
  QCoro::Task<void> open(QString cacheDirectory, QString path);

 private:
  Launcher _launcher;
};

// The opener of cache files; tests override it with a launcher of their own.
extern const state::Provider<std::shared_ptr<MediaFileOpener>> mediaFileOpenerProvider;

}  // namespace velmo::chats
