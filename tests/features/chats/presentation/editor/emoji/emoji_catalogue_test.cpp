// The generated emoji set, its search, the recent list and the panel's geometry rules.
#include "core/errors/errors.h"
#include "features/chats/presentation/editor/emoji/emoji_catalogue.h"
#include "features/chats/presentation/editor/emoji/emoji_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmo::chats {
namespace {

using namespace Qt::StringLiterals;
using ::testing::ElementsAre;

QStringList texts(const EmojiCatalogue& catalogue, const QList<int>& indexes) {
  QStringList result;
  for (int index : indexes) result << catalogue.entries()[size_t(index)].text;
  return result;
}

const EmojiCatalogue& bundled() {
  static const std::shared_ptr<const EmojiCatalogue> catalogue = EmojiCatalogue::bundled();
  return *catalogue;
}

TEST(EmojiDataTest, EveryGroupBecomesACategoryInThePickersOrder) {
  EXPECT_THAT(bundled().categories(),
              ElementsAre(EmojiCategory::smileys, EmojiCategory::animals, EmojiCategory::foods, EmojiCategory::activities,
                          EmojiCategory::travel, EmojiCategory::objects, EmojiCategory::symbols, EmojiCategory::flags));
  // People & Body joins the smileys; Component (the bare tones) is gone.
  const struct {
    QString emoji;
    EmojiCategory category;
  } samples[] = {{u"😀"_s, EmojiCategory::smileys}, {u"👋"_s, EmojiCategory::smileys},
                 {u"🐶"_s, EmojiCategory::animals}, {u"🍔"_s, EmojiCategory::foods},
                 {u"⚽"_s, EmojiCategory::activities}, {u"🚗"_s, EmojiCategory::travel},
                 {u"💡"_s, EmojiCategory::objects}, {u"❤️"_s, EmojiCategory::smileys},
                 {u"♻️"_s, EmojiCategory::symbols}, {u"🇩🇪"_s, EmojiCategory::flags}};
  for (const auto& sample : samples) {
    const EmojiEntry* entry = bundled().find(sample.emoji);
    ASSERT_NE(entry, nullptr) << sample.emoji.toStdString();
    EXPECT_EQ(entry->category, sample.category) << sample.emoji.toStdString();
  }
  EXPECT_EQ(bundled().find(u"🏻"), nullptr);
  EXPECT_EQ(bundled().find(u"🦰"), nullptr);
  // Only fully-qualified sequences: the bare heart without its selector is no entry of its own.
  EXPECT_EQ(bundled().find(u"\u2764"), nullptr);
  for (EmojiCategory category : bundled().categories()) EXPECT_GT(bundled().indexesOf(category).size(), 50);
}

TEST(EmojiDataTest, SkinToneVariantsAreListedUnderTheirBase) {
  const EmojiEntry* wave = bundled().find(u"👋🏽");
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->text, u"👋"_s);
  ASSERT_EQ(wave->variants.size(), 5);
  EXPECT_EQ(wave->variants.front().text, u"👋🏻"_s);
  EXPECT_EQ(wave->variants.front().nameEn, u"waving hand: light skin tone"_s);
  EXPECT_EQ(bundled().nameOf(u"👋🏿", true), u"машет рукой: очень темный тон кожи"_s);
  // A base spelled with the presentation selector takes its variants spelled without it.
  const EmojiEntry* pointing = bundled().find(u"☝🏻");
  ASSERT_NE(pointing, nullptr);
  EXPECT_EQ(pointing->text, u"☝️"_s);
  // Two people with two tones: every combination under the base.
  const EmojiEntry* holding = bundled().find(u"🧑‍🤝‍🧑");
  ASSERT_NE(holding, nullptr);
  EXPECT_EQ(holding->variants.size(), 25);
  // Variants are no entries of their own, the toned couples of two people included (they have no
  // untoned sequence and go under the couple they follow).
  for (const EmojiEntry& entry : bundled().entries()) {
    ASSERT_EQ(bundled().withoutSkinTone(entry.text), entry.text);
  }
  for (const EmojiEntry& entry : bundled().entries()) {
    const QList<uint> codes = entry.text.toUcs4();
    ASSERT_FALSE(std::any_of(codes.begin(), codes.end(), [](uint code) { return code >= 0x1F3FB && code <= 0x1F3FF; }))
        << entry.nameEn.toStdString();
  }
  const EmojiEntry* kiss = bundled().find(u"🧑🏻‍❤️‍💋‍🧑🏼"_s);
  ASSERT_NE(kiss, nullptr);
  EXPECT_EQ(kiss->text, u"💏"_s);

  const struct {
    QString picked;
    QString recorded;
  } tones[] = {{u"👋🏾"_s, u"👋"_s}, {u"☝🏻"_s, u"☝️"_s}, {u"😀"_s, u"😀"_s},
               // Unknown to the set: the modifier is taken out all the same.
               {u"🫸🏼x"_s, u"🫸x"_s}};
  for (const auto& tone : tones) EXPECT_EQ(bundled().withoutSkinTone(tone.picked), tone.recorded);
}

TEST(EmojiDataTest, NamesComeFromTheAnnotationsOfEachLanguage) {
  EXPECT_EQ(bundled().nameOf(u"😀", false), u"grinning face"_s);
  EXPECT_EQ(bundled().nameOf(u"😀", true), u"широко улыбается"_s);
  EXPECT_EQ(bundled().nameOf(u"🇩🇪", true), u"флаг: Германия"_s);
  EXPECT_EQ(bundled().nameOf(u"nothing", true), QString());
}

TEST(EmojiDataTest, AnUnannotatedEmojiTakesItsEnglishDataNameInBothLanguages) {
  // The shaking face is newer than the annotations.
  const EmojiEntry* shaking = bundled().find(u"🫨");
  ASSERT_NE(shaking, nullptr);
  EXPECT_EQ(shaking->nameEn, u"shaking face"_s);
  EXPECT_EQ(shaking->nameRu, u"shaking face"_s);
  EXPECT_THAT(shaking->keywordsRu, ElementsAre(u"shaking face"_s));
  EXPECT_TRUE(texts(bundled(), bundled().search(u"shaking", true)).contains(u"🫨"_s));
  EXPECT_TRUE(texts(bundled(), bundled().search(u"shaking", false)).contains(u"🫨"_s));
  for (const EmojiEntry& entry : bundled().entries()) {
    ASSERT_FALSE(entry.nameEn.isEmpty()) << entry.text.toStdString();
    ASSERT_FALSE(entry.nameRu.isEmpty()) << entry.text.toStdString();
    ASSERT_FALSE(entry.keywordsRu.isEmpty()) << entry.text.toStdString();
  }
}

TEST(EmojiSearchTest, FindsByKeywordsOfTheLanguage) {
  const struct {
    const char* name;
    QString query;
    bool russian;
    QString expected;  // among the results
    bool first;        // and in front
  } cases[] = {
      {"English keyword", u"grinning"_s, false, u"😀"_s, false},
      {"whole name first", u"red heart"_s, false, u"❤️"_s, true},
      {"case and spaces", u"  Red HEART "_s, false, u"❤️"_s, true},
      {"a word that starts a keyword", u"wav"_s, false, u"👋"_s, false},
      {"Russian keyword", u"привет"_s, true, u"👋"_s, false},
      {"Russian whole keyword first", u"сердце"_s, true, u"❤️"_s, false},
      {"Russian prefixes of two words", u"нов ел"_s, true, u"🎄"_s, false},
      {"ё matches е", u"ёлка"_s, true, u"🎄"_s, false},
      {"Latin in Russian", u"christmas"_s, true, u"🎄"_s, false},
      {"flag by country", u"Германия"_s, true, u"🇩🇪"_s, true},
  };
  for (const auto& item : cases) {
    const QStringList found = texts(bundled(), bundled().search(item.query, item.russian));
    EXPECT_TRUE(found.contains(item.expected)) << item.name;
    if (item.first) {
      ASSERT_FALSE(found.isEmpty()) << item.name;
      EXPECT_EQ(found.front(), item.expected) << item.name;
    }
  }
}

TEST(EmojiSearchTest, FindsNothingWhereNothingMatches) {
  EXPECT_TRUE(bundled().search(u""_s, false).isEmpty());
  EXPECT_TRUE(bundled().search(u"   "_s, true).isEmpty());
  EXPECT_TRUE(bundled().search(u"qzxqzx"_s, false).isEmpty());
  // English has no Russian fallback.
  EXPECT_TRUE(bundled().search(u"привет"_s, false).isEmpty());
  // Every word must match: "red" and "zebra" together match nothing.
  EXPECT_TRUE(bundled().search(u"red qzx"_s, false).isEmpty());
}

// Case as message search compares it, with "ё" as "е" on top.
TEST(EmojiSearchTest, QueriesFoldAsEverySearchDoes) {
  EXPECT_EQ(EmojiCatalogue::fold(u"  İSTANBUL Straße ΟΔΟΣ Ёж "_s), u"istanbul strasse οδοσ еж"_s);
}

TEST(EmojiDataTest, MalformedDataIsRefused) {
  const QByteArray cases[] = {
      "E\t😀\ta\tb\tc\td\n",               // an emoji before any category
      "C\tsmileys\nE\t😀\ta\tb\tc\n",      // a field short
      "C\tsmileys\nC\tsmileys\n",          // a category twice
      "C\trecent\n",                       // the recent category is not data
      "C\tplants\n",                       // unknown category
      "C\tsmileys\nV\t👋🏻\ta\tb\n",         // a variant without its base
      "C\tsmileys\nX\t1\n",                // unknown record
  };
  for (const QByteArray& data : cases) EXPECT_THROW(EmojiCatalogue::parse(data), FormatError) << data.constData();
  const EmojiCatalogue small = EmojiCatalogue::parse("C\tsmileys\nE\t😀\tgrin\tулыбка\tgrin|face\tулыбка\nC\tflags\n");
  // A category without emoji is not offered.
  EXPECT_THAT(small.categories(), ElementsAre(EmojiCategory::smileys));
}

TEST(RecentEmojiTest, KeepsTheLatestPicksFirstAndOnce) {
  QStringList many;
  for (int i = 0; i < maxRecentEmoji; ++i) many << QString::number(i);
  const struct {
    const char* name;
    QStringList before;
    QString picked;
    QStringList after;
  } cases[] = {
      {"first pick", {}, u"😀"_s, {u"😀"_s}},
      {"new pick goes first", {u"😀"_s, u"👋"_s}, u"🎄"_s, {u"🎄"_s, u"😀"_s, u"👋"_s}},
      {"a repeated pick moves to the front", {u"😀"_s, u"👋"_s, u"🎄"_s}, u"🎄"_s, {u"🎄"_s, u"😀"_s, u"👋"_s}},
      {"nothing picked", {u"😀"_s}, QString(), {u"😀"_s}},
  };
  for (const auto& item : cases) EXPECT_EQ(recordRecentEmoji(item.before, item.picked), item.after) << item.name;

  const QStringList full = recordRecentEmoji(many, u"new"_s);
  ASSERT_EQ(full.size(), maxRecentEmoji);
  EXPECT_EQ(full.front(), u"new"_s);
  EXPECT_EQ(full.back(), QString::number(maxRecentEmoji - 2));
}

TEST(RecentEmojiTest, StoredFormReadsBackAndForgivesForeignValues) {
  const QStringList list{u"😀"_s, u"❤️"_s, u"👋"_s};
  EXPECT_EQ(decodeRecentEmoji(encodeRecentEmoji(list)), list);
  EXPECT_TRUE(decodeRecentEmoji(u"not json"_s).isEmpty());
  EXPECT_TRUE(decodeRecentEmoji(u"{\"a\":1}"_s).isEmpty());
  EXPECT_EQ(decodeRecentEmoji(u"[\"😀\", 3, \"\", \"😀\", \"👋\"]"_s), (QStringList{u"😀"_s, u"👋"_s}));
  // Half of a surrogate pair is no text: the value is not JSON, never a list with half an emoji.
  EXPECT_TRUE(decodeRecentEmoji(u"[\"\\ud83d\", \"😀\"]"_s).isEmpty());
  EXPECT_EQ(encodeRecentEmoji(list), u"[\"😀\",\"❤️\",\"👋\"]"_s);
  QStringList tooMany;
  for (int i = 0; i < 40; ++i) tooMany << QString::number(i);
  EXPECT_EQ(decodeRecentEmoji(encodeRecentEmoji(tooMany)).size(), maxRecentEmoji);
}

TEST(EmojiLayoutTest, GridColumnsAndGlyphSize) {
  const struct {
    qreal width;
    int columns;
    qreal glyph;
  } cases[] = {{0, 1, 0}, {20, 1, 20}, {47, 1, 28}, {48, 1, 28}, {95.9, 1, 28}, {96, 2, 28}, {480, 10, 28}, {404, 8, 28}};
  for (const auto& item : cases) {
    EXPECT_EQ(emojiGridColumns(item.width), item.columns) << item.width;
    EXPECT_DOUBLE_EQ(emojiGlyphSize(item.width), item.glyph) << item.width;
  }
}

TEST(EmojiLayoutTest, PopoverPlacement) {
  const struct {
    const char* name;
    QSizeF overlay;
    QMarginsF safeArea;
    qreal keyboard;
    std::optional<QRectF> anchor;
    QRectF expected;
  } cases[] = {
      // The composer's emoji button near the bottom of a desktop window: above it, 8 away.
      {"above a low anchor", {1280, 800}, {}, 0, QRectF(600, 740, 40, 40), QRectF(600, 372, 420, 360)},
      // Near the top: below it.
      {"below a high anchor", {1280, 800}, {}, 0, QRectF(100, 20, 40, 40), QRectF(100, 68, 420, 360)},
      // A narrow window: 300 - 2 × 8 wide, pushed left to stay inside.
      {"narrow window", {300, 800}, {}, 0, QRectF(200, 740, 40, 40), QRectF(8, 372, 284, 360)},
      // Little room on both sides: at least 160 high, clamped into the area.
      {"cramped", {1280, 260}, {}, 0, QRectF(10, 100, 40, 40), QRectF(10, 92, 420, 160)},
      // A low window: the usable height wins over the 160 floor.
      {"low window", {1280, 120}, {}, 0, QRectF(10, 40, 40, 40), QRectF(10, 8, 420, 104)},
      // No laid-out anchor: against the whole usable area.
      {"no anchor", {1280, 800}, {}, 0, std::nullopt, QRectF(8, 8, 420, 160)},
      // Insets and the on-screen keyboard shrink the area.
      {"insets and keyboard", {400, 800}, QMarginsF(10, 30, 10, 20), 300, QRectF(50, 400, 40, 40),
       QRectF(18, 38, 364, 354)},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(emojiPopoverGeometry(item.overlay, item.safeArea, item.keyboard, item.anchor), item.expected) << item.name;
  }
  // No window gives more than 420 × 360.
  for (QSizeF overlay : {QSizeF(3840, 2160), QSizeF(1280, 800), QSizeF(500, 5000)}) {
    for (qreal y : {0.0, 300.0, overlay.height() - 40}) {
      const QRectF box = emojiPopoverGeometry(overlay, {}, 0, QRectF(100, y, 40, 40));
      EXPECT_LE(box.width(), 420);
      EXPECT_LE(box.height(), 360);
    }
  }
}

}  // namespace
}  // namespace velmo::chats
