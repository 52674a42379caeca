#pragma once

// The shown text of a date-time atom in a message: the conversation view renders it and the
// composer's date dialog previews the label it inserts, so both read it from here.

#include "features/chats/domain/text_entity.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace velmo::chats {

// `date` read in `zone` and written for the catalogue's language by the atom's format; a relative
// atom is phrased against `now` ("in 5 minutes", "2 days ago", "Now").
QString formatMessageDateTime(const l10n::AppLocalizations& catalogue, const MessageDateTime& date,
                              const QDateTime& now, const QTimeZone& zone);

// The phrase of a relative atom: whole minutes, then hours from 60 minutes, then days from 24
// hours, each truncated toward zero; a difference of zero or more reads as future.
QString formatRelativeMessageTime(const l10n::AppLocalizations& catalogue, qint64 differenceMicros);

}  // namespace velmo::chats
