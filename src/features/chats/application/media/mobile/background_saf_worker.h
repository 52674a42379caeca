#pragma once

#include "core/async/shared_future.h"
#include "features/chats/application/media/mobile/saf_messages.h"
#include "features/chats/application/media/mobile/saf_platform_documents.h"

#include <QCoroTask>
#include <QObject>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

class QThread;

namespace velmo::chats {

// A message port: what is posted to it (from any thread) is handled on the port's own thread, in
// the order it was posted. An empty message is the worker's exit notice.
class SafPort final : public QObject {
  Q_OBJECT

 public:
  explicit SafPort(std::function<void(const QVariant&)> handler) : _handler(std::move(handler)) {}
  void post(QVariant message);
  // Handles a message at once; only on the port's own thread.
  void deliver(const QVariant& message) { _handler(message); }

 private:
  std::function<void(const QVariant&)> _handler;
};

// The reader's view of the worker: numbered requests, a job's close, and the end.
class AndroidSafWorker {
 public:
  virtual ~AndroidSafWorker() = default;
  virtual QCoro::Task<SafResponse> request(SafOperation operation, int jobId = 0, QString uri = {},
                                           int bufferSize = 65536) = 0;
  virtual QCoro::Task<void> close(int jobId) = 0;
  virtual QCoro::Task<void> dispose() = 0;
};

// The user-interface side of the storage-access worker: a thread of its own that serves the
// platform's document streams, spoken to only through ports. Requests may overlap; each reply is
// matched to its request by id. After the worker exits every pending and later request fails.
class BackgroundSafWorker final : public AndroidSafWorker, public std::enable_shared_from_this<BackgroundSafWorker> {
 public:
  // Starts the worker and waits until it is ready. Only from the user-interface thread.
  static QCoro::Task<std::shared_ptr<BackgroundSafWorker>> create(std::shared_ptr<SafPlatformDocuments> documents);
  ~BackgroundSafWorker() override;

  QCoro::Task<SafResponse> request(SafOperation operation, int jobId = 0, QString uri = {},
                                   int bufferSize = 65536) override;
  QCoro::Task<void> close(int jobId) override;
  // Sends `dispose`, then waits for the worker to end; a failure of the request is rethrown.
  QCoro::Task<void> dispose() override;

  // The user-interface side's port (tests post stray messages to it).
  SafPort* receivePort() const { return _receive; }
  bool hasExited() const { return _exit.isCompleted(); }

 private:
  struct Token {};

 public:
  explicit BackgroundSafWorker(Token);

 private:
  void start(std::shared_ptr<SafPlatformDocuments> documents);
  void handleEvent(const QVariant& message);
  void completeRequest(const SafReply& reply);
  void handleExit();
  void failPending(const std::exception_ptr& error);
  void stopThread();

  QThread* _thread = nullptr;
  SafPort* _receive = nullptr;
  SafPort* _workerPort = nullptr;
  QPointer<SafPort> _commands;
  async::SharedPromise<void> _ready;
  async::SharedPromise<void> _exit;
  std::map<int, async::SharedPromise<SafResponse>> _pending;
  int _counter = 0;
  bool _disposed = false;
};

}  // namespace velmo::chats
