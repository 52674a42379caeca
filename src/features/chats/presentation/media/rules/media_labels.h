#pragma once

// The short labels of every media view: a byte count, a duration and the icon of an attachment's
// kind. The texts are the same in both languages of the catalogue.

#include "core/controls/icon_name.h"
#include "features/chats/domain/chat_message.h"

#include <QString>

namespace velmo::chats::media {

// "512 B", "1.5 KiB", "3.0 MiB": binary units, one decimal place, always a "." as the point.
QString mediaSizeLabel(qint64 bytes);

// Minutes and seconds of a duration in seconds, truncated toward zero and clamped into
// 0..86400: "0:59", "62:05", "1440:00" (minutes are never split into hours). A value that is not
// a number counts as 0 and an infinite one as its bound.
QString mediaDurationLabel(double seconds);

// The icon of a kind: image, video, mic (audio and voice) or file.
VelmoIconName mediaIcon(MessageAttachmentKind kind);

}  // namespace velmo::chats::media
