#pragma once

#include "core/time/date_time.h"

#include <QString>

namespace velmo::chats {

// The id of a staged attachment, which also becomes its message's id: "media-<µs>-<n>", where n
// is one running number of the whole process (the first id ends in "-1").
QString nextStagedAttachmentId(const Clock& clock);

// The album id of a group of a send plan: "album-<µs>-<n>", with a running number of its own.
QString nextAlbumId(const Clock& clock);

// "<prefix>-<µs>-<number>"; the microseconds come from nextMicrosecondId, so ids made within
// one microsecond still differ.
QString microsecondId(const QString& prefix, const Clock& clock, quint64 number);

}  // namespace velmo::chats
