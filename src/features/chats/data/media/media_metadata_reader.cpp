/*
 * Turns raw input bytes into an attachment draft, adding dimensions, duration and a thumbnail
 * where the media yields them. The MIME type settles the kind first; images then go to the
 * thumbnail generator, audio and video to a probe player whose waits are time-limited, and other
 * kinds return at once. Import exceptions reach the caller, while other failures while reading the
 * media fall back to the draft without these details.
 */
#include "features/chats/data/media/media_metadata_reader.h"

#include "core/async/shared_future.h"
#include "features/chats/data/media/attachment_import_errors.h"
#include "features/chats/data/media/media_types.h"

#include <QDebug>

namespace velmo::chats {
namespace {

// Runs the task to its end and passes its outcome to the promise, unless the timer has completed
// that first. No suspension lies between the check and the set, and an error of a task that
// finishes too late is dropped here.
template <typename T>
QCoro::Task<void> forwardTo(QCoro::Task<T> task, async::SharedPromise<T> result) {
  std::exception_ptr failure;
  std::optional<async::detail::Stored<T>> value;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      value.emplace();
    } else {
      value.emplace(co_await std::move(task));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (result.isCompleted()) co_return;  // timed out already
  if (failure) {
    result.setException(failure);
  } else if constexpr (std::is_void_v<T>) {
    result.setValue();
  } else {
    result.setValue(std::move(*value));
  }
}

// The task's outcome, or MediaProbeTimeout when it takes longer than `ms`. The task goes on in the
// background (it ends when its player is disposed).
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::shared_ptr<async::TimerService> timers, qint64 ms) {
  // The promise is shared by the forwarding coroutine and the timer callback, and whichever comes
  // first completes it. The task returned by forwardTo is not awaited: a QCoro coroutine starts at
  // once and runs on without its Task object.
  async::SharedPromise<T> result;
  const async::SharedFuture<T> future = result.future();
  forwardTo(std::move(task), result);
  const async::TimerHandle timer = timers->start(ms, [result]() mutable {
    // The check makes a timer that fires after the outcome harmless.
    if (!result.isCompleted()) result.setException(std::make_exception_ptr(MediaProbeTimeout()));
  });
  co_return co_await future;
}

// Holds its own player pointer, as it can still be running after the time limit has ended the
// caller's wait. A duration known right after opening is used directly; otherwise it waits for the
// player to report one.
QCoro::Task<qint64> loadDuration(MediaProbePlayerPtr player, QString path) {
  co_await player->open(path);
  if (const std::optional<qint64> known = player->duration()) co_return *known;
  co_return co_await player->durationReported();
}

// Rethrowing is the way to learn the type behind an exception_ptr; catching by reference also
// matches derived classes. `error` must not be null.
bool isImportException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AttachmentImportException&) {
    return true;
  } catch (...) {
  }
  return false;
}

// Copies of the reader's collaborators, taken before the first suspension, so a description in
// progress no longer touches the reader itself.
struct Probe {
  std::shared_ptr<MediaPreviewFiles> previewFiles;
  MediaProbePlayerFactory probes;
  std::shared_ptr<async::TimerService> timers;
  MediaThumbnailGenerator thumbnails;
};

// Opens the media in a probe and adds duration, size and (for video) the first frame's thumbnail.
// The player and the preview file are closed on every path; a failure to close them replaces
// whatever was being passed on.
QCoro::Task<AttachmentDraft> describePlayable(Probe probe, AttachmentDraft draft, std::optional<QString> localPath) {
  MediaPreviewFilePtr preview;
  MediaProbePlayerPtr player;
  std::exception_ptr failure;
  // Details go into this copy, which is returned only if the whole probe succeeds; a failed
  // screenshot therefore also drops a duration already found.
  AttachmentDraft described = draft;
  try {
    QString path = localPath.value_or(QString());
    // Only input without a local path needs a preview file, which has to be released again below.
    if (!localPath) {
      preview = co_await probe.previewFiles->prepare(draft.bytes);
      path = preview->path();
    }
    if (path.isEmpty()) throw FormatError(QStringLiteral("Media preview is unavailable"));
    player = probe.probes();
    QCoro::Task<qint64> loading =
        withTimeout(loadDuration(player, path), probe.timers, MediaMetadataReader::kDurationWaitMs);
    const qint64 micros = co_await std::move(loading);
    // The integer division cuts to whole milliseconds before converting to seconds: 1,234,567
    // microseconds give 1234, then 1.234.
    described.durationSeconds = double(micros / 1000) / 1000.0;
    if (const std::optional<QSize> size = player->displaySize()) {
      described.width = size->width();
      described.height = size->height();
    }
    if (draft.kind == MessageAttachmentKind::video) {
      QCoro::Task<std::optional<QImage>> shooting =
          withTimeout(player->screenshot(), probe.timers, MediaMetadataReader::kFrameWaitMs);
      // The frame has its own time limit, separate from the one for the duration. Having no frame
      // is not an error and leaves the thumbnail unset.
      const std::optional<QImage> frame = co_await std::move(shooting);
      if (frame) described.thumbnail = co_await probe.thumbnails.thumbnailOf(*frame);
    }
  } catch (...) {
    failure = std::current_exception();
  }

  // The player goes first because it may still have the preview file open. Each step has its own
  // try, so a failing dispose does not keep the file from being released.
  CleanupFailures closing;
  if (player) {
    try {
      co_await player->dispose();
    } catch (...) {
      closing.push_back(std::current_exception());
    }
  }
  if (preview) {
    try {
      co_await preview->release();
    } catch (...) {
      closing.push_back(std::current_exception());
    }
  }
  if (!closing.empty()) throwCleanupFailures(std::move(closing));
  if (failure) std::rethrow_exception(failure);
  co_return described;
}

}  // namespace

MediaMetadataReader::MediaMetadataReader(std::shared_ptr<MediaPreviewFiles> previewFiles,
                                         MediaProbePlayerFactory probes, std::shared_ptr<async::TimerService> timers)
    : _previewFiles(std::move(previewFiles)), _probes(std::move(probes)), _timers(std::move(timers)) {}

QCoro::Task<AttachmentDraft> MediaMetadataReader::describeInput(QString name, QByteArray bytes,
                                                                AttachmentInputMetadata metadata) const {
  // Copied out first because `metadata` is moved in the same call, where the evaluation order of
  // the arguments is not fixed.
  std::optional<QString> path = metadata.path;
  return describe(std::move(bytes), std::move(metadata), std::move(name), std::move(path));
}

QCoro::Task<AttachmentDraft> MediaMetadataReader::describe(QByteArray bytes, AttachmentInputMetadata metadata,
                                                           QString name, std::optional<QString> localPath) const {
  const std::optional<QString> mimeType = detectMimeType(name, bytes, metadata.mimeType);
  AttachmentDraft draft;
  draft.name = name;
  draft.bytes = bytes;
  // A detected MIME type overrides the kind the caller gave; that kind counts only when no type
  // was found, and with neither the draft is a plain file.
  draft.kind = mimeType ? attachmentKindOfMimeType(*mimeType) : metadata.kind.value_or(MessageAttachmentKind::file);
  draft.mimeType = mimeType;
  if (draft.kind != MessageAttachmentKind::image && draft.kind != MessageAttachmentKind::video &&
      draft.kind != MessageAttachmentKind::audio) {
    co_return draft;
  }
  const Probe probe{_previewFiles, _probes, _timers, _thumbnails};

  std::optional<AttachmentDraft> described;
  std::exception_ptr failure;
  try {
    if (draft.kind == MessageAttachmentKind::image) {
      const ImageDescription image = co_await probe.thumbnails.describeImage(bytes);
      // Filled in a copy so that `draft` stays unchanged as the fallback returned at the end.
      AttachmentDraft withImage = draft;
      withImage.width = image.width;
      withImage.height = image.height;
      withImage.thumbnail = image.thumbnail;
      described = std::move(withImage);
    } else {
      QCoro::Task<AttachmentDraft> probing = describePlayable(probe, draft, std::move(localPath));
      described = co_await std::move(probing);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return std::move(*described);
  // Import exceptions must reach the caller; anything else costs only the details, and the
  // attachment is still usable with its name, bytes, kind and type.
  if (isImportException(failure)) std::rethrow_exception(failure);
  qDebug().noquote() << "Media metadata unavailable:" << errorTypeName(failure);
  co_return draft;
}

}  // namespace velmo::chats
