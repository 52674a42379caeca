/*
 * Forwards a QCoro task to the shared await helper and returns its result.
 */
#pragma once

#include "support/test_support.h"

namespace velmo::async_test {

using velmo::test::await;

template <typename T>
T run(QCoro::Task<T> task) {
  return velmo::test::await(std::move(task));
}

}  // namespace velmo::async_test
