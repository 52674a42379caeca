#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/providers.h"
#include "core/theme/fonts.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/presentation/media/gallery/media_gallery_controller.h"
#include "features/chats/presentation/media/gallery/media_gallery_opener.h"
#include "features/chats/presentation/media/stored_media_image_item.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include "bench_images.h"
#include "bench_pairs.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <optional>

// Opening the media gallery on a 12-megapixel photo until its page shows the decoded picture (the
// popup made, the page laid out, the photo read from the attachment store, decoded on a worker to
// the page's size and drawn in a frame), paired with decoding the same bytes to the same size with
// QImageReader alone: alone, and as the middle page of three (its neighbours are decoded too, for
// the pages beside it). Each iteration opens photos stored under new assets, so nothing is served
// from a cache of an earlier opening. And paging to a neighbour decoded ahead, until a frame shows
// its picture, paired with the first frame that shows its page at all (1: the picture is there in
// that frame). Counters: velmo_ms, anchor_ms, ratio and the medians.

Q_IMPORT_QML_PLUGIN(Velmo_Chats_MediaPlugin)

namespace {

using namespace velmo;
using namespace velmo::chats;
using namespace velmo::chats::media;
using bench::Pair;
using bench::PairSamples;
namespace images = velmo::chats::media::test;

const QByteArray& photo12Mpx() {
  static const QByteArray bytes = images::encodeImage(images::patternImage(QSize(4000, 3000)), "jpeg");
  return bytes;
}

// The shown gallery image of page `index` (any page: -1) that has its picture, or null.
QQuickItem* readyImage(QQuickItem* item, int index = -1) {
  if (!item) return nullptr;
  if (item->objectName() == QLatin1String("zoomable-image") && item->isVisible() &&
      item->property("status").toInt() == StoredMediaImageItem::Ready) {
    if (index < 0) return item;
    for (QQuickItem* page = item; page; page = page->parentItem()) {
      const QVariant at = page->property("index");
      if (at.isValid() && page->parentItem() && page->parentItem()->parentItem() &&
          page->parentItem()->parentItem()->objectName() == QLatin1String("media-gallery-pages")) {
        return at.toInt() == index ? item : nullptr;
      }
    }
    return nullptr;
  }
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = readyImage(child, index)) return found;
  }
  return nullptr;
}

// Whether `item` shows within the gallery's pages.
bool inPagesView(QQuickWindow& window, QQuickItem* item) {
  if (!item) return false;
  QQuickItem* pages = nullptr;
  for (QQuickItem* each = item; each && !pages; each = each->parentItem()) {
    if (each->objectName() == QLatin1String("media-gallery-pages")) pages = each;
  }
  if (!pages) return false;
  const QRectF view = pages->mapRectToScene(QRectF(QPointF(0, 0), pages->size()));
  return view.intersects(item->mapRectToScene(QRectF(QPointF(0, 0), item->size()))) &&
         QRectF(QPointF(0, 0), QSizeF(window.size())).intersects(view);
}

// Lets the event loop run (sleeping between events) until `done`, at most two seconds.
bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer limit;
  limit.start();
  while (!done()) {
    if (limit.elapsed() > 2000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

// A shown 1280 × 800 window with an item to open the gallery from, over a store in memory.
struct GalleryBench {
  std::shared_ptr<images::MemoryAttachmentRepository> store = std::make_shared<images::MemoryAttachmentRepository>();
  state::ProviderScope scope{{
      platform::timeZoneProvider.overrideWithValue(std::shared_ptr<const platform::TimeZoneService>(
          std::make_shared<platform::FixedTimeZone>(QTimeZone::utc()))),
      attachmentRepositoryProvider.overrideWithValue(std::shared_ptr<AttachmentRepository>(store)),
      mediaFileAccessProvider.overrideWithValue(std::shared_ptr<MediaFileAccess>()),
  }};
  QQmlEngine qml;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> host;
  int stored = 0;

  GalleryBench() {
    theme::registerBundledFonts();
    qml.addImportPath(QStringLiteral("qrc:/"));
    services::attachProviderScope(qml, scope);
    window.resize(1280, 800);
    window.show();
    // Escape closes the gallery through the window's focused item, which only an active window
    // has: on a display without a window manager nothing activates it otherwise.
    window.requestActivate();
    velmo::test::processUntil([&] { return window.isExposed() && window.isActive(); }, 2000);
    QQmlComponent component(&qml);
    component.setData("import QtQuick\nItem {}", QUrl(QStringLiteral("file:///bench/GalleryHost.qml")));
    host.reset(qobject_cast<QQuickItem*>(component.create()));
    host->setParentItem(window.contentItem());
    host->setSize(QSizeF(1280, 800));
    velmo::test::drainEvents();
  }
  ~GalleryBench() {
    host.reset();
    velmo::test::drainEvents();
    services::detachProviderScope(qml);
  }

  // `count` photos under new assets, opened at `index`.
  MediaGalleryOpening opening(int count, int index) {
    MediaGalleryOpening opening;
    for (int i = 0; i < count; ++i) {
      const QString key = QStringLiteral("photo-%1").arg(++stored);
      store->put(key, photo12Mpx());
      opening.attachments.append(images::imageAttachment(key, QSize(4000, 3000), QStringLiteral("harbour.jpg")));
    }
    opening.initialIndex = index;
    auto context = std::make_shared<MediaGalleryContext>();
    context->caption = QStringLiteral("The harbour at dawn");
    context->authorName = QStringLiteral("Mira");
    context->sentAt = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    opening.defaultContext = context;
    return opening;
  }

  MediaGalleryController* gallery() { return window.contentItem()->findChild<MediaGalleryController*>(); }

  // Runs the event loop until `done`, then until the window has drawn a frame of its own.
  bool untilDrawn(const std::function<bool()>& done) {
    bool swapped = false;
    const QMetaObject::Connection swaps =
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&swapped] { swapped = true; });
    const bool reached = waitFor(done);
    swapped = false;
    window.update();
    waitFor([&swapped] { return swapped; });
    QObject::disconnect(swaps);
    return reached && swapped;
  }

  bool close(QCoro::Task<MediaGallerySnapshots> closing) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &escape);
    if (!waitFor([&] { return closing.isReady(); })) return false;
    velmo::test::await(std::move(closing));
    velmo::test::drainEvents();
    return true;
  }

  QString label(QSize frame) {
    return QStringLiteral("%1x%2 %3")
        .arg(frame.width())
        .arg(frame.height())
        .arg(window.rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL ? u"OpenGL" : u"software");
  }
};

// Opens `count` photos at `index` until the shown page has its picture drawn; the anchor decodes
// the photo to the size shown.
void pairedOpen(benchmark::State& state, int count, int index) {
  GalleryBench bench;
  Pair pair;
  PairSamples samples;
  QSize frame;
  for (auto _ : state) {
    MediaGalleryOpening opening = bench.opening(count, index);
    std::optional<QCoro::Task<MediaGallerySnapshots>> closing;
    QQuickItem* image = nullptr;
    const double velmo = bench::secondsOf([&] {
      closing.emplace(openMediaGallery(bench.host.get(), std::move(opening)));
      bench.untilDrawn([&] { return (image = readyImage(bench.window.contentItem(), index)) != nullptr; });
    });
    if (!image) {
      state.SkipWithError("the gallery showed no picture");
      break;
    }
    frame = image->property("frameSize").toSize();
    if (!bench.close(std::move(*closing))) {
      state.SkipWithError("the gallery did not close on Escape");
      break;
    }

    QImage alone;
    const double anchor = bench::secondsOf([&] { alone = bench::bareScaledDecode(photo12Mpx(), frame); });
    if (alone.size() != frame) {
      state.SkipWithError("the anchor decoded another size");
      break;
    }
    pair.velmo += velmo;
    pair.anchor += anchor;
    samples.add(velmo, anchor);
  }
  pair.report(state, 1e3, "ms");
  samples.report(state, 1e3, "ms");
  state.SetLabel(bench.label(frame).toStdString());
}

void BM_PairedGalleryOpenToFirstImage(benchmark::State& state) { pairedOpen(state, 1, 0); }

void BM_PairedGalleryOpenAmongNeighbours(benchmark::State& state) { pairedOpen(state, 3, 1); }

// A gallery of three photos opened on the first and left to rest, its neighbour decoded ahead;
// then a page to the right: the time until the first frame that shows the neighbour's picture,
// against the time until the first frame that shows any of the neighbour's page (1: its picture
// is there in the first frame it is seen).
void BM_PairedGalleryPageToDecodedNeighbour(benchmark::State& state) {
  GalleryBench bench;
  Pair pair;
  PairSamples samples;
  QSize frame;
  for (auto _ : state) {
    std::optional<QCoro::Task<MediaGallerySnapshots>> closing;
    closing.emplace(openMediaGallery(bench.host.get(), bench.opening(3, 0)));
    MediaGalleryController* gallery = nullptr;
    if (!waitFor([&] { return (gallery = bench.gallery()) && readyImage(bench.window.contentItem(), 1); })) {
      state.SkipWithError("the neighbour was not decoded ahead");
      break;
    }
    velmo::test::settleFor(400);

    QQuickItem* neighbour = readyImage(bench.window.contentItem(), 1);
    QQuickItem* page = neighbour;
    while (page && !page->property("modelData").isValid()) page = page->parentItem();
    QElapsedTimer clock;
    qint64 pageShown = -1;
    qint64 pictureShown = -1;
    const QMetaObject::Connection swaps =
        QObject::connect(&bench.window, &QQuickWindow::frameSwapped, &bench.window, [&] {
          if (pageShown < 0 && inPagesView(bench.window, page)) pageShown = clock.nsecsElapsed();
          if (pictureShown < 0 && inPagesView(bench.window, neighbour) &&
              neighbour->property("status").toInt() == StoredMediaImageItem::Ready) {
            pictureShown = clock.nsecsElapsed();
          }
        });
    clock.start();
    gallery->move(1);
    waitFor([&] { return pictureShown >= 0; });
    QObject::disconnect(swaps);
    if (pictureShown < 0 || pageShown < 0) {
      state.SkipWithError("the neighbour's picture was not drawn");
      break;
    }
    frame = neighbour->property("frameSize").toSize();
    if (!bench.close(std::move(*closing))) {
      state.SkipWithError("the gallery did not close on Escape");
      break;
    }
    const double velmo = double(pictureShown) / 1e9;
    const double anchor = double(pageShown) / 1e9;
    pair.velmo += velmo;
    pair.anchor += anchor;
    samples.add(velmo, anchor);
  }
  pair.report(state, 1e3, "ms");
  samples.report(state, 1e3, "ms");
  state.SetLabel(bench.label(frame).toStdString());
}

}  // namespace

BENCHMARK(BM_PairedGalleryOpenToFirstImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_PairedGalleryOpenAmongNeighbours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_PairedGalleryPageToDecodedNeighbour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
