/*
 * Carries out storage-access commands on the platform documents and remembers the one open stream
 * with the job that opened it. `open` comes first and is refused while a stream is held; `read`
 * and `close` must name the same job. `dispose` closes what is left without asking for a job, and
 * so does the destructor, which swallows failures because it must not throw.
 */
#include "features/chats/application/media/mobile/saf_native_session.h"

#include "core/errors/errors.h"

namespace velmo::chats {

const char* safOperationName(SafOperation operation) {
  switch (operation) {
    case SafOperation::length: return "length";
    case SafOperation::open: return "open";
    case SafOperation::read: return "read";
    case SafOperation::close: return "close";
    case SafOperation::dispose: return "dispose";
  }
  return "unknown";
}

SafNativeSession::SafNativeSession(std::shared_ptr<SafPlatformDocuments> documents)
    : _documents(std::move(documents)) {}

SafNativeSession::~SafNativeSession() {
  // A worker ended without `dispose` still gives its stream back.
  try {
    if (_sessionId) closeSession();
  } catch (...) {
  }
}

SafResponse SafNativeSession::dispatch(const SafCommand& command) {
  SafResponse response;
  switch (command.operation) {
    case SafOperation::length: {
      const std::optional<qint64> length = _documents->length(command.uri);
      // A length below 1 counts as unknown: 0 leaves the response empty, 1 is passed on.
      if (length && *length >= 1) response.length = *length;
      break;
    }
    case SafOperation::open:
      if (_sessionId) throw StateError(QStringLiteral("SAF worker already owns a session"));
      // When this throws, no id has been stored, so a later `open` is still accepted.
      _sessionId = _documents->openStream(command.uri, command.bufferSize);
      _jobId = command.jobId;
      break;
    case SafOperation::read:
      response.bytes = _documents->readChunk(requireSession(command.jobId, "read"));
      break;
    case SafOperation::close:
      // Called for its check alone; closeSession takes the id from the field.
      requireSession(command.jobId, "close");
      closeSession();
      break;
    case SafOperation::dispose:
      if (_sessionId) closeSession();
      break;
  }
  return response;
}

QString SafNativeSession::requireSession(int jobId, const char* operation) const {
  if (!_sessionId || _jobId != jobId) {
    throw StateError(QStringLiteral("SAF %1 belongs to a different job").arg(QLatin1String(operation)));
  }
  return *_sessionId;
}

void SafNativeSession::closeSession() {
  const QString sessionId = *_sessionId;
  // Forgotten either way: a stream that failed to close cannot be read again.
  _sessionId.reset();
  _jobId.reset();
  _documents->closeStream(sessionId);
}

}  // namespace velmo::chats
