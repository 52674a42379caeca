/*
 * Creates preparation sessions and holds a strong reference to each until its close has ended, so
 * a session survives even if its creator lets go of it. The open sessions sit in a shared block
 * that the sessions' callbacks reach only weakly. Each callback takes its own session out by key,
 * while closePreparedSessions starts all closes first and then waits for them together.
 */
#include "features/chats/application/media/staging/attachment_import_controller.h"

#include "core/async/event_loop.h"

#include <utility>
#include <vector>

namespace velmo::chats {

struct AttachmentImportController::Sessions {
  std::map<quint64, std::shared_ptr<AttachmentPreparationSession>> open;
  quint64 keys = 0;
};

namespace {

// Owns the futures by value, so the wait does not depend on the controller. The error kept is the
// first in list order: if the second and third of three sessions fail, all three are awaited and
// the second's error is thrown.
QCoro::Task<void> closeAll(std::vector<async::SharedFuture<void>> closing) {
  std::exception_ptr first;
  for (const async::SharedFuture<void>& closed : closing) {
    try {
      co_await closed;
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace

AttachmentImportController::AttachmentImportController(std::shared_ptr<AttachmentPicker> picker,
                                                       std::shared_ptr<AttachmentClipboard> clipboard,
                                                       std::shared_ptr<const AttachmentImporter> importer,
                                                       std::shared_ptr<const Clock> clock)
    : _picker(std::move(picker)),
      _clipboard(std::move(clipboard)),
      _importer(std::move(importer)),
      _clock(std::move(clock)),
      _sessions(std::make_shared<Sessions>()) {}

std::shared_ptr<AttachmentPreparationSession> AttachmentImportController::createSession(
    std::shared_ptr<AttachmentRepository> repository) {
  const quint64 key = ++_sessions->keys;
  // Weak, because a strong pointer would form a cycle from the block through the session and its
  // callback back to the block. Once the controller is gone, the callback does nothing.
  std::weak_ptr<Sessions> sessions = _sessions;
  auto onClosed = [sessions, key] {
    const std::shared_ptr<Sessions> live = sessions.lock();
    if (!live) return;
    const auto found = live->open.find(key);
    if (found == live->open.end()) return;
    // Let go on a later turn: the close that calls this may be running inside the session.
    std::shared_ptr<AttachmentPreparationSession> session = std::move(found->second);
    live->open.erase(found);
    async::detail::postToCurrentThread([session] {});
  };
  auto session = std::make_shared<AttachmentPreparationSession>(std::move(repository), _picker, _clipboard, _importer,
                                                                _clock, std::move(onClosed));
  _sessions->open.emplace(key, session);
  return session;
}

QCoro::Task<void> AttachmentImportController::closePreparedSessions() {
  std::vector<async::SharedFuture<void>> closing;
  // On a snapshot: a close that ends at once takes its session out of the set.
  std::vector<std::shared_ptr<AttachmentPreparationSession>> open;
  for (const auto& [key, session] : _sessions->open) open.push_back(session);
  // Every close is started before the first is awaited, so a slow session does not delay the start
  // of the others.
  for (const auto& session : open) closing.push_back(session->close());
  return closeAll(std::move(closing));
}

int AttachmentImportController::openSessionCount() const { return int(_sessions->open.size()); }

}  // namespace velmo::chats
