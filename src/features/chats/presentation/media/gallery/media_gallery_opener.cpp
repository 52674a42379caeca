#include "features/chats/presentation/media/gallery/media_gallery_opener.h"

#include "core/controls/popup_release.h"
#include "core/errors/errors.h"
#include "features/chats/presentation/media/gallery/media_gallery_controller.h"
#include "features/chats/presentation/media/gallery/media_gallery_first_page.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace velmo::chats::media {

namespace {
const QUrl kGalleryPage(QStringLiteral("qrc:/Velmo/Chats/Media/gallery/MediaGalleryPage.qml"));
}

QCoro::Task<MediaGallerySnapshots> openMediaGallery(QPointer<QQuickItem> from, MediaGalleryOpening opening) {
  if (opening.attachments.isEmpty()) throw ArgumentError(QStringLiteral("The gallery needs attachments"), QStringLiteral("attachments"));
  if (opening.initialIndex < 0 || opening.initialIndex >= opening.attachments.size()) {
    throw ArgumentError(QStringLiteral("The initial index lies outside the attachments"), QStringLiteral("initialIndex"),
                        QString::number(opening.initialIndex));
  }
  QQmlEngine* engine = from ? qmlEngine(from) : nullptr;
  if (!engine || !qmlContext(from) || !from->window()) throw StateError(QStringLiteral("The gallery needs a shown QML item"));

  // The first picture decodes while the gallery is made.
  state::Subscription<std::shared_ptr<MediaImageCoordinator>> images =
      prepareMediaGalleryFirstPage(*engine, *from->window(), opening);

  // The gallery belongs to the window, not to the item it opened from: a history row that is
  // reused or scrolled away while the gallery shows must not take the gallery (and the awaited
  // result) with it.
  QQmlComponent component(engine, kGalleryPage);
  QObject* created = component.beginCreate(engine->rootContext());
  QPointer<QObject> page = created;
  MediaGalleryController* controller =
      created ? qvariant_cast<MediaGalleryController*>(created->property("gallery")) : nullptr;
  if (!created || !controller) {
    delete created;
    forgetMediaGalleryFirstPage(images);
    throw StateError(QStringLiteral("The gallery could not be made: ") + component.errorString());
  }
  created->setParent(from->window()->contentItem());
  const MediaGalleryOpeningPtr shared = std::make_shared<const MediaGalleryOpening>(std::move(opening));
  created->setProperty("opening", QVariant::fromValue(shared));
  component.completeCreate();
  const async::SharedFuture<MediaGallerySnapshots> result = controller->result();
  QMetaObject::invokeMethod(created, "open");

  MediaGallerySnapshots snapshots = co_await result;
  // Its details sheet, menu and tooltips leave the window's overlay before it goes.
  controls::releasePopups(page);
  if (page) page->deleteLater();
  // A first picture that no page took (the gallery closed first) goes with the gallery.
  forgetMediaGalleryFirstPage(images);
  co_return snapshots;
}

MediaGalleryLauncher::~MediaGalleryLauncher() { *_alive = false; }

bool MediaGalleryLauncher::open(QQuickItem* from, const QVariant& opening) {
  const MediaGalleryOpeningPtr value = opening.value<MediaGalleryOpeningPtr>();
  if (_open || !from || !value || value->attachments.isEmpty()) return false;
  _open = true;
  emit openChanged();
  run(QPointer<QQuickItem>(from), *value);
  return true;
}

QCoro::Task<void> MediaGalleryLauncher::run(QPointer<QQuickItem> from, MediaGalleryOpening opening) {
  const std::shared_ptr<bool> alive = _alive;
  MediaGallerySnapshots snapshots;
  try {
    snapshots = co_await openMediaGallery(from, std::move(opening));
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("media gallery"));
  }
  if (!*alive) co_return;
  _open = false;
  emit openChanged();
  emit closed(QVariant::fromValue(snapshots));
}

}  // namespace velmo::chats::media

#include "moc_media_gallery_opener.cpp"
