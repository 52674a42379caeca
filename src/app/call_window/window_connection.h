#pragma once

// The private channel between the main window and one call window process: length-prefixed
// frames of compact JSON over a local socket. Every frame is one message:
//
//   {"type":"hello","window":<id>,"token":<secret>}           call window → main, first and once
//   {"type":"arguments","window":<id>,"arguments":<text>}      main → call window, first and once,
//                                                              as soon as the hello is accepted
//   {"type":"call","id":<n>,"method":<text>,"argument":<any>}  either way; answered by a reply
//   {"type":"show","id":<n>}                                    main → call window; answered by a reply
//   {"type":"reply","id":<n>,"error":null | {"kind":<text>,"message":<text>}}
//
// Members are exactly these, of these kinds; anything else, an unexpected message or a frame
// over the size limit ends the connection. The call window's argument text (whom it calls) travels
// here, never on its command line, which every local user can read.

#include "core/async/shared_future.h"
#include "features/calls/window_service.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

class QLocalSocket;

namespace velmo::app::callwindow {

struct HelloMessage {
  QString windowId;
  QString token;
};
// The main window's id and the argument text of the call window it accepted.
struct ArgumentsMessage {
  QString windowId;
  QString arguments;
};
struct RequestMessage {
  enum class Kind { call, show };
  Kind kind = Kind::call;
  quint64 id = 0;
  QString method;               // calls only
  calls::MethodValue argument;  // calls only; null for none
};
struct ReplyMessage {
  quint64 id = 0;
  std::optional<calls::MethodFailure> failure;
};
using WindowMessage = std::variant<HelloMessage, ArgumentsMessage, RequestMessage, ReplyMessage>;

// The largest frame either side accepts.
inline constexpr qsizetype kMaxFrameBytes = 1 << 20;

// The JSON text of a message (without the length prefix).
QByteArray encodeWindowMessage(const WindowMessage& message);
// Parses one frame strictly; FormatError "Malformed window message" otherwise.
WindowMessage parseWindowMessage(QByteArrayView frame);

// One end of the channel. It owns its socket. The main window's end expects a hello first and
// hands it to the hello handler, which authenticates the peer (`accept`, then `sendArguments`) or
// drops it (`close`). The call window's end expects the arguments first and hands them to the
// arguments handler, which accepts the main window. Requests are served only once the peer is
// accepted. Both ends answer calls through the call handler and show requests through the show
// handler.
class WindowConnection final : public QObject {
  Q_OBJECT

 public:
  enum class Role { mainWindow, callWindow };
  using CallHandler = std::function<QCoro::Task<void>(calls::WindowMethodCall)>;
  using ShowHandler = std::function<QCoro::Task<void>()>;

  WindowConnection(QLocalSocket* socket, Role role, QObject* parent = nullptr);
  ~WindowConnection() override;

  // Starts reading, once the handlers are set.
  void start();

  bool isOpen() const { return !_closed; }
  // The id of the accepted peer (the call window's, or the main window's as the call window knows it).
  const QString& peerId() const { return _peerId; }
  void accept(const QString& peerId);

  void setHelloHandler(std::function<void(const HelloMessage&)> handler) { _helloHandler = std::move(handler); }
  void setArgumentsHandler(std::function<void(const ArgumentsMessage&)> handler) {
    _argumentsHandler = std::move(handler);
  }
  void setCallHandler(CallHandler handler) { _callHandler = std::move(handler); }
  void setShowHandler(ShowHandler handler) { _showHandler = std::move(handler); }
  void setClosedHandler(std::function<void()> handler) { _closedHandler = std::move(handler); }

  void sendHello(const QString& windowId, const QString& token);
  // `windowId` is the sender's own id (the main window's).
  void sendArguments(const QString& windowId, const QString& arguments);
  // Sends a request and waits for its reply; a failure reply is rethrown with its kind. Fails with
  // StateError "The window connection is closed" when the connection ends first.
  QCoro::Task<void> call(QString method, calls::MethodValue argument);
  QCoro::Task<void> show();

  // Ends the connection: waiting requests fail, the closed handler runs once.
  void close();

 private:
  void readFrames();
  void dispatch(WindowMessage message);
  void send(const WindowMessage& message);
  QCoro::Task<void> request(RequestMessage message);
  static QCoro::Task<void> serve(QPointer<WindowConnection> self, RequestMessage message, CallHandler callHandler,
                                 ShowHandler showHandler, QString peerId);

  QLocalSocket* _socket;
  Role _role;
  QByteArray _buffer;
  bool _closed = false;
  bool _helloSeen = false;
  bool _argumentsSeen = false;
  QString _peerId;
  quint64 _nextId = 0;
  QHash<quint64, async::SharedPromise<void>> _pending;
  std::function<void(const HelloMessage&)> _helloHandler;
  std::function<void(const ArgumentsMessage&)> _argumentsHandler;
  CallHandler _callHandler;
  ShowHandler _showHandler;
  std::function<void()> _closedHandler;
};

}  // namespace velmo::app::callwindow
