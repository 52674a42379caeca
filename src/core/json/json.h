#pragma once

#include "core/errors/errors.h"
#include "core/time/date_time.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// JSON for persisted records: insertion-ordered objects, compact UTF-8 bytes, and a strict
// reader whose failures carry the fixed texts the records promise.
//
// Writing: build a `Json` with keys in the record's order. QString and DateTime convert on their
// own; `orNull` turns an absent optional into JSON null.
//
//     Json contact(const ContactProfile& c) {
//       return Json{{"id", c.id}, {"name", c.name}, {"username", json::orNull(c.username)},
//                   {"blocked", c.blocked}};
//     }
//
// Reading: wrap a value in an `ObjectReader` and ask for each field in order; the first bad
// field throws.
//
//     ContactProfile readContact(const Json& value) {
//       const json::ObjectReader r(value);  // "Expected an object"
//       return ContactProfile{r.string("id"), r.string("name"), r.optionalString("username"),
//                             r.boolean("blocked")};
//     }
//
// Failures:
//   - decoding: FormatError "Malformed UTF-8" when the bytes are not UTF-8, "Malformed JSON" when
//     they are UTF-8 but not one JSON value (trailing content, comments, lone surrogate escapes,
//     numbers beyond the double range, a NUL byte anywhere outside an escape, and nesting deeper
//     than kMaxNestingDepth are refused too);
//   - a required string missing or not a string, an optional string that is neither null nor a
//     string: FormatError "Invalid " + key;
//   - an object expected and not found: FormatError "Expected an object"; a list: "Expected a
//     list" (a missing key counts as null);
//   - any other value of the wrong JSON type (a boolean or integer missing or null, a fraction
//     where an integer belongs, a string where a number belongs, an integer out of the target's
//     range): json::TypeError, a FormatError naming the key;
//   - an enumeration name that is not one of the values: ArgumentError "Unknown value" with the
//     key as its name.
namespace velmo::json {

using Json = nlohmann::ordered_json;

// UTF-8 conversions that keep embedded U+0000 (record keys contain it).
std::string toStdString(const QString& text);
QString toQString(std::string_view utf8);

// Compact JSON text (no insignificant white space), keys in insertion order, as UTF-8.
// Strings that are not UTF-8 (only possible when a std::string was stored directly) fail with
// FormatError "Malformed UTF-8".
QByteArray encode(const Json& value);
// The deepest nesting of arrays and objects that decode() accepts ("[]" is one level). Far above
// what any record or message needs, and low enough that copying, comparing or encoding a decoded
// value can never exhaust the stack. Any other reader of these records keeps the same limit.
inline constexpr int kMaxNestingDepth = 64;

// Parses exactly one JSON value from all of the UTF-8 bytes. A leading UTF-8 byte-order mark is
// skipped.
Json decode(QByteArrayView utf8);
// decode() and requires the top value to be an object ("Expected an object").
Json decodeObject(QByteArrayView utf8);

// A value of the wrong JSON type.
class TypeError : public FormatError {
 public:
  TypeError(QString message, QString key) : FormatError(std::move(message)), _key(std::move(key)) {}
  const QString& key() const noexcept { return _key; }

 private:
  QString _key;
};

// JSON null for an absent optional, the value otherwise.
template <typename T>
Json orNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

namespace detail {
QString keyText(std::string_view key);
[[noreturn]] void throwTypeError(const char* expected, std::string_view key);
[[noreturn]] void throwIntegerRange(std::string_view key);
[[noreturn]] void throwUnknownName(std::string_view key, const std::string& name);
[[noreturn]] void throwExpectedObject();
[[noreturn]] void throwExpectedList();

template <std::integral I>
I integerValue(const Json& value, std::string_view key) {
  if (!value.is_number_integer()) throwTypeError("an integer", key);
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) throwIntegerRange(key);
    return static_cast<I>(v);
  }
  const auto v = value.get<std::int64_t>();
  if constexpr (std::is_unsigned_v<I>) {
    if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<I>::max()) throwIntegerRange(key);
  } else {
    if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max()) throwIntegerRange(key);
  }
  return static_cast<I>(v);
}

double finiteNumber(const Json& value, std::string_view key);
}  // namespace detail

class ListReader;

// A strict, read-only view of a JSON object. It refers to the value it was made from, which must
// outlive it. Keys are looked up by exact bytes.
class ObjectReader {
 public:
  // Throws FormatError "Expected an object" when `value` is not an object.
  explicit ObjectReader(const Json& value);

  const Json& json() const { return *_value; }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The value of the key, or nullptr when it is absent.
  const Json* find(std::string_view key) const;
  // True when the key is absent or null.
  bool isNull(std::string_view key) const;

  QString string(std::string_view key) const;
  std::optional<QString> optionalString(std::string_view key) const;

  // Integers refuse fractions (1.0 too) and values outside I's range.
  template <std::integral I = qint64>
  I integer(std::string_view key) const {
    const Json* v = find(key);
    if (!v) detail::throwTypeError("an integer", key);
    return detail::integerValue<I>(*v, key);
  }
  template <std::integral I = qint64>
  std::optional<I> optionalInteger(std::string_view key) const {
    const Json* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    return detail::integerValue<I>(*v, key);
  }

  // Any finite JSON number, with or without a fraction.
  double number(std::string_view key) const;
  std::optional<double> optionalNumber(std::string_view key) const;

  bool boolean(std::string_view key) const;
  std::optional<bool> optionalBoolean(std::string_view key) const;

  // A required string read as an ISO-8601 date-time; the date parser's FormatError otherwise.
  DateTime dateTime(std::string_view key) const;
  std::optional<DateTime> optionalDateTime(std::string_view key) const;

  // A required string that must be one of the names: `names` is any range of (name, value)
  // pairs whose name converts to std::string_view.
  template <typename Names>
  auto enumeration(std::string_view key, const Names& names) const {
    return lookupName(key, names, *findString(key));
  }
  template <typename Names>
  auto optionalEnumeration(std::string_view key, const Names& names) const
      -> std::optional<std::remove_cvref_t<decltype(std::begin(names)->second)>> {
    const Json* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    return lookupName(key, names, *findString(key));
  }

  // Objects: "Expected an object" when missing, null or not an object (optional: null or missing
  // gives none).
  ObjectReader object(std::string_view key) const;
  std::optional<ObjectReader> optionalObject(std::string_view key) const;
  // An object, or an empty one when missing or null.
  ObjectReader objectOrEmpty(std::string_view key) const;

  // Lists: "Expected a list" when missing, null or not a list.
  ListReader list(std::string_view key) const;
  // A list, or an empty one when missing or null; "Expected a list" for any other type.
  ListReader listOrEmpty(std::string_view key) const;

  // Calls fn(QString key, const Json& value) for each entry in order.
  template <typename Fn>
  void forEach(Fn&& fn) const {
    for (const auto& [key, value] : _value->items()) fn(toQString(key), value);
  }
  qsizetype size() const { return qsizetype(_value->size()); }

 private:
  const std::string* findString(std::string_view key) const;

  template <typename Names>
  static auto lookupName(std::string_view key, const Names& names, const std::string& name) {
    for (const auto& [candidate, value] : names) {
      if (std::string_view(candidate) == name) return value;
    }
    detail::throwUnknownName(key, name);
  }

  const Json* _value;
};

// A strict, read-only view of a JSON array; it refers to the array, which must outlive it.
class ListReader {
 public:
  // Throws FormatError "Expected a list" when `value` is not an array.
  explicit ListReader(const Json& value);

  qsizetype size() const { return qsizetype(_value->size()); }
  bool isEmpty() const { return _value->empty(); }
  const Json& operator[](qsizetype index) const { return (*_value)[size_t(index)]; }
  auto begin() const { return _value->cbegin(); }
  auto end() const { return _value->cend(); }
  const Json& json() const { return *_value; }

  // Reads every element as an object ("Expected an object") and collects fn's results in order.
  template <typename Fn>
  auto mapObjects(Fn&& fn) const {
    using R = std::remove_cvref_t<std::invoke_result_t<Fn&, const ObjectReader&>>;
    std::vector<R> out;
    out.reserve(_value->size());
    for (const Json& element : *_value) out.push_back(fn(ObjectReader(element)));
    return out;
  }
  // Every element must be a string (json::TypeError otherwise).
  QStringList strings() const;
  // Every element must be a finite number (json::TypeError otherwise).
  std::vector<double> numbers() const;

 private:
  const Json* _value;
};

}  // namespace velmo::json

namespace nlohmann {

template <>
struct adl_serializer<QString> {
  template <typename BasicJson>
  static void to_json(BasicJson& j, const QString& value) {
    j = velmo::json::toStdString(value);
  }
  template <typename BasicJson>
  static void from_json(const BasicJson& j, QString& value) {
    if (!j.is_string()) velmo::json::detail::throwTypeError("a string", {});
    value = velmo::json::toQString(j.template get_ref<const std::string&>());
  }
};

// A date-time is written as its ISO-8601 text (UTC values end in "Z").
template <>
struct adl_serializer<velmo::DateTime> {
  template <typename BasicJson>
  static void to_json(BasicJson& j, const velmo::DateTime& value) {
    j = velmo::json::toStdString(value.toIso8601());
  }
};

}  // namespace nlohmann
