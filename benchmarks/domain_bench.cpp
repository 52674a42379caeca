#include "features/chats/domain/message_markers.h"

#include <benchmark/benchmark.h>

#include "bench_pairs.h"

#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

using velmo::chats::FormattedMessageText;
using velmo::chats::normalizeMessageInput;

namespace {

using velmo::bench::TimedPair;
using velmo::bench::timingOf;

// A pasted text of about `units` UTF-16 units, dense with markers: every kind of pair, code spans
// holding markers, fenced blocks with languages, escapes, emoji and a few unclosed markers.
QString pastedText(qsizetype units) {
  static const QStringList paragraphs = {
      QStringLiteral("Some **bold** and __italic__ words, ~~gone~~ and ||hidden|| bits.\n"),
      QStringLiteral("Run `make **all**` then \\**not bold** and **a `b` c** \U0001F600 done.\n"),
      QStringLiteral("```cpp\nint main() { return **0**; }\n```\n"),
      QStringLiteral("```inline code```\n"),
      QStringLiteral("Nested **__~~||deep||~~__** and a lone ** marker, *single* stars.\n"),
      QStringLiteral("  Plain line with\ttabs and \u00A0 spaces \u3000 around.  \n"),
  };
  QString text;
  text.reserve(units + 200);
  for (qsizetype i = 0; text.size() < units; ++i) text += paragraphs.at(i % paragraphs.size());
  text.truncate(units);
  return text;
}

// A text built against the scanner: a bold opener that never closes, so its closing search runs
// over the whole text and tries every fence line (none of which closes) and every code span.
QString adversarialText(qsizetype units) {
  QString text = QStringLiteral("**open\n");
  text.reserve(units + 100);
  while (text.size() < units) text += QStringLiteral("```lang\nsome `code` and \\** text ~~\n");
  text.truncate(units);
  return text;
}

// The anchor: a linear scan that does the bare job of a marker parser in one pass. Each run of a
// marker character is looked at once, "**", "__", "~~", "||" and "`" pair up on the latest open
// delimiter of their kind, the text is copied without the paired delimiters and one range is
// recorded per pair. It knows none of the rules (code, fences, escapes, existing styles), so it is
// what any linear scanner of these markers costs at least.
struct ScannedText {
  QString text;
  std::vector<std::pair<qsizetype, qsizetype>> ranges;
};

ScannedText linearScan(const QString& source) {
  ScannedText out;
  const qsizetype size = source.size();
  out.text.resize(size);
  const char16_t* in = reinterpret_cast<const char16_t*>(source.constData());
  char16_t* write = reinterpret_cast<char16_t*>(out.text.data());
  const char16_t* const start = write;
  std::array<qsizetype, 5> open{-1, -1, -1, -1, -1};
  const auto kindOf = [](char16_t c) {
    switch (c) {
      case u'*': return 0;
      case u'_': return 1;
      case u'~': return 2;
      case u'|': return 3;
      case u'`': return 4;
      default: return -1;
    }
  };
  for (qsizetype i = 0; i < size;) {
    const int kind = kindOf(in[i]);
    if (kind < 0) {
      *write++ = in[i++];
      continue;
    }
    qsizetype run = 1;
    while (i + run < size && in[i + run] == in[i]) ++run;
    if (run == (kind == 4 ? 1 : 2)) {
      const qsizetype at = write - start;
      if (open[size_t(kind)] >= 0) {
        out.ranges.emplace_back(open[size_t(kind)], at);
        open[size_t(kind)] = -1;
      } else {
        open[size_t(kind)] = at;
      }
    } else {
      for (qsizetype k = 0; k < run; ++k) *write++ = in[i + k];
    }
    i += run;
  }
  out.text.truncate(write - start);
  return out;
}

// Velmo's marker parsing and trimming of the text, paired in each iteration with the linear scan
// of the same text. The ratio must stay flat as the text grows.
void runNormalize(benchmark::State& state, const QString& text) {
  const FormattedMessageText input(text);
  TimedPair pair;
  qsizetype entities = 0;
  for (auto _ : state) {
    const auto velmo = timingOf([&] {
      FormattedMessageText result = normalizeMessageInput(input);
      entities = result.entities().size();
      benchmark::DoNotOptimize(result);
    });
    const auto anchor = timingOf([&] {
      ScannedText scanned = linearScan(text);
      benchmark::DoNotOptimize(scanned);
    });
    pair.add(velmo, anchor);
  }
  pair.report(state, 1e6, "us");
  state.counters["entities"] = double(entities);
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

void BM_NormalizePastedText(benchmark::State& state) { runNormalize(state, pastedText(state.range(0))); }
void BM_NormalizeAdversarialText(benchmark::State& state) { runNormalize(state, adversarialText(state.range(0))); }

}  // namespace

// Sizes from a short message to a long paste, so that the fitted complexity rests on more than a
// line through two points and the ratio is seen at every size.
BENCHMARK(BM_NormalizePastedText)
    ->Arg(1'000)
    ->Arg(3'000)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Arg(160'000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK(BM_NormalizeAdversarialText)
    ->Arg(1'000)
    ->Arg(3'000)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Arg(160'000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
