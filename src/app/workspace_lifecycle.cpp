/*
 * Turns lifecycle changes into workspace flushes. componentComplete() finds the provider scope and
 * subscribes to the lifecycle, _changed() picks the states that matter, and a detached coroutine
 * does the flush and reports its failure.
 */
#include "app/workspace_lifecycle.h"

#include "core/services/qml_scope.h"
#include "core/services/workspace_flush.h"
#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"

namespace velmo::app {

namespace {

// The catch is needed because the caller drops the task: an exception leaving it would reach
// nobody. It takes the scope pointer rather than the object, so it does not touch
// WorkspaceLifecycle after a suspension.
QCoro::Task<void> flushReportingFailure(state::ProviderScope* scope) {
  try {
    co_await services::flushLocalWorkspace(scope);
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("while flushing the local workspace"));
  }
}

}  // namespace

WorkspaceLifecycle::WorkspaceLifecycle(QObject* parent) : QObject(parent) {}

WorkspaceLifecycle::~WorkspaceLifecycle() {
  if (_lifecycle) disconnect(_lifecycle.get(), nullptr, this, nullptr);
}

void WorkspaceLifecycle::componentComplete() {
  try {
    _scope = &services::providerScopeFor(this);
    _lifecycle = _scope->read(platform::appLifecycleProvider);
  } catch (const VelmoError& error) {
    qWarning().noquote() << "WorkspaceLifecycle:" << error.message();
    // With no connection made, _changed() is not called, so it can use _scope without a null
    // check.
    return;
  }
  if (_lifecycle) connect(_lifecycle.get(), &platform::AppLifecycle::stateChanged, this, &WorkspaceLifecycle::_changed);
}

void WorkspaceLifecycle::_changed(platform::AppLifecycle::State state) {
  using State = platform::AppLifecycle::State;
  if (state != State::Inactive && state != State::Paused) return;
  // Nobody waits for the flush; the scope outlives the window and so the flush.
  flushReportingFailure(_scope);
}

}  // namespace velmo::app

#include "moc_workspace_lifecycle.cpp"
