#include "bench_chats.h"
#include "bench_frames.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/data/media/attachment_repository_provider.h"

#include <QStringListModel>

// Frame times while scrolling a long history of real message tiles (bench_frames.h), paired in the
// same run with the same scroll over a ListView that draws the same bubbles: a rounded box in the
// bubble colours around the message text and its time, at the end side for outgoing messages (the
// anchor). Run it under tests/support/with-xvfb.sh for the OpenGL path (llvmpipe); offscreen it
// runs on the software scene graph, which the label says. It runs over 10,000 and 100,000
// messages: the frame cost must not grow with the history. The goals: frames and the GUI thread's
// CPU per frame near the anchor's, no frame over 16 ms on the OpenGL path. The QML plugins are
// imported by conversation_bench.cpp.
//
// BM_HistoryScrollFramesMedia scrolls a history in which one message in five is a photo, paired
// with the same history as text only; both are the conversation's history, so the ratio is what
// the photos cost.

using namespace velmo;
using namespace velmo::chats;

namespace {

using namespace velmo::bench::frames;

// The anchor: a ListView that draws the bubbles the history draws, with the same texts. Rows 32 px
// in from the sides, a rounded box up to 82 % of the row (560 px at most) in the light theme's
// bubble colours, the 15 px body text at 1.5 lines wrapped inside it, the 10 px time at its end
// corner and, on outgoing messages (every other one, as in the history), a delivery mark. Rows
// are reused as the history's are.
const char* const kBubbleList = R"(
import QtQuick
ListView {
  verticalLayoutDirection: ListView.BottomToTop
  clip: true
  cacheBuffer: 400
  reuseItems: true
  delegate: Item {
    id: row
    required property string display
    required property int index
    readonly property bool outgoing: (ListView.view.count - 1 - index) % 2 === 0
    width: ListView.view.width
    height: box.height + 6
    Rectangle {
      id: box
      readonly property real meta: time.implicitWidth + (row.outgoing ? 22 : 0) + 8
      x: row.outgoing ? row.width - 32 - width : 32
      width: Math.min(Math.min(560, (row.width - 64) * 0.82), body.implicitWidth + meta + 24)
      height: body.height + 12
      radius: 16
      color: row.outgoing ? "#d4e4fa" : "#f0f2f5"
      border.width: 1
      border.color: "transparent"
      Text {
        id: body
        x: 12
        y: 8
        width: Math.min(implicitWidth, box.width - 24 - box.meta)
        text: row.display
        wrapMode: Text.Wrap
        font.pixelSize: 15
        lineHeight: 22.5
        lineHeightMode: Text.FixedHeight
      }
      Text {
        id: time
        anchors.right: parent.right
        anchors.rightMargin: row.outgoing ? 34 : 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        text: "12:00"
        font.pixelSize: 10
        color: "#6b7280"
      }
      Text {
        visible: row.outgoing
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        text: "✓✓"
        font.pixelSize: 10
        color: "#3b82f6"
      }
    }
  }
}
)";

void BM_HistoryScrollFrames(benchmark::State& state) {
  const UnthrottledFrames unthrottled;
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  std::shared_ptr<const Clock> sharedClock(&clock, [](const Clock*) {});
  std::shared_ptr<ChatRepository> engine = bench::restoredBigChat(int(state.range(0)), clock);
  QStringList texts;
  texts.reserve(int(state.range(0)));
  for (int i = int(state.range(0)) - 1; i >= 0; --i) texts << bench::bigChatText(i);
  QStringListModel plainModel(texts);

  FrameTimes velmoTimes;
  FrameTimes anchorTimes;
  QString api;
  for (auto _ : state) {
    std::unique_ptr<QQuickWindow> window = shownWindow(api);
    std::string error;
    if (!scrollHistory(*window, engine, sharedClock, {}, velmoTimes, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    {
      QQmlEngine qml;
      QQmlComponent component(&qml);
      component.setData(kBubbleList, QUrl(QStringLiteral("file:///bench/BubbleScroll.qml")));
      std::unique_ptr<QQuickItem> list(qobject_cast<QQuickItem*>(component.create()));
      list->setProperty("model", QVariant::fromValue(&plainModel));
      list->setParentItem(window->contentItem());
      list->setSize(QSizeF(800, 700));
      list->setProperty("contentY", list->property("originY").toDouble() + list->property("contentHeight").toDouble() - 700);
      test::processUntil([&] { return settled(list.get()); }, 5000);
      test::drainEvents();
      anchorTimes = scrollFrames(*window, list.get());
      list.reset();
      test::drainEvents();
    }
  }
  reportPair(state, api, velmoTimes, anchorTimes);
}

// The same scroll over a history in which every fifth message is a photo with its text as the
// caption (1600 × 1200 JPEGs with 320 × 240 thumbnails, each message its own stored asset, served
// by an attachment store in memory), paired with the same history as text only: what showing
// media costs the scrolling. Both go through the conversation's history, twice each. The same
// distance passes fewer of the taller photo rows, so ratio_cpu_per_row compares the CPU time per
// row passed beside the per-frame ratios.
void BM_HistoryScrollFramesMedia(benchmark::State& state) {
  namespace images = velmo::chats::media::test;
  const UnthrottledFrames unthrottled;
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  std::shared_ptr<const Clock> sharedClock(&clock, [](const Clock*) {});
  const int count = int(state.range(0));
  auto store = std::make_shared<images::MemoryAttachmentRepository>();
  const QColor tints[] = {QColor(70, 120, 200), QColor(200, 120, 70), QColor(90, 170, 110), QColor(160, 90, 170)};
  std::vector<QByteArray> photos;
  std::vector<QByteArray> thumbnails;
  for (const QColor& tint : tints) {
    const QImage picture = images::patternImage(QSize(1600, 1200), tint);
    photos.push_back(images::encodeImage(picture, "jpeg"));
    thumbnails.push_back(images::encodeImage(picture.scaled(320, 240), "jpeg"));
  }
  const auto photoOf = [&](int i) -> MessageAttachmentPtr {
    if (i % 5 != 4) return nullptr;
    const QString key = QStringLiteral("photo-%1").arg(i);
    const QString thumbnail = QStringLiteral("thumb-%1").arg(i);
    store->put(key, photos[size_t(i / 5) % photos.size()]);
    store->put(thumbnail, thumbnails[size_t(i / 5) % thumbnails.size()]);
    return images::imageAttachment(key, QSize(1600, 1200), QStringLiteral("photo-%1.jpg").arg(i), thumbnail,
                                   QStringLiteral("image/jpeg"));
  };
  std::shared_ptr<ChatRepository> media = bench::restoredBigChat(count, clock, photoOf);
  std::shared_ptr<ChatRepository> text = bench::restoredBigChat(count, clock);

  const auto withStore = [&store] {
    return std::vector<state::Override>{
        attachmentRepositoryProvider.overrideWithValue(std::shared_ptr<AttachmentRepository>(store))};
  };
  FrameTimes velmoTimes;
  FrameTimes anchorTimes;
  QString api;
  for (auto _ : state) {
    std::unique_ptr<QQuickWindow> window = shownWindow(api);
    std::string error;
    // Media, text, text, media: what the first scroll of a process pays (components compiled,
    // caches filled) falls on both sides alike.
    FrameTimes runs[4];
    const bool scrolled = scrollHistory(*window, media, sharedClock, withStore(), runs[0], error) &&
                          scrollHistory(*window, text, sharedClock, withStore(), runs[1], error) &&
                          scrollHistory(*window, text, sharedClock, withStore(), runs[2], error) &&
                          scrollHistory(*window, media, sharedClock, withStore(), runs[3], error);
    if (!scrolled) {
      state.SkipWithError(error.c_str());
      break;
    }
    velmoTimes = joined(runs[0], runs[3]);
    anchorTimes = joined(runs[1], runs[2]);
  }
  reportPair(state, api, velmoTimes, anchorTimes);
  state.counters["photos_read"] = double(store->totalReads());
}

}  // namespace

BENCHMARK(BM_HistoryScrollFrames)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HistoryScrollFramesMedia)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);
