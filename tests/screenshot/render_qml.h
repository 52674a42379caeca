#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <variant>

class QQmlEngine;

// Offscreen rendering of QML scenes to images, for view tests and the velmo_screenshot tool.
namespace velmo::screenshot {

struct RenderResult {
  QImage image;          // null when rendering failed
  QString error;         // why rendering failed; empty on success
  QStringList warnings;  // every QML error and warning seen while loading and rendering
  bool ok() const { return error.isEmpty() && !image.isNull(); }
};

// Loads `url` (a file or qrc URL) in `engine`, sets the root object's `properties` before its
// creation completes, shows it at `size` logical pixels (an Item root fills a window of that
// size; a Window root is resized), waits until a few frames are rendered and grabs the window.
// Uses whatever scene graph the process runs (the software one when offscreen).
RenderResult renderQmlToImage(QQmlEngine& engine, const QUrl& url, const QSize& size,
                              const QVariantMap& properties = {});

// True when every pixel of the image has the same colour (or the image is null).
bool isBlankImage(const QImage& image);

// The command line of velmo_screenshot.
struct ScreenshotOptions {
  QUrl qml;                 // --qml <path|url>
  QSize size;               // --size <width>x<height>
  QString output;           // --out <file.png>
  QStringList importPaths;  // --import-path <dir>, repeatable
  QVariantMap properties;   // --set <name>=<value>, repeatable; values are texts that QML converts
  bool help = false;        // --help
};

// The parsed options, or the text of what is wrong with the arguments (program name excluded).
std::variant<ScreenshotOptions, QString> parseScreenshotArguments(const QStringList& arguments);
QString screenshotUsage();

// A path (relative to the current directory), ":/..." resource path or URL with a scheme.
QUrl qmlUrlFromArgument(const QString& argument);

}  // namespace velmo::screenshot
