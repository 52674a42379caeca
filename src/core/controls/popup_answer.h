#pragma once

// Awaiting the answer of a QML popup or dialog made from C++. The popup declares a
// `finished(bool)` signal (a confirmation) or a `finished(var)` one (a menu's choice), and a method
// that shows it (`open` or `show`).

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

namespace velmo::controls {

// Reads what a popup chose when it answered, while it still exists (a dialog's chosen item).
using PopupAnswerReader = std::function<QVariant(QObject& popup, const QVariant& answer)>;

// Shows `popup` by calling its `showMethod` and completes with the argument of its first
// `finished` signal, or with none when the popup is destroyed before it answers. With `read`, the
// result is what `read` makes of the answer. Once it answered the popup is deleted (later); the
// caller keeps no pointer to it.
QCoro::Task<std::optional<QVariant>> awaitPopupAnswer(QObject* popup, QByteArray showMethod = "open",
                                                      PopupAnswerReader read = {});

namespace detail {

// Relays the popup's `finished` signal, whatever its argument, to a callback. A child of the
// popup: it goes with it.
class PopupAnswerRelay : public QObject {
  Q_OBJECT

 public:
  PopupAnswerRelay(QObject* popup, std::function<void(const QVariant&)> callback)
      : QObject(popup), _callback(std::move(callback)) {}

 public slots:
  void onFinished(const QVariant& answer) { _callback(answer); }
  void onFinishedAnswer(bool answer) { _callback(QVariant(answer)); }

 private:
  std::function<void(const QVariant&)> _callback;
};

}  // namespace detail

}  // namespace velmo::controls
