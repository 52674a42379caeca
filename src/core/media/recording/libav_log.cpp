/*
 * Sends libav's log output to a Qt logging category, one whole line per message. The callback
 * formats each piece, appends it to a per-thread buffer and emits whatever lines are complete.
 */
#include "core/media/recording/libav_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QByteArray>
#include <QLoggingCategory>

#include <cstdarg>

namespace velmo::media {

Q_LOGGING_CATEGORY(lcLibav, "velmo.media.libav", QtWarningMsg)

namespace {

// libav writes a line in pieces at times; each thread's piece waits here for the line's end.
thread_local QByteArray tPartialLine;
// Carried between calls by av_log_format_line2, which adds the context prefix only at the start of
// a line.
thread_local int tPrintPrefix = 1;

void emitLine(int level, const QByteArray& line) {
  if (line.trimmed().isEmpty()) return;
  // Lower numbers are more severe in libav, so errors also land here as warnings.
  if (level <= AV_LOG_WARNING) {
    qCWarning(lcLibav, "%s", line.constData());
  } else if (level <= AV_LOG_INFO) {
    qCInfo(lcLibav, "%s", line.constData());
  } else {
    qCDebug(lcLibav, "%s", line.constData());
  }
}

void writeLine(void* context, int level, const char* format, va_list arguments) {
  // libav calls a custom callback for messages of every level, so the filtering happens here.
  if (level > av_log_get_level()) return;
  char text[1024];
  va_list copy;
  va_copy(copy, arguments);
  av_log_format_line2(context, level, format, copy, text, int(sizeof text), &tPrintPrefix);
  va_end(copy);
  tPartialLine.append(text);
  for (qsizetype end = tPartialLine.indexOf('\n'); end >= 0; end = tPartialLine.indexOf('\n')) {
    emitLine(level, tPartialLine.left(end));
    tPartialLine.remove(0, end + 1);
  }
}

}  // namespace

void routeLibavLog() { av_log_set_callback(writeLine); }

}  // namespace velmo::media
