#pragma once

#include <QString>
#include <QStringList>

namespace velmo::chats {

// Joins the parts of a spoken label as sentences, by ". ", except that a part which already ends
// a sentence ("Хорошего дня!", "Ready?", "Soon…") is followed by a space alone: a screen reader
// must not meet doubled punctuation such as "!.". Empty parts are skipped.
QString joinSpokenSentences(const QStringList& parts);

}  // namespace velmo::chats
