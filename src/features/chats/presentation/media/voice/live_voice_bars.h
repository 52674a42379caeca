#pragma once

#include <QLineF>
#include <QList>
#include <QSizeF>

namespace velmo::chats {

// The live level strip of a recording: one vertical bar every 4 logical pixels (at least one),
// the newest level rightmost and missing levels at the left drawn at the minimum height.
struct LiveVoiceBars {
  static constexpr double kPitch = 4.0;
  static constexpr double kMinHeight = 2.0;
  static constexpr double kStroke = 2.0;

  // The bars' centre lines for `levels` (0..1, oldest first) in a strip of `size`.
  static QList<QLineF> lines(const QList<double>& levels, QSizeF size);
};

}  // namespace velmo::chats
