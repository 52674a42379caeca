#pragma once

#include "app/desktop_window.h"
#include "features/calls/call_preparation_model.h"
#include "features/calls/call_window_arguments.h"
#include "features/calls/window_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <memory>

class QQmlEngine;

namespace velmo::theme {
class Theme;
}
namespace velmo::l10n {
class Localization;
}

namespace velmo::app::callwindow {

// What a call window shows, rebuilt from its current arguments: the call preparation screen's
// request, the engine's theme and language, and the window title. It also answers the methods
// the main window sends.
class CallWindowSession final : public QObject {
  Q_OBJECT

 public:
  CallWindowSession(QQmlEngine& engine, std::shared_ptr<DesktopWindow> desktopWindow,
                    calls::CallWindowArguments arguments, QObject* parent = nullptr);

  const calls::CallWindowArguments& arguments() const { return _arguments; }
  calls::CallPreparationModel* model() const { return _model; }
  void attach(QWindow* window);

  // Replaces the arguments: name, avatar, mode, theme, language and title follow; the window
  // keeps its size and place.
  void setArguments(calls::CallWindowArguments arguments);

  // "call.configure", "call.focus" and "call.close"; anything else fails with
  // MissingImplementationError "Unsupported call window method: " and the method's name.
  QCoro::Task<void> handleMethod(calls::WindowMethodCall call);

  // "Velmo · " and the name.
  static QString titleFor(const calls::CallRequest& request);

 private:
  void apply();

  calls::CallWindowArguments _arguments;
  QPointer<theme::Theme> _theme;
  QPointer<l10n::Localization> _localization;
  std::shared_ptr<DesktopWindow> _desktopWindow;
  QPointer<QWindow> _window;
  calls::CallPreparationModel* _model;
};

}  // namespace velmo::app::callwindow
