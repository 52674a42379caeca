#pragma once

// Domain values handed to the media views through QML (`property var`): QML never looks inside,
// it only passes them on to C++ again.

#include "features/chats/domain/attachment_repository.h"
#include "features/chats/domain/chat_message.h"

#include <QMetaType>
#include <QVariant>

#include <memory>

Q_DECLARE_METATYPE(velmo::chats::MessageAttachmentPtr)
Q_DECLARE_METATYPE(std::shared_ptr<velmo::chats::AttachmentRepository>)

namespace velmo::chats::media {

// The attachment a QML value carries, or null.
inline MessageAttachmentPtr attachmentFrom(const QVariant& value) { return value.value<MessageAttachmentPtr>(); }
inline std::shared_ptr<AttachmentRepository> repositoryFrom(const QVariant& value) {
  return value.value<std::shared_ptr<AttachmentRepository>>();
}

}  // namespace velmo::chats::media
