#include "core/errors/errors.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include "core/crypto/crypto.h"
#include "core/json/json.h"

#include <functional>
#include <stdexcept>

using velmo::ErrorReporter;
using velmo::ScopedErrorCapture;

namespace {

// A kind of error of this project, defined where it is used.
class DerivedFormatError : public velmo::FormatError {
 public:
  using FormatError::FormatError;
};

}  // namespace

namespace velmo::deep {
struct Marker {};
}  // namespace velmo::deep

namespace velmo::deep::inside {
template <typename T>
class WrappedError : public VelmoError {
 public:
  using VelmoError::VelmoError;
};
}  // namespace velmo::deep::inside

TEST(ErrorReporter, CaptureRecordsContextTypeAndMessage) {
  struct Case {
    std::function<void()> raise;
    const char* type;
    const char* message;
  } cases[] = {
      {[] { throw velmo::FormatError(QStringLiteral("Expected an object")); }, "FormatError", "Expected an object"},
      {[] { throw velmo::StateError(QStringLiteral("A local account is required")); }, "StateError",
       "A local account is required"},
      {[] { throw velmo::ArgumentError(QStringLiteral("Invalid key length"), QStringLiteral("key")); }, "ArgumentError",
       "Invalid key length"},
      {[] { throw velmo::FileSystemError(QStringLiteral("Cannot write"), QStringLiteral("/secret/path")); },
       "FileSystemError", "Cannot write"},
      {[] { throw velmo::UnsupportedError(QStringLiteral("No Secret Service")); }, "UnsupportedError",
       "No Secret Service"},
      {[] { throw DerivedFormatError(QStringLiteral("Unsupported local workspace version")); }, "DerivedFormatError",
       "Unsupported local workspace version"},
      {[] { throw velmo::crypto::AuthenticationError(); }, "AuthenticationError", "Authentication failed"},
      {[] { throw velmo::json::TypeError(QStringLiteral("Expected a string"), QStringLiteral("name")); }, "TypeError",
       "Expected a string"},
      {[] { throw velmo::deep::inside::WrappedError<velmo::deep::Marker>(QStringLiteral("wrapped")); },
       "WrappedError<velmo::deep::Marker>", "wrapped"},
      {[] { throw std::out_of_range("range"); }, "std::out_of_range", "range"},
      {[] { throw std::runtime_error("plain"); }, nullptr, "plain"},
      {[] { throw 42; }, "unknown", "Unknown error"},
  };
  for (const auto& c : cases) {
    ScopedErrorCapture capture;
    std::exception_ptr error;
    try {
      c.raise();
    } catch (...) {
      error = std::current_exception();
    }
    ErrorReporter::report(error, QStringLiteral("workspace flush"));
    ASSERT_EQ(capture.reports().size(), 1u) << c.message;
    const auto& report = capture.reports().front();
    EXPECT_EQ(report.context, QStringLiteral("workspace flush"));
    EXPECT_EQ(report.message, QString::fromUtf8(c.message));
    if (c.type) {
      EXPECT_EQ(report.type, QString::fromLatin1(c.type)) << c.message;
    }
    EXPECT_FALSE(report.message.contains(QStringLiteral("/secret/path"))) << "the path is data, not message";
  }
}

TEST(ErrorReporter, DirectReportsNullPointersAndNestedCaptures) {
  ScopedErrorCapture outer;
  ErrorReporter::report(velmo::StateError(QStringLiteral("disposed")), QStringLiteral("outer"));
  ErrorReporter::report(std::exception_ptr(), QStringLiteral("nothing"));
  {
    ScopedErrorCapture inner;
    ErrorReporter::report(velmo::FormatError(QStringLiteral("bad")), QStringLiteral("inner"));
    ASSERT_EQ(inner.reports().size(), 1u);
    EXPECT_EQ(inner.reports()[0].context, QStringLiteral("inner"));
  }
  // The inner capture handed the sink back: later reports reach the outer one again.
  ErrorReporter::report(velmo::FormatError(QStringLiteral("again")), QStringLiteral("outer again"));
  ASSERT_EQ(outer.reports().size(), 2u);
  EXPECT_EQ(outer.reports()[0].message, QStringLiteral("disposed"));
  EXPECT_EQ(outer.reports()[1].context, QStringLiteral("outer again"));
}
