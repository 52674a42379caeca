/*
 * Keeps one call window's screen in step with its arguments and answers the methods sent to it.
 * Construction and later replacement of the arguments share one step that pushes the request,
 * theme settings and language outward. The native window arrives later through attach, so the code
 * that sets the title or the focus has to cope with having none.
 */
#include "app/call_window/call_window_session.h"

#include "core/errors/errors.h"
#include "core/json/json.h"
#include "core/theme/theme.h"
#include "l10n/localization.h"

#include <QQmlEngine>
#include <QTimer>

namespace velmo::app::callwindow {

CallWindowSession::CallWindowSession(QQmlEngine& engine, std::shared_ptr<DesktopWindow> desktopWindow,
                                     calls::CallWindowArguments arguments, QObject* parent)
    : QObject(parent),
      _arguments(std::move(arguments)),
      _theme(theme::Theme::of(&engine)),
      _localization(l10n::Localization::of(&engine)),
      _desktopWindow(std::move(desktopWindow)),
      _model(new calls::CallPreparationModel(this)) {
  // The session is the model's parent and deletes it; QML only borrows it and must not collect it.
  QQmlEngine::setObjectOwnership(_model, QQmlEngine::CppOwnership);
  apply();
}

void CallWindowSession::attach(QWindow* window) {
  _window = window;
  if (_window) _window->setTitle(titleFor(_arguments.request));
}

// The title is set here and in attach rather than in apply, because apply also runs in the
// constructor, before there is a window.
void CallWindowSession::setArguments(calls::CallWindowArguments arguments) {
  _arguments = std::move(arguments);
  apply();
  if (_window) _window->setTitle(titleFor(_arguments.request));
}

// Theme and localization are tracked by QPointer and skipped once gone; the model needs no check
// because the session owns it.
void CallWindowSession::apply() {
  _model->setRequest(_arguments.request);
  if (_theme) _theme->setSettings(_arguments.themeSettings);
  if (_localization) _localization->setLanguagePreference(_arguments.language);
}

// For the name "Ada" the title is "Velmo · Ada".
QString CallWindowSession::titleFor(const calls::CallRequest& request) {
  return QStringLiteral("Velmo \u00B7 ") + request.name;
}

QCoro::Task<void> CallWindowSession::handleMethod(calls::WindowMethodCall call) {
  if (call.method == QLatin1String("call.configure")) {
    if (!call.argument.is_string()) throw FormatError(QStringLiteral("Invalid call configuration"));
    const auto decoded = calls::CallWindowArguments::decode(
        json::toQString(call.argument.get_ref<const std::string&>()));
    // The current arguments stay untouched until a complete new set has been decoded.
    if (!decoded) throw FormatError(QStringLiteral("Missing call configuration"));
    setArguments(*decoded);
    co_return;
  }
  if (call.method == QLatin1String("call.focus")) {
    // Without a window the request still succeeds and does nothing.
    if (_window) {
      _window->raise();
      _window->requestActivate();
    }
    co_return;
  }
  if (call.method == QLatin1String("call.close")) {
    // Answered first; the window closes on the next turn (a call window has no before-close work).
    QTimer::singleShot(0, this, [window = _desktopWindow] { window->close(); });
    co_return;
  }
  throw calls::MissingImplementationError(QStringLiteral("Unsupported call window method: ") + call.method);
}

}  // namespace velmo::app::callwindow

#include "moc_call_window_session.cpp"
