/*
 * Turns a tab-separated emoji table into an in-memory catalogue and answers name, base and search
 * lookups on it. Parsing fills the entries first, then derives from them a folded search form per
 * language and a text index sorted for binary search, so the later lookups only read. Positions in
 * the entry list tie these structures together: search form i belongs to entry i, and the text
 * index stores entry positions. The free functions at the end keep the recent list short and
 * without repeats, and convert it to and from JSON.
 */
#include "features/chats/presentation/editor/emoji/emoji_catalogue.h"

#include "core/errors/errors.h"
#include "core/json/json.h"
#include "core/text/case_fold.h"

#include <QFile>

#include <algorithm>
#include <mutex>

namespace velmo::chats {

namespace {

// Serves both directions of the key conversion, so a category missing here would get an empty key
// and its "C" record would be rejected by parse().
constexpr std::pair<EmojiCategory, const char*> categoryKeys[] = {
    {EmojiCategory::recent, "recent"},         {EmojiCategory::smileys, "smileys"}, {EmojiCategory::animals, "animals"},
    {EmojiCategory::foods, "foods"},           {EmojiCategory::activities, "activities"},
    {EmojiCategory::travel, "travel"},         {EmojiCategory::objects, "objects"}, {EmojiCategory::symbols, "symbols"},
    {EmojiCategory::flags, "flags"},
};

bool isSkinTone(char32_t code) { return code >= 0x1F3FB && code <= 0x1F3FF; }

// The tone modifiers lie above U+FFFF and take two UTF-16 units each, so the text is read pair by
// pair. A lone surrogate fails the pair test and is copied unchanged.
QString stripSkinTones(QStringView text) {
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      const char32_t code = QChar::surrogateToUcs4(text[i], text[i + 1]);
      if (!isSkinTone(code)) result.append(text.mid(i, 2));
      // Skips the low half of the pair, whether the pair was copied or dropped.
      ++i;
    } else {
      result.append(text[i]);
    }
  }
  return result;
}

[[noreturn]] void malformed() { throw FormatError(QStringLiteral("Malformed emoji data")); }

// Words of a phrase: split at spaces and at the punctuation of names ("flag: Germany",
// "face with open mouth", "thumbs-up").
void addWords(QStringList& words, const QString& phrase) {
  // Start of the word being read, or -1 between words, so a run of separators adds no empty words.
  qsizetype start = -1;
  // Runs one step past the last character so that a word ending the phrase is also added. For
  // "flag: germany", i = 4 adds "flag", the space at 5 adds nothing, and i = 13, the size, adds
  // "germany".
  for (qsizetype i = 0; i <= phrase.size(); ++i) {
    const bool boundary = i == phrase.size() || phrase[i].isSpace() || phrase[i] == u':' || phrase[i] == u',' ||
                          phrase[i] == u'-' || phrase[i] == u'(' || phrase[i] == u')' || phrase[i] == u'“' ||
                          phrase[i] == u'”' || phrase[i] == u'"';
    if (boundary) {
      if (start >= 0) words << phrase.mid(start, i - start);
      start = -1;
    } else if (start < 0) {
      start = i;
    }
  }
}

// Queries are split by the same rule as names and keywords, so "thumbs-up" and "thumbs up" give
// the same words.
QStringList splitQuery(const QString& folded) {
  QStringList words;
  addWords(words, folded);
  return words;
}

}  // namespace

QString emojiCategoryKey(EmojiCategory category) {
  for (const auto& [value, key] : categoryKeys) {
    if (value == category) return QString::fromLatin1(key);
  }
  return {};
}

std::optional<EmojiCategory> emojiCategoryFromKey(QStringView key) {
  for (const auto& [value, name] : categoryKeys) {
    if (key == QLatin1String(name)) return value;
  }
  return std::nullopt;
}

// Case folding comes first, so a capital "Ё" is already "ё" when the replacement runs. Both the
// stored phrases and the query must pass through here, or they would not compare equal.
QString EmojiCatalogue::fold(QStringView phrase) {
  QString folded = text::foldCase(phrase.trimmed().toString());
  folded.replace(u'ё', u'е');
  return folded;
}

// The records depend on their order: "C" opens a category, "E" adds an emoji to the open category,
// and "V" adds a variant to the latest emoji. Blank lines are skipped, and a line with another tag
// is an error.
EmojiCatalogue EmojiCatalogue::parse(QByteArrayView data) {
  EmojiCatalogue catalogue;
  std::optional<EmojiCategory> category;
  const QString text = QString::fromUtf8(data);
  for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
    // Empty fields are kept here, so an emoji without keywords still counts its six fields.
    const QList<QStringView> fields = line.split(u'\t');
    if (fields.front() == u"C") {
      if (fields.size() != 2) malformed();
      category = emojiCategoryFromKey(fields[1]);
      // "recent" is a valid key but never part of the data, and a category may be opened only
      // once.
      if (!category || *category == EmojiCategory::recent || catalogue._categories.contains(*category)) malformed();
      catalogue._categories << *category;
    } else if (fields.front() == u"E") {
      if (fields.size() != 6 || !category || fields[1].isEmpty()) malformed();
      EmojiEntry entry;
      entry.text = fields[1].toString();
      entry.category = *category;
      entry.nameEn = fields[2].toString();
      entry.nameRu = fields[3].toString();
      entry.keywordsEn = fields[4].toString().split(u'|', Qt::SkipEmptyParts);
      entry.keywordsRu = fields[5].toString().split(u'|', Qt::SkipEmptyParts);
      catalogue._entries.push_back(std::move(entry));
    } else if (fields.front() == u"V") {
      if (fields.size() != 4 || catalogue._entries.empty() || fields[1].isEmpty()) malformed();
      catalogue._entries.back().variants << EmojiVariant{fields[1].toString(), fields[2].toString(),
                                                         fields[3].toString()};
    } else {
      malformed();
    }
  }
  // A category without emoji is not offered.
  catalogue._categories.removeIf([&](EmojiCategory value) {
    return std::none_of(catalogue._entries.begin(), catalogue._entries.end(),
                        [&](const EmojiEntry& entry) { return entry.category == value; });
  });

  // Phrases stay whole for ranking and are also split into words for matching. Repeated words are
  // dropped because they could not change a match.
  const auto searchForm = [](const QString& name, const QStringList& keywords) {
    SearchForm form;
    form.phrases << fold(name);
    for (const QString& keyword : keywords) form.phrases << fold(keyword);
    for (const QString& phrase : form.phrases) addWords(form.words, phrase);
    form.words.removeDuplicates();
    return form;
  };
  catalogue._english.reserve(catalogue._entries.size());
  catalogue._russian.reserve(catalogue._entries.size());
  for (int index = 0; index < int(catalogue._entries.size()); ++index) {
    const EmojiEntry& entry = catalogue._entries[size_t(index)];
    catalogue._english.push_back(searchForm(entry.nameEn, entry.keywordsEn));
    catalogue._russian.push_back(searchForm(entry.nameRu, entry.keywordsRu));
    // A variant points to its base entry, which is how find() gets from a toned emoji to its base.
    catalogue._byText.emplace_back(entry.text, index);
    for (const EmojiVariant& variant : entry.variants) catalogue._byText.emplace_back(variant.text, index);
  }
  // find() relies on this order. Pairs with equal texts are ordered by index, so a repeated text
  // resolves to its earliest entry.
  std::sort(catalogue._byText.begin(), catalogue._byText.end());
  return catalogue;
}

std::shared_ptr<const EmojiCatalogue> EmojiCatalogue::bundled() {
  static std::mutex mutex;
  static std::shared_ptr<const EmojiCatalogue> shared;
  // The lock is held during the parse, so threads that ask at the same time wait for one result.
  // If opening or parsing throws, `shared` stays null and the next call tries again.
  const std::lock_guard lock(mutex);
  if (!shared) {
    QFile file(QStringLiteral(":/velmo/emoji/emoji-data.tsv"));
    if (!file.open(QIODevice::ReadOnly)) throw StateError(QStringLiteral("The emoji data is missing"));
    shared = std::make_shared<const EmojiCatalogue>(parse(file.readAll()));
  }
  return shared;
}

QList<int> EmojiCatalogue::indexesOf(EmojiCategory category) const {
  QList<int> indexes;
  for (int index = 0; index < int(_entries.size()); ++index) {
    if (_entries[size_t(index)].category == category) indexes << index;
  }
  return indexes;
}

const EmojiEntry* EmojiCatalogue::find(QStringView text) const {
  const auto found = std::lower_bound(_byText.begin(), _byText.end(), text,
                                      [](const std::pair<QString, int>& item, QStringView key) { return item.first < key; });
  // The binary search gives the first text not less than the key, which may be a different text,
  // so equality is checked as well.
  if (found == _byText.end() || found->first != text) return nullptr;
  return &_entries[size_t(found->second)];
}

QString EmojiCatalogue::nameOf(QStringView text, bool russian) const {
  const EmojiEntry* entry = find(text);
  if (!entry) return {};
  // find() returns the base entry for a variant too, so the text decides whose name is given.
  if (entry->text == text) return entry->name(russian);
  for (const EmojiVariant& variant : entry->variants) {
    if (variant.text == text) return variant.name(russian);
  }
  return {};
}

QString EmojiCatalogue::withoutSkinTone(QStringView text) const {
  // The lookup comes first because removing the modifier does not always restore the base: U+261D
  // with a tone has no U+FE0F, while its emoji-style base may carry one.
  if (const EmojiEntry* entry = find(text)) return entry->text;
  return stripSkinTones(text);
}

QList<int> EmojiCatalogue::search(QStringView query, bool russian) const {
  const QString folded = fold(query);
  const QStringList words = splitQuery(folded);
  QList<int> found;
  // Without this, the match below would accept every entry, since a condition on no words is true.
  // A query of punctuation alone, such as "-", also ends here.
  if (words.isEmpty()) return found;

  // Each query word must start some word of the form, in any order: "fa gr" matches "grinning
  // face".
  const auto matches = [&](const SearchForm& form) {
    return std::all_of(words.begin(), words.end(), [&](const QString& word) {
      return std::any_of(form.words.begin(), form.words.end(),
                         [&](const QString& candidate) { return candidate.startsWith(word); });
    });
  };
  // Lower ranks come first. For the query "cat", a phrase "cat" gives 0, "cat face" gives 1 and
  // "black cat" gives 2.
  const auto rank = [&](const SearchForm& form) {
    if (form.phrases.contains(folded)) return 0;
    if (std::any_of(form.phrases.begin(), form.phrases.end(),
                    [&](const QString& phrase) { return phrase.startsWith(folded); }))
      return 1;
    return 2;
  };
  std::vector<std::pair<int, int>> ranked;  // rank, index
  for (int index = 0; index < int(_entries.size()); ++index) {
    // With Russian on, a Russian match decides the rank, and English is tried only when Russian
    // fails. An entry is therefore listed once even if both languages match.
    const SearchForm* form = nullptr;
    if (russian && matches(_russian[size_t(index)])) {
      form = &_russian[size_t(index)];
    } else if (matches(_english[size_t(index)])) {
      form = &_english[size_t(index)];
    }
    if (form) ranked.emplace_back(rank(*form), index);
  }
  // The sort must be stable: entries were added in data order, and that order has to survive
  // within a rank.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  found.reserve(qsizetype(ranked.size()));
  for (const auto& item : ranked) found << item.second;
  return found;
}

QStringList recordRecentEmoji(QStringList recent, const QString& emoji) {
  if (emoji.isEmpty()) return recent;
  // Removing before prepending moves a repeated pick to the front. A new emoji on a full list of
  // 28 makes 29, and the cut drops the oldest.
  recent.removeAll(emoji);
  recent.prepend(emoji);
  if (recent.size() > maxRecentEmoji) recent.resize(maxRecentEmoji);
  return recent;
}

QString encodeRecentEmoji(const QStringList& recent) {
  json::Json list = json::Json::array();
  for (const QString& emoji : recent) list.push_back(emoji);
  return QString::fromUtf8(json::encode(list));
}

QStringList decodeRecentEmoji(const QString& stored) {
  QStringList recent;
  // A preference anyone may have edited: what is not a list of texts reads as no recent emoji,
  // and in a list only the texts count.
  json::Json value;
  try {
    value = json::decode(stored.toUtf8());
  } catch (const FormatError&) {
    return recent;
  }
  if (!value.is_array()) return recent;
  for (const json::Json& item : json::ListReader(value)) {
    if (!item.is_string()) continue;
    const QString text = json::toQString(item.get_ref<const std::string&>());
    // The first occurrence wins, which is the more recent one, as the list is stored newest first.
    if (text.isEmpty() || recent.contains(text)) continue;
    recent << text;
    // The size grows by one at a time, so the equality test cannot miss the limit.
    if (recent.size() == maxRecentEmoji) break;
  }
  return recent;
}

}  // namespace velmo::chats
