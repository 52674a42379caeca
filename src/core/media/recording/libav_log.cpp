#include "core/media/recording/libav_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QByteArray>
#include <QLoggingCategory>

#include <cstdarg>
#include <mutex>

namespace velmo::media {
namespace {

Q_LOGGING_CATEGORY(lcLibav, "velmo.media.libav")

void forward(void* context, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_WARNING) return;
  char line[1024];
  int printPrefix = 1;
  av_log_format_line2(context, level, format, arguments, line, int(sizeof line), &printPrefix);
  const QByteArray text = QByteArray(line).trimmed();
  if (!text.isEmpty()) qCWarning(lcLibav).noquote() << QString::fromUtf8(text);
}

}  // namespace

void routeLibavLog() {
  static std::once_flag routed;
  std::call_once(routed, [] {
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(forward);
  });
}

}  // namespace velmo::media
