#pragma once

#include "features/chats/application/media/mobile/saf_messages.h"
#include "features/chats/application/media/mobile/saf_platform_documents.h"

#include <memory>
#include <optional>

namespace velmo::chats {

// The worker's side of the protocol: owns at most one platform read stream at a time, and the
// job that opened it. Lives on the worker's thread.
class SafNativeSession {
 public:
  explicit SafNativeSession(std::shared_ptr<SafPlatformDocuments> documents);
  ~SafNativeSession();
  SafNativeSession(const SafNativeSession&) = delete;
  SafNativeSession& operator=(const SafNativeSession&) = delete;

  // Runs one command; throws its failure (the worker loop turns it into error text).
  SafResponse dispatch(const SafCommand& command);

 private:
  QString requireSession(int jobId, const char* operation) const;
  void closeSession();

  std::shared_ptr<SafPlatformDocuments> _documents;
  std::optional<QString> _sessionId;
  std::optional<int> _jobId;
};

}  // namespace velmo::chats
