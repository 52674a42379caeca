#pragma once

#include "core/async/lifetime.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

// The "/saved" screen: right after it starts it opens (or creates) the saved-messages chat and
// shows that chat's route; when that fails, or the answer comes for another session, `failed`
// turns on and `openSaved()` tries again.
class SavedMessagesModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QQuickItem* page MEMBER _page NOTIFY pageChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)

 public:
  explicit SavedMessagesModel(QObject* parent = nullptr);

  bool failed() const { return _failed; }
  Q_INVOKABLE void openSaved();

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void pageChanged();
  void failedChanged();

 private:
  void _setFailed(bool failed);

  QPointer<QQuickItem> _page;
  bool _failed = false;
  int _generation = 0;
  async::LifetimeGuard _lifetime;
};

}  // namespace velmo::chats
