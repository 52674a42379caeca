#pragma once

#include <QObject>

namespace velmo::platform {

// The application's lifecycle as the shell sees it. Consumers react to changes (the shell flushes
// written data when the state becomes inactive or paused).
class AppLifecycle : public QObject {
  Q_OBJECT
  Q_PROPERTY(State state READ state NOTIFY stateChanged)
 public:
  enum class State {
    Resumed,   // in the foreground, taking input
    Inactive,  // visible but not taking input
    Hidden,    // no window is shown
    Paused,    // in the background
    Detached,  // running without any view
  };
  Q_ENUM(State)

  using QObject::QObject;
  virtual State state() const = 0;

 Q_SIGNALS:
  // Emitted once per change of state(), after it has changed.
  void stateChanged(velmo::platform::AppLifecycle::State state);
};

// The toolkit's application state: Active is resumed, Inactive is inactive, and Hidden or
// Suspended is paused.
AppLifecycle::State lifecycleStateOf(Qt::ApplicationState state);

// Follows QGuiApplication's application state.
class PlatformAppLifecycle final : public AppLifecycle {
  Q_OBJECT
 public:
  explicit PlatformAppLifecycle(QObject* parent = nullptr);
  State state() const override { return _state; }

 private:
  void _apply(Qt::ApplicationState state);

  State _state;
};

// A lifecycle that tests drive; it starts resumed.
class FakeAppLifecycle final : public AppLifecycle {
  Q_OBJECT
 public:
  explicit FakeAppLifecycle(QObject* parent = nullptr) : AppLifecycle(parent) {}
  State state() const override { return _state; }
  // Changes the state and emits stateChanged when it differs.
  void setState(State state);

 private:
  State _state = State::Resumed;
};

}  // namespace velmo::platform
