/*
 * Maps each icon of the enumeration to its public name, its asset file and its resource path, and
 * maps a name back to the icon. One constant table, indexed by the enumeration's number, serves
 * every lookup. The path functions build on each other: resourcePath() prefixes path(), which
 * takes its stem from assetName().
 */
#include "core/controls/icon_name.h"

namespace velmo::icons {
namespace {

struct Entry {
  const char* value;
  const char* asset;  // null: same as the value name
};

// Index order of VelmoIconName.
constexpr std::array<Entry, count> kEntries{{
    {"chat", nullptr},     {"phone", nullptr},      {"users", nullptr},     {"bookmark", nullptr},
    {"settings", nullptr}, {"language", nullptr},   {"menu", nullptr},      {"user", nullptr},
    {"search", nullptr},   {"edit", nullptr},       {"archive", nullptr},   {"close", nullptr},
    {"minimize", nullptr}, {"maximize", nullptr},   {"restore", nullptr},   {"back", nullptr},
    {"pin", nullptr},      {"bellOff", "bell-off"}, {"chevron", nullptr},   {"check", nullptr},
    {"checks", nullptr},   {"info", nullptr},       {"copy", nullptr},      {"file", nullptr},
    {"link", nullptr},     {"reply", nullptr},      {"forward", nullptr},   {"quote", nullptr},
    {"delete", "trash"},   {"moon", nullptr},       {"sun", nullptr},       {"device", nullptr},
    {"shield", nullptr},   {"bell", nullptr},       {"image", "photo"},     {"smile", nullptr},
    {"keyboard", nullptr}, {"backspace", nullptr},  {"video", nullptr},     {"more", nullptr},
    {"plus", nullptr},     {"mic", nullptr},        {"music", nullptr},     {"attachment", nullptr},
    {"play", nullptr},     {"pause", nullptr},      {"stop", nullptr},      {"lock", nullptr},
    {"fullscreen", nullptr}, {"collapse", nullptr}, {"volume", nullptr},    {"volumeOff", "volume-off"},
    {"eye", nullptr},      {"eyeOff", "eye-off"},   {"mail", nullptr},      {"key", nullptr},
    {"qr", nullptr},       {"clock", nullptr},      {"refresh", nullptr},   {"desktop", nullptr},
    {"arrow", nullptr},    {"arrowLeft", "arrow-left"}, {"arrowDown", "arrow-down"}, {"warning", nullptr},
    {"send", nullptr},     {"folder", nullptr},     {"arrowUp", "arrow-up"},
}};
// Ties the last enumerator, 66, to the count of 67. The order of the entries is not checked here:
// a new icon needs its entry at the same position as its enumerator.
static_assert(int(VelmoIconName::arrowUp) == count - 1, "the table and the enumeration must agree");

// The index is not range checked, so the name has to be a declared enumerator, not a number cast
// from elsewhere.
const Entry& entry(VelmoIconName name) { return kEntries[std::size_t(name)]; }

}  // namespace

const std::array<VelmoIconName, count>& all() {
  static const auto values = [] {
    std::array<VelmoIconName, count> out{};
    for (int i = 0; i < count; ++i) out[std::size_t(i)] = VelmoIconName(i);
    return out;
  }();
  return values;
}

QString valueName(VelmoIconName name) { return QString::fromLatin1(entry(name).value); }

// bellOff has its own asset and gives "bell-off"; chat has a null one and gives "chat".
QString assetName(VelmoIconName name) {
  const Entry& e = entry(name);
  return QString::fromLatin1(e.asset ? e.asset : e.value);
}

QString path(VelmoIconName name) {
  return QStringLiteral("assets/icons/icon-") + assetName(name) + QStringLiteral(".svg");
}

QString resourcePath(VelmoIconName name) { return QStringLiteral(":/") + path(name); }

// Compares exactly, case included, and only with value names: "delete" finds delete_, while its
// asset name "trash" finds nothing, as does an empty name.
std::optional<VelmoIconName> fromValueName(QStringView valueName) {
  for (int i = 0; i < count; ++i) {
    if (valueName == QLatin1String(kEntries[std::size_t(i)].value)) return VelmoIconName(i);
  }
  return std::nullopt;
}

}  // namespace velmo::icons
