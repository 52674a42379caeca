// velmo_shell_screenshots <output folder>: renders the signed-in shell offscreen at 1280 × 800
// (rail) and 700 × 800 (drawer and top bar), in the light and the dark theme, plus the sign-in
// location and a settings page, as PNG files.
#include "screenshot/render_qml.h"
#include "shell_harness.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>

namespace {

// One picture to take. An empty location sends the router nowhere, so the shell shows the place it
// starts from with or without a session.
struct Shot {
  QString file;
  QSize size;
  bool dark;
  bool signedIn;
  QString location;
};

// True means that the picture was written and nothing warned; a picture with warnings is still
// saved, but counts as a failure. Each call builds its own harness, so no theme, session or
// location carries over to the next shot.
bool render(const Shot& shot, const QDir& folder, QTextStream& out) {
  velmo::test::ShellHarness::Options options;
  options.themeSettings.preference = shot.dark ? velmo::theme::ThemePreference::dark : velmo::theme::ThemePreference::light;
  options.realWindowManager = false;
  // The harness then creates no window of its own; the renderer loads Main.qml with the harness's
  // engine at the size of the shot.
  options.load = false;
  velmo::test::ShellHarness harness(options);
  // The session opens before the location is asked for, so that the router handles it as signed
  // in.
  if (shot.signedIn) harness.openSession();
  if (!shot.location.isEmpty()) harness.router().go(shot.location);
  const auto result = velmo::screenshot::renderQmlToImage(harness.engine(), velmo::app::AppRoot::mainQml, shot.size);
  // Read after rendering, so that warnings raised while the QML loads are among them.
  const QStringList warnings = harness.warnings() + result.warnings;
  for (const QString& warning : warnings) out << shot.file << ": " << warning << '\n';
  if (!result.ok()) {
    out << shot.file << ": " << result.error << '\n';
    return false;
  }
  const QString path = folder.filePath(shot.file);
  if (!result.image.save(path, "PNG")) {
    out << "could not write " << path << '\n';
    return false;
  }
  out << path << '\n';
  return warnings.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when the application object is built, so this has to be set
  // before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QTextStream out(stdout);
  if (argc != 2) {
    out << "usage: velmo_shell_screenshots <output folder>\n";
    return 2;
  }
  QDir folder(QString::fromLocal8Bit(argv[1]));
  // Creates the folder itself along with missing parents, and succeeds if it is already there.
  if (!folder.mkpath(QStringLiteral("."))) {
    out << "could not create " << folder.path() << '\n';
    return 1;
  }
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
  // The call stands to the left of the && so that a failed shot does not keep the later ones from
  // being rendered.
  for (const Shot& shot : shots) ok = render(shot, folder, out) && ok;
  return ok ? 0 : 1;
}
