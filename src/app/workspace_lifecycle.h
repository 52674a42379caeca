#pragma once

#include "core/platform/app_lifecycle.h"
#include "core/state/provider_scope.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::app {

// While it exists in the main window's scene, flushes the local workspace (flushLocalWorkspace)
// each time the application becomes inactive or paused; every other lifecycle state does
// nothing. Flushes are not coalesced and nobody waits for them: a failure goes to the error
// reporter ("while flushing the local workspace"). The lifecycle comes from appLifecycleProvider
// of the engine's provider scope.
class WorkspaceLifecycle : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)

 public:
  explicit WorkspaceLifecycle(QObject* parent = nullptr);
  ~WorkspaceLifecycle() override;

  void classBegin() override {}
  void componentComplete() override;

 private:
  void _changed(platform::AppLifecycle::State state);

  state::ProviderScope* _scope = nullptr;
  std::shared_ptr<platform::AppLifecycle> _lifecycle;
};

}  // namespace velmo::app
