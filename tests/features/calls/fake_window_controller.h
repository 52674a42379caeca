#pragma once

#include "core/async/shared_future.h"
#include "features/calls/window_service.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmo::calls::test {

// An in-process multi-window service for launcher tests. It records every request in `log`
// ("list", "handler", "create", "show <id>", "<method> <id>"), keeps the window list by hand, and
// answers at once unless a test holds a request back with a gate.
class FakeWindowController final : public WindowController {
 public:
  FakeWindowController() { windows.append({QStringLiteral("main"), QString()}); }

  QString windowId() const override { return QStringLiteral("main"); }
  QString arguments() const override { return {}; }

  QCoro::Task<QList<WindowEntry>> allWindows() override {
    log.append(QStringLiteral("list"));
    // Copied into a local first: GCC 12 moves from a member named in co_return.
    QList<WindowEntry> listed = windows;
    co_return listed;
  }

  QCoro::Task<QString> createWindow(QString arguments) override {
    log.append(QStringLiteral("create"));
    createdArguments.append(arguments);
    if (createFailure) std::rethrow_exception(createFailure);
    const QString id = QStringLiteral("call-%1").arg(++_created);
    windows.append({id, arguments});
    if (readyDuringCreate) co_await send(id, QStringLiteral("call.ready"), MethodValue(id.toStdString()));
    co_return id;
  }

  QCoro::Task<void> showWindow(QString id) override {
    log.append(QStringLiteral("show ") + id);
    co_return;
  }

  QCoro::Task<void> invokeMethod(QString id, QString method, MethodValue argument) override {
    log.append(method + QLatin1Char(' ') + id);
    invoked.append({id, method, std::move(argument)});
    if (gates.contains(method)) {
      const async::SharedFuture<void> gate = gates.value(method).future();
      co_await gate;
    }
    if (method == QLatin1String("call.close") && closeRemovesWindow) remove(id);
  }

  QCoro::Task<void> setMethodHandler(WindowMethodHandler next) override {
    log.append(QStringLiteral("handler"));
    if (handlerFailure) {
      const auto failure = handlerFailure;
      handlerFailure = nullptr;  // only once
      std::rethrow_exception(failure);
    }
    handler = std::move(next);
    co_return;
  }

  // A call from window `callerId` to the main window.
  QCoro::Task<void> send(QString callerId, QString method, MethodValue argument) {
    if (!handler) throw StateError(QStringLiteral("No handler"));
    WindowMethodCall call{std::move(method), std::move(argument), std::move(callerId)};
    co_await handler(std::move(call));
  }

  void remove(const QString& id) {
    windows.removeIf([&](const WindowEntry& window) { return window.id == id; });
  }
  QStringList ids() const {
    QStringList out;
    for (const WindowEntry& window : windows) out.append(window.id);
    return out;
  }
  // Lets every held call go on (a test ending with calls still held).
  void openGates() {
    for (async::SharedPromise<void>& held : gates) {
      if (!held.isCompleted()) held.setValue();
    }
    gates.clear();
  }
  // Holds every call of `method` until the returned promise is completed.
  async::SharedPromise<void> gate(const QString& method) {
    gates.insert(method, async::SharedPromise<void>());
    return gates.value(method);
  }

  struct Invocation {
    QString id;
    QString method;
    MethodValue argument;
  };

  QList<WindowEntry> windows;
  QStringList log;
  QStringList createdArguments;
  QList<Invocation> invoked;
  WindowMethodHandler handler;
  std::exception_ptr handlerFailure;
  std::exception_ptr createFailure;
  bool readyDuringCreate = false;
  bool closeRemovesWindow = true;
  QHash<QString, async::SharedPromise<void>> gates;

 private:
  int _created = 0;
};

}  // namespace velmo::calls::test
