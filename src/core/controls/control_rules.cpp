/*
 * Computes the looks of the controls from plain values, without mutable state: avatar colours,
 * badge and search texts, bubble shape and width, icon choice and asset paths. The longest rule,
 * inlineMetadata, decides whether a bubble's metadata shares the line of its text. It receives the
 * measuring as a function, so a caller can pass a caching one or measureSingleLine, which lays the
 * text out afresh.
 */
#include "core/controls/control_rules.h"

#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace velmo {

QColor VelmoAvatarColors::forInitials(const QString& initials, theme::Brightness brightness) {
  static const QColor light[] = {QColor(0xC5, 0xD6, 0xCA), QColor(0xD7, 0xCD, 0xDF), QColor(0xD7, 0xDB, 0xC5),
                                 QColor(0xCE, 0xD9, 0xD0), QColor(0xE7, 0xC9, 0xC0)};
  static const QColor darkColors[] = {QColor(0x6F, 0x8E, 0x7E), QColor(0x64, 0x57, 0x6F), QColor(0x72, 0x7A, 0x60),
                                      QColor(0x78, 0x84, 0x7A), QColor(0x9D, 0x76, 0x70)};
  // Code points, not UTF-16 units: "😀" counts once with its full value. An unpaired surrogate
  // counts with its own unit value.
  quint64 sum = 0;
  const qsizetype size = initials.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = initials.at(i);
    if (c.isHighSurrogate() && i + 1 < size && initials.at(i + 1).isLowSurrogate()) {
      sum += QChar::surrogateToUcs4(c, initials.at(i + 1));
      ++i;
    } else {
      sum += c.unicode();
    }
  }
  // "AB" gives 65 + 66 = 131, and 131 % 5 = 1 picks the second colour. Empty initials give the
  // first. Both tables need exactly as many entries as the divisor.
  const std::size_t index = std::size_t(sum % 5);
  return brightness == theme::Brightness::dark ? darkColors[index] : light[index];
}

namespace controls {

// Only a filled button has the lower bound: a target of 36 gives 44 filled and 36 unfilled.
int iconButtonSide(int actionTarget, bool filled) { return filled ? std::max(44, actionTarget) : actionTarget; }

QString badgeText(int count) {
  // 99 is shown as it is, 100 becomes "99+".
  return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

std::optional<VelmoIconName> stateViewIcon(VelmoViewStatus status, VelmoIconName icon,
                                           bool animationsDisabled) {
  switch (status) {
    case VelmoViewStatus::loading:
      // No icon while animations run; with animations disabled the given icon takes that place.
      if (!animationsDisabled) return std::nullopt;
      return icon;
    case VelmoViewStatus::error:
      return VelmoIconName::info;
    case VelmoViewStatus::empty:
      return icon;
  }
  return icon;
}

SearchSuffix searchSuffix(const QString& text, bool desktop, bool shortcutHint) {
  if (!text.isEmpty()) return SearchSuffix::clear;
  if (desktop && shortcutHint) return SearchSuffix::shortcutHint;
  return SearchSuffix::none;
}

QString searchShortcutHint(bool macOS) {
  return macOS ? QStringLiteral("\u2318 K") : QStringLiteral("Ctrl K");
}

qreal bubbleRadius(bool desktop) { return desktop ? 17 : 18; }

CornerRadii bubbleCorners(bool outgoing, bool groupedWithPrevious, bool groupedWithNext,
                          bool desktop, bool rightToLeft) {
  const qreal r = bubbleRadius(desktop);
  const qreal senderTop = groupedWithPrevious ? 6 : r;
  const qreal senderBottom = groupedWithNext ? 6 : 5;
  // Outgoing bubbles sit at the end side; in left-to-right text that is the right.
  const bool senderOnRight = outgoing != rightToLeft;
  // The radii run clockwise from the top left. An ungrouped outgoing desktop bubble in
  // left-to-right text gets 17, 17, 5, 17; grouped on both sides it gets 17, 6, 6, 17.
  CornerRadii radii;
  if (senderOnRight) {
    radii = {r, senderTop, senderBottom, r};
  } else {
    radii = {senderTop, r, r, senderBottom};
  }
  return radii;
}

qreal bubbleMaxWidth(qreal available, bool desktop) {
  if (!(available > 0)) return 0;  // also NaN
  // On desktop 500 gives 410, while 1000 would give 820 and is cut to 560.
  return std::min(available * (desktop ? 0.82 : 0.88), qreal(560));
}

qreal bubbleTopPadding(bool groupedWithPrevious) { return groupedWithPrevious ? 4 : 8; }

std::optional<qreal> measureSingleLine(const QString& text, const QFont& font, qreal maxWidth) {
  // The layout lives on the stack, so it is released on every path out of here.
  QTextLayout layout(text, font);
  QTextOption option;
  // Breaking inside a word as a last resort makes an overlong word spill onto a second line, which
  // the length check below then notices.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(Qt::LayoutDirectionAuto);
  layout.setTextOption(option);
  layout.setCacheEnabled(false);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (!line.isValid()) {
    layout.endLayout();
    return qreal(0);
  }
  line.setLineWidth(maxWidth);
  const bool fits = line.textStart() + line.textLength() >= text.size();
  const qreal width = line.naturalTextWidth();
  layout.endLayout();
  // The width is checked too, because a line can hold all the text and still be too wide, as with
  // one character that cannot be broken.
  if (!fits || width > maxWidth) return std::nullopt;
  return width;
}

InlineMetadataResult inlineMetadata(const InlineMetadataInput& in, const SingleLineMeasure& measure) {
  const InlineMetadataResult no;
  // 1-5: the conditions that need no measuring.
  if (!in.inlineAllowed || in.fillWidth) return no;
  if (in.text.isEmpty() || in.text.contains(QChar(u'\n')) || in.text.contains(QChar(u'\r'))) return no;
  if (in.hasStatus && !in.statusWidth) return no;
  const qreal size = in.bodyFontSize.value_or(14);
  // For a positive size this limits the scale alone: with 14 the bound is 17.5, so a scale of 1.25
  // passes and 1.3 does not.
  if (size * in.textScale > 1.25 * size) return no;
  const qreal available = in.maxWidth - 24;
  if (!std::isfinite(available) || available <= 0) return no;

  // 6: the text on one line.
  const auto textWidth = measure(in.text, in.bodyFont, available);
  if (!textWidth) return no;
  // Rounded up, so a fractional width cannot leave the box narrower than its text.
  const qreal w = std::ceil(*textWidth);

  // 7: the metadata row.
  qreal metadata = 0;
  int texts = 0;
  // Metadata texts are laid out without a width limit (one line each).
  const qreal unbounded = 1e6;
  for (const QString* piece : {in.editedLabel ? &*in.editedLabel : nullptr, &in.time}) {
    // Only a missing edited label is skipped; an empty time still counts as a text and brings its
    // gap.
    if (!piece) continue;
    const auto width = measure(*piece, in.metadataFont, unbounded);
    if (!width) return no;
    metadata += *width;
    ++texts;
  }
  // The gap lies between texts: none for the time alone, 8 with an edited label.
  metadata += 8 * std::max(0, texts - 1);
  // The early return for a status without a width makes this dereference valid.
  if (in.hasStatus) metadata += 8 + *in.statusWidth;

  // 8: everything on the line.
  if (8 + (w + 2) + metadata > available) return no;
  // Example: maxWidth 324 leaves 300. Text of 200.4 becomes 201, a time of 30 and a status of 16
  // make 30 + 8 + 16 = 54, and 8 + 203 + 54 = 265 fits, so bodyWidth is 203.
  return {true, w + 2};
}

QString assetSource(const QString& asset) {
  // Without this an empty name would turn into the bare root "qrc:/".
  if (asset.isEmpty()) return {};
  QString path = asset;
  // "qrc:/a.svg", ":/a.svg" and "a.svg" all end as "qrc:/a.svg": the scheme goes first, then the
  // leading colons and slashes.
  if (path.startsWith(QLatin1String("qrc:"))) path.remove(0, 4);
  while (path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  return QStringLiteral("qrc:/") + path;
}

}  // namespace controls
}  // namespace velmo
