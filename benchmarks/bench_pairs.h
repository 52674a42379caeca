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
#include <unistd.h>

namespace velmo::bench {

// The wall time `f` takes, in seconds.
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
  void report(benchmark::State& state, double scale, const char* unit) const {
    const double v = median(velmo);
    const double a = median(anchor);
    state.counters[std::string("velmo_median_") + unit] = v * scale;
    state.counters[std::string("anchor_median_") + unit] = a * scale;
    state.counters["median_ratio"] = a > 0 ? v / a : 0;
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
