#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmo::controls {

// Gives a text field that may hold a password its own accessibility interface. Qt Quick's
// interface hands the plain text of a password field to every accessibility client and drops the
// field's name while the text is hidden; this one keeps the name, reports the "password" state
// and, while the text is hidden (any echo mode but Normal), exposes only as many bullets as the
// field has characters. Declared inside the field:
//     T.TextField { id: input; VelmoProtectedText { field: input; label: "Password" } }
class ProtectedTextAccessibility : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(VelmoProtectedText)
  Q_PROPERTY(QQuickItem* field READ field WRITE setField NOTIFY fieldChanged)
  Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
  Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)

 public:
  explicit ProtectedTextAccessibility(QObject* parent = nullptr);
  ~ProtectedTextAccessibility() override;

  QQuickItem* field() const { return _field; }
  void setField(QQuickItem* field);
  QString label() const { return _label; }
  void setLabel(const QString& label);
  QString description() const { return _description; }
  void setDescription(const QString& description);

  // The helper of a field, if it has one.
  static ProtectedTextAccessibility* of(const QObject* field);
  // What an assistive technology may read of the field's text: the text itself when shown,
  // one bullet per character when hidden.
  static QString exposedText(const QObject* field);

 signals:
  void fieldChanged();
  void labelChanged();
  void descriptionChanged();

 private:
  QPointer<QQuickItem> _field;
  // The registry's key for the field: the QPointer is already null when the field's destruction
  // reaches this helper (its child), and the entry must still go.
  const QObject* _registered = nullptr;
  QString _label;
  QString _description;
};

}  // namespace velmo::controls
