#pragma once

#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

// The group editor as a form over the page of a control: `GroupEditing.openGroupEditor(item,
// chatId)` (an empty or missing chat id creates a group). Returns a promise of the created or
// saved group's chat id, or undefined when the editor was cancelled or the user left the group.
class GroupEditing : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit GroupEditing(QObject* parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE QJSValue openGroupEditor(QQuickItem* context, const QVariant& chatId = {}) const;
};

}  // namespace velmo::chats
