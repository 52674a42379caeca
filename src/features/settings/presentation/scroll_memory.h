#pragma once

// Keeps a Flickable's vertical offset in the session's scroll offsets under `key`, owned by the
// page that shows it: when the page's screen is built again (a layout change recreates it), the
// list starts where the reader left it; a page opened anew starts at the top.

#include "core/services/scroll_offsets.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace velmo::settings {

class ScrollOffsetMemory : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
  Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)

 public:
  using QObject::QObject;
  ~ScrollOffsetMemory() override;

  QString key() const { return _key; }
  void setKey(const QString& key);
  QQuickItem* flickable() const { return _flickable; }
  void setFlickable(QQuickItem* flickable);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void keyChanged();
  void flickableChanged();

 private slots:
  void _tryRestore();
  void _save();
  void _stopRestoring();

 private:
  void _start();
  void _connect(const char* signal, const char* slot);

  QString _key;
  QPointer<QQuickItem> _flickable;
  bool _complete = false;
  std::shared_ptr<services::ScrollOffsets> _offsets;
  services::ScrollOffsets::Owner _owner;
  // The offset still to put back: the content may grow over several layouts before it reaches it.
  std::optional<double> _pending;
  bool _restoring = false;
  QList<QMetaObject::Connection> _connections;
};

}  // namespace velmo::settings
