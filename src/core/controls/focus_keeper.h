#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmo::controls {

// Keeps the keyboard inside an open popup (a form, a dialog). When the focused control inside it
// goes away (a removed row, the row a closing menu served), Qt hands the focus to the window
// behind the popup and a screen reader finds nothing focused; while `active`, the keeper gives it
// to `home` (the form's own field) or, when that does not show, to `scope`. It looks on a later
// turn of the loop, once a closing menu has handed the focus back where it came from:
//   VelmoFocusKeeper { scope: popup.contentItem; home: form.caption; active: popup.opened }
class FocusKeeper : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(VelmoFocusKeeper)
  Q_PROPERTY(QQuickItem* scope READ scope WRITE setScope NOTIFY scopeChanged)
  Q_PROPERTY(QQuickItem* home READ home WRITE setHome NOTIFY homeChanged)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

 public:
  using QObject::QObject;

  QQuickItem* scope() const { return _scope; }
  void setScope(QQuickItem* scope);
  QQuickItem* home() const { return _home; }
  void setHome(QQuickItem* home);
  bool active() const { return _active; }
  void setActive(bool active);

  // Whether the keyboard has fallen out of every item (none focused, or the window's own root).
  static bool focusLost(const QQuickWindow* window);
  // Gives the keyboard back now when it is lost; true when it did.
  Q_INVOKABLE bool keep();

 signals:
  void scopeChanged();
  void homeChanged();
  void activeChanged();

 private:
  void follow();
  void schedule();

  QPointer<QQuickItem> _scope;
  QPointer<QQuickItem> _home;
  bool _active = false;
  bool _scheduled = false;
  QMetaObject::Connection _windowConnection;
  QMetaObject::Connection _focusConnection;
};

}  // namespace velmo::controls
