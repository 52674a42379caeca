#pragma once

// Date and time labels of messages and chats, in the catalogue's language and a given local zone.
// Every function takes the instant in UTC and the zone to read it in, so callers pass the zone of
// the injectable time-zone service and tests pin both clock and zone.

#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace velmo::l10n {

// Formats `instant` in `zone` with a CLDR date-time skeleton ("Hm", "MMMd", "yMMMd", ...) through
// ICU's pattern generator for the locale "en" or "ru".
QString formatSkeleton(const QString& skeleton, const QString& localeName, const QDateTime& instant,
                       const QTimeZone& zone);

// True when both carry the same year, month and day, each read in its own zone.
bool sameDay(const QDateTime& a, const QDateTime& b);
// True when `instant` falls on the local calendar day before the one of `now` (also across a
// daylight-saving change, when that day has 23 or 25 hours).
bool isYesterday(const QDateTime& instant, const QDateTime& now, const QTimeZone& zone);

// "Hm" of the local time.
QString messageTime(const AppLocalizations& catalogue, const QDateTime& instant, const QTimeZone& zone);
// A date separator: "Today", "Yesterday", else "yMMMd".
QString messageDate(const AppLocalizations& catalogue, const QDateTime& instant, const QDateTime& now,
                    const QTimeZone& zone);
// The time of a chat row: "Hm" today, "Yesterday", else "MMMd".
QString chatRowTime(const AppLocalizations& catalogue, const QDateTime& instant, const QDateTime& now,
                    const QTimeZone& zone);

}  // namespace velmo::l10n
