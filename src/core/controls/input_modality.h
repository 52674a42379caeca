#pragma once

#include <QObject>

namespace velmo::controls {

// Which kind of input the user gave last: a pointer press (mouse, touch, pen) or a key press.
// Popups ask it when they open: one opened from the keyboard (or by a screen reader, which gives
// no pointer press) puts the keyboard on its first entry, so that it is read out; one the pointer
// opened leaves the entries alone until the keyboard is used. It watches the application's input
// once it is first asked; before any press it counts as the keyboard.
class InputModality : public QObject {
  Q_OBJECT

 public:
  // The one watcher of the application (made on first use, with the application as its parent).
  static InputModality& instance();

  bool lastWasPointer() const { return _pointer; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
  bool _pointer = false;
};

}  // namespace velmo::controls
