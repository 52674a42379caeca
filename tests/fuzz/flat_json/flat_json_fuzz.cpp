// Any bytes through both readers of the JSON kit: the flat reader accepts exactly what
// json::decode accepts, with the same value, refuses the rest with the same error, and its
// strict field readers give what the tree's give, or fail the same way.

#include "core/errors/errors.h"
#include "core/json/flat_json.h"
#include "fuzz/replay/fuzz_check.h"

#include <cstdint>
#include <optional>
#include <typeinfo>
#include <utility>

namespace {

using velmo::FormatError;
using velmo::VelmoError;
using velmo::json::FlatDocument;
using velmo::json::FlatValue;
using velmo::json::Json;
namespace json = velmo::json;

// The result of a read as comparable text: the value, or the error's type and message.
template <typename Read>
QString outcome(Read&& read) {
  try {
    return QStringLiteral("=") + read();
  } catch (const VelmoError& error) {
    return QString::fromLatin1(typeid(error).name()) + QLatin1Char(':') + error.message();
  }
}

template <typename Reader>
QString readAll(const Reader& r, std::string_view key) {
  constexpr std::pair<const char*, int> names[] = {{"a", 1}, {"b", 2}};
  QStringList parts;
  parts << outcome([&] { return r.optionalString(key).value_or(QStringLiteral("-")); });
  parts << outcome([&] { return QString::number(r.template optionalInteger<qint64>(key).value_or(-1)); });
  parts << outcome([&] { return QString::number(r.template optionalInteger<quint8>(key).value_or(0)); });
  parts << outcome([&] { return QString::number(r.optionalNumber(key).value_or(-1), 'g', 17); });
  parts << outcome([&] { return QString::number(int(r.optionalBoolean(key).value_or(false))); });
  parts << outcome([&] { return QString::number(r.objectOrEmpty(key).size()); });
  parts << outcome([&] { return r.listOrEmpty(key).strings().join(QLatin1Char('|')); });
  parts << outcome([&] { return QString::number(r.listOrEmpty(key).numbers().size()); });
  parts << outcome([&] { return QString::number(r.optionalEnumeration(key, names).value_or(0)); });
  return parts.join(QLatin1Char(';'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  std::optional<Json> expected;
  QString expectedError;
  try {
    expected = json::decode(bytes);
  } catch (const FormatError& error) {
    expectedError = error.message();
  }
  std::optional<FlatDocument> document;
  try {
    document.emplace(FlatDocument::parse(bytes));
  } catch (const FormatError& error) {
    VELMO_FUZZ_CHECK(!expected);
    VELMO_FUZZ_CHECK(error.message() == expectedError);
    return 0;
  }
  VELMO_FUZZ_CHECK(expected.has_value());
  const Json flat = document->toJson();
  VELMO_FUZZ_CHECK(flat == *expected);
  VELMO_FUZZ_CHECK(json::encode(flat) == json::encode(*expected));

  if (expected->is_object()) {
    const json::ObjectReader tree(*expected);
    const json::FlatObjectReader reader(document->root());
    VELMO_FUZZ_CHECK(reader.size() == tree.size());
    tree.forEach([&](const QString& key, const Json&) {
      const std::string name = json::toStdString(key);
      VELMO_FUZZ_CHECK(readAll(reader, name) == readAll(tree, name));
    });
  }
  return 0;
}
