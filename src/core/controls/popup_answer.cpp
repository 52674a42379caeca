/*
 * Turns a popup's finished signal into a result that a coroutine can await. A relay object
 * receives the signal, the optional reader converts the answer, and a shared promise carries it to
 * the awaiting code.
 */
#include "core/controls/popup_answer.h"

#include "core/async/shared_future.h"
#include "core/controls/popup_release.h"

#include <QPointer>

#include <memory>

namespace velmo::controls {

QCoro::Task<std::optional<QVariant>> awaitPopupAnswer(QObject* popup, QByteArray showMethod, PopupAnswerReader read) {
  if (!popup) co_return std::nullopt;
  const QPointer<QObject> guarded(popup);
  auto promise = std::make_shared<async::SharedPromise<std::optional<QVariant>>>();
  const auto complete = [promise](std::optional<QVariant> value) {
    // An answered popup is deleted later and so reports its destruction here too; the first
    // completion wins.
    if (!promise->isCompleted()) promise->setValue(std::move(value));
  };
  QObject::connect(popup, &QObject::destroyed, [complete] { complete(std::nullopt); });
  auto* relay = new detail::PopupAnswerRelay(popup, [complete, guarded, read](const QVariant& answer) {
    if (!read) {
      complete(answer);
    } else if (guarded) {
      complete(read(*guarded, answer));
    } else {
      complete(std::nullopt);
    }
    // The reader or the completion may have destroyed the popup, so it is checked again before
    // use.
    if (!guarded) return;
    releasePopups(guarded.data());
    guarded->deleteLater();
  });
  // A menu answers with a value, a dialog with its boolean.
  if (popup->metaObject()->indexOfSignal("finished(QVariant)") >= 0)
    QObject::connect(popup, SIGNAL(finished(QVariant)), relay, SLOT(onFinished(QVariant)));
  else
    QObject::connect(popup, SIGNAL(finished(bool)), relay, SLOT(onFinishedAnswer(bool)));
  // Shown only after the signals are connected, so that an answer given during this call is not
  // missed.
  QMetaObject::invokeMethod(popup, showMethod.constData());
  async::SharedFuture<std::optional<QVariant>> future = promise->future();
  std::optional<QVariant> result = co_await future;
  co_return result;
}

}  // namespace velmo::controls

#include "moc_popup_answer.cpp"
