#pragma once

// Paired figures: every iteration times Velmo's operation and a plain implementation of the same
// work on the same data, one after the other, and the benchmark reports both means and their ratio
// (counters velmo, anchor, ratio) and the medians beside them.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace velmo::bench {

// The wall time `f` takes, in seconds.
template <typename F>
double secondsOf(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The calling thread's CPU time in seconds.
inline double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The wall time and the calling thread's CPU time that `f` takes, in seconds. On a busy machine the
// wall time also holds the turns of other processes; the CPU time holds only the work (page
// faults included).
struct Timing {
  double wall = 0;
  double cpu = 0;
};
template <typename F>
Timing timingOf(F&& f) {
  const double cpuStart = threadCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  f();
  Timing timing;
  timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.cpu = threadCpuSeconds() - cpuStart;
  return timing;
}

// The sums of one paired benchmark; `scale` turns seconds into the unit of the counters, `prefix`
// tells the CPU-time figures of a pair from its wall-time ones.
struct Pair {
  double velmo = 0;
  double anchor = 0;

  void report(benchmark::State& state, double scale, const char* unit, const std::string& prefix = {}) const {
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters[prefix + "velmo_" + unit] = velmo * scale / n;
    state.counters[prefix + "anchor_" + unit] = anchor * scale / n;
    state.counters[prefix + "ratio"] = anchor > 0 ? velmo / anchor : 0;
  }
};

// The per-iteration times of one paired benchmark, for the medians beside the means: a shared
// disk now and then takes many times its usual time for one sync, which moves a mean of a few dozen
// iterations far more than the code under test does. Reported as counters velmo_median, anchor_median
// and median_ratio.
struct PairSamples {
  std::vector<double> velmo;
  std::vector<double> anchor;

  void add(double velmoSeconds, double anchorSeconds) {
    velmo.push_back(velmoSeconds);
    anchor.push_back(anchorSeconds);
  }
  static double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
  }
  void report(benchmark::State& state, double scale, const char* unit, const std::string& prefix = {}) const {
    const double v = median(velmo);
    const double a = median(anchor);
    state.counters[prefix + "velmo_median_" + unit] = v * scale;
    state.counters[prefix + "anchor_median_" + unit] = a * scale;
    state.counters[prefix + "median_ratio"] = a > 0 ? v / a : 0;
  }
};

// Paired wall and CPU times, their sums and their medians.
struct TimedPair {
  Pair wall;
  Pair cpu;
  PairSamples wallSamples;
  PairSamples cpuSamples;

  void add(const Timing& velmo, const Timing& anchor) {
    wall.velmo += velmo.wall;
    wall.anchor += anchor.wall;
    cpu.velmo += velmo.cpu;
    cpu.anchor += anchor.cpu;
    wallSamples.add(velmo.wall, anchor.wall);
    cpuSamples.add(velmo.cpu, anchor.cpu);
  }
  void report(benchmark::State& state, double scale, const char* unit) const {
    wall.report(state, scale, unit);
    wallSamples.report(state, scale, unit);
    cpu.report(state, scale, unit, "cpu_");
    cpuSamples.report(state, scale, unit, "cpu_");
  }
};

// Plain file work, the anchors.

inline QByteArray pathBytes(const QString& path) { return QFile::encodeName(path); }

// write + fsync + rename + directory fsync, as any careful program stores a file.
inline void durableWrite(const QString& directory, const QByteArray& bytes) {
  const QByteArray next = pathBytes(directory + QStringLiteral("/anchor.bin.next"));
  const QByteArray target = pathBytes(directory + QStringLiteral("/anchor.bin"));
  const int fd = ::open(next.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0) std::abort();
  ::close(fd);
  if (::rename(next.constData(), target.constData()) != 0) std::abort();
  const int dir = ::open(pathBytes(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) std::abort();
  ::close(dir);
}

inline QByteArray readWhole(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) std::abort();
  return file.readAll();
}

}  // namespace velmo::bench
