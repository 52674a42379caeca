#pragma once

#include <QByteArray>
#include <QList>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QUrl>

#include <memory>
#include <utility>

namespace velmo::test {

// A QML engine that collects every warning instead of printing it, so a test can fail on any.
class QmlHarness {
 public:
  QmlHarness() {
    _engine.addImportPath(QStringLiteral("qrc:/"));
    _engine.setOutputWarningsToStandardError(false);
    QObject::connect(&_engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) { _warnings += list; });
  }

  QQmlEngine& engine() { return _engine; }

  // Creates the component written in `qml`; null on error (the errors are in warnings()).
  std::unique_ptr<QObject> load(const QByteArray& qml) {
    QQmlComponent component(&_engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/velmo-test/Probe.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object) _warnings += component.errors();
    return object;
  }

  const QList<QQmlError>& warnings() const { return _warnings; }
  QString warningText() const {
    QString text;
    for (const QQmlError& error : _warnings) text += error.toString() + QLatin1Char('\n');
    return text;
  }

 private:
  QQmlEngine _engine;
  QList<QQmlError> _warnings;
};

}  // namespace velmo::test
