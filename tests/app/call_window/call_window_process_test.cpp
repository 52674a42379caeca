/*
 * Drives a real child process from start to exit and judges it from two sides: the host's window
 * list and failures on this end, and the log the child appends to on the other. The log path is
 * exported before a process starts, because the child reads it from the environment it inherits.
 * The launcher asks the fixture for arguments on opening, so changing look or language between two
 * opens gives the second one new values. The child works on its own time, so its log lines are
 * polled for.
 */
#include "app/call_window/process_windows.h"
#include "features/calls/call_launcher.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

#include "support/source_path.h"
#include "support/test_support.h"

namespace velmo::app::callwindow {
namespace {

using calls::CallRequest;
using calls::CallWindowArguments;
using velmo::test::await;
using velmo::test::processUntil;

// A real call window process, driven by the desktop launcher over the process service.
class CallWindowProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(directory.isValid());
    logPath = directory.filePath(QStringLiteral("window.log"));
    qputenv("VELMO_TEST_WINDOW_LOG", logPath.toUtf8());
    host = std::make_shared<ProcessWindowHost>(ProcessWindowHost::Options{velmo::test::besideTest(QStringLiteral(VELMO_TEST_CHILD))});
    // The callback reads look and language when it is called, not here. It refers to the fixture
    // itself, so the launcher must not outlive it.
    launcher = std::make_shared<calls::DesktopCallLauncher>(
        host,
        [this](const QString& parentId, const CallRequest& request) {
          CallWindowArguments arguments;
          arguments.parentId = parentId;
          arguments.request = request;
          arguments.themeSettings = look;
          arguments.language = language;
          return arguments;
        },
        calls::DesktopCallLauncher::Clocks::system());
  }
  void TearDown() override {
    launcher.reset();
    host.reset();
    qunsetenv("VELMO_TEST_WINDOW_LOG");
  }

  QStringList logLines() const {
    QFile log(logPath);
    // A log that cannot be opened yet counts as empty, so polling may begin before the child has
    // written anything.
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  bool logged(const QString& line, int limitMs = 10000) const {
    // The file is read afresh on each round, and contains() compares whole lines, so the expected
    // text has to be a complete line.
    return processUntil([&] { return logLines().contains(line); }, limitMs);
  }
  QString callWindowId() {
    const auto windows = await(host->allWindows());
    // Entry 0 is the main window, so two entries mean exactly one call window. With none or
    // several the id is empty, and a comparison with a known id fails.
    return windows.size() == 2 ? windows[1].id : QString();
  }
  // The failure of a method sent straight to the window, as "<message>".
  QString failureOf(const QString& method, calls::MethodValue argument) {
    try {
      await(host->invokeMethod(callWindowId(), method, std::move(argument)));
    } catch (const VelmoError& error) {
      return error.message();
    }
    // Success gets a text of its own, so that both outcomes can be checked by the same comparison.
    return QStringLiteral("answered");
  }

  QTemporaryDir directory;
  QString logPath;
  theme::ThemeSettings look;
  theme::LanguagePreference language = theme::LanguagePreference::english;
  std::shared_ptr<ProcessWindowHost> host;
  std::shared_ptr<calls::DesktopCallLauncher> launcher;
};

TEST_F(CallWindowProcessTest, OpensReconfiguresFocusesAndClosesARealCallWindow) {
  look.preference = theme::ThemePreference::light;
  await(launcher->open(CallRequest{"irva", "Irva Kravina", "IK", true, {}}));
  const QString windowId = callWindowId();
  ASSERT_EQ(windowId, "call-window-1");
  EXPECT_TRUE(logged(QString::fromUtf8(
      "shown title=Velmo · Irva Kravina|mode=Video call|dark=0|visible=1|size=720x560|minimum=420x360")))
      << logLines().join('\n').toStdString();
  // The window got its arguments over the channel; its command line names nobody.
  const QStringList commandLines = logLines().filter(QRegularExpression(QStringLiteral("^cmdline=")));
  ASSERT_EQ(commandLines.size(), 1);
  // The id must be the very end of the command line, so no arguments can follow it.
  EXPECT_TRUE(commandLines[0].endsWith(QStringLiteral(" --velmo-window-id call-window-1"))) << commandLines[0].toStdString();
  EXPECT_FALSE(commandLines[0].contains(QStringLiteral("Irva"))) << commandLines[0].toStdString();
  EXPECT_FALSE(commandLines[0].contains(QStringLiteral("irva"))) << commandLines[0].toStdString();

  // A second open reconfigures the same window in place: name, mode, theme, language, title.
  look.preference = theme::ThemePreference::dark;
  language = theme::LanguagePreference::russian;
  await(launcher->open(CallRequest{"tarvin", "Тарвин", "Т", false, QStringLiteral("assets/illustrations/none.svg")}));
  EXPECT_EQ(callWindowId(), windowId) << "no second window";
  // The child writes this line while the title change is being signalled, so it matches only if
  // the mode, its Russian text and the dark theme are in effect by then.
  EXPECT_TRUE(logged(QString::fromUtf8(
      "titled title=Velmo · Тарвин|mode=Голосовой звонок|dark=1|visible=1|size=720x560|minimum=420x360")))
      << logLines().join('\n').toStdString();

  // Methods the window cannot handle fail back with their texts and change nothing.
  const qsizetype linesBefore = logLines().size();
  EXPECT_EQ(failureOf(QStringLiteral("call.dance"), calls::MethodValue()), "Unsupported call window method: call.dance");
  // Three bad configurations give three texts: a number is invalid, JSON of another type counts as
  // missing, and the right type without its fields has invalid arguments.
  EXPECT_EQ(failureOf(QStringLiteral("call.configure"), calls::MethodValue(5)), "Invalid call configuration");
  EXPECT_EQ(failureOf(QStringLiteral("call.configure"), calls::MethodValue("{\"type\":\"other\"}")),
            "Missing call configuration");
  EXPECT_EQ(failureOf(QStringLiteral("call.configure"), calls::MethodValue("{\"type\":\"velmo.call\"}")),
            "Invalid call window arguments");
  EXPECT_EQ(failureOf(QStringLiteral("call.focus"), calls::MethodValue()), "answered");
  // The child logs title changes, visibility changes and activation, so an equal count shows that
  // neither the failed calls nor the focus call caused one.
  EXPECT_EQ(logLines().size(), linesBefore);

  await(launcher->closeAll());
  EXPECT_EQ(await(host->allWindows()).size(), 1);
  EXPECT_TRUE(logged(QStringLiteral("exit 0")));
}

TEST_F(CallWindowProcessTest, MalformedOrForeignArgumentsEndTheStartUp) {
  // Started by hand: the launcher never writes such arguments. A process started as a window
  // never becomes a second main window.
  for (const char* arguments : {R"({"type":"velmo.call","video":"yes"})", R"({"type":"other"})", ""}) {
    // Without this, an "exit 1" left by the previous round would satisfy the check below.
    QFile::remove(logPath);
    // Creation succeeds even with these arguments, since the child is the one to refuse them. It
    // then ends with 1; a child that took itself for a main window would log "main window" and end
    // with 4.
    const QString windowId = await(host->createWindow(QString::fromUtf8(arguments)));
    EXPECT_TRUE(processUntil([&] { return await(host->allWindows()).size() == 1; }, 10000)) << arguments;
    EXPECT_TRUE(logged(QStringLiteral("exit 1"))) << arguments << "\n" << logLines().join('\n').toStdString();
    Q_UNUSED(windowId);
  }
}

}  // namespace
}  // namespace velmo::app::callwindow
