#pragma once

// A chat that holds every kind of formatting a message can carry, for pictures and view tests:
// styles, inline code, a code block with its language, a spoiler, a long collapsible quote, date
// atoms (one relative), links, an e-mail address, a phone number and a user tag.

#include <QString>

namespace velmo::chats {
class MockChatRepository;
}

namespace velmo::test {

// The chat the formatting messages go to ("Saved messages").
inline const QString kFormattingChatId = QStringLiteral("saved");

// Sends the formatting messages into the saved-messages chat of `repository` (waits for each).
void seedFormattingChat(chats::MockChatRepository& repository, qint64 nowUnixSeconds);

}  // namespace velmo::test
