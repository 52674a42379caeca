#include "features/chats/domain/message_markers.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

using velmo::chats::FormattedMessageText;
using velmo::chats::normalizeMessageInput;

namespace {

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

void runNormalize(benchmark::State& state, const QString& text) {
  const FormattedMessageText input(text);
  for (auto _ : state) {
    FormattedMessageText result = normalizeMessageInput(input);
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

void BM_NormalizePastedText(benchmark::State& state) { runNormalize(state, pastedText(state.range(0))); }
void BM_NormalizeAdversarialText(benchmark::State& state) { runNormalize(state, adversarialText(state.range(0))); }

}  // namespace

// Five sizes, so that the fitted complexity rests on more than a line through two points.
BENCHMARK(BM_NormalizePastedText)
    ->RangeMultiplier(2)
    ->Range(10'000, 160'000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK(BM_NormalizeAdversarialText)
    ->RangeMultiplier(2)
    ->Range(10'000, 160'000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
