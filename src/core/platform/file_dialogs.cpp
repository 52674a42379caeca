/*
 * Implements file dialogs that a test answers by hand. Each request is recorded, then its promise
 * joins a queue for its kind and the coroutine waits on the matching future. The answer and fail
 * methods settle the promise at the front, so opens and saves are answered independently, each in
 * request order.
 */
#include "core/platform/file_dialogs.h"

#include "core/errors/errors.h"

namespace velmo::platform {
namespace {

template <typename T>
async::SharedPromise<T> takeOldest(std::deque<async::SharedPromise<T>>& pending) {
  if (pending.empty()) throw StateError(QStringLiteral("No dialog is waiting for an answer"));
  // The promise leaves the queue before the caller settles it, so the pending count has already
  // dropped by then.
  async::SharedPromise<T> promise = std::move(pending.front());
  pending.pop_front();
  return promise;
}

}  // namespace

QCoro::Task<std::optional<QStringList>> FakeFileDialogs::openFiles(QList<FileTypeGroup> groups) {
  _requests.push_back(Request{Request::Kind::open, std::move(groups), {}});
  async::SharedPromise<std::optional<QStringList>> answer;
  // The future must be taken first, because the promise is then moved into the queue.
  const async::SharedFuture<std::optional<QStringList>> future = answer.future();
  _opens.push_back(std::move(answer));
  co_return co_await future;
}

QCoro::Task<std::optional<QString>> FakeFileDialogs::saveFile(QString suggestedName) {
  _requests.push_back(Request{Request::Kind::save, {}, std::move(suggestedName)});
  async::SharedPromise<std::optional<QString>> answer;
  const async::SharedFuture<std::optional<QString>> future = answer.future();
  _saves.push_back(std::move(answer));
  co_return co_await future;
}

void FakeFileDialogs::answerOpen(std::optional<QStringList> paths) { takeOldest(_opens).setValue(std::move(paths)); }

void FakeFileDialogs::answerSave(std::optional<QString> path) { takeOldest(_saves).setValue(std::move(path)); }

void FakeFileDialogs::failOpen(std::exception_ptr error) { takeOldest(_opens).setException(std::move(error)); }

void FakeFileDialogs::failSave(std::exception_ptr error) { takeOldest(_saves).setException(std::move(error)); }

}  // namespace velmo::platform
