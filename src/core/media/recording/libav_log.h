#pragma once

namespace velmo::media {

// Sends libav's log lines to the application's logging (category "velmo.media.libav") instead of
// libav's own writer, which prints to the standard error: warnings and errors as warnings, the
// encoder's statistics and other notes as info (hidden unless asked for, e.g.
// QT_LOGGING_RULES="velmo.media.libav.info=true"); lines above libav's log level are dropped.
//
// The writer is one per process, and libmpv puts its own in place when a player starts, so this is
// called again before libav is asked to do anything that may log (opening and closing an encoder).
void routeLibavLog();

}  // namespace velmo::media
