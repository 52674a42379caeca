#pragma once

#include <QString>

#include <array>

namespace velmo::app {

// The five top-level destinations of the signed-in application, in branch order of the router's
// shell.
enum class AppDestination { chats = 0, calls = 1, contacts = 2, saved = 3, settings = 4 };

namespace destinations {

inline constexpr int count = 5;

const std::array<AppDestination, count>& all();

// "/chats", "/calls", "/contacts", "/saved", "/settings".
QString rootPath(AppDestination destination);
// The icon name of the set: chat, phone, users, bookmark, settings.
QString iconName(AppDestination destination);
QString englishLabel(AppDestination destination);
QString russianLabel(AppDestination destination);
// The label in the catalogue's language.
QString label(AppDestination destination, bool russian);

// The destination of a location path: the saved-messages chat ("/chats/saved" and everything
// below it) is saved; otherwise the first destination whose root path is a text prefix of the
// path; otherwise chats.
AppDestination fromPath(const QString& path);

inline int branchIndex(AppDestination destination) { return int(destination); }
// The destination of a branch index; chats for an index out of range.
AppDestination fromIndex(int index);

}  // namespace destinations
}  // namespace velmo::app
