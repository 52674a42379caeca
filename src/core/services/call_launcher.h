#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::services {

// The call to prepare in a call window.
struct CallRequest {
  QString chatId;
  QString name;      // the chat's display name
  QString initials;
  bool video = false;
  std::optional<QString> imageAsset;  // the chat's avatar asset

  friend bool operator==(const CallRequest&, const CallRequest&) = default;
};

// Opens call windows. Operations of one launcher never overlap.
class CallLauncher {
 public:
  virtual ~CallLauncher() = default;
  // Opens the call window for the request, or reconfigures and focuses the one that is open.
  virtual QCoro::Task<void> open(CallRequest request) = 0;
  // Closes every call window of the application.
  virtual QCoro::Task<void> closeAll() = 0;
};

// Where the platform has no desktop call windows: `open` fails with UnsupportedError
// "Desktop call windows are unavailable"; `closeAll` has nothing to close.
class UnavailableCallLauncher final : public CallLauncher {
 public:
  QCoro::Task<void> open(CallRequest request) override;
  QCoro::Task<void> closeAll() override;
};

// The call launcher of the main window: UnavailableCallLauncher unless the entry point overrides
// it with the desktop launcher (on desktop platforms with several windows per process).
extern const state::Provider<std::shared_ptr<CallLauncher>> callLauncherProvider;

}  // namespace velmo::services
