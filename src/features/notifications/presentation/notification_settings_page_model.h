#pragma once

// The notification settings page's view model as QML creates it: the notifications library's
// model (which has no Qt Quick) attached to the engine's provider scope once it is complete, and
// its preview values as QML value types.

#include "features/notifications/notification_settings_model.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace velmo::notifications {

struct NotificationSampleForeign {
  Q_GADGET
  QML_FOREIGN(velmo::notifications::NotificationSample)
  QML_VALUE_TYPE(notificationSample)
};

struct NotificationChipForeign {
  Q_GADGET
  QML_FOREIGN(velmo::notifications::NotificationChip)
  QML_VALUE_TYPE(notificationChip)
};

// The base is named in full: QML's type registrar does not resolve it through the namespace.
class NotificationSettingsPageModel : public velmo::notifications::NotificationSettingsModel,
                                      public QQmlParserStatus {
  Q_OBJECT
  QML_NAMED_ELEMENT(NotificationSettingsModel)
  Q_INTERFACES(QQmlParserStatus)

 public:
  explicit NotificationSettingsPageModel(QObject* parent = nullptr) : NotificationSettingsModel(parent) {}
  void classBegin() override {}
  void componentComplete() override;
};

}  // namespace velmo::notifications
