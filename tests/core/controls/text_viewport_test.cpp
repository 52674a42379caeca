// A message bubble's texts that start empty do not watch the scrolling view around them: a
// history would otherwise walk every row down to them in every scrolled frame. A text made
// long keeps the watch Qt gives it, so only its lines in view are drawn.
#include "core/controls/text_viewport.h"

#include "qml_fixture.h"

namespace velmo::test {
namespace {

bool watches(QQuickItem* item) { return item->flags().testFlag(QQuickItem::ItemObservesViewport); }

class TextViewport : public QmlFixture {};

TEST_F(TextViewport, ABubblesEmptyTextsDoNotWatchTheView) {
  // A formatted body of the owner's: no plain body is made at all; no sender, not edited: neither
  // label is made.
  QQuickItem* bubble = load(
      "VelmoMessageBubble { width: 500; text: 'formatted'; time: '12:35'; "
      "content: Component { Text { text: 'x' } } }");
  ASSERT_NE(bubble, nullptr);
  for (const char* name : {"bubble-body", "bubble-sender", "bubble-edited"}) {
    EXPECT_EQ(child(bubble, name), nullptr) << name;
  }
  QQuickItem* time = child(bubble, "bubble-time");
  ASSERT_NE(time, nullptr);
  EXPECT_FALSE(watches(time));

  // Shown later, long, and empty again: each time as Qt decides for a text set; emptied, the
  // label stays for the next name, hidden.
  const QString longName(controls::TextViewportQml::kLargeText + 1, QLatin1Char('a'));
  bubble->setProperty("senderName", longName);
  drainEvents();
  QQuickItem* sender = child(bubble, "bubble-sender");
  ASSERT_NE(sender, nullptr);
  EXPECT_TRUE(watches(sender));
  EXPECT_TRUE(sender->isVisible());
  bubble->setProperty("senderName", QString());
  drainEvents();
  ASSERT_EQ(child(bubble, "bubble-sender"), sender);
  EXPECT_FALSE(watches(sender));
  EXPECT_FALSE(sender->isVisible());

  // A plain bubble's body that starts empty does not watch either.
  QQuickItem* plain = load("VelmoMessageBubble { width: 500; time: '12:35' }");
  ASSERT_NE(plain, nullptr);
  QQuickItem* body = child(plain, "bubble-body");
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(watches(body));
}

TEST_F(TextViewport, ALongTextKeepsItsWatch) {
  QQuickItem* text = load("Text { text: 'a'.repeat(10001) }");
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(watches(text));
  controls::TextViewportQml().settle(text);
  EXPECT_TRUE(watches(text));

  QQuickItem* empty = load("Text {}");
  ASSERT_NE(empty, nullptr);
  controls::TextViewportQml().settle(empty);
  EXPECT_FALSE(watches(empty));
  controls::TextViewportQml().settle(nullptr);
}

}  // namespace
}  // namespace velmo::test
