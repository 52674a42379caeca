#pragma once

// The formatter of date atoms for the message views: the catalogue's language, the chat clock and
// the local zone of the object's QML engine.

#include "features/chats/presentation/message_text/message_content_projection.h"

class QObject;

namespace velmo::chats {

// The formatter for views of `object` (English, the system clock and zone without an engine).
MessageDateFormatter messageDateFormatterFor(const QObject* object);

// The date dialog's text: the local date ("yMMMMEEEEd") and time with seconds ("Hms"), a line
// break and "Time zone: " with the local zone's name.
QString messageDateDetailsFor(const QObject* object, qint64 unixSeconds);

}  // namespace velmo::chats
