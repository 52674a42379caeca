/*
 * Awaits a task and turns whatever it throws into a report, so that background failures are not
 * lost.
 */
#include "features/chats/data/media/cache/media_cache_reporting.h"

#include "core/errors/errors.h"

namespace velmo::chats {

QCoro::Task<void> reportMediaCacheFailure(QCoro::Task<void> task, QString context) {
  try {
    co_await task;
  } catch (...) {
    ErrorReporter::report(std::current_exception(), context);
  }
}

}  // namespace velmo::chats
