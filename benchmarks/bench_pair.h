#pragma once

// The timing of paired benchmarks: every iteration times Velmo's operation and an anchor doing
// the same work plainly, one after the other, and the benchmark reports both means and their
// ratio, which stays meaningful when the machine is busy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace velmo::bench {

// Wall time of one call, in seconds.
template <typename F>
double secondsOf(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The sums of one paired benchmark; `scale` turns seconds into the unit of the counters.
struct Pair {
  double velmo = 0;
  double anchor = 0;

  void report(benchmark::State& state, double scale, const char* unit) const {
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters[std::string("velmo_") + unit] = velmo * scale / n;
    state.counters[std::string("anchor_") + unit] = anchor * scale / n;
    state.counters["ratio"] = anchor > 0 ? velmo / anchor : 0;
  }
};

}  // namespace velmo::bench
