/*
 * Builds the application's mapping from router screen names to a QML source and its fixed
 * properties, and answers lookups in it. defaults() fills a fresh table through set(), with the
 * sources made by shellQml() and most rows shaped by placeholder(). Each call returns its own
 * table by value, so replacing a row in one leaves the others as they were.
 */
#include "app/screen_table.h"

#include "app/router/app_routes.h"

namespace velmo::app {

using router::ScreenNames;

namespace {

// Plain concatenation: "AppLayout.qml" becomes "qrc:/Velmo/App/AppLayout.qml", so pass the bare
// file name without a leading slash.
QUrl shellQml(const QString& file) { return QUrl(QStringLiteral("qrc:/Velmo/App/") + file); }

// A plain page titled with the screen's name, until the feature that builds it arrives.
// `back`: "pop" for pages above another page, "settings" for the settings pages (which leave to
// the settings home), empty for the root page of a destination.
ScreenComponent placeholder(const QString& english, const QString& russian, const QString& back = {}) {
  // Every placeholder shares one QML file and differs only in these properties; both titles are
  // passed along, so the language is not chosen here.
  return ScreenComponent{shellQml(QStringLiteral("PlaceholderScreen.qml")),
                         {{QStringLiteral("titleEnglish"), english},
                          {QStringLiteral("titleRussian"), russian},
                          {QStringLiteral("backBehaviour"), back}}};
}

}  // namespace

ScreenTable ScreenTable::defaults() {
  ScreenTable table;
  const QString pop = QStringLiteral("pop");
  const QString settings = QStringLiteral("settings");
  // These three rows have QML files of their own and need no fixed properties. No row is made for
  // miniPlayerSlot, so find() returns nullopt for it until set() adds one.
  table.set(ScreenNames::appLayout, {shellQml(QStringLiteral("AppLayout.qml")), {}});
  table.set(ScreenNames::failure, {shellQml(QStringLiteral("RouterFailureScreen.qml")), {}});
  table.set(ScreenNames::auth, {shellQml(QStringLiteral("AuthPlaceholderScreen.qml")), {}});
  table.set(ScreenNames::chats, placeholder(QStringLiteral("Chats"), QStringLiteral("Чаты")));
  table.set(ScreenNames::profile, placeholder(QStringLiteral("Contact profile"), QStringLiteral("Профиль собеседника"), pop));
  table.set(ScreenNames::calls, placeholder(QStringLiteral("Calls"), QStringLiteral("Звонки")));
  table.set(ScreenNames::contacts, placeholder(QStringLiteral("Contacts"), QStringLiteral("Контакты")));
  table.set(ScreenNames::saved, placeholder(QStringLiteral("Saved messages"), QStringLiteral("Избранное")));
  table.set(ScreenNames::settingsHome, placeholder(QStringLiteral("Settings"), QStringLiteral("Настройки")));
  table.set(ScreenNames::storage,
            placeholder(QStringLiteral("Storage usage"), QStringLiteral("Использование памяти"), settings));
  table.set(ScreenNames::language, placeholder(QStringLiteral("Language"), QStringLiteral("Язык"), settings));
  table.set(ScreenNames::devices, placeholder(QStringLiteral("Devices"), QStringLiteral("Устройства"), settings));
  table.set(ScreenNames::notifications,
            placeholder(QStringLiteral("Notifications"), QStringLiteral("Уведомления"), settings));
  table.set(ScreenNames::appearance, placeholder(QStringLiteral("Appearance"), QStringLiteral("Оформление"), settings));
  table.set(ScreenNames::interfacePreview,
            placeholder(QStringLiteral("Interface preview"), QStringLiteral("Предпросмотр интерфейса"), pop));
  return table;
}

std::optional<ScreenComponent> ScreenTable::find(const QString& screenName) const {
  const auto it = _components.constFind(screenName);
  // An unknown name is an ordinary result, not an error; the caller must check the optional before
  // using it.
  if (it == _components.cend()) return std::nullopt;
  // Returns a copy, so a later set() cannot change or invalidate what the caller holds.
  return *it;
}

void ScreenTable::set(const QString& screenName, ScreenComponent component) {
  _components.insert(screenName, std::move(component));
}

}  // namespace velmo::app
