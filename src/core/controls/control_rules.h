#pragma once

#include "core/controls/icon_name.h"
#include "core/theme/color_tokens.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

// The decisions of the shared controls, kept out of QML so they can be tested on their own.
// Every function takes the platform facts it depends on (desktop or mobile, animations
// disabled, ...) as plain arguments; the QML controls read them from the Theme.
namespace velmo {

enum class VelmoViewStatus : int { loading = 0, empty = 1, error = 2 };

namespace controls {

// Side of an icon button for the platform's action target (VelmoLayout::actionTarget); a filled
// button is at least 44.
int iconButtonSide(int actionTarget, bool filled);

}  // namespace controls

// Background colours of initials avatars.
struct VelmoAvatarColors {
  // Picks one of five colours by the sum of the initials' code points modulo 5.
  static QColor forInitials(const QString& initials, theme::Brightness brightness);
};

namespace controls {

// Visible text of the unread badge: the count below 100, else "99+".
QString badgeText(int count);

// The URL of a bundled asset named by data ("assets/illustrations/avatar-irva.svg", with or
// without a leading ":/" or "qrc:/"); empty for an empty name.
QString assetSource(const QString& asset);

// The leading item of a state view: an icon, or none for the progress indicator.
std::optional<VelmoIconName> stateViewIcon(VelmoViewStatus status, VelmoIconName icon,
                                           bool animationsDisabled);

// What a search field shows after its text.
enum class SearchSuffix { none, clear, shortcutHint };
SearchSuffix searchSuffix(const QString& text, bool desktop, bool shortcutHint);
// "⌘ K" on macOS, "Ctrl K" elsewhere.
QString searchShortcutHint(bool macOS);

// ---- Message bubble ----

struct CornerRadii {
  qreal topLeft = 0;
  qreal topRight = 0;
  qreal bottomRight = 0;
  qreal bottomLeft = 0;
  friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

// The bubble's base radius: 17 on desktop, 18 on mobile.
qreal bubbleRadius(bool desktop);
// Corner radii of a bubble. The sender side is the end side for outgoing bubbles and the
// start side for incoming ones; rightToLeft swaps start and end.
CornerRadii bubbleCorners(bool outgoing, bool groupedWithPrevious, bool groupedWithNext,
                          bool desktop, bool rightToLeft);
// Widest a bubble may be in an area of `available` width: 82 % (desktop) or 88 % (mobile),
// at most 560.
qreal bubbleMaxWidth(qreal available, bool desktop);
// Inner padding above the content: tighter inside a group.
qreal bubbleTopPadding(bool groupedWithPrevious);

// Single-line width of `text` in `font` when it fits on one line at most `maxWidth` wide,
// else none. The one place where the controls measure text.
using SingleLineMeasure =
    std::function<std::optional<qreal>(const QString& text, const QFont& font, qreal maxWidth)>;
std::optional<qreal> measureSingleLine(const QString& text, const QFont& font, qreal maxWidth);

struct InlineMetadataInput {
  QString text;
  QString time;
  std::optional<QString> editedLabel;
  bool inlineAllowed = true;
  bool fillWidth = false;
  bool hasStatus = false;
  std::optional<qreal> statusWidth;
  // The user's text scaling and the unscaled size of the body style (14 when it has none).
  qreal textScale = 1.0;
  std::optional<qreal> bodyFontSize;
  qreal maxWidth = 0;
  // Fonts as they are drawn (scaling applied).
  QFont bodyFont;
  QFont metadataFont;
};

struct InlineMetadataResult {
  bool placeInline = false;
  // Width of the body box when inline: the text's whole-pixel width + 2.
  qreal bodyWidth = 0;
};

// Whether the metadata goes on the text's one line. The cheap conditions are checked first,
// so multi-line texts and disallowed cases measure nothing; at most three texts are measured.
InlineMetadataResult inlineMetadata(const InlineMetadataInput& input,
                                    const SingleLineMeasure& measure = measureSingleLine);

}  // namespace controls
}  // namespace velmo
