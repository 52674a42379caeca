#pragma once

// Shared material for the profile's pictures and window tests: a chat with pictures, videos,
// files, music, voice messages and links.

#include <QString>

namespace velmo::chats {
class MockChatRepository;
}

namespace velmo::test {

// Sends into `chatId`: two pictures, a video (both kept in mediaFixtureStore), a picture and a song
// sent as files, a document, a song, a voice message, and texts linking two sites (one of them
// twice). Waits for each.
void seedSharedMedia(chats::MockChatRepository& repository, const QString& chatId);

}  // namespace velmo::test
