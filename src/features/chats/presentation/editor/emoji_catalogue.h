#pragma once

// The emoji set of the picker: its categories, names and search keywords in English and Russian,
// the skin-tone variants under their base emoji, and the rules of the recent list.
//
// The set is generated at build time from the system's Unicode data (see generate_emoji_data.py)
// into the resource ":/velmo/emoji/emoji-data.tsv"; `EmojiCatalogue::bundled()` parses it once per
// process and shares the result, which is immutable and safe to read from any thread.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace velmo::chats {

// The picker's categories in their order; `recent` is filled from the preferences at run time.
enum class EmojiCategory { recent, smileys, animals, foods, activities, travel, objects, symbols, flags };

// "recent", "smileys", ... (the keys of the generated data).
QString emojiCategoryKey(EmojiCategory category);
std::optional<EmojiCategory> emojiCategoryFromKey(QStringView key);

struct EmojiVariant {
  QString text;
  QString nameEn;
  QString nameRu;

  const QString& name(bool russian) const { return russian ? nameRu : nameEn; }
};

struct EmojiEntry {
  QString text;
  EmojiCategory category = EmojiCategory::smileys;
  QString nameEn;
  QString nameRu;
  QStringList keywordsEn;
  QStringList keywordsRu;
  // The skin-tone variants, in the data's order (light to dark; pairs for two people).
  QList<EmojiVariant> variants;

  const QString& name(bool russian) const { return russian ? nameRu : nameEn; }
};

class EmojiCatalogue {
 public:
  // Parses the generated text. Throws FormatError "Malformed emoji data" on a bad record.
  static EmojiCatalogue parse(QByteArrayView data);
  // The set of the application's resources, parsed on first use and then shared.
  static std::shared_ptr<const EmojiCatalogue> bundled();

  const std::vector<EmojiEntry>& entries() const { return _entries; }
  // The categories that hold emoji, in the picker's order (never `recent`).
  const QList<EmojiCategory>& categories() const { return _categories; }
  // Indexes into entries() of one category, in the data's order.
  QList<int> indexesOf(EmojiCategory category) const;

  // The base entry of an emoji or of one of its skin-tone variants; null when unknown.
  const EmojiEntry* find(QStringView text) const;
  // The name of an emoji or of a variant in the language; empty when unknown.
  QString nameOf(QStringView text, bool russian) const;
  // The emoji without its skin tone: the base entry's text for a known variant, else the text
  // with every skin-tone modifier taken out.
  QString withoutSkinTone(QStringView text) const;

  // The emoji whose name or keywords in the language (Russian also matches English, so a Latin
  // query still finds something) contain, for every word of the query, a word that starts with
  // it. Case, surrounding spaces and "ё"/"е" do not matter. Order: a query that is a whole keyword
  // or name first, then one that starts a keyword, then the rest; ties keep the data's order.
  // An empty query finds nothing.
  QList<int> search(QStringView query, bool russian) const;

  // A query or keyword as search compares it.
  static QString fold(QStringView text);

 private:
  struct SearchForm {
    QStringList phrases;  // name and keywords, folded
    QStringList words;    // their words, folded
  };
  std::vector<EmojiEntry> _entries;
  std::vector<SearchForm> _english;
  std::vector<SearchForm> _russian;
  QList<EmojiCategory> _categories;
  // Text of every base and variant -> index of its base entry, sorted by text.
  std::vector<std::pair<QString, int>> _byText;
};

// The longest search query, in UTF-16 units. The longest name or keyword of the set is 46 units,
// so every one of them can be typed whole; a search runs on every edit of the query, and the
// bound keeps that cheap whatever is pasted into the field.
inline constexpr int maxEmojiQueryLength = 64;

// The recent list kept in the preferences: at most this many emoji, the most recent first.
inline constexpr int maxRecentEmoji = 28;
// The preferences key of the recent list (a JSON array of texts).
inline constexpr char16_t recentEmojiPreferenceKey[] = u"emoji.recent";

// `recent` after a pick of `emoji` (already without its skin tone): the emoji moves to the front,
// once, and the list is cut to maxRecentEmoji. An empty emoji changes nothing.
QStringList recordRecentEmoji(QStringList recent, const QString& emoji);
// The stored form of the list and back; a malformed or foreign value reads as an empty list, and
// entries that are not texts, empty or repeated are skipped.
QString encodeRecentEmoji(const QStringList& recent);
QStringList decodeRecentEmoji(const QString& stored);

}  // namespace velmo::chats
