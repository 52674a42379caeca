// The flight coordinator: which sends never fly (in the order they are refused), the 2 s wait for
// a bubble, a bubble without a destination, landing, and the cancellations by a window resize,
// the application leaving the foreground and animations switched off.
#include "features/chats/presentation/composer/outgoing_message_transition_coordinator.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace velmo::chats {
namespace {

// Drives the coordinator directly, with real Qt Quick items but no QML. flightMessage builds a
// plain text send whose arguments can each spoil one condition, and FlightFixture supplies the
// window, the geometry and the fake timers and lifecycle. A flight is registered by prepare, gets
// its destination from attachTarget and ends by cancel, by a timer or by an event from the window,
// the lifecycle or the animation setting. The tests follow it by message id and count
// flightsChanged to see how often listeners are told. Time passes when a test calls advance, so no
// test waits in real time.
ChatMessagePtr flightMessage(const QString& id, bool outgoing = true, ChatMessageStatus status = ChatMessageStatus::sending,
                       const QString& chatId = QStringLiteral("c1"), bool attachment = false) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.chatId = chatId;
  fields.text = QStringLiteral("hello");
  fields.createdAt = DateTime::utc(2026, 6, 10, 12);
  fields.outgoing = outgoing;
  fields.status = status;
  if (attachment) fields.attachment = MessageAttachment::create({.name = QStringLiteral("a.png")});
  return ChatMessage::create(fields);
}

// Member order matters: the coordinator is declared after the window, the items and the fakes, so
// it is destroyed before the objects it was given.
struct FlightFixture {
  QQuickWindow window;
  QQuickItem overlay;
  QQuickItem composer;
  QQuickItem bubble;
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
  OutgoingMessageTransitionCoordinator coordinator;
  const QRectF source{20, 700, 400, 40};

  FlightFixture() {
    window.resize(800, 800);
    // The overlay sits at the origin of the content item and fills the window, so a bubble has the
    // same coordinates in both. That is why the tests can expect the bubble's own geometry as the
    // destination.
    overlay.setParentItem(window.contentItem());
    overlay.setSize({800, 800});
    composer.setParentItem(window.contentItem());
    composer.setSize({400, 40});
    bubble.setParentItem(window.contentItem());
    bubble.setPosition({500, 300});
    bubble.setSize({200, 36});
    coordinator.setTimers(timers);
    coordinator.setLifecycle(lifecycle);
    // Matches the default chat of flightMessage; a message from "c2" therefore belongs to another
    // chat.
    coordinator.setChatId(QStringLiteral("c1"));
    coordinator.setOverlay(&overlay);
  }
  ~FlightFixture() {
    coordinator.dispose();
    // Runs whatever timers are still queued after dispose, while the coordinator and the items
    // still exist, so a callback that outlived the disposal would run here.
    timers->advance(5000);
  }
};

TEST(OutgoingFlightTest, SendsThatNeverFly) {
  struct Case {
    const char* name;
    ChatMessagePtr message;
    QRectF source;
    bool animationsDisabled = false;
  };
  const QRectF good(20, 700, 400, 40);
  // An infinite width is not empty for QRectF, since it is greater than zero, so this row needs a
  // check of its own beside the zero width row.
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"incoming", flightMessage("m", false), good},
      {"another chat", flightMessage("m", true, ChatMessageStatus::sending, QStringLiteral("c2")), good},
      {"already sent", flightMessage("m", true, ChatMessageStatus::sent), good},
      {"with an attachment", flightMessage("m", true, ChatMessageStatus::sending, QStringLiteral("c1"), true), good},
      {"empty rectangle", flightMessage("m"), QRectF(20, 700, 0, 40)},
      {"infinite rectangle", flightMessage("m"), QRectF(20, 700, inf, 40)},
      {"animations off", flightMessage("m"), good, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row: the rows share the id "m", and a flight left over from one row
    // would make the next refuse for the wrong reason.
    FlightFixture f;
    f.coordinator.setAnimationsDisabled(c.animationsDisabled);
    EXPECT_FALSE(f.coordinator.prepare(c.message, c.source, &f.composer));
    EXPECT_FALSE(f.coordinator.contains(QStringLiteral("m")));
  }
  FlightFixture f;
  // The spy sees both prepare calls below; a count of one shows that the refused duplicate sends
  // no notification.
  QSignalSpy changes(&f.coordinator, &OutgoingMessageTransitionCoordinator::flightsChanged);
  EXPECT_TRUE(f.coordinator.prepare(flightMessage("m"), f.source, &f.composer));
  EXPECT_FALSE(f.coordinator.prepare(flightMessage("m"), f.source, &f.composer));  // one flight per id
  EXPECT_EQ(changes.size(), 1);
  EXPECT_TRUE(f.coordinator.flightHidden(QStringLiteral("m")));
}

TEST(OutgoingFlightTest, APendingFlightEndsAfterTwoSeconds) {
  FlightFixture f;
  ASSERT_TRUE(f.coordinator.prepare(flightMessage("m"), f.source, &f.composer));
  // 1999 ms leaves the flight waiting and one more makes 2000, which pins the deadline from both
  // sides.
  f.timers->advance(1999);
  EXPECT_TRUE(f.coordinator.contains(QStringLiteral("m")));
  f.timers->advance(1);
  EXPECT_FALSE(f.coordinator.contains(QStringLiteral("m")));
}

TEST(OutgoingFlightTest, AttachedBubbleFliesUntilItLands) {
  FlightFixture f;
  ASSERT_TRUE(f.coordinator.prepare(flightMessage("m"), f.source, &f.composer));
  f.coordinator.attachTarget(QStringLiteral("m"), &f.bubble);
  EXPECT_EQ(f.coordinator.running(), QStringList{QStringLiteral("m")});
  EXPECT_EQ(f.coordinator.destinationOf(QStringLiteral("m")), QRectF(500, 300, 200, 36));
  EXPECT_EQ(f.coordinator.flightOf(QStringLiteral("m")).value("source").toRectF(), f.source);
  // Attached: the 2 s wait for a bubble no longer applies; the copy has its flight and a margin.
  f.timers->advance(2000);
  EXPECT_TRUE(f.coordinator.contains(QStringLiteral("m")));
  // The destination moves with the bubble.
  f.bubble.setY(280);
  // No second attachTarget is needed: the coordinator reads the new position after a plain move of
  // the item.
  EXPECT_EQ(f.coordinator.destinationOf(QStringLiteral("m")).top(), 280);
  f.coordinator.cancel(QStringLiteral("m"));  // landed
  EXPECT_FALSE(f.coordinator.flightHidden(QStringLiteral("m")));

  // A copy that never reports its landing still ends.
  ASSERT_TRUE(f.coordinator.prepare(flightMessage("n"), f.source, &f.composer));
  f.coordinator.attachTarget(QStringLiteral("n"), &f.bubble);
  // The full duration plus 2000 ms is an upper bound for the fallback; the exact margin is not
  // fixed here.
  f.timers->advance(f.coordinator.duration() + 2000);
  EXPECT_FALSE(f.coordinator.contains(QStringLiteral("n")));
}

TEST(OutgoingFlightTest, ABubbleWithoutADestinationEndsTheFlight) {
  FlightFixture f;
  ASSERT_TRUE(f.coordinator.prepare(flightMessage("m"), f.source, &f.composer));
  // The size is cleared before attaching, so the flight must end inside attachTarget itself; no
  // time is advanced.
  f.bubble.setSize({0, 0});
  f.coordinator.attachTarget(QStringLiteral("m"), &f.bubble);
  EXPECT_FALSE(f.coordinator.contains(QStringLiteral("m")));
}

TEST(OutgoingFlightTest, ResizeBackgroundAndReducedMotionEndEveryFlight) {
  FlightFixture f;
  QSignalSpy changes(&f.coordinator, &OutgoingMessageTransitionCoordinator::flightsChanged);
  // Leaves "a" attached and "b" still waiting for its bubble, so each cancellation below has to
  // reach both states.
  const auto two = [&] {
    f.coordinator.prepare(flightMessage("a"), f.source, &f.composer);
    f.coordinator.prepare(flightMessage("b"), f.source, &f.composer);
    f.coordinator.attachTarget(QStringLiteral("a"), &f.bubble);
  };
  two();
  // Preparing the pair has already notified, so the spy is emptied to count the resize alone.
  changes.clear();
  f.window.resize(700, 800);
  EXPECT_FALSE(f.coordinator.contains(QStringLiteral("a")) || f.coordinator.contains(QStringLiteral("b")));
  EXPECT_EQ(changes.size(), 1);  // one notification for all of them

  two();
  f.lifecycle->setState(platform::AppLifecycle::State::Paused);
  EXPECT_FALSE(f.coordinator.contains(QStringLiteral("a")) || f.coordinator.contains(QStringLiteral("b")));
  f.lifecycle->setState(platform::AppLifecycle::State::Resumed);

  two();
  f.coordinator.setAnimationsDisabled(true);
  EXPECT_FALSE(f.coordinator.contains(QStringLiteral("a")) || f.coordinator.contains(QStringLiteral("b")));

  // Once disposed nothing is registered and nobody is told.
  f.coordinator.setAnimationsDisabled(false);
  // The fixture's destructor calls dispose again, so a second call has to be harmless.
  f.coordinator.dispose();
  changes.clear();
  EXPECT_FALSE(f.coordinator.prepare(flightMessage("c"), f.source, &f.composer));
  EXPECT_EQ(changes.size(), 0);
}

}  // namespace
}  // namespace velmo::chats
