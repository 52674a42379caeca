#pragma once

namespace velmo::chats {

// Layout rules of the composer, by the room the conversation column gives it.
struct ComposerLayout {
  static constexpr double kMaxHeight = 360;
  static constexpr double kRoomyHeight = 240;   // from here on 32 px stay free above the composer
  static constexpr double kNoticeBelowFrom = 120;
  static constexpr double kMaxDockHeight = 320;

  struct Margins {
    double horizontal = 0;
    double vertical = 0;
    bool operator==(const Margins&) const = default;
  };
  // None on the desktop; on a phone 12 at the sides, and 8 above and below (4 when very short).
  static Margins panelMargins(bool desktop, double available);
  // The height the composer's content may take.
  static double heightLimit(bool desktop, double available, double safeAreaBottom);
  // The notice goes above the input row when the content has very little height.
  static bool noticeAbove(double contentLimit) { return contentLimit < kNoticeBelowFrom; }
  // Attach and emoji buttons move under the editor only on a phone with large text and room.
  static bool stacked(bool desktop, double textScale, double contentLimit);
  static double maxTextHeight(double contentLimit, bool stacked);
  // The editor shows at least one line and grows to four (or the limit, if smaller).
  static double editorHeight(double lineHeight, double contentHeight, double limit);
  // The mobile emoji dock: what the available height leaves, less a reply or edit bar.
  static double dockHeight(bool open, double available, bool hasContext, double textScale);
};

}  // namespace velmo::chats
