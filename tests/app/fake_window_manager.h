#pragma once

#include "app/desktop_window.h"

#include <QHash>
#include <QStringList>

#include <exception>
#include <vector>

namespace velmo::test {

// A window management service that records every request ("preventClose:true", "hideTitleBar",
// "maximize", "brightness:dark", "close", ...), answers the state questions from its fields, and
// fails any request named in `failures`.
class FakeWindowManager final : public app::WindowManager {
 public:
  QStringList calls;
  QHash<QString, std::exception_ptr> failures;
  bool maximizedAnswer = false;
  bool fullScreenAnswer = false;
  bool preventClose = false;
  bool closed = false;

  // A close request from the platform (the native close button): reaches the listeners while
  // close interception is on, closes the window otherwise.
  void requestPlatformClose();
  void emitMaximize();
  void emitUnmaximize();
  void emitEnterFullScreen();
  void emitLeaveFullScreen();
  std::size_t listenerCount() const { return _listeners.size(); }

  QCoro::Task<void> ensureInitialized() override;
  void addListener(Listener* listener) override;
  void removeListener(Listener* listener) override;
  QCoro::Task<void> setPreventClose(bool prevent) override;
  QCoro::Task<void> hideTitleBar() override;
  QCoro::Task<bool> isMaximized() override;
  QCoro::Task<bool> isFullScreen() override;
  QCoro::Task<void> maximize() override;
  QCoro::Task<void> unmaximize() override;
  QCoro::Task<void> minimize() override;
  QCoro::Task<void> startDragging() override;
  QCoro::Task<void> startResizing(Qt::Edges edges) override;
  QCoro::Task<void> setBrightness(app::Brightness brightness) override;
  QCoro::Task<void> close() override;

 private:
  // Records the call and throws its failure, if one is set.
  void _record(const QString& call);
  std::vector<Listener*> _listeners;
};

}  // namespace velmo::test
