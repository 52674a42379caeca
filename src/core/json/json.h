#pragma once

#include "core/errors/errors.h"
#include "core/time/date_time.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cmath>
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

// UTF-8 conversions that keep embedded U+0000 (record keys contain it) and a leading U+FEFF.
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
[[noreturn]] void throwUnknownName(std::string_view key, std::string_view name);
[[noreturn]] void throwExpectedObject();
[[noreturn]] void throwExpectedList();
[[noreturn]] void throwInvalid(std::string_view key);
// FormatError "Malformed UTF-8" or "Malformed JSON" for bytes a reader refused.
[[noreturn]] void throwMalformed(QByteArrayView utf8);

// The readers below work on any value type with nlohmann's query interface (is_object() ...
// get<T>(), size(), begin()/end() over a list) and an Access<V> for the rest. The flat values of
// flat_json.h are the other type: both run the same reader code and so accept and refuse the same
// records in the same way.
template <typename V>
struct Access;

template <>
struct Access<Json> {
  static const Json* member(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  }
  static std::string_view text(const Json& value) { return value.get_ref<const std::string&>(); }
  // fn(std::string_view key, const Json& value) for each entry in order.
  template <typename Fn>
  static void forEachMember(const Json& object, Fn&& fn) {
    for (const auto& [key, value] : object.items()) fn(std::string_view(key), value);
  }
  static const Json& emptyObject();
  static const Json& emptyList();
};

template <std::integral I, typename V>
I integerValue(const V& value, std::string_view key) {
  if (!value.is_number_integer()) throwTypeError("an integer", key);
  if (value.is_number_unsigned()) {
    const auto v = value.template get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) throwIntegerRange(key);
    return static_cast<I>(v);
  }
  const auto v = value.template get<std::int64_t>();
  if constexpr (std::is_unsigned_v<I>) {
    if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<I>::max()) throwIntegerRange(key);
  } else {
    if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max()) throwIntegerRange(key);
  }
  return static_cast<I>(v);
}

template <typename V>
double finiteNumber(const V& value, std::string_view key) {
  if (!value.is_number()) throwTypeError("a number", key);
  const double number = value.template get<double>();
  if (!std::isfinite(number)) throwTypeError("a finite number", key);
  return number;
}
}  // namespace detail

template <typename V>
class BasicListReader;

// A strict, read-only view of a JSON object. It refers to the value it was made from, which must
// outlive it. Keys are looked up by exact bytes; of duplicate keys the last one counts.
template <typename V>
class BasicObjectReader {
 public:
  using Value = V;

  // Throws FormatError "Expected an object" when `value` is not an object.
  explicit BasicObjectReader(const V& value) : _value(&value) {
    if (!value.is_object()) detail::throwExpectedObject();
  }

  const V& json() const { return *_value; }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The value of the key, or nullptr when it is absent.
  const V* find(std::string_view key) const { return detail::Access<V>::member(*_value, key); }
  // True when the key is absent or null.
  bool isNull(std::string_view key) const {
    const V* v = find(key);
    return !v || v->is_null();
  }

  QString string(std::string_view key) const { return toQString(findString(key)); }
  std::optional<QString> optionalString(std::string_view key) const {
    if (isNull(key)) return std::nullopt;
    return string(key);
  }

  // Integers refuse fractions (1.0 too) and values outside I's range.
  template <std::integral I = qint64>
  I integer(std::string_view key) const {
    const V* v = find(key);
    if (!v) detail::throwTypeError("an integer", key);
    return detail::integerValue<I>(*v, key);
  }
  template <std::integral I = qint64>
  std::optional<I> optionalInteger(std::string_view key) const {
    const V* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    return detail::integerValue<I>(*v, key);
  }

  // Any finite JSON number, with or without a fraction.
  double number(std::string_view key) const {
    const V* v = find(key);
    if (!v) detail::throwTypeError("a number", key);
    return detail::finiteNumber(*v, key);
  }
  std::optional<double> optionalNumber(std::string_view key) const {
    if (isNull(key)) return std::nullopt;
    return number(key);
  }

  bool boolean(std::string_view key) const {
    const V* v = find(key);
    if (!v || !v->is_boolean()) detail::throwTypeError("a boolean", key);
    return v->template get<bool>();
  }
  std::optional<bool> optionalBoolean(std::string_view key) const {
    if (isNull(key)) return std::nullopt;
    return boolean(key);
  }

  // A required string read as an ISO-8601 date-time; the date parser's FormatError otherwise.
  DateTime dateTime(std::string_view key) const { return DateTime::parseIso8601(string(key)); }
  std::optional<DateTime> optionalDateTime(std::string_view key) const {
    if (isNull(key)) return std::nullopt;
    return dateTime(key);
  }

  // A required string that must be one of the names: `names` is any range of (name, value)
  // pairs whose name converts to std::string_view.
  template <typename Names>
  auto enumeration(std::string_view key, const Names& names) const {
    return lookupName(key, names, findString(key));
  }
  template <typename Names>
  auto optionalEnumeration(std::string_view key, const Names& names) const
      -> std::optional<std::remove_cvref_t<decltype(std::begin(names)->second)>> {
    const V* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    return lookupName(key, names, findString(key));
  }

  // Objects: "Expected an object" when missing, null or not an object (optional: null or missing
  // gives none).
  BasicObjectReader object(std::string_view key) const {
    const V* v = find(key);
    if (!v) detail::throwExpectedObject();
    return BasicObjectReader(*v);
  }
  std::optional<BasicObjectReader> optionalObject(std::string_view key) const {
    if (isNull(key)) return std::nullopt;
    return object(key);
  }
  // An object, or an empty one when missing or null.
  BasicObjectReader objectOrEmpty(std::string_view key) const {
    if (isNull(key)) return BasicObjectReader(detail::Access<V>::emptyObject());
    return object(key);
  }

  // Lists: "Expected a list" when missing, null or not a list.
  BasicListReader<V> list(std::string_view key) const {
    const V* v = find(key);
    if (!v) detail::throwExpectedList();
    return BasicListReader<V>(*v);
  }
  // A list, or an empty one when missing or null; "Expected a list" for any other type.
  BasicListReader<V> listOrEmpty(std::string_view key) const {
    if (isNull(key)) return BasicListReader<V>(detail::Access<V>::emptyList());
    return list(key);
  }

  // Calls fn(QString key, const V& value) for each entry in order.
  template <typename Fn>
  void forEach(Fn&& fn) const {
    detail::Access<V>::forEachMember(*_value, [&](std::string_view key, const V& value) { fn(toQString(key), value); });
  }
  qsizetype size() const { return qsizetype(_value->size()); }

 private:
  std::string_view findString(std::string_view key) const {
    const V* v = find(key);
    if (!v || !v->is_string()) detail::throwInvalid(key);
    return detail::Access<V>::text(*v);
  }

  template <typename Names>
  static auto lookupName(std::string_view key, const Names& names, std::string_view name) {
    for (const auto& [candidate, value] : names) {
      if (std::string_view(candidate) == name) return value;
    }
    detail::throwUnknownName(key, name);
  }

  const V* _value;
};

// A strict, read-only view of a JSON array; it refers to the array, which must outlive it.
template <typename V>
class BasicListReader {
 public:
  // Throws FormatError "Expected a list" when `value` is not an array.
  explicit BasicListReader(const V& value) : _value(&value) {
    if (!value.is_array()) detail::throwExpectedList();
  }

  qsizetype size() const { return qsizetype(_value->size()); }
  bool isEmpty() const { return _value->empty(); }
  const V& operator[](qsizetype index) const { return (*_value)[size_t(index)]; }
  auto begin() const { return _value->cbegin(); }
  auto end() const { return _value->cend(); }
  const V& json() const { return *_value; }

  // Reads every element as an object ("Expected an object") and collects fn's results in order.
  template <typename Fn>
  auto mapObjects(Fn&& fn) const {
    using R = std::remove_cvref_t<std::invoke_result_t<Fn&, const BasicObjectReader<V>&>>;
    std::vector<R> out;
    out.reserve(_value->size());
    for (const V& element : *_value) out.push_back(fn(BasicObjectReader<V>(element)));
    return out;
  }
  // Every element must be a string (json::TypeError otherwise).
  QStringList strings() const {
    QStringList out;
    out.reserve(size());
    for (const V& element : *_value) {
      if (!element.is_string()) detail::throwTypeError("a string", {});
      out.push_back(toQString(detail::Access<V>::text(element)));
    }
    return out;
  }
  // Every element must be a finite number (json::TypeError otherwise).
  std::vector<double> numbers() const {
    std::vector<double> out;
    out.reserve(_value->size());
    for (const V& element : *_value) out.push_back(detail::finiteNumber(element, {}));
    return out;
  }

 private:
  const V* _value;
};

using ObjectReader = BasicObjectReader<Json>;
using ListReader = BasicListReader<Json>;

extern template class BasicObjectReader<Json>;
extern template class BasicListReader<Json>;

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
