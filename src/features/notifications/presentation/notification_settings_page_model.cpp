/*
 * Attaches the notification settings model to the engine's provider scope once QML has completed
 * it; without a scope it stays unattached.
 */
#include "features/notifications/presentation/notification_settings_page_model.h"

#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"

namespace velmo::notifications {

void NotificationSettingsPageModel::componentComplete() {
  if (state::ProviderScope* scope = services::providerScopeOrWarn(this, "NotificationSettingsModel:")) attach(*scope);
}

}  // namespace velmo::notifications

#include "moc_notification_settings_page_model.cpp"
