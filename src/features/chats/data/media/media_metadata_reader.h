#pragma once

#include "core/async/timers.h"
#include "features/chats/data/media/attachment_inputs.h"
#include "features/chats/data/media/media_preview_files.h"
#include "features/chats/data/media/media_probe.h"
#include "features/chats/data/media/media_thumbnails.h"
#include "features/chats/domain/prepared_attachment.h"

#include <memory>

namespace velmo::chats {

// The error of a probe that waited too long.
class MediaProbeTimeout : public VelmoError {
 public:
  MediaProbeTimeout() : VelmoError(QStringLiteral("Media probe timed out")) {}
};

// Describes bytes before they are stored: MIME type and kind, and where it can, pixel size,
// duration and a PNG thumbnail. Images go through the image codec; video and audio are opened in
// a probe player (from the input's own local file, else from a preview file). A failure to
// describe never stops an import: the draft then keeps its kind and MIME type without the rest,
// and "Media metadata unavailable: <type>" goes to the debug output. Only a failure to clean up
// the player or the preview file fails it (AttachmentImportException of kind `cleanup`).
class MediaMetadataReader {
 public:
  static constexpr qint64 kDurationWaitMs = 5000;
  static constexpr qint64 kFrameWaitMs = 3000;

  MediaMetadataReader(std::shared_ptr<MediaPreviewFiles> previewFiles, MediaProbePlayerFactory probes,
                      std::shared_ptr<async::TimerService> timers);

  QCoro::Task<AttachmentDraft> describeInput(QString name, QByteArray bytes, AttachmentInputMetadata metadata) const;
  QCoro::Task<AttachmentDraft> describe(QByteArray bytes, AttachmentInputMetadata metadata, QString name,
                                        std::optional<QString> localPath) const;

 private:
  std::shared_ptr<MediaPreviewFiles> _previewFiles;
  MediaProbePlayerFactory _probes;
  std::shared_ptr<async::TimerService> _timers;
  MediaThumbnailGenerator _thumbnails;
};

}  // namespace velmo::chats
