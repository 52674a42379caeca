// The display work of one long message: its projection (masks, blocks, offset runs) plus the
// segments with link detection of every block, on a 4,000-code-point text with 40 or 400
// entities. Each iteration also lays out the same text with a plain QTextLayout at a bubble's
// width: the anchor, so the ratio holds when the machine is busy. The 10x-entities run against
// the 1x run shows how the cost grows with the entities (it should stay near linear).

#include "features/chats/presentation/message_text/message_content_projection.h"
#include "features/chats/presentation/message_text/message_text_segments.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QTextLayout>

#include <chrono>

namespace {

using namespace velmo::chats;
using Clock = std::chrono::steady_clock;

// 4,000 code points of words, an address every 400 characters, and `count` styled words.
FormattedMessageText denseMessage(int count) {
  QString text;
  while (text.size() < 4000) {
    text += (text.size() % 400 < 8) ? QStringLiteral("see https://velmo.example/x ") : QStringLiteral("lorem ipsum ");
  }
  text.truncate(4000);
  QList<TextEntity> entities;
  const TextEntityType kinds[] = {TextEntityType::bold, TextEntityType::italic, TextEntityType::code,
                                  TextEntityType::spoiler, TextEntityType::underline};
  const int step = 4000 / count;
  for (int i = 0; i < count; ++i) {
    const qsizetype at = qsizetype(i) * step;
    entities.append(TextEntity(kinds[i % 5], at, std::min(5, step - 1)));
  }
  return FormattedMessageText(text, entities);
}

void BM_MessageProjectionAndSegments(benchmark::State& state) {
  const FormattedMessageText message = denseMessage(int(state.range(0)));
  const MessageDateFormatter dates = [](const MessageDateTime&) { return QStringLiteral("date"); };
  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(15);
  double velmoSeconds = 0;
  double anchorSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const MessageContentProjection projection = projectMessageContent(message, {}, dates, {});
    qsizetype segments = 0;
    for (const MessageContentBlock& block : projection.blocks()) segments += buildMessageTextSegments(block.text).size();
    benchmark::DoNotOptimize(segments);
    velmoSeconds += std::chrono::duration<double>(Clock::now() - start).count();

    start = Clock::now();
    QTextLayout layout(message.text(), font);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(420);
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout.endLayout();
    benchmark::DoNotOptimize(y);
    anchorSeconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["velmo_us"] = velmoSeconds * 1e6 / n;
  state.counters["anchor_us"] = anchorSeconds * 1e6 / n;
  state.counters["ratio"] = anchorSeconds > 0 ? velmoSeconds / anchorSeconds : 0;
  state.counters["entities"] = double(message.entities().size());
}
BENCHMARK(BM_MessageProjectionAndSegments)->Arg(40)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace
