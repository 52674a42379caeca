#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/providers.h"
#include "core/theme/fonts.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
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
// QImageReader alone. Each iteration opens a photo stored under a new asset, so nothing is served
// from a cache of an earlier opening. Counters: velmo_ms, anchor_ms, ratio and the medians.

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

QQuickItem* readyImage(QQuickItem* item) {
  if (!item) return nullptr;
  if (item->objectName() == QLatin1String("zoomable-image") && item->isVisible() &&
      item->property("status").toInt() == StoredMediaImageItem::Ready) {
    return item;
  }
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = readyImage(child)) return found;
  }
  return nullptr;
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

void BM_PairedGalleryOpenToFirstImage(benchmark::State& state) {
  theme::registerBundledFonts();
  auto store = std::make_shared<images::MemoryAttachmentRepository>();
  state::ProviderScope scope({
      platform::timeZoneProvider.overrideWithValue(std::shared_ptr<const platform::TimeZoneService>(
          std::make_shared<platform::FixedTimeZone>(QTimeZone::utc()))),
      attachmentRepositoryProvider.overrideWithValue(std::shared_ptr<AttachmentRepository>(store)),
      mediaFileAccessProvider.overrideWithValue(std::shared_ptr<MediaFileAccess>()),
  });
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  services::attachProviderScope(qml, scope);
  QQuickWindow window;
  window.resize(1280, 800);
  window.show();
  // Escape closes the gallery through the window's focused item, which only an active window
  // has: on a display without a window manager nothing activates it otherwise.
  window.requestActivate();
  velmo::test::processUntil([&] { return window.isExposed() && window.isActive(); }, 2000);
  QQmlComponent component(&qml);
  component.setData("import QtQuick\nItem {}", QUrl(QStringLiteral("file:///bench/GalleryHost.qml")));
  std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem*>(component.create()));
  host->setParentItem(window.contentItem());
  host->setSize(QSizeF(1280, 800));
  velmo::test::drainEvents();

  Pair pair;
  PairSamples samples;
  int opened = 0;
  QSize frame;
  for (auto _ : state) {
    const QString key = QStringLiteral("photo-%1").arg(++opened);
    store->put(key, photo12Mpx());
    MediaGalleryOpening opening;
    opening.attachments = {images::imageAttachment(key, QSize(4000, 3000), QStringLiteral("harbour.jpg"))};
    auto context = std::make_shared<MediaGalleryContext>();
    context->caption = QStringLiteral("The harbour at dawn");
    context->authorName = QStringLiteral("Mira");
    context->sentAt = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    opening.defaultContext = context;

    bool swapped = false;
    const QMetaObject::Connection swaps =
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&swapped] { swapped = true; });
    std::optional<QCoro::Task<MediaGallerySnapshots>> closing;
    QQuickItem* image = nullptr;
    const double velmo = bench::secondsOf([&] {
      closing.emplace(openMediaGallery(host.get(), std::move(opening)));
      waitFor([&] { return (image = readyImage(window.contentItem())) != nullptr; });
      swapped = false;
      window.update();
      waitFor([&] { return swapped; });
    });
    QObject::disconnect(swaps);
    if (!image) {
      state.SkipWithError("the gallery showed no picture");
      break;
    }
    frame = image->property("frameSize").toSize();

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &escape);
    if (!waitFor([&] { return closing->isReady(); })) {
      state.SkipWithError("the gallery did not close on Escape");
      break;
    }
    velmo::test::await(std::move(*closing));
    velmo::test::drainEvents();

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
  host.reset();
  velmo::test::drainEvents();
  services::detachProviderScope(qml);
  pair.report(state, 1e3, "ms");
  samples.report(state, 1e3, "ms");
  state.SetLabel(QStringLiteral("%1x%2 %3")
                     .arg(frame.width())
                     .arg(frame.height())
                     .arg(window.rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL ? u"OpenGL"
                                                                                                   : u"software")
                     .toStdString());
}

}  // namespace

BENCHMARK(BM_PairedGalleryOpenToFirstImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
