/*
 * Builds and recognises the names of cache files and account directories. A new file name joins a
 * random token to a cleaned form of the attachment's name, so attachments with equal names do not
 * compete for one file. Recognition checks the token and the dash strictly but is looser about the
 * rest, which need not be in cleaned form.
 */
#include "features/chats/data/media/cache/media_cache_names.h"

#include "core/crypto/crypto.h"

#include <QStringView>

namespace velmo::chats {
namespace {

constexpr qsizetype kTokenBytes = 12;
constexpr qsizetype kMaxExtensionCharacters = 12;

// Letters and numbers of any script pass. Slashes, colons and control characters pass neither
// test, so a cleaned name stays a single path component.
bool keepsCharacter(char32_t c) {
  if (c == U'.' || c == U'_' || c == U' ' || c == U'-') return true;
  // Unpaired surrogates never count as letters.
  return QChar::isLetter(c) || QChar::isNumber(c);
}

qsizetype utf8Length(char32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

// One code point of `text` at `at` and the number of UTF-16 units it takes; an unpaired
// surrogate is a code point of its own.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype at) {
  const QChar first = text[at];
  if (first.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
    return {QChar::surrogateToUcs4(first, text[at + 1]), 2};
  }
  return {first.unicode(), 1};
}

// The extension kept when a name is shortened, or empty.
QStringView shortExtension(QStringView text) {
  const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return {};
  const QStringView extension = text.mid(dot);
  // The size includes the dot, so 2 to 13 units get through: a lone dot is refused, and so is a
  // dot with 13 characters after it.
  if (extension.size() < 2 || extension.size() > kMaxExtensionCharacters + 1) return {};
  for (qsizetype i = 1; i < extension.size(); ++i) {
    const char16_t c = extension[i].unicode();
    const bool asciiAlphanumeric = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    if (!asciiAlphanumeric) return {};
  }
  return extension;
}

QString hexDigits(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

}  // namespace

QString mediaCacheSafeName(const QString& name) {
  QString safe;
  safe.reserve(name.size());
  for (qsizetype at = 0; at < name.size();) {
    const auto [c, units] = codePointAt(name, at);
    if (keepsCharacter(c)) {
      safe.append(QStringView(name).mid(at, units));
    } else {
      // One underscore stands for a whole code point, so a rejected emoji of two UTF-16 units
      // leaves one underscore.
      safe.append(QLatin1Char('_'));
    }
    at += units;
  }
  if (safe.isEmpty()) return QStringLiteral("file");
  // Only letters, numbers and four ASCII characters are left, so no unpaired surrogate remains.
  if (safe.toUtf8().size() <= kMediaCacheNameBytes) return safe;

  const QStringView extension = shortExtension(safe);
  const QStringView stem = QStringView(safe).left(safe.size() - extension.size());
  // With ".jpeg" (5 bytes) the stem may take 175 bytes. For characters of three bytes each that is
  // 58 of them (174 bytes), since a 59th would need 177; the loop stops before it instead of
  // cutting it.
  const qsizetype budget = kMediaCacheNameBytes - extension.size();  // the extension is ASCII
  qsizetype used = 0;
  qsizetype kept = 0;
  while (kept < stem.size()) {
    const auto [c, units] = codePointAt(stem, kept);
    if (used + utf8Length(c) > budget) break;
    used += utf8Length(c);
    kept += units;
  }
  return stem.left(kept).toString() + extension.toString();
}

QString newMediaCacheFileName(const QString& attachmentName) {
  return hexDigits(crypto::secureRandomBytes(kTokenBytes)) + QLatin1Char('-') + mediaCacheSafeName(attachmentName);
}

bool isMediaCacheFileName(const QString& fileName) {
  constexpr qsizetype kDigits = kTokenBytes * 2;
  // The shortest name has 26 characters: 24 digits, the dash and one more. The size is tested
  // first so that the index after it is in range.
  if (fileName.size() < kDigits + 2 || fileName[kDigits] != QLatin1Char('-')) return false;
  for (qsizetype i = 0; i < kDigits; ++i) {
    const char16_t c = fileName[i].unicode();
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  for (qsizetype i = kDigits + 1; i < fileName.size(); ++i) {
    const char16_t c = fileName[i].unicode();
    if (c == u'/' || c == u'\\' || c == u'\0') return false;
  }
  return true;
}

QString mediaCacheAccountDirectoryName(const QString& accountKey) {
  return hexDigits(crypto::sha256(accountKey.toUtf8()));
}

}  // namespace velmo::chats
