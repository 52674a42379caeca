// Any bytes through the JSON kit: decode either fails with its FormatError or gives a value that
// encodes and decodes back to itself, and the strict reader fails only with its documented errors.

#include "core/errors/errors.h"
#include "core/json/json.h"
#include "fuzz/replay/fuzz_check.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

using velmo::ArgumentError;
using velmo::FormatError;
using velmo::json::Json;
namespace json = velmo::json;

int depthOf(const Json& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  for (const Json& element : value) deepest = std::max(deepest, depthOf(element));
  return deepest + 1;
}

// Every reader call on every member; the documented failures are the only ones allowed out.
void readEveryMember(const Json& object) {
  const json::ObjectReader reader(object);
  reader.forEach([&](const QString& key, const Json& value) {
    const std::string name = json::toStdString(key);
    const auto attempt = [](auto&& read) {
      try {
        read();
      } catch (const FormatError&) {
      } catch (const ArgumentError&) {
      }
    };
    attempt([&] { reader.optionalString(name); });
    attempt([&] { reader.optionalInteger<qint64>(name); });
    attempt([&] { reader.optionalInteger<quint8>(name); });
    attempt([&] { reader.optionalNumber(name); });
    attempt([&] { reader.optionalBoolean(name); });
    attempt([&] { reader.optionalDateTime(name); });
    attempt([&] { reader.objectOrEmpty(name); });
    attempt([&] { reader.listOrEmpty(name).strings(); });
    attempt([&] { reader.listOrEmpty(name).numbers(); });
    attempt([&] {
      constexpr std::pair<const char*, int> names[] = {{"a", 1}, {"b", 2}};
      reader.optionalEnumeration(name, names);
    });
    // Keys and strings read back exactly, NUL characters and a leading U+FEFF included.
    VELMO_FUZZ_CHECK(reader.find(name) == &value);
    if (value.is_string()) {
      VELMO_FUZZ_CHECK(json::toStdString(reader.string(name)) == value.get_ref<const std::string&>());
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  Json value;
  try {
    value = json::decode(bytes);
  } catch (const FormatError& error) {
    VELMO_FUZZ_CHECK(error.message() == QStringLiteral("Malformed UTF-8") ||
                     error.message() == QStringLiteral("Malformed JSON"));
    return 0;
  }
  VELMO_FUZZ_CHECK(!bytes.contains('\0'));
  VELMO_FUZZ_CHECK(bytes.isValidUtf8());
  VELMO_FUZZ_CHECK(depthOf(value) <= json::kMaxNestingDepth);

  // decode → encode → decode is stable, and the compact text is a fixed point.
  const QByteArray encoded = json::encode(value);
  const Json again = json::decode(encoded);
  VELMO_FUZZ_CHECK(again == value);
  VELMO_FUZZ_CHECK(json::encode(again) == encoded);

  if (value.is_object()) {
    VELMO_FUZZ_CHECK(json::decodeObject(encoded) == value);
    readEveryMember(value);
  } else {
    try {
      json::decodeObject(encoded);
      VELMO_FUZZ_CHECK(false);
    } catch (const FormatError& error) {
      VELMO_FUZZ_CHECK(error.message() == QStringLiteral("Expected an object"));
    }
  }
  return 0;
}
