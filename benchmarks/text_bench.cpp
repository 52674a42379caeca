/*
 * Times code point counting on strings of 1024 to 131072 characters, every seventh an emoji that
 * takes two UTF-16 units.
 */
#include "core/text/text.h"

#include <benchmark/benchmark.h>

static void BM_CodePointCount(benchmark::State& state) {
  QString text;
  for (int i = 0; i < state.range(0); ++i) text += (i % 7 == 0) ? QStringLiteral("\U0001F600") : QStringLiteral("a");
  for (auto _ : state) benchmark::DoNotOptimize(velmo::text::codePointCount(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CodePointCount)->Range(1 << 10, 1 << 17)->Complexity();
