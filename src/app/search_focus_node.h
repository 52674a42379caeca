#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmo::app {

// The chat search focus of the shell: the chat list's search field attaches itself, and the
// shell (Ctrl+K, the brand menu) brings the focus there. Several pages of the chats branch may
// each attach their field; the node is attached while one of them is alive and shown on screen,
// and the focus goes to the most recently attached of those.
class SearchFocusNode : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The shell's layout owns the chat search focus")

 public:
  explicit SearchFocusNode(QObject* parent = nullptr) : QObject(parent) {}

  // Registers a search field (again: it becomes the most recent one).
  Q_INVOKABLE void attach(QQuickItem* field);
  Q_INVOKABLE void detach(QQuickItem* field);
  // Some registered field is alive and visible in a window.
  Q_INVOKABLE bool isAttached() const { return field() != nullptr; }
  // The most recently registered field that is alive and visible, or null.
  QQuickItem* field() const;
  // Gives that field the active focus.
  Q_INVOKABLE void requestFocus();

 private:
  QList<QPointer<QQuickItem>> _fields;
};

}  // namespace velmo::app
