/*
 * Remembers whether the last press came from a pointer or a key, through an event filter on the
 * application. The filter only observes: each event is passed on to the base class.
 */
#include "core/controls/input_modality.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace velmo::controls {

InputModality& InputModality::instance() {
  static QPointer<InputModality> watcher;
  // The guarded pointer turns null once the application has deleted the watcher, and the next call
  // makes a new one.
  if (!watcher) {
    watcher = new InputModality(QCoreApplication::instance());
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(watcher);
  }
  return *watcher;
}

bool InputModality::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress: _pointer = true; break;
    case QEvent::KeyPress: _pointer = false; break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace velmo::controls

#include "moc_input_modality.cpp"
