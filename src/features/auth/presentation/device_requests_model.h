#pragma once

#include "core/state/provider_scope.h"
#include "features/auth/auth_model.h"
#include "l10n/app_localizations.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmo::auth {

// The Devices page over the device approval controller, which lives while the page does (leaving
// the page disposes it, so the next visit starts at `ready`).
class DeviceRequestsModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // "ready", "waiting", "busy", "approved" or "denied".
  Q_PROPERTY(QString status READ status NOTIFY changed)
  // An empty English text: no failure.
  Q_PROPERTY(velmo::l10n::LocalizedText failure READ failure NOTIFY changed)

 public:
  using QObject::QObject;
  void classBegin() override {}
  void componentComplete() override;

  QString status() const;
  l10n::LocalizedText failure() const { return _failure; }

  Q_INVOKABLE void previewRequest();
  Q_INVOKABLE void approve();
  Q_INVOKABLE void deny();

 signals:
  void changed();

 private:
  state::ProviderScope* _scope = nullptr;
  state::Subscription<DeviceApprovalState> _subscription;
  int _status = 0;
  l10n::LocalizedText _failure;
};

}  // namespace velmo::auth
