/*
 * Checks the renderer at three levels: called directly in this process, through the built
 * command-line tool, and as argument parsing alone. Small QML scenes with known colours are
 * written to a temporary folder, rendered, and judged by single pixels at places where the colour
 * follows from the layout. Failing input must give an error that names its cause and, from the
 * tool, a fixed exit code and no picture.
 */
#include "screenshot/render_qml.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQmlEngine>
#include <QTemporaryDir>

#include "support/source_path.h"

namespace velmo::screenshot {
namespace {

// Left half in `fill`, right half white, and a root property that the tests set.
constexpr const char* kSwatch = R"(import QtQuick
Rectangle {
    property color fill: "#2060c0"
    color: "white"
    Rectangle { width: parent.width / 2; height: parent.height; color: parent.fill }
}
)";

// A Window root: its own colour everywhere except a black 10x10 corner, so (5, 5) is black and
// (200, 100) shows fill.
constexpr const char* kWindow = R"(import QtQuick
Window {
    property color fill: "#c02060"
    color: fill
    Rectangle { x: 0; y: 0; width: 10; height: 10; color: "black" }
}
)";

// The assignment to an unknown property makes the component fail to load, and the error text
// carries the name the tests look for.
constexpr const char* kBroken = R"(import QtQuick
Rectangle { notAProperty: 1 }
)";

// Each test gets its own temporary folder, deleted with its contents when the fixture is
// destroyed.
class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(_dir.isValid()); }

  // Opening truncates, so the same name can be written again for each case. The file is flushed
  // and closed when it goes out of scope, before the path is used. EXPECT is used because ASSERT
  // needs a function that returns void.
  QString write(const QString& name, const char* content) {
    const QString path = _dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }

  struct Run {
    int exitCode = -1;
    QString errors;
  };
  // Reports -1 when the tool crashes, so a crash can't pass for one of its own exit codes.
  Run runTool(const QStringList& arguments) {
    QProcess process;
    process.start(velmo::test::besideTest(QStringLiteral(VELMO_SCREENSHOT_EXECUTABLE)), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
  }

  QTemporaryDir _dir;
};

TEST_F(ScreenshotTest, RendersItemAndWindowRootsAtTheRequestedSize) {
  QQmlEngine engine;
  struct Case {
    const char* file;
    const char* qml;
    QSize size;
    QVariantMap properties;
    QPoint probe;
    QColor expected;
  };
  // The swatch splits at half its width: at 320 wide the fill covers x 0 to 159, so 10 is fill and
  // 310 is white. At 64 wide it covers 0 to 31, and the probe at (5, 470) also shows that the
  // scene reaches down the full 480.
  const Case cases[] = {
      {"swatch.qml", kSwatch, {320, 200}, {}, {10, 100}, QColor("#2060c0")},
      {"swatch.qml", kSwatch, {320, 200}, {}, {310, 100}, QColor("white")},
      {"swatch.qml", kSwatch, {64, 480}, {{"fill", "#00ff00"}}, {5, 470}, QColor("#00ff00")},
      {"window.qml", kWindow, {300, 120}, {}, {200, 100}, QColor("#c02060")},
      {"window.qml", kWindow, {300, 120}, {{"fill", "yellow"}}, {5, 5}, QColor("black")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.file << " " << c.size.width() << "x" << c.size.height());
    // One engine serves all cases, which also shows that consecutive renders don't disturb each
    // other.
    const RenderResult result =
        renderQmlToImage(engine, QUrl::fromLocalFile(write(c.file, c.qml)), c.size, c.properties);
    ASSERT_TRUE(result.ok()) << result.error.toStdString() << "\n" << result.warnings.join("\n").toStdString();
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join("\n").toStdString();
    EXPECT_EQ(result.image.size(), c.size);
    EXPECT_FALSE(isBlankImage(result.image));
    // Compared as 8-bit rgb values, since QColor equality also looks at how a colour is stored.
    EXPECT_EQ(result.image.pixelColor(c.probe).rgb(), c.expected.rgb());
  }
}

TEST_F(ScreenshotTest, LoadFailuresAndUnknownPropertiesAreReportedWithTheirQmlErrors) {
  QQmlEngine engine;
  engine.setOutputWarningsToStandardError(false);
  const RenderResult broken = renderQmlToImage(engine, QUrl::fromLocalFile(write("broken.qml", kBroken)), {50, 50});
  EXPECT_FALSE(broken.ok());
  EXPECT_TRUE(broken.image.isNull());
  EXPECT_TRUE(broken.warnings.join("\n").contains("notAProperty")) << broken.warnings.join("\n").toStdString();

  // Never written to the folder, so loading itself has to fail.
  const RenderResult missing = renderQmlToImage(engine, QUrl::fromLocalFile(_dir.filePath("absent.qml")), {50, 50});
  EXPECT_FALSE(missing.ok());

  // The scene is sound here; the property alone makes the render fail, and the error must name it.
  const RenderResult unknown = renderQmlToImage(engine, QUrl::fromLocalFile(write("swatch.qml", kSwatch)), {50, 50},
                                                {{"noSuchProperty", "1"}});
  EXPECT_FALSE(unknown.ok());
  EXPECT_TRUE(unknown.error.contains("noSuchProperty")) << unknown.error.toStdString();
}

TEST_F(ScreenshotTest, ToolWritesThePngAndFailsLoudly) {
  const QString swatch = write("swatch.qml", kSwatch);
  const QString png = _dir.filePath("out.png");
  const Run ok = runTool({"--qml", swatch, "--size", "1280x800", "--out", png, "--set", "fill=#ff8000"});
  // Stops the test here, because the picture checks below mean nothing without a successful run.
  ASSERT_EQ(ok.exitCode, 0) << ok.errors.toStdString();
  QImage image(png);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(1280, 800));
  EXPECT_FALSE(isBlankImage(image));
  // Half of 1280 is 640, so x 100 lies in the fill and x 1200 in the white half.
  EXPECT_EQ(image.pixelColor(100, 400).rgb(), QColor("#ff8000").rgb());
  EXPECT_EQ(image.pixelColor(1200, 400).rgb(), QColor("white").rgb());

  struct Failure {
    QStringList arguments;
    int exitCode;
    const char* mentions;
  };
  const QString broken = write("broken.qml", kBroken);
  const QString none = _dir.filePath("none.png");
  // Exit code 1 means that the arguments were accepted but the scene failed, 2 that the arguments
  // were refused. For the size, "100" doesn't match the pattern, "0x10" matches but has a zero
  // width, and the third case leaves the option out. "=1" has an empty name.
  const Failure failures[] = {
      {{"--qml", broken, "--size", "100x100", "--out", none}, 1, "notAProperty"},
      {{"--qml", swatch, "--size", "100x100", "--out", none, "--set", "nope=1"}, 1, "nope"},
      {{"--qml", swatch, "--size", "100", "--out", none}, 2, "--size"},
      {{"--qml", swatch, "--size", "0x10", "--out", none}, 2, "--size"},
      {{"--qml", swatch, "--out", none}, 2, "--size"},
      {{"--qml", swatch, "--size", "10x10", "--out", none, "--set", "=1"}, 2, "--set"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.arguments.join(" ").toStdString());
    const Run run = runTool(f.arguments);
    EXPECT_EQ(run.exitCode, f.exitCode);
    EXPECT_TRUE(run.errors.contains(f.mentions)) << run.errors.toStdString();
    // All cases share this output path, so a picture left by any of them would show up here.
    EXPECT_FALSE(QFile::exists(none));
  }
}

// Needs no fixture: parsing neither opens the files it is given nor checks that they exist.
TEST(ScreenshotArgumentsTest, ParsesRepeatedOptionsAndUrls) {
  const auto parsed = parseScreenshotArguments({"--qml", "qrc:/Velmo/App/Main.qml", "--size", "760x600", "--out",
                                                "a.png", "--import-path", "/x", "--import-path", "/y", "--set",
                                                "title=a=b", "--set", "count=3"});
  ASSERT_TRUE(std::holds_alternative<ScreenshotOptions>(parsed)) << std::get<QString>(parsed).toStdString();
  const auto& options = std::get<ScreenshotOptions>(parsed);
  EXPECT_EQ(options.qml, QUrl("qrc:/Velmo/App/Main.qml"));
  EXPECT_EQ(options.size, QSize(760, 600));
  EXPECT_EQ(options.output, "a.png");
  EXPECT_EQ(options.importPaths, (QStringList{"/x", "/y"}));
  // Only the first "=" separates name and value, and values stay text: count is "3", not a number.
  EXPECT_EQ(options.properties.value("title"), "a=b");
  EXPECT_EQ(options.properties.value("count"), "3");

  EXPECT_EQ(qmlUrlFromArgument(":/Velmo/App/Main.qml"), QUrl("qrc:/Velmo/App/Main.qml"));
  EXPECT_EQ(qmlUrlFromArgument("/tmp/view.qml"), QUrl::fromLocalFile("/tmp/view.qml"));
  EXPECT_EQ(qmlUrlFromArgument("file:///tmp/view.qml"), QUrl("file:///tmp/view.qml"));
  // Only the form is checked, as the absolute path depends on the directory the test runs in.
  EXPECT_TRUE(qmlUrlFromArgument("relative/view.qml").isLocalFile());
  EXPECT_TRUE(QDir::isAbsolutePath(qmlUrlFromArgument("relative/view.qml").toLocalFile()));
}

}  // namespace
}  // namespace velmo::screenshot
