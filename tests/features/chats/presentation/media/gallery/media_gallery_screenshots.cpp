// velmo_chats_gallery_screenshots <output folder> [picture ...]: renders the media gallery offscreen
// over a stand-in conversation: an image with its header, caption and paging buttons, the same
// with the controls hidden, and the "File details" sheet; at 1280 × 800 and 700 × 800, light and
// dark, English and Russian. The images are made here; nothing is read from disk.
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/providers.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/presentation/media/gallery/media_gallery_controller.h"
#include "features/chats/presentation/media/gallery/media_gallery_opener.h"
#include "features/chats/presentation/media/stored_media_image_item.h"
#include "screenshot/picture_look.h"
#include "screenshot/render_qml.h"
#include "support/test_support.h"

#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

// Each picture is one pass of renderPicture, which main hands to the screenshot tool with the
// table from pictures(). A pass builds its own store, provider scope and QML engine, then
// registers a callback for the moment before the grab. That callback opens the gallery, waits for
// the image in view and runs the picture's prepare step to reach the wanted state. Prepare steps
// receive only the controller, so gStore and gWindow lend them the store and window, and both are
// null again once the pass ends.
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

// A landscape photo-like picture: a sky gradient, a sun and hills.
QImage landscape(QSize size, QColor sky) {
  // A new QImage has uninitialised pixels; the gradient fill below covers the whole rectangle, so
  // none of them survive.
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, 0, size.height());
  gradient.setColorAt(0, sky);
  gradient.setColorAt(1, QColor(250, 190, 120));
  painter.fillRect(image.rect(), gradient);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 230, 150));
  // At 1600 × 1000 the sun is centred at (1120, 450) with a radius of 120; both radii come from
  // the height, which keeps it round at any aspect ratio.
  painter.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.45), size.height() * 0.12, size.height() * 0.12);
  painter.setBrush(QColor(40, 70, 60));
  // At 1600 × 1000 the outline runs from (0, 1000) along the curve to (1600, 600), then down to
  // (1600, 1000). Filling closes it along the bottom edge.
  QPainterPath hills;
  hills.moveTo(0, size.height());
  hills.cubicTo(size.width() * 0.3, size.height() * 0.5, size.width() * 0.6, size.height() * 0.9, size.width(),
                size.height() * 0.6);
  hills.lineTo(size.width(), size.height());
  painter.drawPath(hills);
  return image;
}

// The store and window of the picture being made (for a picture that starts an export).
images::MemoryAttachmentRepository* gStore = nullptr;
// Set by the callback before the grab, so it is null until the window exists.
QQuickWindow* gWindow = nullptr;

// Declared ahead because the prepare steps in pictures() call it before its definition.
QList<QQuickItem*> itemsNamed(QQuickItem* item, const QString& name);

struct Picture {
  QString name;
  // Run once the gallery shows its image; false when what it waited for never came.
  std::function<bool(MediaGalleryController&)> prepare;
};

QList<Picture> pictures() {
  return {
      {u"gallery-image"_s, [](MediaGalleryController&) { return true; }},
      {u"gallery-controls-hidden"_s,
       [](MediaGalleryController& gallery) {
         // A toggle, so it relies on the controls being visible when the gallery opens; otherwise
         // the check below fails the picture.
         gallery.toggleControls();
         return !gallery.controlsVisible();
       }},
      // "Save a copy" pressed: the turning ring "Preparing file…" stands in its place.
      {u"gallery-exporting"_s,
       [](MediaGalleryController&) {
         if (!gStore || !gWindow) return false;
         // Held before the press, so that the export cannot finish and take the ring away before
         // the grab. renderPicture releases it afterwards.
         gStore->holdExports();
         QQuickItem* save = itemsNamed(gWindow->contentItem(), u"attachment-export"_s).value(0);
         if (!save) return false;
         // Invoked by name because the button is known here only as a QQuickItem; no pointer event
         // is needed.
         QMetaObject::invokeMethod(save, "clicked");
         velmo::test::drainEvents();
         return !itemsNamed(gWindow->contentItem(), u"attachment-export-progress"_s).isEmpty();
       }},
      {u"gallery-details"_s,
       [](MediaGalleryController& gallery) {
         gallery.selectAction(u"details"_s);
         velmo::test::drainEvents();
         return true;
       }},
  };
}

// Walks the visual tree depth first, a parent before its children, so value(0) is the first match
// in that order, or null when there is none.
QList<QQuickItem*> itemsNamed(QQuickItem* item, const QString& name) {
  QList<QQuickItem*> found;
  if (!item) return found;
  if (item->objectName() == name) found.push_back(item);
  for (QQuickItem* child : item->childItems()) found += itemsNamed(child, name);
  return found;
}

// True only when the file was written and the gallery also reached its state.
bool renderPicture(const Picture& picture, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  auto store = std::make_shared<images::MemoryAttachmentRepository>();
  gStore = store.get();
  const QColor skies[] = {QColor(70, 110, 190), QColor(120, 80, 160), QColor(40, 140, 170)};
  QList<MessageAttachmentPtr> attachments;
  // The bound matches the three skies, one for each attachment; opening at index 1 leaves a
  // neighbour on both sides to page to.
  for (int i = 0; i < 3; ++i) {
    const QString key = u"view-"_s + QString::number(i);
    store->put(key, images::encodeImage(landscape(QSize(1600, 1000), skies[i]), "jpeg"));
    attachments.push_back(images::imageAttachment(key, QSize(1600, 1000), u"evening-at-the-bay-"_s + QString::number(i) +
                                                                             u".jpg"_s));
  }
  MediaGalleryOpening opening;
  opening.attachments = attachments;
  opening.initialIndex = 1;
  auto context = std::make_shared<MediaGalleryContext>();
  context->caption = russian ? u"Вечер на заливе: солнце садится за холмы, и вода становится золотой. Взяли лодку до маяка и "
                               u"вернулись уже в темноте."_s
                             : u"Evening at the bay: the sun sets behind the hills and the water turns gold. We took the "
                               u"boat out to the lighthouse and came back after dark."_s;
  context->authorName = russian ? u"Мира Соколова"_s : u"Mira Holt"_s;
  // 1,700,000,000 seconds after the epoch is 14 November 2023, 22:13:20 UTC. With the time zone
  // fixed to UTC below, the date shown doesn't depend on the machine.
  context->sentAt = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
  context->openInConversation = [] {};
  opening.defaultContext = context;

  state::ProviderScope scope({
      platform::timeZoneProvider.overrideWithValue(std::shared_ptr<const platform::TimeZoneService>(
          std::make_shared<platform::FixedTimeZone>(QTimeZone::utc()))),
      attachmentRepositoryProvider.overrideWithValue(std::shared_ptr<AttachmentRepository>(store)),
      mediaFileAccessProvider.overrideWithValue(std::shared_ptr<MediaFileAccess>()),
  });
  QQmlEngine engine;
  engine.addImportPath(u"qrc:/"_s);
  engine.setOutputWarningsToStandardError(false);
  services::attachProviderScope(engine, scope);
  screenshot::applyPictureLook(engine, dark, russian);
  bool prepared = false;
  // The callback captures locals of this function by reference, so it must be unset before they
  // go. An early return leaves prepared false.
  screenshot::setBeforeGrab([&](QQuickWindow& window) {
    gWindow = &window;
    QQuickItem* root = window.contentItem()->childItems().value(0);
    QObject* launcher = root ? root->findChild<QObject*>(u"gallery-launcher"_s) : nullptr;
    if (!launcher) return;
    // The launcher gets its own copy of the opening.
    QMetaObject::invokeMethod(launcher, "open", Q_ARG(QQuickItem*, root),
                              Q_ARG(QVariant, QVariant::fromValue(MediaGalleryOpeningPtr(
                                                  std::make_shared<MediaGalleryOpening>(opening)))));
    MediaGalleryController* gallery = nullptr;
    const bool shown = velmo::test::processUntil([&] {
      // Looked up again on each poll, since the controller appears only some time after the open
      // call.
      gallery = window.contentItem()->findChild<MediaGalleryController*>();
      if (!gallery) return false;
      const QList<QQuickItem*> shownImages = itemsNamed(window.contentItem(), u"zoomable-image"_s);
      // The neighbours load too, beside the window: the one in view has to be ready.
      const QRectF view(QPointF(0, 0), QSizeF(window.size()));
      for (QQuickItem* image : shownImages) {
        // Compared in scene coordinates: in a window 1280 wide, a page one width to the right has
        // its centre near x = 1920, outside the view, so its image doesn't count even when ready.
        const QRectF placed = image->mapRectToScene(image->boundingRect());
        if (image->isVisible() && view.contains(placed.center()) &&
            image->property("status").toInt() == StoredMediaImageItem::Ready)
          return true;
      }
      return false;
    }, 10000);
    // The prepare step runs only on a shown gallery, as it dereferences the controller.
    prepared = shown && gallery && picture.prepare(*gallery);
    // The pointer rests away from the buttons (no hover tooltips in the picture).
    QMouseEvent away(QEvent::MouseMove, QPointF(window.width() / 2.0, window.height() / 2.0),
                     QPointF(window.width() / 2.0, window.height() / 2.0), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &away);
    velmo::test::drainEvents();
  });
  const QString file = screenshot::pictureFileName(picture.name, size, dark, russian);
  const bool written = screenshot::renderPictureToFile(
      engine, QUrl::fromLocalFile(QStringLiteral(VELMO_GALLERY_SCENE)), size, {}, folder, file, out);
  screenshot::setBeforeGrab({});
  // Held exports finish while the store, scope and engine still exist; the drain below lets their
  // continuations run before the scope is detached.
  store->releaseExports();
  gWindow = nullptr;
  gStore = nullptr;
  velmo::test::drainEvents();
  services::detachProviderScope(engine);
  // The picture may have been written all the same, so this line tells why the run counts as
  // failed.
  if (!prepared) out << file << ": the gallery did not get ready\n";
  return written && prepared;
}

}  // namespace

int main(int argc, char** argv) {
  return screenshot::runPictureTool(argc, argv, u"velmo_chats_gallery_screenshots <output folder> [picture ...]"_s,
                                    pictures(), &renderPicture);
}
