/*
 * Checks the plain C++ rules behind the shared controls without loading any QML: icon names and
 * assets, button sizes, avatar colours, badge and search texts, bubble geometry and focus
 * scrolling. The usual shape is a table of rows run through one function, with a streamed label
 * that names the row that failed. The bubble metadata rule is tested three ways: with a fake
 * measurer whose widths are fixed, with real fonts, and through the layout object that keeps
 * earlier measurements. FakeMeasure and baseInput supply the shared starting point, so the numbers
 * in the rows depend on the values set there.
 */
#include "core/controls/bubble_metadata_layout.h"
#include "core/controls/control_rules.h"
#include "core/controls/focus_reveal.h"
#include "core/controls/icon_name.h"
#include "core/platform/target_platform.h"
#include "core/theme/layout_motion.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include "support/test_support.h"

using namespace velmo;
using namespace velmo::controls;

namespace {

// ---- icon set ----

TEST(IconSet, ValuesAndAssetNamesInIndexOrder) {
  // The whole table, in index order: value name, then asset name when it differs.
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"chat", "chat"}, {"phone", "phone"}, {"users", "users"}, {"bookmark", "bookmark"}, {"settings", "settings"},
      {"language", "language"}, {"menu", "menu"}, {"user", "user"}, {"search", "search"}, {"edit", "edit"},
      {"archive", "archive"}, {"close", "close"}, {"minimize", "minimize"}, {"maximize", "maximize"}, {"restore", "restore"},
      {"back", "back"}, {"pin", "pin"}, {"bellOff", "bell-off"}, {"chevron", "chevron"}, {"check", "check"},
      {"checks", "checks"}, {"info", "info"}, {"copy", "copy"}, {"file", "file"}, {"link", "link"},
      {"reply", "reply"}, {"forward", "forward"}, {"quote", "quote"}, {"delete", "trash"}, {"moon", "moon"},
      {"sun", "sun"}, {"device", "device"}, {"shield", "shield"}, {"bell", "bell"}, {"image", "photo"},
      {"smile", "smile"}, {"keyboard", "keyboard"}, {"backspace", "backspace"}, {"video", "video"}, {"more", "more"},
      {"plus", "plus"}, {"mic", "mic"}, {"music", "music"}, {"attachment", "attachment"}, {"play", "play"},
      {"pause", "pause"}, {"stop", "stop"}, {"lock", "lock"}, {"fullscreen", "fullscreen"}, {"collapse", "collapse"},
      {"volume", "volume"}, {"volumeOff", "volume-off"}, {"eye", "eye"}, {"eyeOff", "eye-off"}, {"mail", "mail"},
      {"key", "key"}, {"qr", "qr"}, {"clock", "clock"}, {"refresh", "refresh"}, {"desktop", "desktop"},
      {"arrow", "arrow"}, {"arrowLeft", "arrow-left"}, {"arrowDown", "arrow-down"}, {"warning", "warning"}, {"send", "send"},
      {"folder", "folder"}, {"arrowUp", "arrow-up"},
  };
  // The loop below indexes both lists with one counter, so a length mismatch must stop the test
  // here; going on could read past the end of the shorter list.
  ASSERT_EQ(icons::all().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const VelmoIconName icon = icons::all()[i];
    // The enum's numeric value has to equal its position in the table, so inserting an icon in the
    // middle shifts the value of those after it. A new icon needs its row at the same index here.
    EXPECT_EQ(int(icon), int(i));
    EXPECT_EQ(icons::valueName(icon), QLatin1String(expected[i].first)) << i;
    EXPECT_EQ(icons::assetName(icon), QLatin1String(expected[i].second)) << i;
    // Closes the round trip: the value name read from the icon must parse back to that same icon,
    // so two icons cannot share a value name.
    EXPECT_EQ(icons::fromValueName(QString::fromLatin1(expected[i].first)), icon);
  }
  // The enumerator carries an underscore because delete is a C++ keyword, while its value name
  // stays "delete" and its asset is "trash". path gives the relative file, and resourcePath gives
  // the same form with the ":/" prefix of the Qt resource system.
  EXPECT_EQ(icons::path(VelmoIconName::delete_), "assets/icons/icon-trash.svg");
  EXPECT_EQ(icons::path(VelmoIconName::chat), "assets/icons/icon-chat.svg");
  EXPECT_EQ(icons::resourcePath(VelmoIconName::image), ":/assets/icons/icon-photo.svg");
  // Asset names are never accepted as value names, nor are near misses.
  for (const char* wrong : {"trash", "bell-off", "Chat", "", "arrow_left"}) {
    // Lookup is exact: "Chat" fails on case alone, and "trash" fails although it is the asset name
    // of delete.
    EXPECT_FALSE(icons::fromValueName(QString::fromLatin1(wrong)).has_value()) << wrong;
  }
}

// Every asset is bundled, is well-formed SVG on the 24 grid, draws something, and is one colour
// (the application tints it, so a second colour would be lost).
TEST(IconSet, EveryAssetIsABundledSingleColourSvg) {
  // Collects the paths seen so far; insert reports false in .second when a path is already there,
  // which means two icons point at one file.
  std::set<QString> paths;
  for (VelmoIconName icon : icons::all()) {
    const QString path = icons::resourcePath(icon);
    EXPECT_TRUE(paths.insert(path).second) << "shared asset " << path.toStdString();
    QFile file(path);
    // A file that cannot be opened ends the whole test, since the parsing and rendering below
    // would have no bytes to work on. Icons later in the list are then not checked in that run.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();

    QXmlStreamReader xml(bytes);
    std::set<QString> colours;
    bool sawRoot = false;
    // atEnd also turns true when the reader meets malformed XML, so the loop ends on a broken file
    // as well. That is why hasError is asked after the loop and not inside it.
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      // The first start element is the document's root; only there are the element name and the
      // viewBox checked.
      if (!sawRoot) {
        sawRoot = true;
        EXPECT_EQ(xml.name(), QLatin1String("svg"));
        EXPECT_EQ(xml.attributes().value("viewBox"), QLatin1String("0 0 24 24")) << path.toStdString();
      }
      // Colours are gathered from these four attributes alone, which is why a style attribute is
      // refused below: a colour written there would escape the count. Values are lowercased so
      // that "#FFF" and "#fff" count once, and "none" is left out because it paints nothing.
      for (const char* attribute : {"fill", "stroke", "color", "stop-color"}) {
        const QString value = xml.attributes().value(QLatin1String(attribute)).toString();
        if (!value.isEmpty() && value != QLatin1String("none")) colours.insert(value.toLower());
      }
      EXPECT_FALSE(xml.attributes().hasAttribute("style")) << path.toStdString();
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    // Zero is accepted too: a shape that names no colour is painted in SVG's default black, which
    // is still a single colour.
    EXPECT_LE(colours.size(), 1u) << path.toStdString();

    QSvgRenderer renderer(bytes);
    ASSERT_TRUE(renderer.isValid()) << path.toStdString();
    // Twice the 24 unit grid in each direction. A new QImage holds undefined pixels, so without
    // the transparent fill the count below would pick up leftovers instead of what the icon drew.
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) covered += qAlpha(image.pixel(x, y)) > 0;
    // 48 by 48 gives 2304 pixels; more than 20 with some alpha is enough to tell a thin icon from
    // an empty one.
    EXPECT_GT(covered, 20) << path.toStdString() << " draws (almost) nothing";
  }
  QSvgRenderer mark(QStringLiteral(":/assets/brand/velmo-mark.svg"));
  EXPECT_TRUE(mark.isValid());
}

// ---- sizes ----

TEST(IconButton, SideFollowsThePlatformNotTheWindow) {
  using platform::TargetPlatform;
  struct Case {
    TargetPlatform platform;
    bool filled;
    int side;
  };
  const Case cases[] = {
      {TargetPlatform::Windows, true, 44}, {TargetPlatform::Windows, false, 40},
      {TargetPlatform::Macos, true, 44},   {TargetPlatform::Linux, false, 40},
      {TargetPlatform::Android, true, 48}, {TargetPlatform::Android, false, 48},
      {TargetPlatform::Ios, false, 48},    {TargetPlatform::Fuchsia, true, 48},
  };
  for (const Case& c : cases) {
    // The side comes out of two steps: actionTarget turns the platform into a base target, and
    // iconButtonSide adjusts it for the filled look. On desktop that gives 44 filled and 40
    // otherwise; on mobile, Fuchsia included, filled makes no difference and both are 48.
    EXPECT_EQ(iconButtonSide(theme::VelmoLayout::actionTarget(c.platform), c.filled), c.side)
        << platform::targetPlatformName(c.platform).toStdString() << " filled=" << c.filled;
  }
}

// ---- avatar colours ----

TEST(AvatarColors, CodePointSumModuloFive) {
  // The sum of the initials' code points, modulo 5, picks a colour pair, and the brightness picks
  // the light or dark half of it. The rows reach all five remainders, so each pair is seen at
  // least once.
  struct Case {
    QString initials;
    const char* light;
    const char* dark;
  };
  const Case cases[] = {
      {"AB", "#d7cddf", "#64576f"},                 // 131 % 5 = 1
      {"", "#c5d6ca", "#6f8e7e"},                   // empty sums to 0
      {"A", "#c5d6ca", "#6f8e7e"},                  // 65 % 5 = 0
      {"C", "#d7dbc5", "#727a60"},                  // 67 % 5 = 2
      {"D", "#ced9d0", "#78847a"},                  // 68 % 5 = 3
      {"E", "#e7c9c0", "#9d7670"},                  // 69 % 5 = 4
      {QString::fromUtf8("ИП"), "#ced9d0", "#78847a"},  // 1048 + 1055 = 2103 % 5 = 3
      // U+1F600 counts as 128512 (2 % 5 = 2), not as its two surrogate units (55357 + 56832 = 112189, 4).
      {QString::fromUcs4(U"\U0001F600"), "#d7dbc5", "#727a60"},
  };
  // Both brightnesses are asked for the same initials, so an avatar keeps its place in the palette
  // when the theme changes. name() gives the colour as lowercase "#rrggbb", the form the table
  // uses.
  for (const Case& c : cases) {
    EXPECT_EQ(VelmoAvatarColors::forInitials(c.initials, theme::Brightness::light).name(), c.light)
        << c.initials.toStdString();
    EXPECT_EQ(VelmoAvatarColors::forInitials(c.initials, theme::Brightness::dark).name(), c.dark)
        << c.initials.toStdString();
  }
}

// ---- badge, state view, search field ----

TEST(Badge, TextCapsAtNinetyNine) {
  // 99 is the last count written out and 100 the first one capped, so the rows sit on both sides
  // of the limit.
  const std::pair<int, const char*> cases[] = {{1, "1"}, {9, "9"}, {99, "99"}, {100, "99+"}, {4200, "99+"}};
  for (auto [count, text] : cases) EXPECT_EQ(badgeText(count), QLatin1String(text)) << count;
}

// Each row passes chat as the caller's icon, so getting info back for an error shows that the
// status overrides the caller. An empty optional means that no icon is shown. Turning animations
// off changes the answer for loading only.
TEST(StateView, LeadingItem) {
  struct Case {
    VelmoViewStatus status;
    bool animationsDisabled;
    std::optional<VelmoIconName> shown;
  };
  const Case cases[] = {
      {VelmoViewStatus::loading, false, std::nullopt},               // the spinner
      {VelmoViewStatus::loading, true, VelmoIconName::chat},         // the given icon, standing still
      {VelmoViewStatus::empty, false, VelmoIconName::chat},
      {VelmoViewStatus::error, false, VelmoIconName::info},          // always info
      {VelmoViewStatus::error, true, VelmoIconName::info},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stateViewIcon(c.status, VelmoIconName::chat, c.animationsDisabled), c.shown)
        << int(c.status) << " " << c.animationsDisabled;
  }
}

// Text comes first: as soon as there is some, the suffix is the clear button, whatever the
// platform or the hint flag. The shortcut hint needs three things at once: no text, a desktop
// platform and a caller that asked for it.
TEST(SearchField, SuffixFollowsTextAndPlatform) {
  struct Case {
    QString text;
    bool desktop;
    bool hint;
    SearchSuffix suffix;
  };
  const Case cases[] = {
      {"a", true, true, SearchSuffix::clear},   {"a", false, false, SearchSuffix::clear},
      {"", true, true, SearchSuffix::shortcutHint}, {"", true, false, SearchSuffix::none},
      {"", false, true, SearchSuffix::none},    // never on mobile
      {" ", true, true, SearchSuffix::clear},   // any text, even blank, can be cleared
  };
  for (const Case& c : cases) {
    EXPECT_EQ(searchSuffix(c.text, c.desktop, c.hint), c.suffix)
        << '"' << c.text.toStdString() << "\" desktop=" << c.desktop << " hint=" << c.hint;
  }
  EXPECT_EQ(searchShortcutHint(true), QString::fromUtf8("\u2318 K"));
  EXPECT_EQ(searchShortcutHint(false), "Ctrl K");
}

// ---- message bubble ----

TEST(Bubble, CornersOfAGroupFollowDirectionAndPlatform) {
  // Which corner tightens follows from three choices. The sender's side is the end for outgoing
  // and the start for incoming messages, and right-to-left swaps left and right. On that side a
  // corner touching a neighbour of the group is 6, and the bottom corner of the group's last
  // message is 5. The remaining corners keep the full radius. For the last outgoing message on
  // desktop: top right 6, bottom right 5, both left corners 17.
  struct Case {
    bool outgoing, previous, next, desktop, rtl;
    CornerRadii radii;  // top-left, top-right, bottom-right, bottom-left
  };
  const Case cases[] = {
      // Three outgoing messages of one group, left-to-right, desktop.
      {true, false, true, true, false, {17, 17, 6, 17}},
      {true, true, true, true, false, {17, 6, 6, 17}},
      {true, true, false, true, false, {17, 6, 5, 17}},
      // A lone outgoing bubble ends in the tight 5 px corner.
      {true, false, false, true, false, {17, 17, 5, 17}},
      // Incoming: the sender side is the start (left).
      {false, false, true, true, false, {17, 17, 17, 6}},
      {false, true, false, true, false, {6, 17, 17, 5}},
      // Right-to-left swaps the sides.
      {true, true, false, true, true, {6, 17, 17, 5}},
      {false, true, false, true, true, {17, 6, 5, 17}},
      // Mobile uses 18.
      {true, false, false, false, false, {18, 18, 5, 18}},
  };
  for (const Case& c : cases) {
    const CornerRadii r = bubbleCorners(c.outgoing, c.previous, c.next, c.desktop, c.rtl);
    EXPECT_EQ(r, c.radii) << "out=" << c.outgoing << " prev=" << c.previous << " next=" << c.next
                          << " desktop=" << c.desktop << " rtl=" << c.rtl << " got " << r.topLeft << ","
                          << r.topRight << "," << r.bottomRight << "," << r.bottomLeft;
  }
}

// Below the cap the width is a share of the space: 400 gives 352 on mobile (88 %) and 328 on
// desktop (82 %). At 1000 the desktop share would be 820, so the cap of 560 applies. Infinite
// space must come out as the cap too, not as infinity.
TEST(Bubble, MaxWidthAndPadding) {
  EXPECT_DOUBLE_EQ(bubbleMaxWidth(1000, true), 560);
  EXPECT_DOUBLE_EQ(bubbleMaxWidth(400, false), 352);
  EXPECT_DOUBLE_EQ(bubbleMaxWidth(400, true), 328);
  EXPECT_DOUBLE_EQ(bubbleMaxWidth(0, true), 0);
  EXPECT_DOUBLE_EQ(bubbleMaxWidth(std::numeric_limits<qreal>::infinity(), true), 560);
  EXPECT_DOUBLE_EQ(bubbleTopPadding(true), 4);
  EXPECT_DOUBLE_EQ(bubbleTopPadding(false), 8);
}

// A measurer with fixed widths per text that records what it was asked.
struct FakeMeasure {
  // Widths by text; a text without an entry counts as 10 per character.
  std::map<QString, qreal> widths;
  std::vector<QString> asked;
  // The returned function holds a pointer to this object, so the FakeMeasure must outlive it and
  // must not be moved or copied in between.
  SingleLineMeasure fn() {
    return [this](const QString& text, const QFont&, qreal maxWidth) -> std::optional<qreal> {
      // Noted before the width is compared, so a text that turns out too wide still counts as
      // measured. The "wraps" row relies on this for its count of 1.
      asked.push_back(text);
      const qreal w = widths.count(text) ? widths.at(text) : 10.0 * text.size();
      // A width equal to the limit still fits; an empty result means the text does not go on one
      // line.
      if (w > maxWidth) return std::nullopt;
      return w;
    };
  }
};

// The starting input that goes inline as it stands, so each row of the table below needs to change
// only what it is about. A is the width left for content: 300 less 24 makes 276.
InlineMetadataInput baseInput() {
  InlineMetadataInput in;
  in.text = "ok";
  in.time = "12:34";
  in.maxWidth = 300;  // A = 276
  return in;
}

// The count of measured texts pins the order of the checks as well as the result. Conditions that
// rule inline out by themselves are settled with 0 measurements, the body text is measured next,
// and the metadata follows only if the body fits on one line. Measuring is the costly part, so
// moving a cheap check behind it would fail here even with the right placement.
TEST(Bubble, InlineMetadataRule) {
  struct Case {
    const char* what;
    std::function<void(InlineMetadataInput&)> change;
    bool placeInline;
    qreal bodyWidth;
    std::size_t measured;  // how many texts were measured
  };
  const Case cases[] = {
      {"short text", [](auto&) {}, true, 25, 2},  // W = ceil(22.4) = 23
      {"not allowed", [](auto& in) { in.inlineAllowed = false; }, false, 0, 0},
      {"fill width", [](auto& in) { in.fillWidth = true; }, false, 0, 0},
      {"empty text", [](auto& in) { in.text = ""; }, false, 0, 0},
      {"line feed", [](auto& in) { in.text = "a\nb"; }, false, 0, 0},
      {"carriage return", [](auto& in) { in.text = "a\rb"; }, false, 0, 0},
      {"status without width", [](auto& in) { in.hasStatus = true; }, false, 0, 0},
      {"status with width", [](auto& in) { in.hasStatus = true; in.statusWidth = 16; }, true, 25, 2},
      {"text scale 1.25", [](auto& in) { in.textScale = 1.25; }, true, 25, 2},
      {"text scale 1.3", [](auto& in) { in.textScale = 1.3; }, false, 0, 0},
      {"no room", [](auto& in) { in.maxWidth = 24; }, false, 0, 0},
      {"infinite width", [](auto& in) { in.maxWidth = std::numeric_limits<qreal>::infinity(); }, false, 0, 0},
      {"edited label", [](auto& in) { in.editedLabel = QString("edited"); }, true, 25, 3},
      // 8 + (W + 2) + M = 8 + 200 + 2 + 50 + 8 + 8 = 276 = A: still fits.
      {"exactly fits", [](auto& in) { in.text = "wide"; in.hasStatus = true; in.statusWidth = 8; }, true, 202, 2},
      // One more pixel of status and it no longer fits.
      {"one pixel over", [](auto& in) { in.text = "wide"; in.hasStatus = true; in.statusWidth = 9; }, false, 0, 2},
      // A text wider than A on one line: measured once, never inline.
      {"wraps", [](auto& in) { in.text = "long"; }, false, 0, 1},
  };
  // Fake and input are made anew for each row, so neither the list of asked texts nor a changed
  // input carries over to the next one.
  for (const Case& c : cases) {
    FakeMeasure fake;
    // The fractional widths exercise the rounding: 22.4 becomes 23 and then 25 with the 2 extra
    // pixels, and 199.2 becomes 200 and then 202.
    fake.widths = {{"ok", 22.4}, {"12:34", 50}, {"edited", 40}, {"wide", 199.2}, {"long", 400}};
    InlineMetadataInput in = baseInput();
    c.change(in);
    const InlineMetadataResult r = inlineMetadata(in, fake.fn());
    EXPECT_EQ(r.placeInline, c.placeInline) << c.what;
    // The body width has a meaning only for an inline result, so the 0 in the other rows is not
    // compared.
    if (c.placeInline) {
      EXPECT_DOUBLE_EQ(r.bodyWidth, c.bodyWidth) << c.what;
    }
    EXPECT_EQ(fake.asked.size(), c.measured) << c.what;
  }
}

// With the real fonts: a short text goes inline with a body exactly 2 px wider than its whole-pixel
// width; a text that fills the line pushes the metadata below.
TEST(Bubble, InlineMetadataWithRealMeasurement) {
  QFont body("Inter");
  body.setPixelSize(15);
  QFont meta("Inter");
  meta.setPixelSize(10);
  InlineMetadataInput in = baseInput();
  in.bodyFont = body;
  in.metadataFont = meta;
  in.maxWidth = bubbleMaxWidth(1000, true);

  // Without a measurer argument inlineMetadata measures with the real fonts.
  const InlineMetadataResult shortText = inlineMetadata(in);
  ASSERT_TRUE(shortText.placeInline);
  // The limit of 1e6 is far beyond these texts, so the result holds a value and can be
  // dereferenced directly.
  const qreal w = *measureSingleLine("ok", body, 1e6);
  EXPECT_DOUBLE_EQ(shortText.bodyWidth, std::ceil(w) + 2);

  // Grow the text until it alone almost fills the available width.
  QString text;
  while (*measureSingleLine(text + "word ", body, 1e6) < in.maxWidth - 24 - 20) text += "word ";
  // The loop stopped before the text reached 560 - 24 - 20 = 516 of the 536 available. What is
  // left beside it is too little for the time and its gap, so the text fits on one line and the
  // metadata still has to go below. Trimming drops the last space that the loop added.
  in.text = text.trimmed();
  EXPECT_FALSE(inlineMetadata(in).placeInline);

  // measureSingleLine itself: fits → its width; too wide for one line → none.
  EXPECT_FALSE(measureSingleLine("two words", body, 10).has_value());
  EXPECT_TRUE(measureSingleLine("two words", body, 1000).has_value());
}

// The bubble's layout object keeps its last measurements (a reused bubble sets its inputs one by
// one): after every change, an earlier input coming back included, it decides as a new one would.
TEST(Bubble, MetadataLayoutDecidesAsANewOneAfterEveryChange) {
  // Guards against stale measurements. One long-lived layout goes through a chain of changes, and
  // after each one a new object with the same inputs gives the answer to compare with.
  QFont body("Inter");
  body.setPixelSize(15);
  QFont meta("Inter");
  meta.setPixelSize(10);
  QFont large = body;
  large.setPixelSize(30);
  const qreal maxWidth = bubbleMaxWidth(1000, true);
  QString filling;
  while (*measureSingleLine(filling + "word ", body, 1e6) < maxWidth - 24 - 120) filling += "word ";
  // This text stays under 560 - 24 - 120 = 416, which leaves at least 120 beside it. That is the
  // middle ground the steps need, where a longer time or a larger font can tip the decision.
  filling = filling.trimmed();

  // Copies the inputs and nothing that was measured, so the new object has to work everything out
  // itself. An input added to the layout has to be copied here as well, or the two objects would
  // be compared on different data.
  const auto made = [](const BubbleMetadataLayout& from) {
    auto fresh = std::make_unique<BubbleMetadataLayout>();
    fresh->setText(from.text());
    fresh->setTime(from.time());
    fresh->setEditedLabel(from.editedLabel());
    fresh->setHasStatus(from.hasStatus());
    fresh->setStatusWidth(from.statusWidth());
    fresh->setBodyFontSize(from.bodyFontSize());
    fresh->setMaxWidth(from.maxWidth());
    fresh->setBodyFont(from.bodyFont());
    fresh->setMetadataFont(from.metadataFont());
    // Comes after the setters, in the order in which the QML engine creates an object: properties
    // first, then completion.
    fresh->componentComplete();
    return fresh;
  };
  BubbleMetadataLayout layout;
  layout.setText("ok");
  layout.setTime("12:34");
  layout.setHasStatus(true);
  layout.setStatusWidth(14);
  layout.setBodyFontSize(15);
  layout.setMaxWidth(maxWidth);
  layout.setBodyFont(body);
  layout.setMetadataFont(meta);
  layout.componentComplete();
  ASSERT_TRUE(layout.placeInline());

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps build on one another, so their order matters: "the short time again" tests a return
  // to an earlier value only because the step before it changed the time. The lambdas capture by
  // reference and act on the one layout above.
  const Step steps[] = {
      {"a text that leaves room", [&] { layout.setText(filling); }},
      {"a wider time", [&] { layout.setTime("12:34 PM, yesterday, a long one"); }},
      {"the short time again", [&] { layout.setTime("12:34"); }},
      {"an edited label", [&] { layout.setEditedLabel("edited"); }},
      {"a larger body font", [&] { layout.setBodyFont(large); }},
      {"the body font again", [&] { layout.setBodyFont(body); }},
      {"a narrow bubble", [&] { layout.setMaxWidth(120); }},
      {"the wide bubble again", [&] { layout.setMaxWidth(maxWidth); }},
      {"the short text again", [&] { layout.setText("ok"); }},
      {"no edited label", [&] { layout.setEditedLabel(""); }},
  };
  // Index 0 records a placement below the text, index 1 an inline one. Without both, old and new
  // objects could agree simply because nothing ever changed.
  bool sawBoth[2] = {false, false};
  for (const Step& step : steps) {
    step.change();
    const std::unique_ptr<BubbleMetadataLayout> fresh = made(layout);
    EXPECT_EQ(layout.placeInline(), fresh->placeInline()) << step.what;
    EXPECT_DOUBLE_EQ(layout.bodyWidth(), fresh->bodyWidth()) << step.what;
    sawBoth[layout.placeInline() ? 1 : 0] = true;
  }
  EXPECT_TRUE(sawBoth[0] && sawBoth[1]) << "the steps must move the metadata both ways";
}

}  // namespace

// The answer is the smallest scroll that brings in the item with its margin, held between the
// content's start and its last full view. An item ending at 410 needs 410 + 16 - 400 = 26. Near
// the end 990 + 16 - 400 = 606 is cut to 1000 - 400 = 600, and near the start 5 - 16 = -11 becomes
// 0. An item taller than the view cannot fit, so its top wins: 500 - 16 = 484.
TEST(FocusReveal, ScrollsTheLeastThatShowsTheSpanWhole) {
  struct Case {
    qreal contentY, itemTop, itemHeight, expected;
    const char* what;
  };
  // A 400 high view over 1000 of content starting at 0, a margin of 16.
  const Case cases[] = {
      {0, 100, 40, 0, "in view: unchanged"},
      {0, 370, 40, 26, "below the fold: its bottom edge (plus margin) at the view's bottom"},
      {300, 200, 40, 184, "above the view: its top edge (less margin) at the view's top"},
      {0, 950, 40, 600, "at the end: no further than the content's end"},
      {500, 5, 40, 0, "at the start: no further than the content's start"},
      {0, 500, 600, 484, "taller than the view: its top"},
      {200, 216, 40, 200, "just inside with its margin: unchanged"},
  };
  // The arguments run: current position, view height, content start, content height, item top,
  // item height, margin. They are all plain numbers, so a swapped pair would still compile.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(controls::revealedContentY(c.contentY, 400, 0, 1000, c.itemTop, c.itemHeight, 16), c.expected)
        << c.what;
  // Content shorter than the view never scrolls.
  EXPECT_DOUBLE_EQ(controls::revealedContentY(0, 400, 0, 300, 250, 40, 16), 0);
}
