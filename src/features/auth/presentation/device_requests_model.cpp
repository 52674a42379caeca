/*
 * Mirrors the device approval state into QML properties and passes the page's button presses to
 * the approval controller. Once the component is complete it finds the provider scope and
 * subscribes; later state changes reach QML through the one `changed` signal. The commands do not
 * touch the mirrored fields themselves.
 */
#include "features/auth/presentation/device_requests_model.h"

#include "core/services/qml_scope.h"
#include "features/auth/auth_controller.h"
#include "features/auth/auth_providers.h"
#include "features/auth/presentation/auth_texts.h"

namespace velmo::auth {

void DeviceRequestsModel::componentComplete() {
  _scope = services::providerScopeOrWarn(this, "DeviceRequestsModel:");
  // Without a scope the model stays unsubscribed, and the three commands check `_scope` and do
  // nothing.
  if (!_scope) return;
  auto apply = [this](const DeviceApprovalState& next) {
    _status = static_cast<int>(next.status);
    // Replaces the old text even when there is no failure, so an earlier message disappears.
    _failure = next.failure ? authFailureText(*next.failure) : l10n::LocalizedText{};
    emit changed();
  };
  _subscription = _scope->subscribe(deviceApprovalControllerProvider, apply);
  // Applies the current state directly, so the properties are filled without waiting for the first
  // change.
  apply(_subscription.read());
}

QString DeviceRequestsModel::status() const {
  switch (static_cast<DeviceApprovalStatus>(_status)) {
    case DeviceApprovalStatus::waiting:
      return QStringLiteral("waiting");
    case DeviceApprovalStatus::busy:
      return QStringLiteral("busy");
    case DeviceApprovalStatus::approved:
      return QStringLiteral("approved");
    case DeviceApprovalStatus::denied:
      return QStringLiteral("denied");
    case DeviceApprovalStatus::ready:
      break;
  }
  return QStringLiteral("ready");
}

void DeviceRequestsModel::previewRequest() {
  if (_scope) _scope->read(deviceApprovalControllerProvider.controller())->previewRequest();
}

void DeviceRequestsModel::approve() {
  if (_scope) _scope->read(deviceApprovalControllerProvider.controller())->approve();
}

void DeviceRequestsModel::deny() {
  if (_scope) _scope->read(deviceApprovalControllerProvider.controller())->deny();
}

}  // namespace velmo::auth

#include "moc_device_requests_model.cpp"
