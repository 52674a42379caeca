/*
 * Runs storage-access commands on a thread of their own and turns the replies into futures on the
 * application's thread. request numbers a command, keeps its promise in _pending and posts it; the
 * worker thread dispatches it to the session and posts a reply, which handleEvent routes back by
 * number. The thread's start and end arrive through the same receive port, which keeps them in
 * order with the replies. Requests are refused until the ready message has delivered the command
 * port.
 */
#include "features/chats/application/media/mobile/background_saf_worker.h"

#include "core/errors/errors.h"
#include "features/chats/application/media/mobile/saf_native_session.h"

#include <QCoreApplication>
#include <QThread>

namespace velmo::chats {

namespace {

// The worker's loop: commands in, replies out; `dispose` is the last command it answers.
void runSafCommand(SafNativeSession& session, const QVariant& message) {
  if (!message.canConvert<SafCommand>()) return;
  const auto command = message.value<SafCommand>();
  SafResponse response;
  try {
    response = session.dispatch(command);
  } catch (const std::exception& error) {
    response = SafResponse{};
    response.error = QString::fromUtf8(error.what());
    response.stack = QStringLiteral("SafNativeSession::%1 (job %2)")
                         .arg(QLatin1String(safOperationName(command.operation)))
                         .arg(command.jobId);
  } catch (...) {
    response = SafResponse{};
    response.error = QStringLiteral("Unknown error");
    response.stack = QString();
  }
  if (command.replyPort) command.replyPort->post(QVariant::fromValue(SafReply{command.requestId, response}));
  // The reply is posted before the loop is told to quit, so it is queued ahead of the exit notice.
  if (command.operation == SafOperation::dispose) QThread::currentThread()->quit();
}

void rejectPending(async::SharedPromise<void>& promise, const QString& message) {
  if (!promise.isCompleted()) promise.setException(std::make_exception_ptr(StateError(message)));
}

}  // namespace

void SafPort::post(QVariant message) {
  // Queued even when the caller is on the port's own thread, so the handler never runs inside
  // post. Qt drops calls still queued for a destroyed object, which keeps the captured pointer
  // valid.
  QMetaObject::invokeMethod(this, [this, message = std::move(message)] { _handler(message); }, Qt::QueuedConnection);
}

BackgroundSafWorker::BackgroundSafWorker(Token) {}

BackgroundSafWorker::~BackgroundSafWorker() {
  stopThread();
  // Nothing can post to the ports any more: the thread has ended.
  delete _workerPort;
  delete _receive;
  delete _thread;
  // With the ports deleted an exit notice can no longer be delivered, so what handleExit would
  // settle is settled here.
  failPending(std::make_exception_ptr(StateError(QStringLiteral("SAF worker exited"))));
  rejectPending(_ready, QStringLiteral("SAF worker exited"));
  if (!_exit.isCompleted()) _exit.setValue();
}

QCoro::Task<std::shared_ptr<BackgroundSafWorker>> BackgroundSafWorker::create(
    std::shared_ptr<SafPlatformDocuments> documents) {
  const QCoreApplication* application = QCoreApplication::instance();
  // The receive port belongs to the thread that creates it, and its handler changes the pending
  // map without a lock, so requests and replies have to share that thread.
  if (!application || QThread::currentThread() != application->thread()) {
    throw StateError(QStringLiteral("The SAF reader must be created from the main user-interface thread"));
  }
  auto worker = std::make_shared<BackgroundSafWorker>(Token{});
  worker->start(std::move(documents));
  const async::SharedFuture<void> ready = worker->_ready.future();
  co_await ready;
  co_return worker;
}

void BackgroundSafWorker::start(std::shared_ptr<SafPlatformDocuments> documents) {
  // The handlers run on the user-interface thread while this object exists: the destructor joins
  // the thread and deletes the ports before anything else goes.
  _receive = new SafPort([this](const QVariant& message) { handleEvent(message); });
  _thread = new QThread;
  _thread->setObjectName(QStringLiteral("velmo-attachment-saf"));
  // Once start returns, only the worker port's handler holds the session, so it is used on the
  // worker thread and goes away with that port.
  auto session = std::make_shared<SafNativeSession>(std::move(documents));
  _workerPort = new SafPort([session](const QVariant& message) { runSafCommand(*session, message); });
  _workerPort->moveToThread(_thread);
  // Plain copies of the pointers let the lambdas below run on the worker thread without touching
  // this object's members.
  SafPort* receive = _receive;
  SafPort* commands = _workerPort;
  // Both connections are direct so that the notices are posted from the worker thread itself; a
  // queued call on finished would have no event loop left to run it.
  QObject::connect(_thread, &QThread::started, _workerPort,
                   [receive, commands] { receive->post(QVariant::fromValue(SafReady{commands})); },
                   Qt::DirectConnection);
  // The exit notice: an empty message, after every reply the worker sent.
  QObject::connect(_thread, &QThread::finished, _workerPort, [receive] { receive->post(QVariant()); },
                   Qt::DirectConnection);
  _thread->start();
}

// A message of no known kind cannot be matched to a request, so it fails all that are pending. A
// second ready message ends there too while the command port is set.
void BackgroundSafWorker::handleEvent(const QVariant& message) {
  if (!message.isValid()) {
    handleExit();
  } else if (message.canConvert<SafReady>() && !_commands) {
    _commands = message.value<SafReady>().commands;
    if (!_ready.isCompleted()) _ready.setValue();
  } else if (message.canConvert<SafReply>()) {
    completeRequest(message.value<SafReply>());
  } else {
    failPending(std::make_exception_ptr(StateError(QStringLiteral("Invalid SAF worker response"))));
  }
}

void BackgroundSafWorker::completeRequest(const SafReply& reply) {
  const auto found = _pending.find(reply.requestId);
  if (found == _pending.end()) return;
  // Copied out and erased before it completes, because the resumed request erases the same id and
  // its caller may add new entries.
  async::SharedPromise<SafResponse> promise = found->second;
  _pending.erase(found);
  if (!reply.response.error) {
    promise.setValue(reply.response);
  } else {
    promise.setException(std::make_exception_ptr(StateError(*reply.response.error)));
  }
}

void BackgroundSafWorker::handleExit() {
  rejectPending(_ready, QStringLiteral("SAF worker exited"));
  failPending(std::make_exception_ptr(StateError(QStringLiteral("SAF worker exited"))));
  if (!_exit.isCompleted()) _exit.setValue();
}

void BackgroundSafWorker::failPending(const std::exception_ptr& error) {
  std::map<int, async::SharedPromise<SafResponse>> pending;
  // Swapped out first, so that resumed requests erasing their ids do not change the map being
  // walked.
  pending.swap(_pending);
  for (auto& [id, promise] : pending) {
    if (!promise.isCompleted()) promise.setException(error);
  }
}

void BackgroundSafWorker::stopThread() {
  if (!_thread) return;
  // Lets the command in progress finish, then blocks until the thread has ended. On a thread that
  // has ended already both calls return at once, so dispose and the destructor can each come here.
  _thread->quit();
  _thread->wait();
}

QCoro::Task<SafResponse> BackgroundSafWorker::request(SafOperation operation, int jobId, QString uri,
                                                     int bufferSize) {
  if (_disposed) throw StateError(QStringLiteral("SAF worker has been disposed"));
  if (_exit.isCompleted() || !_commands) throw StateError(QStringLiteral("SAF worker has exited"));
  // Keeps the worker alive while this coroutine is suspended, even if its callers let go of it.
  auto self = shared_from_this();
  const int id = ++_counter;
  async::SharedPromise<SafResponse> promise;
  _pending.emplace(id, promise);
  _commands->post(QVariant::fromValue(SafCommand{operation, id, _receive, jobId, std::move(uri), bufferSize}));
  const async::SharedFuture<SafResponse> reply = promise.future();
  std::exception_ptr failure;
  SafResponse response;
  try {
    response = co_await reply;
  } catch (...) {
    failure = std::current_exception();
  }
  self->_pending.erase(id);
  if (failure) std::rethrow_exception(failure);
  co_return response;
}

QCoro::Task<void> BackgroundSafWorker::close(int jobId) {
  auto self = shared_from_this();
  const SafResponse response = co_await request(SafOperation::close, jobId);
  Q_UNUSED(response);
}

QCoro::Task<void> BackgroundSafWorker::dispose() {
  auto self = shared_from_this();
  std::exception_ptr failure;
  if (!_disposed) {
    try {
      const SafResponse response = co_await request(SafOperation::dispose);
      Q_UNUSED(response);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Set only after the request, which would refuse to send its command once this is true.
  self->_disposed = true;
  // Awaited even when the request failed, since an earlier exit has already completed it and
  // otherwise the exit notice will.
  const async::SharedFuture<void> exited = self->_exit.future();
  co_await exited;
  self->stopThread();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace velmo::chats

#include "moc_background_saf_worker.cpp"
