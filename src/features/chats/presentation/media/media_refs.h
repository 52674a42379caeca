#pragma once

// Domain values handed to the media views through QML (`property var`): QML never looks inside,
// it only passes them on to C++ again.

#include "features/chats/domain/attachment_repository.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/application/media/playback/media_playback_lifecycle.h"

#include <QMetaType>
#include <QVariant>

#include <memory>

Q_DECLARE_METATYPE(velmo::chats::MessageAttachmentPtr)
Q_DECLARE_METATYPE(std::shared_ptr<velmo::chats::AttachmentRepository>)

namespace velmo::chats::media {
// A cache file's lease on its way from CachedVideoSource to the player, which takes it out of the
// box (once) and releases it when its playback is over.
using MediaLeaseBox = std::shared_ptr<MediaFileLeasePtr>;
}  // namespace velmo::chats::media
Q_DECLARE_METATYPE(velmo::chats::media::MediaLeaseBox)

namespace velmo::chats::media {

// The attachment a QML value carries, or null.
inline MessageAttachmentPtr attachmentFrom(const QVariant& value) { return value.value<MessageAttachmentPtr>(); }
inline std::shared_ptr<AttachmentRepository> repositoryFrom(const QVariant& value) {
  return value.value<std::shared_ptr<AttachmentRepository>>();
}

}  // namespace velmo::chats::media
