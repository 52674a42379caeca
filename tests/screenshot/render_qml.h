#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <variant>

class QDir;
class QQuickWindow;
class QQmlEngine;
class QTextStream;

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

// Runs `hook` on the shown window of every later rendering once its scene has rendered, then
// renders a few frames more before the grab: a tool opens a dialog or a popover there. An empty
// hook removes it.
void setBeforeGrab(std::function<void(QQuickWindow&)> hook);

// The file name of one picture of a screenshot tool: "<name>-<w>x<h>-<light|dark>-<en|ru>.png".
QString pictureFileName(const QString& name, const QSize& size, bool dark, bool russian);

// Renders `url` at `size` and writes it to `folder`/`file`, printing the path written, or every
// warning (`earlierWarnings` first, those of a harness) and the failure. True only when the
// picture was written and nothing warned.
bool renderPictureToFile(QQmlEngine& engine, const QUrl& url, const QSize& size, const QStringList& earlierWarnings,
                         const QDir& folder, const QString& file, QTextStream& out);

// The start of every screenshot tool: an offscreen application on the software scene graph with
// the Basic style, the output folder from the first argument (created when missing), then `run`
// with the folder and the remaining arguments. Prints `usage` and returns 2 without a folder.
int runScreenshotTool(int argc, char** argv, const QString& usage,
                      const std::function<bool(const QDir& folder, const QStringList& rest, QTextStream& out)>& run);

// Calls `render` for every look a screen is checked in: 1280 × 800 and 700 × 800, light and dark,
// English and Russian. True when every call was.
bool forEachPictureLook(const std::function<bool(QSize size, bool dark, bool russian)>& render);

// forEachPictureLook for each of `pictures` that `only` names (all of them when it is empty), in
// their order: `render(picture, size, dark, russian)`. True when every call was.
template <typename Picture, typename Render>
bool forEachChosenPicture(const QList<Picture>& pictures, const QStringList& only, Render render) {
  bool ok = true;
  for (const Picture& picture : pictures) {
    if (!only.isEmpty() && !only.contains(picture.name)) continue;
    ok = forEachPictureLook([&](QSize size, bool dark, bool russian) { return render(picture, size, dark, russian); }) &&
         ok;
  }
  return ok;
}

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
