#include "core/services/message_composer_dismissal.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace velmo::services {
namespace {

TEST(MessageComposerDismissalTest, DismissesOnlyAnOpenDockThroughItsCallback) {
  MessageComposerDismissal dismissal;
  QSignalSpy changes(&dismissal, &MessageComposerDismissal::emojiOpenChanged);
  EXPECT_FALSE(dismissal.dismissEmoji());  // nothing registered

  int dismissed = 0;
  const quint64 handle = dismissal.attach([&] {
    ++dismissed;
    dismissal.updateEmojiState(false);
  });
  EXPECT_FALSE(dismissal.dismissEmoji());  // registered, but closed
  dismissal.updateEmojiState(true);
  dismissal.updateEmojiState(true);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(dismissal.dismissEmoji());
  EXPECT_EQ(dismissed, 1);
  EXPECT_FALSE(dismissal.emojiOpen());

  // Detaching with a stale handle keeps the callback; with the current one it goes and the dock
  // counts as closed.
  dismissal.updateEmojiState(true);
  const quint64 newer = dismissal.attach([&] { ++dismissed; });
  dismissal.detach(handle);
  EXPECT_TRUE(dismissal.hasDismissCallback());
  dismissal.detach(newer);
  EXPECT_FALSE(dismissal.hasDismissCallback());
  EXPECT_FALSE(dismissal.emojiOpen());
  EXPECT_FALSE(dismissal.dismissEmoji());
}

}  // namespace
}  // namespace velmo::services
