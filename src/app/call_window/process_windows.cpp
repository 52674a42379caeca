/*
 * Runs call windows as child processes and carries method calls between them and the main window
 * over a local socket. The host opens its channel on first use, starts a process with an id on the
 * command line and the channel name and token in the environment, then waits for a hello that
 * matches them. The client takes those values, connects, sends the hello and waits for its
 * arguments in reply. From then on both ends exchange calls through a WindowConnection, and a
 * closed channel or an ended process fails whoever is still waiting for the introduction.
 */
#include "app/call_window/process_windows.h"

#include "core/errors/errors.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>

#include <algorithm>

namespace velmo::app::callwindow {
namespace {

// The text has two digits per byte: 16 bytes give 32 characters, 32 bytes give 64.
QString randomHex(int bytes) {
  QByteArray data(bytes, '\0');
  QRandomGenerator::system()->generate(data.begin(), data.end());
  return QString::fromLatin1(data.toHex());
}

// Compares in time that does not depend on where the texts differ.
bool sameSecret(const QString& given, const QString& expected) {
  const QByteArray a = given.toUtf8();
  const QByteArray b = expected.toUtf8();
  // Only the length can end the comparison early; an expected token is 64 characters long.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Differing bits pile up in one value, so a mismatch is never lost: 'a' against 'c' leaves 2,
  // and later equal bytes keep it there.
  for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// The unreachable co_return makes this a coroutine, so the error travels in the task and reaches
// whoever awaits it instead of being thrown at the call.
QCoro::Task<void> windowGone() {
  throw StateError(QStringLiteral("The window has closed"));
  co_return;
}

}  // namespace

// The host's record of one started process, kept from just before the start until the process
// ends. The connection stays null until a hello has been accepted; connected is what callers wait
// on in the meantime.
struct ProcessWindowHost::Child {
  QString id;
  QString arguments;
  QString token;
  QPointer<QProcess> process;
  QPointer<WindowConnection> connection;
  async::SharedPromise<void> connected;
  bool ended = false;
};

ProcessWindowHost::ProcessWindowHost(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options)) {}

ProcessWindowHost::~ProcessWindowHost() {
  // Comes first, so that a connectionOf that resumes later sees the host is gone and does not
  // touch its members.
  _lifetime.invalidate();
  for (const auto& child : _children) {
    if (child->connection) {
      child->connection->setClosedHandler(nullptr);
      child->connection->close();
    }
    if (QProcess* process = child->process) {
      // Without this, a finished signal delivered during the wait below would run childEnded,
      // which erases from the list this loop is walking.
      process->disconnect(this);
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        // The wait is bounded per child, so three processes that do not end could hold up
        // destruction for about three seconds.
        process->waitForFinished(1000);
      }
    }
  }
}

QString ProcessWindowHost::channelName() const { return _server ? _server->fullServerName() : QString(); }

// Repeated calls keep the first server. After a failure _server is still null, so the next
// createWindow tries again under a new random name.
void ProcessWindowHost::listen() {
  if (_server) return;
  auto* server = new QLocalServer(this);
  // Has to precede listen to take effect; it limits access to the channel to the user running this
  // process.
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(QStringLiteral("velmo-") + randomHex(16))) {
    delete server;
    throw StateError(QStringLiteral("The window channel could not be opened"));
  }
  _server = server;
  connect(_server, &QLocalServer::newConnection, this, &ProcessWindowHost::acceptConnection);
}

void ProcessWindowHost::acceptConnection() {
  // One signal may stand for several waiting connections, so the queue is drained.
  while (_server->hasPendingConnections()) {
    QLocalSocket* socket = _server->nextPendingConnection();
    auto* connection = new WindowConnection(socket, WindowConnection::Role::mainWindow, this);
    QPointer<WindowConnection> guard = connection;
    // A new connection gets no call handler yet; that follows in authenticate, once the hello has
    // matched a child.
    connection->setHelloHandler([this, guard](const HelloMessage& hello) {
      if (guard) authenticate(guard, hello);
    });
    connection->setClosedHandler([guard] {
      // Deletion is deferred because this handler is called by the very connection it deletes.
      if (guard) guard->deleteLater();
    });
    connection->start();
  }
}

void ProcessWindowHost::authenticate(WindowConnection* connection, const HelloMessage& hello) {
  Child* child = find(hello.windowId);
  // The hello must name a listed child that has no live connection yet and carry that child's
  // token. The null test comes first because the others read the child.
  const bool valid = child && !child->ended && !child->connection && sameSecret(hello.token, child->token);
  if (!valid) {
    connection->close();
    return;
  }
  connection->accept(child->id);
  QPointer<ProcessWindowHost> host = this;
  connection->setCallHandler([host](calls::WindowMethodCall call) {
    return host ? host->handle(std::move(call)) : windowGone();
  });
  QPointer<WindowConnection> guard = connection;
  connection->setClosedHandler([guard] {
    if (guard) guard->deleteLater();
  });
  // The order matters: waiters released by the promise look the connection up again and may call
  // at once, so it must be stored, and the arguments sent, before the promise completes.
  child->connection = connection;
  connection->sendArguments(_options.windowId, child->arguments);
  child->connected.setValue();
}

// Reached both when a process fails to start and when it finishes. The child leaves the list
// before anything else happens, so a second report for the same id finds nothing, and lookups
// treat the window as unknown; the local pointer keeps the record alive until the end of the
// method.
void ProcessWindowHost::childEnded(const QString& windowId) {
  const auto found = std::find_if(_children.begin(), _children.end(),
                                  [&](const std::unique_ptr<Child>& child) { return child->id == windowId; });
  if (found == _children.end()) return;
  std::unique_ptr<Child> child = std::move(*found);
  _children.erase(found);
  child->ended = true;
  // The process ended before its hello was accepted, so callers waiting in connectionOf would
  // otherwise never resume.
  if (!child->connected.isCompleted()) {
    child->connected.setException(std::make_exception_ptr(StateError(QStringLiteral("The window has closed"))));
  }
  if (child->connection) child->connection->close();
  if (child->process) {
    child->process->disconnect(this);
    // This runs inside one of the process's own signals, so the object may only be deleted later.
    child->process->deleteLater();
  }
}

// The pointer is good only while the child stays in the list; look it up again after any co_await.
ProcessWindowHost::Child* ProcessWindowHost::find(const QString& windowId) const {
  for (const auto& child : _children) {
    if (child->id == windowId) return child.get();
  }
  return nullptr;
}

// The main window comes first with empty arguments, then the children in order of creation,
// including those that have not connected yet.
QCoro::Task<QList<calls::WindowEntry>> ProcessWindowHost::allWindows() {
  QList<calls::WindowEntry> windows{{_options.windowId, QString()}};
  for (const auto& child : _children) windows.append({child->id, child->arguments});
  co_return windows;
}

// Completes when the process is running, which is earlier than when it has connected; showWindow
// and invokeMethod do the remaining waiting through connectionOf. If the start fails, the child is
// removed and the task fails.
QCoro::Task<QString> ProcessWindowHost::createWindow(QString arguments) {
  // The server must exist before the environment is built below, since the child learns its full
  // name from there.
  listen();
  auto child = std::make_unique<Child>();
  // The counter only goes up, so ids are not reused within a host: "call-window-1", then
  // "call-window-2", even if the first has closed.
  child->id = QStringLiteral("call-window-%1").arg(++_created);
  child->arguments = std::move(arguments);
  child->token = randomHex(32);

  auto* process = new QProcess(this);
  process->setProgram(_options.program);
  // The id alone: the arguments name whom the call is with, and they follow over the channel.
  process->setArguments({QString::fromLatin1(kWindowIdOption), child->id});
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChannelVariable), _server->fullServerName());
  environment.insert(QString::fromLatin1(kTokenVariable), child->token);
  process->setProcessEnvironment(environment);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setInputChannelMode(QProcess::ForwardedInputChannel);
  child->process = process;

  // Copied now because child is moved into the list before the start, while the handlers and the
  // result still need the id.
  const QString windowId = child->id;
  async::SharedPromise<void> started;
  connect(process, &QProcess::started, this, [started]() mutable {
    if (!started.isCompleted()) started.setValue();
  });
  connect(process, &QProcess::errorOccurred, this, [this, windowId, started](QProcess::ProcessError error) mutable {
    // Only a failed start is handled here, as QProcess sends no finished signal for it. After a
    // crash, finished follows and does the cleaning up.
    if (error != QProcess::FailedToStart) return;
    if (!started.isCompleted()) {
      started.setException(
          std::make_exception_ptr(StateError(QStringLiteral("The window process could not be started"))));
    }
    childEnded(windowId);
  });
  connect(process, &QProcess::finished, this, [this, windowId] { childEnded(windowId); });
  // Listed before the start, so that childEnded finds the record even if the failure is reported
  // while start is still running.
  _children.push_back(std::move(child));
  process->start();

  const async::SharedFuture<void> running = started.future();
  co_await running;
  co_return windowId;
}

// Waits until the window has introduced itself, then returns its open connection. An unknown id
// fails at once, and a process that ends first fails the wait.
QCoro::Task<QPointer<WindowConnection>> ProcessWindowHost::connectionOf(QString windowId) {
  Child* child = find(windowId);
  if (!child) throw StateError(QStringLiteral("Unknown window"));
  const async::SharedFuture<void> connected = child->connected.future();
  // Taken before suspending, because after the wait the host itself may no longer exist and
  // _lifetime could not be read.
  const async::LifetimeToken alive = _lifetime.token();
  co_await connected;
  if (!alive) throw StateError(QStringLiteral("The window service has ended"));
  // The earlier pointer may dangle by now: the child can have ended and been erased during the
  // wait.
  child = find(windowId);
  if (!child || !child->connection || !child->connection->isOpen()) {
    throw StateError(QStringLiteral("The window has closed"));
  }
  QPointer<WindowConnection> connection = child->connection;
  co_return connection;
}

QCoro::Task<void> ProcessWindowHost::showWindow(QString windowId) {
  if (windowId == _options.windowId) throw UnsupportedError(QStringLiteral("The main window shows itself"));
  const QPointer<WindowConnection> connection = co_await connectionOf(windowId);
  if (!connection) throw StateError(QStringLiteral("The window has closed"));
  co_await connection->show();
}

QCoro::Task<void> ProcessWindowHost::invokeMethod(QString windowId, QString method, calls::MethodValue argument) {
  // A call to the main window's own id skips the sockets and goes straight to the local handler,
  // with that same id as the sender.
  if (windowId == _options.windowId) {
    calls::WindowMethodCall call{std::move(method), std::move(argument), windowId};
    co_await handle(std::move(call));
    co_return;
  }
  const QPointer<WindowConnection> connection = co_await connectionOf(windowId);
  if (!connection) throw StateError(QStringLiteral("The window has closed"));
  co_await connection->call(std::move(method), std::move(argument));
}

QCoro::Task<void> ProcessWindowHost::setMethodHandler(calls::WindowMethodHandler handler) {
  _handler = std::move(handler);
  co_return;
}

// Serves calls arriving from call windows as well as those the main window addresses to itself.
// Until a handler is set they fail with MissingImplementationError.
QCoro::Task<void> ProcessWindowHost::handle(calls::WindowMethodCall call) {
  if (!_handler) throw calls::MissingImplementationError(QStringLiteral("The window handles no methods"));
  // A copy: the handler may be replaced while this call runs.
  const calls::WindowMethodHandler handler = _handler;
  co_await handler(std::move(call));
}

// ---- ProcessWindowClient

std::optional<ProcessWindowClient::Launch> ProcessWindowClient::takeLaunch(const QStringList& commandLine) {
  std::optional<QString> windowId;
  // Starts after the program name and stops where no value could follow, so a trailing option is
  // ignored; if the option is repeated, the last value wins. With three entries and the option at
  // index 1, the value is read from index 2 and the loop ends.
  for (qsizetype i = 1; i + 1 < commandLine.size(); ++i) {
    if (commandLine[i] == QLatin1String(kWindowIdOption)) windowId = commandLine[++i];
  }
  if (!windowId || windowId->isEmpty()) return std::nullopt;
  Launch launch;
  launch.windowId = *windowId;
  launch.channel = qEnvironmentVariable(kChannelVariable);
  launch.token = qEnvironmentVariable(kTokenVariable);
  // Cleared once read, so that processes started from this one do not inherit them. A command line
  // without a window id returns earlier and leaves both variables alone.
  qunsetenv(kChannelVariable);
  qunsetenv(kTokenVariable);
  return launch;
}

ProcessWindowClient::ProcessWindowClient(Launch launch, QObject* parent) : QObject(parent), _launch(std::move(launch)) {}

ProcessWindowClient::~ProcessWindowClient() {
  // The connection is a child object and is destroyed after this body; its handler must not report
  // a lost main window while the client is going away.
  if (_connection) _connection->setClosedHandler(nullptr);
}

// Works in two stages, each with its own promise: first the socket connects, then the main window
// answers the hello. Only after the second are the parent's id and the arguments known.
QCoro::Task<void> ProcessWindowClient::connectToParent() {
  if (_connection) throw StateError(QStringLiteral("Already connected"));
  auto* socket = new QLocalSocket(this);
  async::SharedPromise<void> connected;
  const auto onConnected = connect(socket, &QLocalSocket::connected, this, [connected]() mutable {
    if (!connected.isCompleted()) connected.setValue();
  });
  const auto onError = connect(socket, &QLocalSocket::errorOccurred, this, [connected](QLocalSocket::LocalSocketError) mutable {
    if (!connected.isCompleted()) {
      connected.setException(std::make_exception_ptr(StateError(QStringLiteral("The main window cannot be reached"))));
    }
  });
  QPointer<ProcessWindowClient> self = this;
  QPointer<QLocalSocket> guard = socket;
  socket->connectToServer(_launch.channel);
  const async::SharedFuture<void> ready = connected.future();
  // The error is held rather than handled in the catch block, so that the lifetime check and the
  // disconnects below run for both outcomes.
  std::exception_ptr error;
  try {
    co_await ready;
  } catch (...) {
    error = std::current_exception();
  }
  // The client may have been destroyed during the wait, and the socket with it as its child, so
  // neither is touched before this check.
  if (!self || !guard) throw StateError(QStringLiteral("The window has closed"));
  disconnect(onConnected);
  disconnect(onError);
  if (error) {
    socket->deleteLater();
    std::rethrow_exception(error);
  }

  auto* connection = new WindowConnection(socket, WindowConnection::Role::callWindow, this);
  // The main window answers the hello with this window's arguments, and that makes it the peer.
  async::SharedPromise<void> introduced;
  QPointer<WindowConnection> connectionGuard = connection;
  connection->setArgumentsHandler([self, connectionGuard, introduced](const ArgumentsMessage& message) mutable {
    // Only the first arguments message counts; later ones are ignored here.
    if (!self || !connectionGuard || introduced.isCompleted()) return;
    connectionGuard->accept(message.windowId);
    self->_parentId = message.windowId;
    self->_arguments = message.arguments;
    // Completed last, so that whoever resumes finds the parent id and the arguments already
    // stored.
    introduced.setValue();
  });
  connection->setCallHandler([self](calls::WindowMethodCall call) {
    // Passing this window's own id makes invokeMethod choose its local branch, so an incoming call
    // ends at the method handler instead of going back out.
    return self ? self->invokeMethod(self->windowId(), std::move(call.method), std::move(call.argument)) : windowGone();
  });
  connection->setShowHandler([self] { return self ? self->showWindow(self->windowId()) : windowGone(); });
  connection->setClosedHandler([self, introduced]() mutable {
    // A close before the introduction fails connectToParent; a later one goes to the disconnected
    // handler instead.
    if (!introduced.isCompleted()) {
      introduced.setException(
          std::make_exception_ptr(StateError(QStringLiteral("The main window cannot be reached"))));
      return;
    }
    if (self && self->_disconnected) self->_disconnected();
  });
  // Stored, with all handlers in place, before the connection starts and the hello goes out.
  _connection = connection;
  connection->start();
  connection->sendHello(_launch.windowId, _launch.token);
  const async::SharedFuture<void> arguments = introduced.future();
  co_await arguments;
  if (!self) throw StateError(QStringLiteral("The window has closed"));
}

void ProcessWindowClient::setShowHandler(std::function<QCoro::Task<void>()> handler) { _showHandler = std::move(handler); }

// Lists just the main window and this one; other call windows are unknown here.
QCoro::Task<QList<calls::WindowEntry>> ProcessWindowClient::allWindows() {
  QList<calls::WindowEntry> windows{{_parentId, QString()}, {_launch.windowId, _arguments}};
  co_return windows;
}

QCoro::Task<QString> ProcessWindowClient::createWindow(QString) {
  throw UnsupportedError(QStringLiteral("A call window opens no windows"));
  co_return QString();
}

QCoro::Task<void> ProcessWindowClient::showWindow(QString windowId) {
  // Shows this window alone, and not before a show handler is set: until then even its own id is
  // answered with an error.
  if (windowId != _launch.windowId || !_showHandler) throw StateError(QStringLiteral("Unknown window"));
  // A copy, so that replacing the handler while it runs does not destroy the one in use.
  const auto handler = _showHandler;
  co_await handler();
}

QCoro::Task<void> ProcessWindowClient::invokeMethod(QString windowId, QString method, calls::MethodValue argument) {
  // Calls to this window's own id run locally and name the main window as sender, since that is
  // where the connection's calls come from.
  if (windowId == _launch.windowId) {
    if (!_handler) throw calls::MissingImplementationError(QStringLiteral("The window handles no methods"));
    const calls::WindowMethodHandler handler = _handler;
    calls::WindowMethodCall call{std::move(method), std::move(argument), _parentId};
    co_await handler(std::move(call));
    co_return;
  }
  // The main window is the only other target: "call-window-1" calling "call-window-2" fails here.
  if (windowId != _parentId || !_connection) throw StateError(QStringLiteral("Unknown window"));
  const QPointer<WindowConnection> connection = _connection;
  co_await connection->call(std::move(method), std::move(argument));
}

// Set this before calls are expected; one that arrives earlier fails instead of being queued.
QCoro::Task<void> ProcessWindowClient::setMethodHandler(calls::WindowMethodHandler handler) {
  _handler = std::move(handler);
  co_return;
}

}  // namespace velmo::app::callwindow

#include "moc_process_windows.cpp"
