/*
 * Carries messages between two processes by turning each one into a length-prefixed JSON frame and
 * back. Incoming bytes collect in readFrames, which cuts out whole frames, parses them and passes
 * them to dispatch. From there a message goes to a handler, starts serve for a request, or settles
 * the promise that request stored under the reply's id. Every protocol or socket error ends in
 * close, and the _closed flag it sets stops further sending, requesting and reading. Handlers must
 * be set before start, because bytes already waiting are dispatched inside that call.
 */
#include "app/call_window/window_connection.h"

#include "core/errors/errors.h"
#include "core/json/json.h"

#include <QLocalSocket>
#include <QtEndian>

#include <initializer_list>

namespace velmo::app::callwindow {
namespace {

using json::Json;

[[noreturn]] void malformed() { throw FormatError(QStringLiteral("Malformed window message")); }

// The object has exactly these members.
void expectMembers(const json::ObjectReader& object, std::initializer_list<const char*> keys) {
  // With distinct keys, an equal count plus every key present rules out extra members: a show
  // message with three members fails here, since 3 is not 2.
  if (object.size() != qsizetype(keys.size())) malformed();
  for (const char* key : keys) {
    if (!object.contains(key)) malformed();
  }
}

// The reader's own failures (a member missing or of another kind) all end as a malformed message.
WindowMessage readWindowMessage(const Json& value) {
  const json::ObjectReader message(value);
  const QString type = message.string("type");
  if (type == u"hello") {
    expectMembers(message, {"type", "window", "token"});
    return HelloMessage{message.string("window"), message.string("token")};
  }
  if (type == u"arguments") {
    expectMembers(message, {"type", "window", "arguments"});
    return ArgumentsMessage{message.string("window"), message.string("arguments")};
  }
  if (type == u"call") {
    expectMembers(message, {"type", "id", "method", "argument"});
    RequestMessage request;
    request.kind = RequestMessage::Kind::call;
    request.id = message.integer<quint64>("id");
    request.method = message.string("method");
    // The result is dereferenced unchecked, which relies on expectMembers having found the member
    // above.
    request.argument = *message.find("argument");
    return request;
  }
  if (type == u"show") {
    expectMembers(message, {"type", "id"});
    RequestMessage request;
    request.kind = RequestMessage::Kind::show;
    request.id = message.integer<quint64>("id");
    return request;
  }
  if (type == u"reply") {
    expectMembers(message, {"type", "id", "error"});
    ReplyMessage reply;
    reply.id = message.integer<quint64>("id");
    if (const std::optional<json::ObjectReader> error = message.optionalObject("error")) {
      expectMembers(*error, {"kind", "message"});
      reply.failure = calls::MethodFailure{error->string("kind"), error->string("message")};
    }
    return reply;
  }
  malformed();
}

// A promise takes an exception_ptr while rethrowFailure only throws, so the exception is thrown
// and caught again on the spot.
std::exception_ptr failureException(const calls::MethodFailure& failure) {
  try {
    calls::rethrowFailure(failure);
  } catch (...) {
    return std::current_exception();
  }
  return {};
}

}  // namespace

QByteArray encodeWindowMessage(const WindowMessage& message) {
  Json value;
  if (const auto* hello = std::get_if<HelloMessage>(&message)) {
    value = Json{{"type", "hello"}, {"window", hello->windowId}, {"token", hello->token}};
  } else if (const auto* arguments = std::get_if<ArgumentsMessage>(&message)) {
    value = Json{{"type", "arguments"}, {"window", arguments->windowId}, {"arguments", arguments->arguments}};
  } else if (const auto* request = std::get_if<RequestMessage>(&message)) {
    if (request->kind == RequestMessage::Kind::show) {
      value = Json{{"type", "show"}, {"id", request->id}};
    } else {
      value = Json{{"type", "call"}, {"id", request->id}, {"method", request->method}, {"argument", request->argument}};
    }
  } else {
    // This branch takes whatever is left, so a new message type needs its own branch above;
    // otherwise std::get throws here.
    const auto& reply = std::get<ReplyMessage>(message);
    // The error member is written even on success, because the parser demands exactly these three
    // members.
    value = Json{{"type", "reply"}, {"id", reply.id}, {"error", nullptr}};
    if (reply.failure) value["error"] = Json{{"kind", reply.failure->kind}, {"message", reply.failure->message}};
  }
  return json::encode(value);
}

WindowMessage parseWindowMessage(QByteArrayView frame) {
  try {
    return readWindowMessage(json::decode(frame));
  } catch (const FormatError&) {
    malformed();
  }
}

// ---- WindowConnection

WindowConnection::WindowConnection(QLocalSocket* socket, Role role, QObject* parent)
    : QObject(parent), _socket(socket), _role(role) {
  // As a child, the socket is deleted only after the destructor's body has run, so close can still
  // use it there.
  _socket->setParent(this);
}

void WindowConnection::start() {
  connect(_socket, &QLocalSocket::readyRead, this, &WindowConnection::readFrames);
  connect(_socket, &QLocalSocket::disconnected, this, &WindowConnection::close);
  connect(_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) { close(); });
  // A socket that dropped before the connects above will not signal it again, so the end is
  // handled by hand.
  if (_socket->state() != QLocalSocket::ConnectedState) {
    close();
    return;
  }
  // Bytes that arrived earlier have already had their readyRead, so without this they would wait
  // until more data came.
  if (_socket->bytesAvailable() > 0) readFrames();
}

WindowConnection::~WindowConnection() {
  _closedHandler = nullptr;  // the owner is going away too
  // Requests still waiting for a reply are failed here instead of being left unanswered.
  close();
}

// A non-empty peer id is what marks the peer as accepted in dispatch; an empty one would leave its
// requests refused.
void WindowConnection::accept(const QString& peerId) { _peerId = peerId; }

void WindowConnection::sendHello(const QString& windowId, const QString& token) {
  send(HelloMessage{windowId, token});
}

void WindowConnection::sendArguments(const QString& windowId, const QString& arguments) {
  send(ArgumentsMessage{windowId, arguments});
}

QCoro::Task<void> WindowConnection::call(QString method, calls::MethodValue argument) {
  RequestMessage message;
  message.kind = RequestMessage::Kind::call;
  message.method = std::move(method);
  message.argument = std::move(argument);
  return request(std::move(message));
}

QCoro::Task<void> WindowConnection::show() {
  RequestMessage message;
  message.kind = RequestMessage::Kind::show;
  return request(std::move(message));
}

QCoro::Task<void> WindowConnection::request(RequestMessage message) {
  // close has already emptied _pending by then, so an entry added later would never be settled.
  if (_closed) throw StateError(QStringLiteral("The window connection is closed"));
  // Ids start at 1 and count this end's requests only. Both ends may use the same number at once,
  // because a reply is looked up only among the receiver's own requests.
  message.id = ++_nextId;
  async::SharedPromise<void> promise;
  // Stored before sending, so that a close set off by the write itself still finds this promise
  // and fails it.
  _pending.insert(message.id, promise);
  send(message);
  // Only the future from here on: the connection may be gone when the reply is awaited.
  const async::SharedFuture<void> reply = promise.future();
  co_await reply;
}

void WindowConnection::close() {
  if (_closed) return;
  // Set first, because disconnecting below can emit disconnected and lead back here.
  _closed = true;
  // The table is emptied before any promise is settled, so code that resumes on a failure cannot
  // disturb the loop.
  const auto pending = std::exchange(_pending, {});
  for (async::SharedPromise<void> promise : pending) {
    promise.setException(std::make_exception_ptr(StateError(QStringLiteral("The window connection is closed"))));
  }
  _socket->disconnectFromServer();
  // Runs last, when the requests have failed and the socket is closing; taking the handler out
  // keeps it from running twice.
  if (auto handler = std::exchange(_closedHandler, nullptr)) handler();
}

void WindowConnection::send(const WindowMessage& message) {
  if (_closed) return;
  const QByteArray payload = encodeWindowMessage(message);
  // Four bytes of big-endian payload length come first: {"type":"show","id":1} has 22 bytes, so
  // the prefix is 00 00 00 16 and the frame has 26 bytes.
  QByteArray frame(4, '\0');
  qToBigEndian<quint32>(quint32(payload.size()), frame.data());
  frame.append(payload);
  _socket->write(frame);
}

void WindowConnection::readFrames() {
  if (_closed) return;
  _buffer.append(_socket->readAll());
  // The flag is checked on each round because dispatching a frame may close the connection while
  // more frames are buffered.
  while (!_closed && _buffer.size() >= 4) {
    const quint32 length = qFromBigEndian<quint32>(_buffer.constData());
    // Checked before waiting for the body, so an announced oversized frame is never collected. A
    // length of exactly 1048576 still passes.
    if (length > quint32(kMaxFrameBytes)) {
      close();
      return;
    }
    // An incomplete frame stays in the buffer for the next readyRead: with a length of 22 and 10
    // bytes here, nothing happens until 26 have arrived.
    if (_buffer.size() < 4 + qsizetype(length)) return;
    const QByteArray frame = _buffer.mid(4, length);
    // Removed before dispatch, so a handler that causes another read does not meet the same frame
    // again; mid has already made a copy.
    _buffer.remove(0, 4 + length);
    std::optional<WindowMessage> message;
    try {
      message = parseWindowMessage(frame);
    } catch (const FormatError&) {
      close();
      return;
    }
    dispatch(std::move(*message));
  }
}

void WindowConnection::dispatch(WindowMessage message) {
  if (auto* hello = std::get_if<HelloMessage>(&message)) {
    // Only the main window's end hears a hello, and only as the first message.
    if (_role != Role::mainWindow || _helloSeen || !_helloHandler) {
      close();
      return;
    }
    // Set before the handler runs, so any later hello closes the connection whatever the handler
    // decided.
    _helloSeen = true;
    _helloHandler(*hello);
    return;
  }
  if (auto* arguments = std::get_if<ArgumentsMessage>(&message)) {
    // Only the call window's end hears its arguments, and only as the first message.
    if (_role != Role::callWindow || _argumentsSeen || !_peerId.isEmpty() || !_argumentsHandler) {
      close();
      return;
    }
    _argumentsSeen = true;
    _argumentsHandler(*arguments);
    return;
  }
  if (auto* request = std::get_if<RequestMessage>(&message)) {
    const bool accepted = !_peerId.isEmpty();
    const bool showToMain = request->kind == RequestMessage::Kind::show && _role == Role::mainWindow;
    if (!accepted || showToMain) {
      close();
      return;
    }
    // Not awaited, so several requests can be in progress and their replies leave in the order the
    // handlers finish. The handlers and the peer id are passed as copies because the connection
    // may go away meanwhile.
    serve(this, std::move(*request), _callHandler, _showHandler, _peerId);
    return;
  }
  auto& reply = std::get<ReplyMessage>(message);
  const auto found = _pending.find(reply.id);
  // This also catches a repeated reply, since the first one erased its entry.
  if (found == _pending.end()) {
    close();
    return;
  }
  async::SharedPromise<void> promise = found.value();
  // Erased before the promise is settled, because code resumed by it may change the table and
  // invalidate the iterator.
  _pending.erase(found);
  if (reply.failure) {
    promise.setException(failureException(*reply.failure));
  } else {
    promise.setValue();
  }
}

// Static, with a guarded pointer in place of this: the handler may outlast the connection, so no
// member is touched until self has been checked.
QCoro::Task<void> WindowConnection::serve(QPointer<WindowConnection> self, RequestMessage message,
                                          CallHandler callHandler, ShowHandler showHandler, QString peerId) {
  std::optional<calls::MethodFailure> failure;
  try {
    if (message.kind == RequestMessage::Kind::call) {
      // Thrown inside the try, so a missing handler becomes a failure reply and the connection
      // stays open.
      if (!callHandler) throw calls::MissingImplementationError(QStringLiteral("The window handles no methods"));
      calls::WindowMethodCall call{message.method, message.argument, peerId};
      co_await callHandler(std::move(call));
    } else {
      if (!showHandler) throw calls::MissingImplementationError(QStringLiteral("The window cannot be shown"));
      co_await showHandler();
    }
  } catch (...) {
    failure = calls::describeFailure(std::current_exception());
  }
  // If the connection ended while the handler ran, nobody can receive the outcome and it is
  // dropped.
  if (!self || !self->isOpen()) co_return;
  ReplyMessage reply;
  reply.id = message.id;
  reply.failure = failure;
  self->send(reply);
}

}  // namespace velmo::app::callwindow

#include "moc_window_connection.cpp"
