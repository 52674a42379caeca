#include "features/chats/data/media/cache/media_cache_names.h"

#include "support/test_support.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace velmo::chats {
namespace {

QString repeated(const QString& piece, int times) { return piece.repeated(times); }

bool hasLoneSurrogate(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
    } else if (text[i].isSurrogate()) {
      return true;
    }
  }
  return false;
}

TEST(MediaCacheSafeName, KeepsLettersNumbersAndFourSymbols) {
  const struct {
    QString name;
    QString safe;
  } cases[] = {
      {QStringLiteral("holiday photo-1_final.JPG"), QStringLiteral("holiday photo-1_final.JPG")},
      {QStringLiteral("отчёт №5.pdf"), QStringLiteral("отчёт _5.pdf")},
      {QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
      {QStringLiteral("a\\b:c*d?e\"f<g>h|i"), QStringLiteral("a_b_c_d_e_f_g_h_i")},
      {QStringLiteral("///"), QStringLiteral("___")},
      {QStringLiteral(""), QStringLiteral("file")},
      {QStringLiteral("line\nbreak\ttab\u0000nul"), QStringLiteral("line_break_tab_nul")},
      // An emoji is neither letter nor number: one "_" for the whole surrogate pair.
      {QStringLiteral("party \U0001F389.png"), QStringLiteral("party _.png")},
      // A letter outside the basic plane stays whole; an unpaired surrogate does not.
      {QStringLiteral("\U0001D49C") + QChar(0xD800) + QStringLiteral("x"), QStringLiteral("\U0001D49C_x")},
      {QStringLiteral("٣٤ⅻ"), QStringLiteral("٣٤ⅻ")},
  };
  for (const auto& c : cases) EXPECT_EQ(mediaCacheSafeName(c.name), c.safe) << c.name.toStdString();
}

TEST(MediaCacheSafeName, LongNamesKeepAShortExtensionAndWholeCharacters) {
  const QString letters300 = repeated(QStringLiteral("a"), 300);
  const struct {
    QString name;
    QString safe;
  } cases[] = {
      // 175 letters and the extension make 180 bytes.
      {letters300 + QStringLiteral(".abcd"), repeated(QStringLiteral("a"), 175) + QStringLiteral(".abcd")},
      // Thirteen letters after the dot are no extension: the first 180 characters stay.
      {letters300 + QStringLiteral(".abcdefghijklm"), repeated(QStringLiteral("a"), 180)},
      // Twelve are.
      {letters300 + QStringLiteral(".abcdefghijkl"), repeated(QStringLiteral("a"), 167) + QStringLiteral(".abcdefghijkl")},
      // Two-byte letters: 176 bytes for the stem hold 88 of them; one ASCII letter first leaves room
      // for 87 (175 bytes), and the 88th would cross the limit.
      {repeated(QStringLiteral("я"), 100) + QStringLiteral(".txt"), repeated(QStringLiteral("я"), 88) + QStringLiteral(".txt")},
      {QStringLiteral("a") + repeated(QStringLiteral("я"), 100) + QStringLiteral(".txt"),
       QStringLiteral("a") + repeated(QStringLiteral("я"), 87) + QStringLiteral(".txt")},
      // Three-byte letters: 60 of them are exactly 180 bytes.
      {repeated(QStringLiteral("漢"), 70), repeated(QStringLiteral("漢"), 60)},
      // Four-byte letters (surrogate pairs): after one ASCII letter 44 fit (177 bytes); the pair
      // that would cross the limit goes whole.
      {QStringLiteral("a") + repeated(QStringLiteral("\U0001D49C"), 50), QStringLiteral("a") + repeated(QStringLiteral("\U0001D49C"), 44)},
      // Exactly 180 bytes stay as they are.
      {repeated(QStringLiteral("b"), 180), repeated(QStringLiteral("b"), 180)},
  };
  for (const auto& c : cases) {
    const QString safe = mediaCacheSafeName(c.name);
    EXPECT_EQ(safe, c.safe) << c.name.left(20).toStdString();
    EXPECT_LE(safe.toUtf8().size(), kMediaCacheNameBytes);
    EXPECT_FALSE(hasLoneSurrogate(safe));
  }
}

TEST(MediaCacheFileName, NewNamesMatchThePatternTheLoaderAccepts) {
  const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{24}-[^/\\\\\\x00]+$"));
  const QString first = newMediaCacheFileName(QStringLiteral("clip.mp4"));
  const QString second = newMediaCacheFileName(QStringLiteral("clip.mp4"));
  EXPECT_TRUE(pattern.match(first).hasMatch()) << first.toStdString();
  EXPECT_TRUE(first.endsWith(QStringLiteral("-clip.mp4")));
  EXPECT_NE(first, second);
  EXPECT_TRUE(isMediaCacheFileName(first));

  const struct {
    QString name;
    bool cacheFile;
  } cases[] = {
      {QStringLiteral("0123456789abcdef01234567-a"), true},
      {QStringLiteral("0123456789abcdef01234567-"), false},
      {QStringLiteral("0123456789ABCDEF01234567-a"), false},
      {QStringLiteral("0123456789abcdef0123456-a"), false},
      {QStringLiteral("0123456789abcdef012345678-a"), false},
      {QStringLiteral("0123456789abcdef01234567_a"), false},
      {QStringLiteral("0123456789abcdef01234567-a\\b"), false},
      {QStringLiteral("index.json"), false},
      {QStringLiteral("index.json.next"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isMediaCacheFileName(c.name), c.cacheFile) << c.name.toStdString();
}

TEST(MediaCacheAccountDirectory, IsTheHexDigestOfTheAccountKey) {
  const QString name = mediaCacheAccountDirectoryName(QStringLiteral("ada@example.com"));
  EXPECT_EQ(name, QString::fromLatin1(
                      QCryptographicHash::hash(QByteArrayLiteral("ada@example.com"), QCryptographicHash::Sha256).toHex()));
  EXPECT_EQ(name.size(), 64);
  EXPECT_EQ(name, mediaCacheAccountDirectoryName(QStringLiteral("ada@example.com")));
  EXPECT_NE(name, mediaCacheAccountDirectoryName(QStringLiteral("bob@example.com")));
}

}  // namespace
}  // namespace velmo::chats
