#pragma once

#include "core/state/providers.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace velmo::app {

// QML's view of `hasChatsProvider`: keeps it alive while shown and follows its changes.
class ChatsPresence : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(bool hasChats READ hasChats NOTIFY hasChatsChanged)

 public:
  explicit ChatsPresence(QObject* parent = nullptr) : QObject(parent) {}
  bool hasChats() const { return _hasChats; }

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void hasChatsChanged();

 private:
  void _set(bool value);
  bool _hasChats = false;
  state::Subscription<bool> _subscription;
};

}  // namespace velmo::app
