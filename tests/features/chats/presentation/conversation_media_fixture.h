#pragma once

// A conversation showing every kind of attachment view: an album of two pictures, a video, a
// song, a voice note and a document. The pictures and the video's poster are kept in
// mediaFixtureStore (make it the account's store with mediaStoreOverride); the song, the voice
// note and the document have no stored bytes.

#include <QString>

namespace velmo::chats {
class MockChatRepository;
}

namespace velmo::test {

// Sends into `chatId`, in this order: the album "harbour.jpg" + "pier.jpg" (or, without `album`,
// the two as photos of their own), "waves.mp4" (0:42), "morning-song.mp3", a voice note of 4.2 s
// and "itinerary.pdf". Waits for each.
void seedConversationMedia(chats::MockChatRepository& repository, const QString& chatId, bool album = true);

}  // namespace velmo::test
