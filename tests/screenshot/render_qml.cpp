/*
 * Loads a QML scene, shows it in a window and returns the grabbed frame, with helpers around that
 * core for picture tools. A render moves through fixed stages: load the component, begin creation,
 * write the properties, complete creation, show, wait for frames, grab. Nested event loops with a
 * time limit drive the waiting, so a stuck scene ends as an error instead of a hang. Failures
 * travel back as text in the result, and the callers turn them into printed lines and exit codes.
 * The one state kept between renders is the process-wide hook that runs before a grab.
 */
#include "screenshot/render_qml.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextStream>
#include <QTimer>

#include <clocale>

#include <memory>

namespace velmo::screenshot {
namespace {

// The wait runs once after the window is shown and once more after the hook, each time for this
// many frames.
constexpr int kSettleFrames = 3;
// Each wait has its own limit: with a hook set, one render can spend up to 10 s loading, 10 s on
// the first frames and 10 s on the frames after the hook, 30 s in all.
constexpr int kTimeoutMs = 10000;
// Checked only while parsing --size; renderQmlToImage itself refuses just empty sizes.
constexpr int kMaxSide = 16384;

// Takes both what the engine signals and a component's own error list, so the two end up as the
// same kind of text in one list.
void appendErrors(QStringList& out, const QList<QQmlError>& errors) {
  for (const QQmlError& error : errors) out.append(error.toString());
}

// Waits (with the event loop running) until the component has finished loading.
void waitUntilLoaded(QQmlComponent& component) {
  // Needed before the loop: a component that is already done sends no further status change, and
  // the loop would sit until the timeout.
  if (!component.isLoading()) return;
  QEventLoop loop;
  QObject::connect(&component, &QQmlComponent::statusChanged, &loop, [&] {
    if (!component.isLoading()) loop.quit();
  });
  // The timeout is not reported here; the caller recognises it by the component still loading.
  // With the loop as context, a timer still pending when the loop is destroyed does nothing.
  QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
}

// Lets the window render `frames` frames, asking for a new one after each. False on timeout.
bool renderFrames(QQuickWindow& window, int frames) {
  QEventLoop loop;
  int swapped = 0;
  bool timedOut = false;
  // The loop as context makes this run on the waiting thread even when the scene graph renders on
  // another one. For 3 frames: swaps 1 and 2 each ask for another frame, swap 3 quits. Without the
  // request a scene at rest would draw no more frames and the wait would time out.
  QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
    if (++swapped >= frames) {
      loop.quit();
    } else {
      window.update();
    }
  });
  QTimer::singleShot(kTimeoutMs, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  window.update();
  loop.exec();
  return !timedOut;
}

// A function-local static, created on first use and shared by every render in the process,
// whichever engine it uses.
std::function<void(QQuickWindow&)>& beforeGrabHook() {
  static std::function<void(QQuickWindow&)> hook;
  return hook;
}

}  // namespace

// Replaces the earlier hook and stays set across renders until the next call.
void setBeforeGrab(std::function<void(QQuickWindow&)> hook) { beforeGrabHook() = std::move(hook); }

RenderResult renderQmlToImage(QQmlEngine& engine, const QUrl& url, const QSize& size, const QVariantMap& properties) {
  RenderResult result;
  if (size.isEmpty()) {
    result.error = QStringLiteral("The size must be at least 1x1");
    return result;
  }
  const auto warningsConnection = QObject::connect(
      &engine, &QQmlEngine::warnings, [&result](const QList<QQmlError>& list) { appendErrors(result.warnings, list); });
  // The connected lambda holds a reference to the local result, while the engine outlives this
  // call. Every return path has to cut the connection, or a later warning would write into a
  // result that is gone.
  const auto disconnect = qScopeGuard([&] { QObject::disconnect(warningsConnection); });

  QQmlComponent component(&engine);
  component.loadUrl(url, QQmlComponent::PreferSynchronous);
  waitUntilLoaded(component);
  // Still loading at this point means that the wait ran out, which counts as a failure like an
  // error does.
  if (component.isError() || component.isLoading()) {
    appendErrors(result.warnings, component.errors());
    result.error = QStringLiteral("Could not load %1").arg(url.toString());
    return result;
  }

  // Creation is split in two so that the properties are in place before Component.onCompleted
  // handlers run. The unique_ptr owns the root from here on, whether it is an Item or a Window.
  std::unique_ptr<QObject> root(component.beginCreate(engine.rootContext()));
  if (!root) {
    appendErrors(result.warnings, component.errors());
    result.error = QStringLiteral("Could not create %1").arg(url.toString());
    return result;
  }
  // Collected rather than returned at once: a creation that was begun must also be completed, and
  // the caller then learns of every bad property in one go.
  QStringList propertyErrors;
  for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
    QQmlProperty property(root.get(), it.key(), &engine);
    if (!property.isValid() || !property.isWritable()) {
      propertyErrors.append(QStringLiteral("The root object has no writable property \"%1\"").arg(it.key()));
    } else if (!property.write(it.value())) {
      propertyErrors.append(QStringLiteral("Cannot set \"%1\" to \"%2\"").arg(it.key(), it.value().toString()));
    }
  }
  component.completeCreate();
  if (component.isError()) {
    appendErrors(result.warnings, component.errors());
    result.error = QStringLiteral("Could not create %1").arg(url.toString());
    return result;
  }
  if (!propertyErrors.isEmpty()) {
    result.warnings.append(propertyErrors);
    result.error = propertyErrors.join(QLatin1Char('\n'));
    return result;
  }

  // Stays null when the root is itself a Window; the clean-up below uses that to tell the two
  // cases apart.
  std::unique_ptr<QQuickWindow> ownWindow;
  auto* window = qobject_cast<QQuickWindow*>(root.get());
  if (!window) {
    auto* item = qobject_cast<QQuickItem*>(root.get());
    if (!item) {
      result.error = QStringLiteral("The root object is neither an Item nor a Window");
      return result;
    }
    ownWindow = std::make_unique<QQuickWindow>();
    // The parent item only places the scene in the window; root still owns the item.
    item->setParentItem(ownWindow->contentItem());
    item->setSize(size);
    window = ownWindow.get();
  }
  // Left alone, locals are destroyed in reverse order of declaration, which would take ownWindow
  // first. The guard turns that round on every return below.
  const auto cleanUp = qScopeGuard([&] {
    // The scene goes before the window that shows it.
    if (ownWindow) {
      root.reset();
      ownWindow.reset();
    }
  });

  window->resize(size);
  window->show();
  if (!renderFrames(*window, kSettleFrames)) {
    result.error = QStringLiteral("The scene did not render");
    return result;
  }
  // The second wait lets what the hook changed reach the screen before the grab.
  if (beforeGrabHook()) {
    beforeGrabHook()(*window);
    if (!renderFrames(*window, kSettleFrames)) {
      result.error = QStringLiteral("The scene did not render");
      return result;
    }
  }
  result.image = window->grabWindow();
  if (result.image.isNull()) result.error = QStringLiteral("The window could not be grabbed");
  return result;
}

// Two sizes, two themes and two languages make 8 calls for each picture. The language changes
// fastest, the size slowest.
bool forEachPictureLook(const std::function<bool(QSize size, bool dark, bool russian)>& render) {
  bool ok = true;
  for (const QSize size : {QSize(1280, 800), QSize(700, 800)}) {
    for (bool dark : {false, true}) {
      // The render stands left of && so that it runs even after a failure; the other way round,
      // the first false would skip all remaining looks.
      for (bool russian : {false, true}) ok = render(size, dark, russian) && ok;
    }
  }
  return ok;
}

bool isBlankImage(const QImage& image) {
  if (image.isNull()) return true;
  // In this format a scan line is an array of QRgb, which the cast below relies on.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb first = argb.pixel(0, 0);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (line[x] != first) return false;
    }
  }
  return true;
}

QUrl qmlUrlFromArgument(const QString& argument) {
  if (argument.startsWith(QLatin1String(":/"))) return QUrl(QStringLiteral("qrc") + argument);
  const QUrl url(argument);
  // A scheme of one letter is a drive letter, not a scheme.
  if (url.isValid() && url.scheme().size() > 1) return url;
  return QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
}

QString screenshotUsage() {
  return QStringLiteral(
      "Usage: velmo_screenshot --qml <path|url> --size <width>x<height> --out <file.png>\n"
      "                        [--import-path <dir>]... [--set <name>=<value>]...\n"
      "Renders a QML file offscreen and writes the frame as PNG. --set assigns a property of the\n"
      "root object before its creation completes.\n");
}

std::variant<ScreenshotOptions, QString> parseScreenshotArguments(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption qml(QStringLiteral("qml"), QStringLiteral("QML file or URL"), QStringLiteral("path|url"));
  const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size"), QStringLiteral("WxH"));
  const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("PNG file to write"), QStringLiteral("file"));
  const QCommandLineOption importPath(QStringLiteral("import-path"), QStringLiteral("QML import path"),
                                      QStringLiteral("dir"));
  const QCommandLineOption set(QStringLiteral("set"), QStringLiteral("Root property"), QStringLiteral("name=value"));
  const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")}, QStringLiteral("Usage"));
  parser.addOptions({qml, size, out, importPath, set, help});

  // QCommandLineParser expects the program name first.
  if (!parser.parse(QStringList{QStringLiteral("velmo_screenshot")} + arguments)) return parser.errorText();
  ScreenshotOptions options;
  // Comes before the required options are checked, so --help works alone. An unknown option is
  // still reported first, because parse() has already failed on it.
  if (parser.isSet(help)) {
    options.help = true;
    return options;
  }
  if (!parser.positionalArguments().isEmpty()) {
    return QStringLiteral("Unexpected argument \"%1\"").arg(parser.positionalArguments().constFirst());
  }
  for (const QCommandLineOption* required : {&qml, &size, &out}) {
    if (!parser.isSet(*required) || parser.value(*required).isEmpty()) {
      return QStringLiteral("Missing --%1").arg(required->names().constFirst());
    }
  }

  options.qml = qmlUrlFromArgument(parser.value(qml));
  // At most five digits keep the numbers within int. Text that does not match leaves both sides at
  // 0, so "100" and "0x10" are turned down by the same range check.
  static const QRegularExpression sizePattern(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
  const QRegularExpressionMatch match = sizePattern.match(parser.value(size));
  const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
  const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    return QStringLiteral("Invalid --size \"%1\": expected <width>x<height>, each 1 to %2")
        .arg(parser.value(size))
        .arg(kMaxSide);
  }
  options.size = QSize(width, height);
  options.output = parser.value(out);
  options.importPaths = parser.values(importPath);
  for (const QString& assignment : parser.values(set)) {
    const qsizetype equals = assignment.indexOf(QLatin1Char('='));
    // Covers both a missing "=" (-1) and an empty name (0). The split is at the first "=", so
    // "title=a=b" sets title to "a=b"; a repeated name keeps its last value.
    if (equals <= 0) return QStringLiteral("Invalid --set \"%1\": expected <name>=<value>").arg(assignment);
    options.properties.insert(assignment.left(equals), assignment.mid(equals + 1));
  }
  return options;
}

// For example "chat", 1280x800, dark and Russian give "chat-1280x800-dark-ru.png".
QString pictureFileName(const QString& name, const QSize& size, bool dark, bool russian) {
  return QStringLiteral("%1-%2x%3-%4-%5.png")
      .arg(name)
      .arg(size.width())
      .arg(size.height())
      .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), russian ? QStringLiteral("ru") : QStringLiteral("en"));
}

// Warnings do not stop the picture from being written, they only make the result false, so a scene
// that warns can still be looked at.
bool renderPictureToFile(QQmlEngine& engine, const QUrl& url, const QSize& size, const QStringList& earlierWarnings,
                         const QDir& folder, const QString& file, QTextStream& out) {
  const RenderResult result = renderQmlToImage(engine, url, size);
  const QStringList warnings = earlierWarnings + result.warnings;
  for (const QString& warning : warnings) out << file << ": " << warning << '\n';
  if (!result.ok()) {
    out << file << ": " << result.error << '\n';
    return false;
  }
  const QString path = folder.filePath(file);
  if (!result.image.save(path, "PNG")) {
    out << "could not write " << path << '\n';
    return false;
  }
  out << path << '\n';
  return warnings.isEmpty();
}

int runScreenshotTool(int argc, char** argv, const QString& usage,
                      const std::function<bool(const QDir& folder, const QStringList& rest, QTextStream& out)>& run) {
  // The platform and the graphics API must be chosen before the application and the first window
  // exist; set later, they would have no effect.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  // libmpv refuses to start unless numbers are formatted the C way (the application sets it too).
  std::setlocale(LC_NUMERIC, "C");
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QTextStream out(stdout);
  // The application has already removed the options Qt itself understands from argc and argv, so
  // this counts only what is left for the tool.
  if (argc < 2) {
    out << "usage: " << usage << '\n';
    return 2;
  }
  QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) {
    out << "could not create " << folder.path() << '\n';
    return 1;
  }
  QStringList rest;
  for (int i = 2; i < argc; ++i) rest << QString::fromLocal8Bit(argv[i]);
  // The exit codes are 0 when run succeeds, 1 when it or creating the folder fails, and 2 for a
  // missing folder argument.
  return run(folder, rest, out) ? 0 : 1;
}

}  // namespace velmo::screenshot
