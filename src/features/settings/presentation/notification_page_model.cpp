/*
 * Attaches the notification page's model to the provider scope found once QML completes it;
 * without a scope nothing is attached.
 */
#include "features/settings/presentation/notification_page_model.h"

#include "core/services/qml_scope.h"

namespace velmo::settings {

void NotificationSettingsPageModel::componentComplete() {
  if (state::ProviderScope* scope = services::providerScopeOrWarn(this, "NotificationSettingsModel:")) attach(*scope);
}

}  // namespace velmo::settings
