// The resident size of the application while the media gallery pages: a gallery of six
// 12-megapixel photos and one video, opened in a shown window and paged back and forth (one turn
// is one page), read from /proc/self/status at rest after 5 turns, after 60 and after the gallery
// closed.
// The pages it holds are the current one and its neighbours, the video's player goes with its
// page, and a closed gallery gives back what it held, so the size after 60 turns stays near the
// size after 5. Anchor: the same window before the gallery opened. The gallery is then opened,
// paged and closed once more: what a closed gallery keeps shows in the size after that second
// close against the first (the first opening also maps the media libraries and compiles the
// gallery's QML once). Counters in MB: rss_before, rss_open, rss_5, rss_60, rss_closed,
// growth_5_60 (rss_60 - rss_5), held_after_close (rss_closed - rss_before), rss_closed_again and
// held_after_second (rss_closed_again - rss_closed).
#include "bench_images.h"
#include "core/media/test_media.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/providers.h"
#include "core/theme/fonts.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/application/media/playback/fake_media_files.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/presentation/media/gallery/media_gallery_controller.h"
#include "features/chats/presentation/media/gallery/media_gallery_opener.h"
#include "features/chats/presentation/media/stored_media_image_item.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <optional>

Q_IMPORT_QML_PLUGIN(Velmo_Chats_MediaPlugin)

namespace {

using namespace velmo;
using namespace velmo::chats;
using namespace velmo::chats::media;
namespace images = velmo::chats::media::test;

constexpr int kPhotos = 6;
constexpr int kVideoIndex = 3;

// Resident set size of this process in MB.
double residentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return 0;
}

QQuickItem* findItem(QQuickItem* item, QLatin1String name, const std::function<bool(QQuickItem*)>& accept) {
  if (!item) return nullptr;
  if (item->objectName() == name && accept(item)) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findItem(child, name, accept)) return found;
  }
  return nullptr;
}

// Runs the event loop as the application's would, until `done`: what deleteLater() left goes too
// (this code runs outside any event loop, where processEvents() never delivers those).
bool waitFor(const std::function<bool()>& done, int limitMs = 8000) {
  QElapsedTimer limit;
  limit.start();
  while (!done()) {
    if (limit.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// The resident size once the application has rested half a second, as between a user's page turns.
double restingResidentMb() {
  QElapsedTimer resting;
  resting.start();
  waitFor([&] { return resting.elapsed() > 500; });
  return residentMb();
}

// The page shown is settled: the list rests on it and its picture (or its video's player) is there.
bool settled(QQuickWindow& window, MediaGalleryController& gallery) {
  QQuickItem* pages = findItem(window.contentItem(), QLatin1String("media-gallery-pages"), [](QQuickItem*) {
    return true;
  });
  if (!pages || pages->property("moving").toBool() || pages->property("currentIndex").toInt() != gallery.index()) {
    return false;
  }
  if (gallery.isVideoAt(gallery.index())) {
    return gallery.videoActive() &&
           findItem(window.contentItem(), QLatin1String("media-video-surface"), [](QQuickItem* item) {
             return item->isVisible();
           }) != nullptr;
  }
  const QRectF shown(QPointF(0, 0), pages->size());
  return findItem(pages, QLatin1String("zoomable-image"), [&](QQuickItem* item) {
           const QRectF place = item->mapRectToItem(pages, QRectF(QPointF(0, 0), item->size()));
           return place.intersects(shown) && qAbs(place.x()) < 1 &&
                  item->property("status").toInt() == StoredMediaImageItem::Ready;
         }) != nullptr;
}

void BM_GalleryResidentOverPageTurns(benchmark::State& state) {
  theme::registerBundledFonts();
  QTemporaryDir folder;
  const QString clip = folder.filePath(QStringLiteral("clip.mp4"));
  if (!velmo::test::writeVideo(clip, 1280, 720, 10).isEmpty()) {
    state.SkipWithError("ffmpeg could not make the video");
    return;
  }
  auto store = std::make_shared<images::MemoryAttachmentRepository>();
  store->setCopyOnRead(true);  // as the vault decrypts into new bytes
  auto files = std::make_shared<velmo::test::FakeMediaFiles>();
  files->pathFor = [clip](const MessageAttachment&, int) { return clip; };
  state::ProviderScope scope({
      platform::timeZoneProvider.overrideWithValue(std::shared_ptr<const platform::TimeZoneService>(
          std::make_shared<platform::FixedTimeZone>(QTimeZone::utc()))),
      attachmentRepositoryProvider.overrideWithValue(std::shared_ptr<AttachmentRepository>(store)),
      mediaFileAccessProvider.overrideWithValue(std::shared_ptr<MediaFileAccess>(files)),
      mediaAudioOutputProvider.overrideWithValue(QStringLiteral("null")),
  });
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  services::attachProviderScope(qml, scope);
  QQuickWindow window;
  window.resize(1280, 800);
  window.show();
  window.requestActivate();
  velmo::test::processUntil([&] { return window.isExposed(); }, 2000);
  QQmlComponent component(&qml);
  component.setData("import QtQuick\nItem {}", QUrl(QStringLiteral("file:///bench/GalleryHost.qml")));
  std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem*>(component.create()));
  host->setParentItem(window.contentItem());
  host->setSize(QSizeF(1280, 800));

  QList<MessageAttachmentPtr> attachments;
  for (int i = 0; i < kPhotos + 1; ++i) {
    if (i == kVideoIndex) {
      MessageAttachment::Fields fields;
      fields.kind = MessageAttachmentKind::video;
      fields.name = QStringLiteral("harbour.mp4");
      fields.localId = images::assetId(QStringLiteral("video"));
      fields.width = 1280;
      fields.height = 720;
      attachments.append(MessageAttachment::create(std::move(fields)));
      continue;
    }
    const QString key = QStringLiteral("photo-%1").arg(i);
    QColor tint = QColor::fromHsv((i * 53) % 360, 160, 200);
    store->put(key, images::encodeImage(images::patternImage(QSize(4000, 3000), tint), "jpeg"));
    attachments.append(images::imageAttachment(key, QSize(4000, 3000), QStringLiteral("photo-%1.jpg").arg(i)));
  }
  velmo::test::drainEvents();

  // The first opening's figures; the second opening shows what a closed gallery still holds.
  double before = 0, opened = 0, after5 = 0, after60 = 0, closed = 0, closedAgain = 0;
  int opening = 0;
  for (auto _ : state) {
    ++opening;
    if (opening == 1) before = residentMb();
    MediaGalleryOpening pages;
    pages.attachments = attachments;
    std::optional<QCoro::Task<MediaGallerySnapshots>> closing;
    closing.emplace(openMediaGallery(host.get(), std::move(pages)));
    MediaGalleryController* gallery = nullptr;
    if (!waitFor([&] {
          gallery = window.contentItem()->findChild<MediaGalleryController*>();
          return gallery && settled(window, *gallery);
        })) {
      state.SkipWithError("the gallery showed no picture");
      return;
    }
    if (opening == 1) opened = residentMb();
    int direction = 1;
    for (int turn = 1; turn <= 60; ++turn) {
      if (!gallery->canGoNext() && direction > 0) direction = -1;
      if (!gallery->canGoPrevious() && direction < 0) direction = 1;
      const int target = gallery->index() + direction;
      gallery->move(direction);
      if (!waitFor([&] { return gallery->index() == target && settled(window, *gallery); })) {
        state.SkipWithError("a page did not settle");
        return;
      }
      if (turn == 5 && opening == 1) after5 = restingResidentMb();
    }
    if (opening == 1) after60 = restingResidentMb();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &escape);
    if (!waitFor([&] { return closing->isReady(); })) {
      state.SkipWithError("the gallery did not close");
      return;
    }
    velmo::test::await(std::move(*closing));
    // Let the closed gallery and its player go.
    (opening == 1 ? closed : closedAgain) = restingResidentMb();
  }
  host.reset();
  velmo::test::drainEvents();
  services::detachProviderScope(qml);
  state.counters["rss_before_mb"] = before;
  state.counters["rss_open_mb"] = opened;
  state.counters["rss_5_mb"] = after5;
  state.counters["rss_60_mb"] = after60;
  state.counters["rss_closed_mb"] = closed;
  state.counters["growth_5_60_mb"] = after60 - after5;
  state.counters["held_after_close_mb"] = closed - before;
  state.counters["rss_closed_again_mb"] = closedAgain;
  state.counters["held_after_second_mb"] = closedAgain - closed;
  state.SetLabel(window.rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL ? "OpenGL" : "software");
}

}  // namespace

BENCHMARK(BM_GalleryResidentOverPageTurns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
