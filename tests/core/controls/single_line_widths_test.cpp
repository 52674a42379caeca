#include "core/controls/single_line_widths.h"

#include <gtest/gtest.h>

namespace velmo::controls {
namespace {

// A measurement that counts its calls: ten pixels a character, none past the width given.
struct CountingMeasure {
  int calls = 0;
  SingleLineMeasure function() {
    return [this](const QString& text, const QFont&, qreal maxWidth) -> std::optional<qreal> {
      ++calls;
      const qreal width = 10.0 * text.size();
      return width <= maxWidth ? std::optional<qreal>(width) : std::nullopt;
    };
  }
};

QFont sized(int pixels) {
  QFont font;
  font.setPixelSize(pixels);
  return font;
}

TEST(SingleLineWidths, ARepeatedMeasurementIsAnsweredFromTheCacheAndAnyOtherIsMeasured) {
  CountingMeasure counting;
  SingleLineWidths widths(counting.function());
  EXPECT_EQ(widths.measure(QStringLiteral("12:34"), sized(10), 1e6), 50);
  EXPECT_EQ(widths.measure(QStringLiteral("12:34"), sized(10), 1e6), 50);
  EXPECT_EQ(counting.calls, 1);
  // "Does not fit" is remembered too.
  EXPECT_EQ(widths.measure(QStringLiteral("a long body"), sized(15), 40), std::nullopt);
  EXPECT_EQ(widths.measure(QStringLiteral("a long body"), sized(15), 40), std::nullopt);
  EXPECT_EQ(counting.calls, 2);
  // Another text, font or width is another measurement.
  widths.measure(QStringLiteral("12:35"), sized(10), 1e6);
  widths.measure(QStringLiteral("12:34"), sized(12), 1e6);
  EXPECT_EQ(widths.measure(QStringLiteral("a long body"), sized(15), 400), 110);
  EXPECT_EQ(counting.calls, 5);
}

TEST(SingleLineWidths, TheLeastRecentlyUsedWidthMakesRoom) {
  CountingMeasure counting;
  SingleLineWidths widths(counting.function());
  const QFont font = sized(15);
  const auto body = [](std::size_t i) { return QStringLiteral("message %1").arg(i); };
  // The time label is asked for by every bubble, between bodies that are each asked for once:
  // it stays however many bodies pass.
  for (std::size_t i = 0; i < 3 * SingleLineWidths::kCapacity; ++i) {
    widths.measure(QStringLiteral("12:34"), font, 1e6);
    widths.measure(body(i), font, 1e6);
  }
  EXPECT_EQ(counting.calls, 1 + 3 * int(SingleLineWidths::kCapacity));
  // The most recent bodies are kept, up to the capacity; the oldest of them then goes.
  const int before = counting.calls;
  for (std::size_t i = 2 * SingleLineWidths::kCapacity + 2; i < 3 * SingleLineWidths::kCapacity; ++i)
    widths.measure(body(i), font, 1e6);
  EXPECT_EQ(counting.calls, before);
  widths.measure(body(0), font, 1e6);
  EXPECT_EQ(counting.calls, before + 1);
}

}  // namespace
}  // namespace velmo::controls
