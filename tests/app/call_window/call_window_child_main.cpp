// A call window process for the tests: the real call window, plus a log of what it shows so that
// the test driving it can see the effect of each method. With VELMO_TEST_WINDOW_MODE=report it
// opens no window and only writes what it was started with, so that the test can speak on the
// channel itself.
#include "app/application.h"
#include "app/call_window/call_window.h"
#include "app/call_window/process_windows.h"
#include "core/theme/theme.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(Velmo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

namespace {

void writeLine(const QString& line) {
  QFile log(qEnvironmentVariable("VELMO_TEST_WINDOW_LOG"));
  if (!log.open(QIODevice::Append | QIODevice::Text)) return;
  log.write(line.toUtf8() + '\n');
}

QString describe(QQuickWindow* window) {
  auto* mode = window->findChild<QQuickItem*>(QStringLiteral("call-mode"));
  auto* theme = velmo::theme::Theme::of(qmlEngine(window));
  return QStringLiteral("title=%1|mode=%2|dark=%3|visible=%4|size=%5x%6|minimum=%7x%8")
      .arg(window->title(), mode ? mode->property("text").toString() : QStringLiteral("?"))
      .arg(theme && theme->dark() ? 1 : 0)
      .arg(window->isVisible() ? 1 : 0)
      .arg(window->width())
      .arg(window->height())
      .arg(window->minimumWidth())
      .arg(window->minimumHeight());
}

// Hooks the call window once it exists.
void watchForWindow() {
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
      auto* window = qobject_cast<QQuickWindow*>(candidate);
      if (!window || window->objectName() != QLatin1String("velmo-call-window")) continue;
      timer->stop();
      QObject::connect(window, &QWindow::windowTitleChanged, [window] { writeLine(QStringLiteral("titled ") + describe(window)); });
      QObject::connect(window, &QWindow::visibleChanged, [window] { writeLine(QStringLiteral("shown ") + describe(window)); });
      QObject::connect(window, &QWindow::activeChanged, [window] {
        if (window->isActive()) writeLine(QStringLiteral("active"));
      });
      return;
    }
  });
  timer->start();
}

// The command line as every local user can read it.
QString readableCommandLine() {
  QFile file(QStringLiteral("/proc/self/cmdline"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  QByteArray bytes = file.readAll();
  bytes.replace('\0', ' ');
  return QString::fromUtf8(bytes.trimmed());
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  velmo::app::prepareProcess(app);
  writeLine(QStringLiteral("cmdline=") + readableCommandLine());
  if (qEnvironmentVariable("VELMO_TEST_WINDOW_MODE") == QLatin1String("report")) {
    const auto launch = velmo::app::callwindow::ProcessWindowClient::takeLaunch(app.arguments());
    if (!launch) return 3;
    writeLine(QStringLiteral("window=%1|channel=%2|token=%3|inherited=%4")
                  .arg(launch->windowId, launch->channel, launch->token,
                       QString::number(qEnvironmentVariableIsSet(velmo::app::callwindow::kTokenVariable))));
    const int exitAfter = qEnvironmentVariableIntValue("VELMO_TEST_WINDOW_EXIT_AFTER_MS");
    if (exitAfter > 0) QTimer::singleShot(exitAfter, &app, &QCoreApplication::quit);
    return app.exec();
  }
  watchForWindow();
  const std::optional<int> exitCode = velmo::app::runCallWindowIfRequested(app, app.arguments());
  if (!exitCode) {
    writeLine(QStringLiteral("main window"));
    return 4;
  }
  writeLine(QStringLiteral("exit %1").arg(*exitCode));
  return *exitCode;
}
