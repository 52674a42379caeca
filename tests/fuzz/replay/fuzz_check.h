#pragma once

// Invariant checks for fuzz targets: a broken one prints where and aborts, which libFuzzer and
// the replay driver both report as a failure with the input that caused it.

#include <cstdio>
#include <cstdlib>

#define VELMO_FUZZ_CHECK(condition)                                                        \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)
