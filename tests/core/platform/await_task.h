#pragma once

#include "support/test_support.h"

namespace velmo::platform::test_helpers {

// The platform tests' name for the shared runner (rethrows the task's exception).
template <typename T>
T awaitTask(QCoro::Task<T> task) {
  return velmo::test::await(std::move(task));
}

}  // namespace velmo::platform::test_helpers
