#pragma once

// What the provider test files share: the log their providers write to, the two numbers most of
// them change, and the fixture that clears the log.

#include "core/state/provider.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace velmo::state::providers_test {

// What the providers of the tests did, in order. Cleared by every test.
inline QStringList gLog;
inline void note(const QString& entry) { gLog.append(entry); }
inline qsizetype count(const QString& entry) { return gLog.count(entry); }

class Number : public StateController<int> {
 public:
  void set(int value) { setState(value); }

 protected:
  int build(Ref&) override { return 0; }
};

inline const StateProvider<Number> aProvider{Lifetime::kept};
inline const StateProvider<Number> bProvider{Lifetime::kept};

class ProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override { gLog.clear(); }
};

}  // namespace velmo::state::providers_test
