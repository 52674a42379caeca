#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QPointer>
#include <QString>

#include <optional>

class QObject;

namespace velmo::chats {

// The messages between the user-interface side and the storage-access worker. The two sides
// share no state: every message is a value handed over through a port (a QObject living on the
// receiving thread; a message posted to it is handled on that thread's loop).

// Dispatched by position: the order is part of the protocol.
enum class SafOperation { length = 0, open = 1, read = 2, close = 3, dispose = 4 };

const char* safOperationName(SafOperation operation);

// What a port does with a message: handle it on its own thread.
class SafPort;

// An answer: `length` answers with a length (when known), `read` with bytes, a failed request
// with its error text and the worker's account of where it failed. `open`, `close` and `dispose`
// answer with an empty response.
struct SafResponse {
  std::optional<qint64> length;
  std::optional<QByteArray> bytes;
  std::optional<QString> error;
  std::optional<QString> stack;
};

struct SafCommand {
  SafOperation operation = SafOperation::length;
  int requestId = 0;
  QPointer<SafPort> replyPort;
  int jobId = 0;
  QString uri;
  int bufferSize = 65536;
};

struct SafReply {
  int requestId = 0;
  SafResponse response;
};

// The worker's first message: where commands go.
struct SafReady {
  QPointer<SafPort> commands;
};

}  // namespace velmo::chats

Q_DECLARE_METATYPE(velmo::chats::SafCommand)
Q_DECLARE_METATYPE(velmo::chats::SafReply)
Q_DECLARE_METATYPE(velmo::chats::SafReady)
