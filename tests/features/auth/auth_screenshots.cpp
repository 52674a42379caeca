// velmo_auth_screenshots <folder> [step ...]: renders the sign-in screen at each step (all steps
// when none is named) in the light and dark themes, in English and Russian, at a desktop size and
// a phone size, with the screenshot harness, and writes auth-<step>-<theme>-<language>-<size>.png.
#include "auth_ui_harness.h"
#include "screenshot/render_qml.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>

#include <functional>

namespace {

using velmo::auth::AuthController;
using velmo::auth::AuthStep;
using velmo::auth::test::AuthUiHarness;

// The argument is evaluated before this body, and a QCoro task starts running as soon as it is
// called, so the request is already under way when the time moves.
void run(AuthUiHarness& ui, QCoro::Task<void> request) {
  // The fake time moves only by hand, so it is advanced first and the request is awaited
  // afterwards; awaiting first would leave a request that waits on a fake timer with nothing to
  // fire it.
  ui.advance(600);
  velmo::test::await(std::move(request));
}

// Brings the flow to the step that a picture shows.
const std::map<QString, std::function<void(AuthUiHarness&)>>& steps() {
  // Built once, on the first call. Later calls return the same map, so main() may compare an
  // iterator from one call with end() from another. The map sorts its keys, so a run of all steps
  // goes from "approve" to "welcome" and not in the order written here.
  static const std::map<QString, std::function<void(AuthUiHarness&)>> table = {
      {QStringLiteral("welcome"), [](AuthUiHarness&) {}},
      {QStringLiteral("login"), [](AuthUiHarness& ui) { ui.controller().navigate(AuthStep::login); }},
      {QStringLiteral("login-failed"),
       [](AuthUiHarness& ui) {
         ui.controller().navigate(AuthStep::login);
         run(ui, ui.controller().signIn(QStringLiteral("mirna@velmo.demo"), QStringLiteral("wrong")));
       }},
      {QStringLiteral("register"), [](AuthUiHarness& ui) { ui.controller().navigate(AuthStep::register_); }},
      {QStringLiteral("verify"),
       [](AuthUiHarness& ui) {
         ui.controller().navigate(AuthStep::register_);
         run(ui, ui.controller().registerAccount(QStringLiteral("ann@example.com"), QStringLiteral("a phrase with spaces")));
       }},
      {QStringLiteral("profile"),
       [](AuthUiHarness& ui) {
         // Each picture gets a new harness, so an entry walks the whole way itself and nothing
         // carries over from "verify". The registration has to finish before the code is entered.
         ui.controller().navigate(AuthStep::register_);
         run(ui, ui.controller().registerAccount(QStringLiteral("ann@example.com"), QStringLiteral("a phrase with spaces")));
         run(ui, ui.controller().verifyEmail(QStringLiteral("913572")));
       }},
      {QStringLiteral("recover"), [](AuthUiHarness& ui) { ui.controller().navigate(AuthStep::recover); }},
      {QStringLiteral("sent"),
       [](AuthUiHarness& ui) {
         ui.controller().navigate(AuthStep::recover);
         run(ui, ui.controller().requestReset(QStringLiteral("mirna@velmo.demo")));
       }},
      {QStringLiteral("resetDone"),
       [](AuthUiHarness& ui) {
         ui.controller().navigate(AuthStep::recover);
         run(ui, ui.controller().requestReset(QStringLiteral("mirna@velmo.demo")));
         // The "sent" entry stops after the same request. Here the flow is moved on by hand to the
         // reset step before the new password is given.
         ui.controller().navigate(AuthStep::reset);
         run(ui, ui.controller().resetPassword(QStringLiteral("a brand new long phrase")));
       }},
      {QStringLiteral("link"), [](AuthUiHarness& ui) { ui.controller().navigate(AuthStep::link); }},
      {QStringLiteral("approve"), [](AuthUiHarness& ui) { ui.controller().navigate(AuthStep::approve); }},
  };
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the application object, whose constructor picks the platform plugin. The
  // offscreen plugin needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Takes effect only if set before the first QQuickWindow exists; the software renderer needs no
  // GPU.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QTextStream err(stderr);
  const QStringList arguments = app.arguments().mid(1);
  if (arguments.isEmpty()) {
    err << "usage: velmo_auth_screenshots <folder> [step ...]\n";
    // Exit codes: 2 for a call without a folder, 1 when at least one step or picture failed, 0
    // when all were written.
    return 2;
  }
  const QString folder = arguments.first();
  QDir().mkpath(folder);
  QStringList wanted = arguments.mid(1);
  if (wanted.isEmpty()) {
    for (const auto& [name, prepare] : steps()) wanted << name;
  }

  struct Size {
    const char* name;
    velmo::platform::TargetPlatform platform;
    QSize size;
  };
  const Size sizes[] = {{"desktop", velmo::platform::TargetPlatform::Windows, {1280, 800}},
                        {"phone", velmo::platform::TargetPlatform::Android, {390, 844}}};
  int failures = 0;
  for (const QString& step : wanted) {
    const auto prepare = steps().find(step);
    // An unknown name counts as one failure and the remaining steps are still rendered.
    if (prepare == steps().end()) {
      err << "unknown step " << step << '\n';
      ++failures;
      continue;
    }
    // Two sizes, two themes and two languages make 8 pictures a step, so 88 for the 11 steps of
    // the table.
    for (const Size& size : sizes) {
      for (const bool dark : {false, true}) {
        for (const bool russian : {false, true}) {
          AuthUiHarness::Options options;
          options.platform = size.platform;
          options.theme = dark ? velmo::theme::ThemePreference::dark : velmo::theme::ThemePreference::light;
          options.language = russian ? velmo::theme::LanguagePreference::russian : velmo::theme::LanguagePreference::english;
          options.size = QSize(200, 200);  // the harness's own window stays out of the way
          // A new harness for each picture gives it its own scope, preferences and fake time, so a
          // registration made for one picture can't show up in the next.
          AuthUiHarness ui(options);
          prepare->second(ui);
          // The renderer loads its own copy of the screen through the harness's engine, which
          // carries the provider scope, so that copy shows the step just prepared. showScreen()
          // isn't needed here.
          const velmo::screenshot::RenderResult result = velmo::screenshot::renderQmlToImage(
              ui.engine(), QUrl(QStringLiteral("qrc:/Velmo/Auth/AuthScreen.qml")), size.size);
          const QString file = QStringLiteral("%1/auth-%2-%3-%4-%5.png")
                                   .arg(folder, step, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                        russian ? QStringLiteral("ru") : QStringLiteral("en"), QLatin1String(size.name));
          for (const QString& warning : result.warnings) err << warning << '\n';
          // The image is saved only after a good render, and a failed write counts like a failed
          // render. Warnings alone are printed but don't change the exit code.
          if (!result.ok() || !result.image.save(file, "PNG")) {
            err << "could not render " << file << ": " << result.error << '\n';
            ++failures;
          }
        }
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
