#pragma once

#include "core/services/call_launcher.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

// Opens a call window for a chat from a screen: the conversation header's and the profile's call
// commands. The launcher is the call-launcher port of the root scope of the screen's engine
// (core/services), so the chat screens never depend on the calls feature. When the call window
// cannot be opened, `openFailed` is emitted while the opener still exists; the screen then shows
// "Could not open the call window. Please try again."
class CallOpener : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit CallOpener(QObject* parent = nullptr);

  // An empty image asset means the chat has no picture.
  Q_INVOKABLE void open(const QString& chatId, const QString& name, const QString& initials, bool video,
                        const QString& imageAsset);
  // The same for C++ callers; completes when the call window is open or the open failed.
  QCoro::Task<void> open(services::CallRequest request);

 signals:
  void openFailed();
};

}  // namespace velmo::chats
