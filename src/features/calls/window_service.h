#pragma once

// The multi-window service as the call launcher and the call window see it: windows of the
// application with their ids and argument texts, and method calls between them. The desktop
// implementation runs every call window as a child process of the same executable
// (app/call_window); tests use a fake.

#include "core/errors/errors.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>

namespace velmo::calls {

// A method argument or result travels as one JSON value; null stands for none.
using MethodValue = nlohmann::ordered_json;

// A window asked for a method that its receiver does not implement.
class MissingImplementationError : public VelmoError {
 public:
  using VelmoError::VelmoError;
};

// A wait that has a limit passed it.
class TimeoutError : public VelmoError {
 public:
  using VelmoError::VelmoError;
};

// One window of the application.
struct WindowEntry {
  QString id;
  QString arguments;  // the argument text the window was created with; empty for the main window
  bool operator==(const WindowEntry&) const = default;
};

// One incoming method call. `callerId` is the id of the window that sent it, as the service
// authenticated it (never taken from the message).
struct WindowMethodCall {
  QString method;
  MethodValue argument;
  QString callerId;
};

// Handles the method calls sent to one window. A thrown error goes back to the caller, which
// receives an error of the same kind with the same message.
using WindowMethodHandler = std::function<QCoro::Task<void>(WindowMethodCall)>;

// The service's view of the current window.
class WindowController {
 public:
  virtual ~WindowController() = default;

  virtual QString windowId() const = 0;
  virtual QString arguments() const = 0;

  // Every window of the application, the current one included, in a stable order.
  virtual QCoro::Task<QList<WindowEntry>> allWindows() = 0;
  // Creates a window from an argument text, hidden until shown; gives its id.
  virtual QCoro::Task<QString> createWindow(QString arguments) = 0;
  virtual QCoro::Task<void> showWindow(QString windowId) = 0;
  // Calls `method` on the window of that id and waits for its answer; the receiver's failure is
  // rethrown here.
  virtual QCoro::Task<void> invokeMethod(QString windowId, QString method, MethodValue argument) = 0;
  // Installs the handler of the calls sent to the current window (replacing any earlier one).
  virtual QCoro::Task<void> setMethodHandler(WindowMethodHandler handler) = 0;
};

// The wire form of a failure: a kind name and the fixed message, and back again. Kinds:
// "format", "argument", "state", "unsupported", "unimplemented", "timeout"; anything else is a
// plain VelmoError.
struct MethodFailure {
  QString kind;
  QString message;
};
MethodFailure describeFailure(std::exception_ptr error);
[[noreturn]] void rethrowFailure(const MethodFailure& failure);

}  // namespace velmo::calls
