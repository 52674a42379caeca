// velmo_chats_media_screenshots <output folder> [picture ...]: renders the media views offscreen: a
// stored image showing its thumbnail (the original held back) and then its original, an animated
// GIF a few frames in, albums of mixed aspect ratios, an image zoomed by a double tap and the
// status panels with the round buttons; at 1280 × 800 and 700 × 800, light and dark, English and
// Russian. The images are made here; nothing is read from disk.
#include "core/services/qml_scope.h"
#include "core/state/providers.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/rules/media_labels.h"
#include "features/chats/presentation/media/stored_media_image_item.h"
#include "screenshot/picture_look.h"
#include "screenshot/render_qml.h"
#include "support/test_support.h"

#include <QDir>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

// Hands a list of pictures and one render function to the shared picture tool, which decides what
// to render and how often. Every render builds its own images, provider scope and engine, so
// nothing loaded for one picture reaches the next. C++ and the QML scene meet in the context
// properties `media` and `pictureScene`, and in the object names that the prepare steps look up. A
// prepare step waits on the shown window just before the grab, and its answer counts towards the
// result as much as the written file does.
Q_IMPORT_QML_PLUGIN(Velmo_Chats_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

namespace {

using namespace Qt::StringLiterals;
using namespace velmo;
using namespace velmo::chats;
using namespace velmo::chats::media;
namespace images = velmo::chats::media::test;
using velmo::test::settleFor;

// The pictures' images, made once.
struct Media {
  // Also reaches QML through `values`; kept here by its concrete type because hold and release are
  // called on it while the scene runs.
  std::shared_ptr<images::MemoryAttachmentRepository> store = std::make_shared<images::MemoryAttachmentRepository>();
  // What the scene reads as `media`, under the keys photo, photoSize, gif, albums and store.
  QVariantMap values;
};

// A ball bouncing across a gradient, frame `index` of `count`.
QImage ballFrame(int index, int count) {
  QImage image = images::patternImage(QSize(320, 240), QColor(90, 70, 160));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Stays below 1, so the last frame does not repeat the first: frame 23 of 24 has t = 0.958 and x
  // = 279.
  const double t = double(index) / count;
  const double x = 30 + 260 * t;
  // The absolute value folds one sine period into two bounces between y = 190 and y = 40. Frame 6
  // of 24 has t = 0.25, a sine of 1 and so the top of the first bounce.
  const double y = 190 - 150 * std::abs(std::sin(t * 3.14159 * 2));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(250, 200, 60));
  painter.drawEllipse(QPointF(x, y), 24, 24);
  return image;
}

Media makeMedia() {
  Media media;
  const QImage photo = images::patternImage(QSize(2400, 1600), QColor(40, 130, 120));
  const QByteArray photoBytes = images::encodeImage(photo, "jpeg");
  media.store->put(u"photo"_s, photoBytes);
  // 256 × 171 is the photo's 3:2 shape rounded to whole pixels. The width matters later: the
  // original is recognised by a frame wider than 256.
  media.store->put(u"photo-thumb"_s,
                   images::encodeImage(photo.scaled(256, 171, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "png"));
  media.values.insert(u"photo"_s, QVariant::fromValue(images::imageAttachment(u"photo"_s, QSize(2400, 1600),
                                                                              u"photo.jpg"_s, u"photo-thumb"_s)));
  media.values.insert(u"photoSize"_s, mediaSizeLabel(photoBytes.size()));

  QList<images::GifFrame> frames;
  for (int i = 0; i < 24; ++i) frames.push_back({ballFrame(i, 24), 60});
  media.store->put(u"gif"_s, images::encodeGif(frames, 0));
  media.values.insert(u"gif"_s, QVariant::fromValue(images::imageAttachment(u"gif"_s, QSize(320, 240), u"ball.gif"_s)));

  // The aspect ratios of four albums, 3 + 5 + 4 + 2 = 14 images. The album picture waits for
  // exactly that many tiles, so both change together.
  const QList<QList<double>> albums{{1.5, 0.75, 1.0}, {0.6, 2.8, 1.0, 1.33, 0.8}, {1, 1, 1, 1}, {2.0, 0.5}};
  const QColor tints[] = {QColor(200, 90, 80), QColor(60, 120, 200), QColor(90, 160, 90), QColor(180, 140, 60),
                          QColor(150, 90, 170)};
  QVariantList albumValues;
  // Counts across all albums, which keeps the store keys unique (album-0 to album-13) and lets the
  // tints go on cycling from one album to the next.
  int made = 0;
  for (const QList<double>& ratios : albums) {
    QVariantList ratioValues;
    QVariantList items;
    for (double ratio : ratios) {
      const QString key = u"album-"_s + QString::number(made);
      // The height is fixed and the width follows the ratio: 1.5 gives 900 × 600, 0.75 gives 450 ×
      // 600.
      const QSize size(int(600 * ratio), 600);
      media.store->put(key, images::encodeImage(images::patternImage(size, tints[made % 5]), "jpeg"));
      items.push_back(QVariant::fromValue(images::imageAttachment(key, size, key + u".jpg"_s)));
      ratioValues.push_back(ratio);
      ++made;
    }
    albumValues.push_back(QVariantMap{{u"ratios"_s, ratioValues}, {u"items"_s, items}});
  }
  media.values.insert(u"albums"_s, albumValues);
  // Converted to the base pointer first, since a QVariant keeps the exact type it is given and a
  // pointer to the memory store would be a different one.
  media.values.insert(u"store"_s, QVariant::fromValue(std::shared_ptr<AttachmentRepository>(media.store)));
  return media;
}

// Walks the visual tree depth first, an item before its children, so the first match is the
// outermost on its branch. A null item gives an empty list.
QList<QQuickItem*> itemsNamed(QQuickItem* item, const QString& name) {
  QList<QQuickItem*> found;
  if (!item) return found;
  if (item->objectName() == name) found.push_back(item);
  for (QQuickItem* child : item->childItems()) found += itemsNamed(child, name);
  return found;
}

// `atLeast` keeps a scene whose items do not exist yet from passing as ready, as an empty list has
// no item that fails the check.
bool allReady(QQuickWindow& window, const QString& name, int atLeast = 1) {
  const QList<QQuickItem*> items = itemsNamed(window.contentItem(), name);
  if (items.size() < atLeast) return false;
  for (QQuickItem* item : items) {
    if (item->property("status").toInt() != StoredMediaImageItem::Ready) return false;
  }
  return true;
}

// `name` goes into the file name, `scene` selects what the QML shows. Two pictures may share a
// scene and differ only in `prepare`, as the stored thumbnail and original do.
struct Picture {
  QString name;
  QString scene;
  // Run on the shown window before the grab; false when what it waited for never came.
  std::function<bool(QQuickWindow&, Media&)> prepare;
};

QList<Picture> pictures() {
  return {
      {u"media-stored-thumbnail"_s, u"stored-image"_s,
       [](QQuickWindow& window, Media&) {
         // The original is held by renderPicture, so Ready can only mean the thumbnail here.
         return velmo::test::processUntil([&] { return allReady(window, u"stored-photo"_s); }, 10000);
       }},
      {u"media-stored-original"_s, u"stored-image"_s,
       [](QQuickWindow& window, Media& media) {
         // Waiting for Ready would not do after the release, because the thumbnail has already set
         // it. The frame's width tells the two apart.
         media.store->release(u"photo"_s);
         return velmo::test::processUntil([&] {
           const QList<QQuickItem*> photos = itemsNamed(window.contentItem(), u"stored-photo"_s);
           return !photos.isEmpty() && photos.first()->property("frameSize").toSize().width() > 256;
         }, 10000);
       }},
      {u"media-animated-gif"_s, u"animated-gif"_s,
       [](QQuickWindow& window, Media&) {
         if (!velmo::test::processUntil([&] { return allReady(window, u"gif-large"_s); }, 10000)) return false;
         settleFor(400);  // a few frames in
         return true;
       }},
      {u"media-album"_s, u"album"_s,
       [](QQuickWindow& window, Media&) {
         return velmo::test::processUntil([&] { return allReady(window, u"album-tile"_s, 14); }, 20000);
       }},
      {u"media-zoomed"_s, u"zoomed"_s,
       [](QQuickWindow& window, Media&) {
         const QList<QQuickItem*> zoomables = itemsNamed(window.contentItem(), u"zoomable"_s);
         if (zoomables.isEmpty()) return false;
         QQuickItem* zoomable = zoomables.first();
         if (!velmo::test::processUntil(
                 [&] { return zoomable->property("imageStatus").toInt() == StoredMediaImageItem::Ready; }, 10000)) {
           return false;
         }
         // The controller is searched among the QObject children; itemsNamed sees only visual
         // items.
         QObject* zoom = zoomable->findChild<QObject*>(u"zoomable-controller"_s);
         if (!zoom) return false;
         QMetaObject::invokeMethod(zoom, "doubleTap", Q_ARG(qreal, zoomable->width() * 0.15),
                                   Q_ARG(qreal, zoomable->height() * 0.3));
         // The sharper decode comes 120 ms after the zoom.
         settleFor(300);
         QQuickItem* image = zoomable->findChild<QQuickItem*>(u"zoomable-image"_s);
         // A frame wider than one and a half views is the sharper decode: in a view 800 wide it
         // must exceed 1200. If the image item was not found, this runs into its timeout and
         // reports failure.
         return velmo::test::processUntil([&] {
           return image && image->property("frameSize").toSize().width() > zoomable->width() * 1.5;
         }, 10000);
       }},
      {u"media-status"_s, u"status"_s, [](QQuickWindow&, Media&) { return true; }},
  };
}

bool renderPicture(const Picture& picture, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  Media media = makeMedia();
  if (picture.name == u"media-stored-thumbnail"_s || picture.name == u"media-stored-original"_s) {
    // Must come before the scene loads, or the original could be read before the thumbnail is
    // pictured.
    media.store->hold(u"photo"_s);
  }
  // Declared before the engine and so destroyed after it; the engine's views never outlive their
  // providers.
  state::ProviderScope scope;
  QQmlEngine engine;
  engine.addImportPath(u"qrc:/"_s);
  engine.setOutputWarningsToStandardError(false);
  services::attachProviderScope(engine, scope);
  engine.rootContext()->setContextProperty(u"media"_s, media.values);
  screenshot::applyPictureLook(engine, dark, russian);
  engine.rootContext()->setContextProperty(u"pictureScene"_s, picture.scene);
  bool prepared = true;
  // The hook refers to locals of this call, so it is cleared again right after the render.
  screenshot::setBeforeGrab([&](QQuickWindow& window) { prepared = picture.prepare(window, media); });
  const QString file = screenshot::pictureFileName(picture.name, size, dark, russian);
  const bool written = screenshot::renderPictureToFile(engine, QUrl::fromLocalFile(QStringLiteral(VELMO_MEDIA_SCENE)),
                                                       size, {}, folder, file, out);
  screenshot::setBeforeGrab({});
  // Let every load and animation of the scene finish before the store goes.
  media.store->release(u"photo"_s);
  velmo::test::drainEvents();
  services::detachProviderScope(engine);
  if (!prepared) out << file << ": the scene did not get ready\n";
  // A picture can be written although its scene never got ready; that still counts as a failure.
  return written && prepared;
}

}  // namespace

int main(int argc, char** argv) {
  return screenshot::runPictureTool(argc, argv, u"velmo_chats_media_screenshots <output folder> [picture ...]"_s,
                                    pictures(), &renderPicture);
}
