// Any bytes as a call-window frame and as call-window arguments: each parser either refuses them
// with its documented error or gives a message that encodes and parses back to itself.

#include "app/call_window/window_connection.h"
#include "core/errors/errors.h"
#include "features/calls/call_window_arguments.h"
#include "fuzz/replay/fuzz_check.h"

#include <cstdint>

namespace {

using velmo::ArgumentError;
using velmo::FormatError;
namespace callwindow = velmo::app::callwindow;
namespace calls = velmo::calls;

void checkFrame(QByteArrayView frame) {
  callwindow::WindowMessage message;
  try {
    message = callwindow::parseWindowMessage(frame);
  } catch (const FormatError& error) {
    VELMO_FUZZ_CHECK(error.message() == QStringLiteral("Malformed window message"));
    return;
  }
  VELMO_FUZZ_CHECK(!frame.contains('\0'));
  const QByteArray encoded = callwindow::encodeWindowMessage(message);
  const callwindow::WindowMessage again = callwindow::parseWindowMessage(encoded);
  VELMO_FUZZ_CHECK(callwindow::encodeWindowMessage(again) == encoded);
  VELMO_FUZZ_CHECK(again.index() == message.index());
}

void checkArguments(const QString& text) {
  std::optional<calls::CallWindowArguments> arguments;
  try {
    arguments = calls::CallWindowArguments::decode(text);
  } catch (const FormatError&) {
    return;  // not JSON, or a call window's object with a missing or mistyped member
  } catch (const ArgumentError& error) {
    VELMO_FUZZ_CHECK(error.message() == QStringLiteral("Unknown language preference"));
    return;
  }
  if (!arguments) return;
  // Unknown look names fall back to defaults, so the first encoding is the fixed point.
  const QString encoded = arguments->encode();
  const auto again = calls::CallWindowArguments::decode(encoded);
  VELMO_FUZZ_CHECK(again.has_value());
  VELMO_FUZZ_CHECK(*again == *arguments);
  VELMO_FUZZ_CHECK(again->encode() == encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  checkFrame(bytes);
  checkArguments(QString::fromUtf8(bytes));
  return 0;
}
