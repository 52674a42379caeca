#pragma once

// The multi-window service of the desktop: every call window runs as a child process of the
// same executable. The main window's end (ProcessWindowHost) starts the processes and listens on
// a private local socket; a call window's end (ProcessWindowClient) connects back to it.
//
// A child is started directly (never through a shell) as
//   <program> --velmo-window-id <id>
// with the socket's name and the window's secret token in its environment (kChannelVariable,
// kTokenVariable), where other users cannot read them. The socket is created with user-only
// access under a random name; a connection is accepted only for a running child that presents
// its own window id with its own token, once. Only then does the child receive its argument text
// (whom the call is with) over the socket: a command line is readable by every local user.

#include "app/call_window/window_connection.h"
#include "core/async/lifetime.h"
#include "core/async/shared_future.h"
#include "features/calls/window_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLocalServer;
class QProcess;

namespace velmo::app::callwindow {

inline constexpr const char* kWindowIdOption = "--velmo-window-id";
inline constexpr const char* kChannelVariable = "VELMO_WINDOW_CHANNEL";
inline constexpr const char* kTokenVariable = "VELMO_WINDOW_TOKEN";

class ProcessWindowHost final : public QObject, public calls::WindowController {
  Q_OBJECT

 public:
  struct Options {
    // The executable every call window runs (the application itself in production).
    QString program;
    QString windowId = QStringLiteral("main");
  };

  explicit ProcessWindowHost(Options options, QObject* parent = nullptr);
  // Ends every child that still runs.
  ~ProcessWindowHost() override;

  QString windowId() const override { return _options.windowId; }
  QString arguments() const override { return {}; }
  QCoro::Task<QList<calls::WindowEntry>> allWindows() override;
  QCoro::Task<QString> createWindow(QString arguments) override;
  QCoro::Task<void> showWindow(QString windowId) override;
  QCoro::Task<void> invokeMethod(QString windowId, QString method, calls::MethodValue argument) override;
  QCoro::Task<void> setMethodHandler(calls::WindowMethodHandler handler) override;

  // The full name of the listening socket; empty until the first window is created.
  QString channelName() const;

 private:
  struct Child;
  void listen();
  void acceptConnection();
  void authenticate(WindowConnection* connection, const HelloMessage& hello);
  void childEnded(const QString& windowId);
  Child* find(const QString& windowId) const;
  // The accepted connection of a running child, once it has connected.
  QCoro::Task<QPointer<WindowConnection>> connectionOf(QString windowId);
  QCoro::Task<void> handle(calls::WindowMethodCall call);

  Options _options;
  QLocalServer* _server = nullptr;
  std::vector<std::unique_ptr<Child>> _children;
  calls::WindowMethodHandler _handler;
  quint64 _created = 0;
  async::LifetimeGuard _lifetime;  // last: goes stale first
};

// The call window's end. It knows the main window only as its parent.
class ProcessWindowClient final : public QObject, public calls::WindowController {
  Q_OBJECT

 public:
  struct Launch {
    QString windowId;
    QString channel;
    QString token;
  };
  // What a process started as a window was given (a window id on its command line), or none for
  // a process started otherwise. The channel and token are taken out of the environment, so
  // nothing this process starts inherits them.
  static std::optional<Launch> takeLaunch(const QStringList& commandLine);

  explicit ProcessWindowClient(Launch launch, QObject* parent = nullptr);
  ~ProcessWindowClient() override;

  // Connects to the main window, introduces this window and waits for its argument text, which
  // arguments() gives from then on. StateError when the main window cannot be reached or ends the
  // connection first.
  QCoro::Task<void> connectToParent();
  // Called once when the connection to the main window ends.
  void setDisconnectedHandler(std::function<void()> handler) { _disconnected = std::move(handler); }
  // Shows this window when the main window asks.
  void setShowHandler(std::function<QCoro::Task<void>()> handler);

  QString windowId() const override { return _launch.windowId; }
  QString arguments() const override { return _arguments; }
  // This window and its parent: a call window sees no other window.
  QCoro::Task<QList<calls::WindowEntry>> allWindows() override;
  QCoro::Task<QString> createWindow(QString arguments) override;
  QCoro::Task<void> showWindow(QString windowId) override;
  QCoro::Task<void> invokeMethod(QString windowId, QString method, calls::MethodValue argument) override;
  QCoro::Task<void> setMethodHandler(calls::WindowMethodHandler handler) override;

 private:
  Launch _launch;
  QString _arguments;
  QString _parentId;
  QPointer<WindowConnection> _connection;
  calls::WindowMethodHandler _handler;
  std::function<QCoro::Task<void>()> _showHandler;
  std::function<void()> _disconnected;
};

}  // namespace velmo::app::callwindow
