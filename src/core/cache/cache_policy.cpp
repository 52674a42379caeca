/*
 * Converts cache limits and retentions between enum values, stored names and real amounts, and
 * reads and writes the policy as JSON text. The two name tables serve both directions, so what
 * encode() writes is looked up in the same rows by decode(). Decoding falls back in two steps: a
 * bad envelope gives the whole default policy, while a bad member costs only that member.
 */
#include "core/cache/cache_policy.h"

#include "core/errors/errors.h"
#include "core/json/json.h"

#include <array>
#include <utility>

namespace velmo::cache {

namespace {

// 64 bits wide because 2048 MiB is 2,147,483,648 bytes, one more than a 32-bit int can hold.
constexpr qint64 kMiB = 1024 * 1024;

// These strings are what stored preferences contain: after renaming one, texts with the old name
// decode to the default limit. A new enumerator needs a row here as well as a case in
// cacheLimitBytes().
const std::array<std::pair<const char*, CacheLimit>, 5> kLimits{{
    {"small", CacheLimit::small},
    {"medium", CacheLimit::medium},
    {"large", CacheLimit::large},
    {"extraLarge", CacheLimit::extraLarge},
    {"unlimited", CacheLimit::unlimited},
}};

const std::array<std::pair<const char*, CacheRetention>, 4> kRetentions{{
    {"day", CacheRetention::day},
    {"week", CacheRetention::week},
    {"month", CacheRetention::month},
    {"forever", CacheRetention::forever},
}};

template <typename Table, typename E>
QString nameIn(const Table& table, E value) {
  for (const auto& [name, candidate] : table) {
    if (candidate == value) return QString::fromLatin1(name);
  }
  // A value without a row gives a null string, which valueIn() matches to nothing.
  return {};
}

template <typename Table>
auto valueIn(const Table& table, const QString& name) -> std::optional<typename Table::value_type::second_type> {
  for (const auto& [candidate, value] : table) {
    // The comparison is exact and case-sensitive: "Large" does not find "large".
    if (name == QLatin1String(candidate)) return value;
  }
  return std::nullopt;
}

// The stored version must be the number 1 (1.0 is the same number).
bool isVersionOne(const json::Json& value) {
  // Reads the number in the signedness it is held in, so a huge unsigned value is not squeezed
  // into a signed type before the comparison.
  if (value.is_number_integer()) return value.is_number_unsigned() ? value.get<quint64>() == 1 : value.get<qint64>() == 1;
  if (value.is_number_float()) return value.get<double>() == 1.0;
  // Other types are refused, even the string "1" and the boolean true.
  return false;
}

template <typename Table>
auto memberName(const json::Json& object, const char* key, const Table& table)
    -> std::optional<typename Table::value_type::second_type> {
  const auto it = object.find(key);
  // The type check must come before get_ref(), which throws on a value that is not a string; this
  // way a number or null counts as a missing name.
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return valueIn(table, json::toQString(it->template get_ref<const std::string&>()));
}

}  // namespace

std::optional<qint64> cacheLimitBytes(CacheLimit limit) {
  switch (limit) {
    case CacheLimit::small: return 128 * kMiB;
    case CacheLimit::medium: return 512 * kMiB;
    case CacheLimit::large: return 1024 * kMiB;
    case CacheLimit::extraLarge: return 2048 * kMiB;
    case CacheLimit::unlimited: return std::nullopt;
  }
  // Reached only by a value outside the enumerators, which then counts as unlimited.
  return std::nullopt;
}

std::optional<std::chrono::seconds> cacheRetentionDuration(CacheRetention retention) {
  using std::chrono::seconds;
  constexpr qint64 kDay = 86400;
  switch (retention) {
    case CacheRetention::day: return seconds(kDay);
    case CacheRetention::week: return seconds(7 * kDay);
    // A month is a fixed 30 days, 2,592,000 seconds, whatever the calendar says.
    case CacheRetention::month: return seconds(30 * kDay);
    case CacheRetention::forever: return std::nullopt;
  }
  return std::nullopt;
}

QString cacheLimitName(CacheLimit limit) { return nameIn(kLimits, limit); }
QString cacheRetentionName(CacheRetention retention) { return nameIn(kRetentions, retention); }
std::optional<CacheLimit> cacheLimitFromName(const QString& name) { return valueIn(kLimits, name); }
std::optional<CacheRetention> cacheRetentionFromName(const QString& name) { return valueIn(kRetentions, name); }

QString CachePolicyCodec::encode(const CachePolicy& policy) {
  const json::Json record{
      {"version", 1},
      {"limit", cacheLimitName(policy.limit)},
      {"retention", cacheRetentionName(policy.retention)},
  };
  return QString::fromUtf8(json::encode(record));
}

CachePolicy CachePolicyCodec::decode(const std::optional<QString>& text) {
  if (!text) return CachePolicy::defaults();
  json::Json value;
  try {
    value = json::decode(text->toUtf8());
  } catch (const FormatError&) {
    return CachePolicy::defaults();
  }
  if (!value.is_object()) return CachePolicy::defaults();
  const auto version = value.find("version");
  // Checked before the members are read, so {"limit":"large"} without a version gives medium and
  // week, not large.
  if (version == value.end() || !isVersionOne(*version)) return CachePolicy::defaults();
  CachePolicy policy;
  // Each member falls back alone: version 1 with limit "huge" and retention "day" gives medium and
  // day. The two fallbacks repeat the initializers of CachePolicy and must change together with
  // them.
  policy.limit = memberName(value, "limit", kLimits).value_or(CacheLimit::medium);
  policy.retention = memberName(value, "retention", kRetentions).value_or(CacheRetention::week);
  return policy;
}

}  // namespace velmo::cache
