#pragma once

namespace velmo::media {

// Sends libav's log through the application's logging, in the category "velmo.media.libav":
// warnings and errors as warnings, anything less (the AAC encoder's statistics at its close, say)
// nowhere. libav otherwise writes every line to the standard error itself. Installed once per
// process; later calls do nothing.
void routeLibavLog();

}  // namespace velmo::media
