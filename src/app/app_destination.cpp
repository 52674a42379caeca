/*
 * Maps the top-level destinations to their root paths, icons and labels, and maps paths and branch
 * indices back to destinations. Lookups by destination index a constant table with the enum value,
 * while fromPath walks all() and compares root paths. Input that matches nothing falls back to
 * chats, so callers get a usable destination for an empty path too.
 */
#include "app/app_destination.h"

#include "core/navigation/velmo_routes.h"

namespace velmo::app::destinations {

using navigation::VelmoRoutes;

namespace {

struct Row {
  AppDestination destination;
  const char* icon;
  const char16_t* english;
  const char16_t* russian;
};

// Rows must stand in the order of the enum values, because rowOf uses the value as the index; a
// swapped pair would give both destinations the wrong icon and labels.
constexpr std::array<Row, count> kRows{{
    {AppDestination::chats, "chat", u"Chats", u"Чаты"},
    {AppDestination::calls, "phone", u"Calls", u"Звонки"},
    {AppDestination::contacts, "users", u"Contacts", u"Контакты"},
    {AppDestination::saved, "bookmark", u"Saved messages", u"Избранное"},
    {AppDestination::settings, "settings", u"Settings", u"Настройки"},
}};

const Row& rowOf(AppDestination destination) { return kRows.at(size_t(destination)); }

}  // namespace

const std::array<AppDestination, count>& all() {
  static const std::array<AppDestination, count> values{AppDestination::chats, AppDestination::calls,
                                                        AppDestination::contacts, AppDestination::saved,
                                                        AppDestination::settings};
  return values;
}

QString rootPath(AppDestination destination) {
  switch (destination) {
    case AppDestination::chats:
      return VelmoRoutes::chats;
    case AppDestination::calls:
      return VelmoRoutes::calls;
    case AppDestination::contacts:
      return VelmoRoutes::contacts;
    case AppDestination::saved:
      return VelmoRoutes::saved;
    case AppDestination::settings:
      return VelmoRoutes::settings;
  }
  // Reached only by a value cast from outside the enumerators.
  return VelmoRoutes::chats;
}

QString iconName(AppDestination destination) { return QString::fromLatin1(rowOf(destination).icon); }
QString englishLabel(AppDestination destination) { return QString::fromUtf16(rowOf(destination).english); }
QString russianLabel(AppDestination destination) { return QString::fromUtf16(rowOf(destination).russian); }
QString label(AppDestination destination, bool russian) {
  return russian ? russianLabel(destination) : englishLabel(destination);
}

AppDestination fromPath(const QString& path) {
  // The saved-messages chat lives below "/chats" but belongs to the saved destination.
  const QString savedChat = VelmoRoutes::chat(QStringLiteral("saved"));
  // Tested before the loop, where "/chats" would claim this path first. The added slash keeps a
  // longer name, such as "/chats/saved2", with chats.
  if (path == savedChat || path.startsWith(savedChat + u'/')) return AppDestination::saved;
  for (AppDestination destination : all()) {
    if (path.startsWith(rootPath(destination))) return destination;
  }
  return AppDestination::chats;
}

AppDestination fromIndex(int index) {
  if (index < 0 || index >= count) return AppDestination::chats;
  return all().at(size_t(index));
}

}  // namespace velmo::app::destinations
