// velmo_shell_screenshots <output folder>: renders the signed-in shell offscreen at 1280 × 800
// (rail) and 700 × 800 (drawer and top bar), in the light and the dark theme, plus the sign-in
// location and a settings page, as PNG files.
#include "screenshot/render_qml.h"
#include "shell_harness.h"

#include <QDir>
#include <QTextStream>

namespace {

// One picture to render. An empty location leaves the router where the harness and the session
// have put it, so the plain shell shots and the sign-in shot need none.
struct Shot {
  QString file;
  QSize size;
  bool dark;
  bool signedIn;
  QString location;
};

// Each shot gets a harness of its own, so no session, location or theme carries over from the shot
// before. The session opens before the router moves, because the session decides which locations
// the router keeps. The harness is told not to load, as the main QML location goes to the renderer
// together with the engine.
bool render(const Shot& shot, const QDir& folder, QTextStream& out) {
  velmo::test::ShellHarness::Options options;
  options.themeSettings.preference = shot.dark ? velmo::theme::ThemePreference::dark : velmo::theme::ThemePreference::light;
  options.realWindowManager = false;
  options.load = false;
  velmo::test::ShellHarness harness(options);
  if (shot.signedIn) harness.openSession();
  if (!shot.location.isEmpty()) harness.router().go(shot.location);
  return velmo::screenshot::renderPictureToFile(harness.engine(), velmo::app::AppRoot::mainQml, shot.size,
                                                 harness.warnings(), folder, shot.file, out);
}

bool renderAll(const QDir& folder, const QStringList&, QTextStream& out) {
  const QList<Shot> shots{
      {QStringLiteral("shell-1280x800-light.png"), {1280, 800}, false, true, {}},
      {QStringLiteral("shell-1280x800-dark.png"), {1280, 800}, true, true, {}},
      {QStringLiteral("shell-700x800-light.png"), {700, 800}, false, true, {}},
      {QStringLiteral("shell-700x800-dark.png"), {700, 800}, true, true, {}},
      {QStringLiteral("settings-700x800-dark.png"), {700, 800}, true, true, QStringLiteral("/settings")},
      {QStringLiteral("calls-1280x800-light.png"), {1280, 800}, false, true, QStringLiteral("/calls")},
      {QStringLiteral("calls-700x800-light.png"), {700, 800}, false, true, QStringLiteral("/calls")},
      {QStringLiteral("auth-1280x800-light.png"), {1280, 800}, false, false, {}},
  };
  bool ok = true;
  // render() stands on the left of && so that it runs even after a failure. If the second shot
  // fails, ok stays false but the six after it are still rendered; with the operands swapped they
  // would be skipped.
  for (const Shot& shot : shots) ok = render(shot, folder, out) && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  return velmo::screenshot::runScreenshotTool(argc, argv, QStringLiteral("velmo_shell_screenshots <output folder>"),
                                              renderAll);
}
