#include "bench_chats.h"
#include "bench_frames.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/data/media/attachment_repository_provider.h"

#include <QDir>
#include <QStandardItemModel>
#include <QTemporaryDir>

// Frame times while scrolling a history of 1,000 messages in which every third is a photo with its
// text as the caption (bench_frames.h), paired in the same run with the same scroll over a ListView
// of Image + Text: each photo row an asynchronous Image of the photo's stored thumbnail (a PNG file
// of its own) at the size the history shows the photo, over the caption, and every other row a
// Text. The photos are 1600 x 1200 JPEGs with 256 x 192 PNG thumbnails, as the import makes them,
// each message its own stored asset, served by an attachment store in memory. Each side scrolls
// twice (history, anchor, anchor, history), so that what the first scroll of a process pays falls
// on both alike. photo_reads counts the store's reads in the history's first scroll (of them
// photo_full_reads the full photos', photo_thumbnail_reads the thumbnails'), and
// reads_per_photo_row those reads for each photo row that the first scroll bound.
// The goal: mean frame within 1.2 times the anchor's, the worst within 1.5 times.

using namespace velmo;
using namespace velmo::chats;

namespace {

using namespace velmo::bench::frames;
namespace images = velmo::chats::media::test;

constexpr int kPhotoEvery = 3;

bool isPhoto(int i) { return i % kPhotoEvery == 0; }

// The anchor's rows: the thumbnail's file (empty for a text row) and the text.
const char* const kImageList = R"(
import QtQuick
ListView {
  id: list
  property real photoWidth: 320
  property real photoHeight: 240
  verticalLayoutDirection: ListView.BottomToTop
  clip: true
  cacheBuffer: 400
  reuseItems: true
  delegate: Column {
    id: row
    required property string display
    required property string decoration
    x: 32
    width: ListView.view.width - 64
    spacing: 4
    bottomPadding: 6
    Image {
      visible: row.decoration.length > 0
      width: list.photoWidth
      height: visible ? list.photoHeight : 0
      asynchronous: true
      fillMode: Image.PreserveAspectCrop
      sourceSize.width: list.photoWidth
      sourceSize.height: list.photoHeight
      source: row.decoration
    }
    Text {
      width: row.width
      text: row.display
      wrapMode: Text.Wrap
      font.pixelSize: 15
      lineHeight: 22.5
      lineHeightMode: Text.FixedHeight
    }
  }
}
)";

// The second anchor: the same rows inside the bubbles the history draws (as the text history's
// anchor draws them, history_frames_bench.cpp): a rounded box in the light theme's bubble colours,
// at the end side for every other message, around the photo, the text and the time. On llvmpipe
// every bubble is a blended, rounded quad under its row: what the history pays that the plain
// list does not, whatever draws it.
const char* const kBubbleImageList = R"(
import QtQuick
ListView {
  id: list
  property real photoWidth: 320
  property real photoHeight: 240
  verticalLayoutDirection: ListView.BottomToTop
  clip: true
  cacheBuffer: 400
  reuseItems: true
  delegate: Item {
    id: row
    required property string display
    required property string decoration
    required property int index
    readonly property bool outgoing: (ListView.view.count - 1 - index) % 2 === 0
    readonly property bool photo: decoration.length > 0
    width: ListView.view.width
    height: box.height + 6
    Rectangle {
      id: box
      x: row.outgoing ? row.width - 32 - width : 32
      width: row.photo ? list.photoWidth + 8
                       : Math.min(Math.min(560, (row.width - 64) * 0.82), body.implicitWidth + time.implicitWidth + 32)
      height: column.height + 12
      radius: 16
      color: row.outgoing ? "#d4e4fa" : "#f0f2f5"
      border.width: 1
      border.color: "transparent"
      Column {
        id: column
        x: row.photo ? 4 : 12
        y: row.photo ? 4 : 8
        spacing: 4
        Image {
          visible: row.photo
          width: list.photoWidth
          height: visible ? list.photoHeight : 0
          asynchronous: true
          fillMode: Image.PreserveAspectCrop
          sourceSize.width: list.photoWidth
          sourceSize.height: list.photoHeight
          source: row.decoration
        }
        Text {
          id: body
          x: row.photo ? 8 : 0
          width: Math.min(implicitWidth, box.width - 24 - time.implicitWidth)
          text: row.display
          wrapMode: Text.Wrap
          font.pixelSize: 15
          lineHeight: 22.5
          lineHeightMode: Text.FixedHeight
        }
      }
      Text {
        id: time
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        text: "12:00"
        font.pixelSize: 10
        color: "#6b7280"
      }
    }
  }
}
)";

void BM_HistoryScrollFramesPhotos(benchmark::State& state) {
  const UnthrottledFrames unthrottled;
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  std::shared_ptr<const Clock> sharedClock(&clock, [](const Clock*) {});
  const int count = int(state.range(0));
  auto store = std::make_shared<images::MemoryAttachmentRepository>();
  QTemporaryDir files;
  const QColor tints[] = {QColor(70, 120, 200), QColor(200, 120, 70), QColor(90, 170, 110), QColor(160, 90, 170)};
  std::vector<QByteArray> photos;
  std::vector<QByteArray> thumbnails;
  for (const QColor& tint : tints) {
    const QImage picture = images::patternImage(QSize(1600, 1200), tint);
    photos.push_back(images::encodeImage(picture, "jpeg"));
    thumbnails.push_back(images::encodeImage(picture.scaled(256, 192, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "png"));
  }
  // Newest first, as the anchor's list shows its rows from the bottom.
  QStandardItemModel anchorModel;
  for (int i = count - 1; i >= 0; --i) {
    auto* item = new QStandardItem(bench::bigChatText(i));
    QString source;
    if (isPhoto(i)) {
      const QString path = QDir(files.path()).filePath(QStringLiteral("thumb-%1.png").arg(i));
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly) || file.write(thumbnails[size_t(i) % thumbnails.size()]) < 0) std::abort();
      source = QUrl::fromLocalFile(path).toString();
    }
    item->setData(source, Qt::DecorationRole);
    anchorModel.appendRow(item);
  }
  const auto photoOf = [&](int i) -> MessageAttachmentPtr {
    if (!isPhoto(i)) return nullptr;
    const QString key = QStringLiteral("photo-%1").arg(i);
    const QString thumbnail = QStringLiteral("thumb-%1").arg(i);
    store->put(key, photos[size_t(i) % photos.size()]);
    store->put(thumbnail, thumbnails[size_t(i) % thumbnails.size()]);
    return images::imageAttachment(key, QSize(1600, 1200), QStringLiteral("photo-%1.jpg").arg(i), thumbnail,
                                   QStringLiteral("image/jpeg"));
  };
  std::shared_ptr<ChatRepository> history = bench::restoredBigChat(count, clock, photoOf);
  const auto withStore = [&store] {
    return std::vector<state::Override>{
        attachmentRepositoryProvider.overrideWithValue(std::shared_ptr<AttachmentRepository>(store))};
  };

  // The size the history shows a photo at, found in its first page.
  QSizeF shown(320, 240);
  const std::function<bool(QQuickItem*)> findPhotoSize = [&](QQuickItem* item) {
    if (item->objectName() == QLatin1String("message-attachment-image") && item->width() > 0 && item->height() > 0) {
      shown = item->size();
      return true;
    }
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.begin(), children.end(), findPhotoSize);
  };
  const auto scrollAnchor = [&](QQuickWindow& window, const char* qml = kImageList) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("file:///bench/ImageScroll.qml")));
    std::unique_ptr<QQuickItem> list(qobject_cast<QQuickItem*>(component.create()));
    list->setProperty("photoWidth", shown.width());
    list->setProperty("photoHeight", shown.height());
    list->setProperty("model", QVariant::fromValue(&anchorModel));
    list->setParentItem(window.contentItem());
    list->setSize(QSizeF(800, 700));
    test::processUntil([&] { return settled(list.get()); }, 5000);
    test::drainEvents();
    FrameTimes times = scrollFrames(window, list.get());
    list.reset();
    test::drainEvents();
    return times;
  };

  FrameTimes velmoTimes;
  FrameTimes anchorTimes;
  FrameTimes bubbleTimes;
  QString api;
  int firstScrollReads = 0;
  int firstScrollPhotoRows = 0;
  int firstScrollFullReads = 0;
  int firstScrollThumbnailReads = 0;
  for (auto _ : state) {
    std::unique_ptr<QQuickWindow> window = shownWindow(api);
    std::string error;
    FrameTimes runs[6];
    const int readsBefore = store->totalReads();
    QQuickItem* list = nullptr;
    int firstBound = -1;
    const auto settledHook = [&](QQuickItem* view) {
      findPhotoSize(view);
      list = view->findChild<QQuickItem*>(QStringLiteral("history-list"));
      QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, firstBound), Q_ARG(qreal, 400.0),
                                Q_ARG(qreal, list->property("contentY").toDouble() + list->height() - 1));
    };
    if (!scrollHistory(*window, history, sharedClock, withStore(), runs[0], error, settledHook)) {
      state.SkipWithError(error.c_str());
      break;
    }
    firstScrollReads = store->totalReads() - readsBefore;
    firstScrollFullReads = 0;
    firstScrollThumbnailReads = 0;
    for (int i = 0; i < count; i += kPhotoEvery) {
      firstScrollFullReads += store->reads(QStringLiteral("photo-%1").arg(i));
      firstScrollThumbnailReads += store->reads(QStringLiteral("thumb-%1").arg(i));
    }
    // The rows bound in the first scroll: from the newest on screen to the oldest that passed the
    // top, each list index being a message counted from the newest.
    const int newestBound = std::max(0, firstBound);
    const int oldestBound = newestBound + runs[0].rowsPassed + 16;
    firstScrollPhotoRows = 0;
    for (int index = newestBound; index <= oldestBound && index < count; ++index) {
      if (isPhoto(count - 1 - index)) ++firstScrollPhotoRows;
    }
    runs[1] = scrollAnchor(*window);
    runs[2] = scrollAnchor(*window);
    if (!scrollHistory(*window, history, sharedClock, withStore(), runs[3], error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    runs[4] = scrollAnchor(*window, kBubbleImageList);
    runs[5] = scrollAnchor(*window, kBubbleImageList);
    velmoTimes = joined(runs[0], runs[3]);
    anchorTimes = joined(runs[1], runs[2]);
    bubbleTimes = joined(runs[4], runs[5]);
  }
  reportPair(state, api, velmoTimes, anchorTimes);
  // Against the same rows in bubbles.
  report(state, "bubbles", bubbleTimes);
  state.counters["ratio_mean_bubbles"] = bubbleTimes.mean() > 0 ? velmoTimes.mean() / bubbleTimes.mean() : 0;
  state.counters["ratio_worst_bubbles"] = bubbleTimes.worst() > 0 ? velmoTimes.worst() / bubbleTimes.worst() : 0;
  state.counters["ratio_cpu_bubbles"] = bubbleTimes.cpuMs > 0 ? velmoTimes.cpuMs / bubbleTimes.cpuMs : 0;
  state.counters["photo_reads"] = firstScrollReads;
  state.counters["photo_rows"] = firstScrollPhotoRows;
  state.counters["photo_full_reads"] = firstScrollFullReads;
  state.counters["photo_thumbnail_reads"] = firstScrollThumbnailReads;
  state.counters["reads_per_photo_row"] = firstScrollPhotoRows > 0 ? double(firstScrollReads) / firstScrollPhotoRows : 0;
  state.counters["photo_width"] = shown.width();
  state.counters["photo_height"] = shown.height();
}

}  // namespace

BENCHMARK(BM_HistoryScrollFramesPhotos)->Arg(1'000)->Unit(benchmark::kMillisecond)->Iterations(1);
