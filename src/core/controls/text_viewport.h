#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmo::controls {

// Qt 6.4 makes a new Text watch where it lies in the scrolling view around it until its text is
// first set (a long text then draws only the lines in view), and setting a text keeps the watch
// only for a long one. A Text whose text starts empty never has it set, and keeps watching: every
// scrolled frame of a list then walks each row down to it and marks it changed. A plain message
// bubble's body whose message has no text is such a text.
//
// Once a Text is made, settle(text) tells it what setting a short text would have: a Text whose
// text is short stops watching; a long one keeps its watch.
class TextViewportQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(VelmoTextViewport)
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The length from which Qt keeps a Text watching the view (its default).
  static constexpr int kLargeText = 10000;

  Q_INVOKABLE void settle(QQuickItem* text) const;
};

}  // namespace velmo::controls
