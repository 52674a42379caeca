#include "core/media/media_module.h"

#include "core/media/media_module_entry.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cstring>
#include <mutex>
#include <optional>

namespace velmo::media {

Q_LOGGING_CATEGORY(lcMediaModule, "velmo.media.module")

namespace detail {
namespace {

#ifndef VELMO_MEDIA_MODULE_FILE
#error "VELMO_MEDIA_MODULE_FILE must be defined by the build"
#endif
#ifndef VELMO_MEDIA_MODULE_INSTALL_DIR
#error "VELMO_MEDIA_MODULE_INSTALL_DIR must be defined by the build"
#endif

// The classes the module's own classes derive from, in the order of
// MediaModuleFactories::derivedClasses. Named here also so that every program that can load the
// module holds them, and exports them to it (see the link options of velmo_core_media).
const QMetaObject* const kSharedInterfaces[kMediaModuleClassCount] = {
    &MediaPlayer::staticMetaObject, &MediaPlaybackEngine::staticMetaObject, &VideoOutput::staticMetaObject};

std::mutex gMutex;
// The module, once it is open; it is never closed.
std::optional<const MediaModuleFactories*> gLoaded;

QString dynamicLoaderError() {
  const char* text = ::dlerror();
  return text != nullptr ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

// Whether the module's classes derive from this program's interfaces, not from copies of their own.
bool sharesInterfaces(const MediaModuleFactories& factories) {
  for (int i = 0; i < kMediaModuleClassCount; ++i) {
    if (factories.derivedClasses[i] == nullptr || factories.derivedClasses[i]->superClass() != kSharedInterfaces[i]) {
      return false;
    }
  }
  return true;
}

// Opens one candidate; null with `why` filled when it is not there or not usable.
const MediaModuleFactories* openCandidate(const QString& candidate, QString& why) {
  const bool bareName = !candidate.contains(QLatin1Char('/'));
  if (!bareName && !QFileInfo(candidate).isFile()) {
    why = candidate + QStringLiteral(": no such file");
    return nullptr;
  }
  void* handle = ::dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    why = dynamicLoaderError();
    return nullptr;
  }
  auto entry = reinterpret_cast<MediaModuleEntry>(::dlsym(handle, kMediaModuleEntrySymbol));
  const MediaModuleFactories* factories = entry != nullptr ? entry() : nullptr;
  if (factories == nullptr) {
    why = candidate + QStringLiteral(": no media module entry");
  } else if (std::strcmp(factories->buildStamp, kMediaModuleBuildStamp) != 0) {
    why = candidate + QStringLiteral(": built as %1, this program is %2")
                          .arg(QString::fromUtf8(factories->buildStamp), QString::fromUtf8(kMediaModuleBuildStamp));
  } else if (!sharesInterfaces(*factories)) {
    why = candidate + QStringLiteral(": its classes do not derive from this program's media interfaces");
  } else {
    return factories;
  }
  // Nothing of it has run but its static set-up and the entry, which only returns the table.
  ::dlclose(handle);
  return nullptr;
}

// The module of this process, opened on the first call. A failure is not kept: a later use tries
// again (and logs again).
const MediaModuleFactories& loaded() {
  std::lock_guard lock(gMutex);
  if (!gLoaded) {
    const QString directory =
        QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
    gLoaded = &openMediaModule(mediaModuleCandidates(directory));
  }
  return **gLoaded;
}

}  // namespace

QStringList mediaModuleCandidates(const QString& executableDirectory) {
  const QString file = QStringLiteral(VELMO_MEDIA_MODULE_FILE);
  QStringList candidates;
  if (!executableDirectory.isEmpty()) {
    const QDir directory(executableDirectory);
    candidates.append(directory.filePath(file));
    candidates.append(QDir::cleanPath(directory.filePath(QStringLiteral(VELMO_MEDIA_MODULE_INSTALL_DIR) +
                                                         QLatin1Char('/') + file)));
  }
  candidates.append(file);
  return candidates;
}

const MediaModuleFactories& openMediaModule(const QStringList& candidates) {
  QStringList reasons;
  for (const QString& candidate : candidates) {
    QString why;
    if (const MediaModuleFactories* factories = openCandidate(candidate, why)) {
      qCInfo(lcMediaModule, "Loaded the media module %s", qUtf8Printable(candidate));
      return *factories;
    }
    reasons.append(why);
  }
  qCWarning(lcMediaModule, "The media module could not be loaded: %s", qUtf8Printable(reasons.join(QStringLiteral("; "))));
  throw MediaModuleError(QStringLiteral("Media support could not be loaded"));
}

}  // namespace detail

std::unique_ptr<MediaPlayer> createMediaPlayer(QList<MediaPlayer::Option> options) {
  return detail::loaded().createPlayer(std::move(options));
}

std::unique_ptr<MediaPlaybackEngine> createPlaybackEngine(MediaPlaybackEngineOptions options) {
  return detail::loaded().createPlaybackEngine(std::move(options));
}

std::unique_ptr<AudioRecorder> createMicrophoneRecorder() { return detail::loaded().createMicrophoneRecorder(); }

bool isMediaModuleLoaded() {
  std::lock_guard lock(detail::gMutex);
  return detail::gLoaded.has_value();
}

}  // namespace velmo::media
