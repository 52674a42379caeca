/*
 * Finds the links of a formatted text and cuts the text at each style or link edge.
 * buildMessageTextSegments calls detectMessageLinks, which takes the link entities with an
 * accepted address and runs the detector chain over each range that no protecting entity covers.
 * The chain hands a list of LinkPiece values from one detector to the next, and only plain pieces
 * are searched again. Pieces carry text but no offsets, so detectAutomaticLinks looks up their
 * places before linkFromPiece makes links of them. The entities must come sorted by offset, since
 * both walks over them go forward only.
 */
#include "features/chats/presentation/message_text/message_text_segments.h"

#include "core/navigation/external_links.h"
#include "core/text/text.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmo::chats {
namespace {

using detail::LinkPiece;

// White space in the patterns is the text kit's set (it holds U+0085 and U+FEFF), not PCRE's
// ASCII one; `\w` stays ASCII (no Unicode properties), so a name glued to Cyrillic letters
// before "@" is still a tag and a domain never holds non-ASCII letters.
const QString& whitespaceClass() {
  // The escapes are read by the regex engine. The string has no brackets of its own, so it fits
  // into a positive and a negated class alike.
  static const QString set = QStringLiteral(
      "\\x{9}-\\x{D}\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
      "\\x{3000}\\x{FEFF}");
  return set;
}

// Expands `\s` inside and outside character classes to the kit's white space.
QRegularExpression detectorPattern(QString pattern) {
  // Only these three spellings of a class are replaced: a pattern that uses the white space escape
  // in another way keeps PCRE's own set, so a new spelling needs its own line here.
  pattern.replace(QStringLiteral("[^\\s]"), QStringLiteral("[^") + whitespaceClass() + u']');
  pattern.replace(QStringLiteral("[\\s/0-9]"), QStringLiteral("[") + whitespaceClass() + QStringLiteral("/0-9]"));
  pattern.replace(QStringLiteral("[^\\s/$.?#]"), QStringLiteral("[^") + whitespaceClass() + QStringLiteral("/$.?#]"));
  // The patterns are anchored at the start and open with a lazy prefix group. Unless the dot
  // matches line breaks too, that prefix would stop at the first one and nothing behind it would
  // be found.
  QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
  expression.optimize();
  return expression;
}

const QRegularExpression& webPattern() {
  static const QRegularExpression pattern =
      detectorPattern(QStringLiteral(R"(^(.*?)((?:https?:\/\/|www\.)[^\s/$.?#].[^\s]*))"));
  return pattern;
}

// White space and slashes count like digits towards the 8 to 15 characters, so " 1234 567 "
// matches with 10. A run of 20 digits gives one piece of 15 and leaves 5 as plain text.
const QRegularExpression& phonePattern() {
  static const QRegularExpression pattern = detectorPattern(QStringLiteral(R"(^(.*?)((tel:)?[+]*[\s/0-9]{8,15}))"));
  return pattern;
}

// A name may hold "@" itself, but "." and "!" only between two name parts: the last dot of "@ab."
// stays outside the tag.
const QRegularExpression& userTagPattern() {
  static const QRegularExpression pattern = detectorPattern(QStringLiteral(R"(^(.*?)@([\w@]+(?:[.!][\w@]+)*))"));
  return pattern;
}

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAsciiWord(QChar c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_'; }

// Drops empty text and joins neighbouring plain text, so the next detector sees an unbroken run
// and can match across a place where an earlier one split it.
void appendPlain(QList<LinkPiece>& pieces, QString text) {
  if (text.isEmpty()) return;
  if (!pieces.isEmpty() && pieces.last().kind == LinkPiece::Kind::plain) {
    pieces.last().matched += text;
    return;
  }
  pieces.append(LinkPiece{LinkPiece::Kind::plain, std::move(text), {}});
}

// Applies `detect` to every plain piece; other pieces pass unchanged.
template <typename Detect>
QList<LinkPiece> eachPlain(const QList<LinkPiece>& pieces, Detect detect) {
  QList<LinkPiece> out;
  out.reserve(pieces.size());
  for (const LinkPiece& piece : pieces) {
    if (piece.kind != LinkPiece::Kind::plain) {
      out.append(piece);
      continue;
    }
    // The view points into `pieces`, which must not change while a detector runs; runLinkDetectors
    // assigns the new list only after this function has returned.
    for (LinkPiece& produced : detect(QStringView(piece.matched))) {
      if (produced.kind == LinkPiece::Kind::plain) {
        appendPlain(out, std::move(produced.matched));
      } else {
        out.append(std::move(produced));
      }
    }
  }
  return out;
}

bool startsWithHttpScheme(QStringView address) {
  return address.startsWith(u"http://", Qt::CaseInsensitive) || address.startsWith(u"https://", Qt::CaseInsensitive);
}

QList<LinkPiece> detectWeb(QStringView text) {
  QList<LinkPiece> out;
  qsizetype at = 0;
  while (at < text.size()) {
    // The anchored pattern needs a view that starts at `at`, so captured offsets are relative to
    // `at`. A match is never empty, so `at` grows in each round and the loop ends.
    const QRegularExpressionMatch match = webPattern().match(text.mid(at));
    if (!match.hasMatch()) break;
    appendPlain(out, match.captured(1));
    QString address = match.captured(2);
    QString trailing;
    // A final "." ends the sentence, not the address.
    if (address.endsWith(u'.')) {
      address.chop(1);
      trailing = QStringLiteral(".");
    }
    // Only the target gets a scheme. The matched text stays as written, because it is searched for
    // in the range later.
    QString target = startsWithHttpScheme(address) ? address : QStringLiteral("https://") + address;
    out.append(LinkPiece{LinkPiece::Kind::web, address, std::move(target)});
    appendPlain(out, trailing);
    at += match.capturedEnd(0);
  }
  appendPlain(out, text.mid(at).toString());
  return out;
}

QList<LinkPiece> detectPhones(QStringView text) {
  QList<LinkPiece> out;
  qsizetype at = 0;
  while (at < text.size()) {
    const QRegularExpressionMatch match = phonePattern().match(text.mid(at));
    if (!match.hasMatch()) break;
    appendPlain(out, match.captured(1));
    QString number = match.captured(2);
    // A "tel:" prefix goes into no piece, so the pieces may not add up to the whole text; the
    // search in detectAutomaticLinks steps over the gap.
    if (match.capturedLength(3) > 0) number.remove(0, match.capturedLength(3));
    out.append(LinkPiece{LinkPiece::Kind::phone, number, QStringLiteral("tel:") + number});
    at += match.capturedEnd(0);
  }
  appendPlain(out, text.mid(at).toString());
  return out;
}

// In "hi a@b @c" the first match is glued to "a", so "hi a@b" waits in `pending`. The second
// follows a space, which gives the plain piece "hi a@b " and the tag "@c".
QList<LinkPiece> detectUserTags(QStringView text) {
  QList<LinkPiece> out;
  qsizetype at = 0;
  QString pending;  // text looked at but not a tag
  while (at < text.size()) {
    const QRegularExpressionMatch match = userTagPattern().match(text.mid(at));
    if (!match.hasMatch()) break;
    const QString before = match.captured(1);
    const QChar last = !before.isEmpty() ? before.back() : (!pending.isEmpty() ? pending.back() : QChar());
    if (!last.isNull() && (isAsciiWord(last) || last == u'@')) {
      // "a@name": glued to a word, not a tag; look on behind it.
      pending += match.captured(0);
      at += match.capturedEnd(0);
      continue;
    }
    appendPlain(out, pending + before);
    pending.clear();
    const QString tag = QStringLiteral("@") + match.captured(2);
    out.append(LinkPiece{LinkPiece::Kind::userTag, tag, tag});
    at += match.capturedEnd(0);
  }
  appendPlain(out, pending + text.mid(at).toString());
  return out;
}

// A colon is not in the set, so the backward scan in scanEmails stops right behind "mailto:".
bool isLocalPartChar(QChar c) {
  return isAsciiLetter(c) || isAsciiDigit(c) || c == u'.' || c == u'-' || c == u'_' || c == u'%' || c == u'+';
}

std::optional<QUrl> acceptedTarget(const QString& target) { return navigation::parseExternalLink(target); }

// A link over the found piece, or none (empty after trimming, or a target that is refused).
std::optional<MessageLink> linkFromPiece(const LinkPiece& piece, qsizetype foundAt) {
  // The link covers the trimmed text only: " 1234 567 " found at 4 has lead 1 and end 9, which
  // gives the range [5, 13) and the target "tel:1234567".
  const qsizetype lead = text::leadingWhitespace(piece.matched);
  const qsizetype end = text::endWithoutTrailingWhitespace(piece.matched);
  if (end <= lead) return std::nullopt;
  const QString trimmed = piece.matched.mid(lead, end - lead);
  MessageLink link{foundAt + lead, foundAt + end, std::nullopt, std::nullopt};
  if (piece.kind == LinkPiece::Kind::userTag) {
    link.userTag = trimmed;
    return link;
  }
  QString target;
  if (piece.kind == LinkPiece::Kind::phone) {
    // Built anew from the trimmed text, since the target of a phone piece still holds its spaces
    // and slashes.
    target = QStringLiteral("tel:");
    for (const QChar c : trimmed) {
      if (!text::isWhitespace(c) && c != u'/') target += c;
    }
  } else {
    target = piece.target;
  }
  link.target = acceptedTarget(target);
  if (!link.target) return std::nullopt;
  return link;
}

struct Range {
  qsizetype start;
  qsizetype end;
};

// Types not listed, such as bold or italic, let detection run through them, so an automatic link
// may cross their edges. A new type is unprotected until it is added here.
bool isProtecting(TextEntityType type) {
  switch (type) {
    case TextEntityType::code:
    case TextEntityType::codeBlock:
    case TextEntityType::link:
    case TextEntityType::spoiler:
    case TextEntityType::dateTime:
      return true;
    default:
      return false;
  }
}

// Returns the gaps between protecting entities. The maximum keeps a nested entity from moving the
// cursor back: with [2, 10) and [4, 6) in a text of 12 units the gaps are [0, 2) and [10, 12).
QList<Range> unprotectedRanges(const FormattedMessageText& formatted) {
  QList<Range> ranges;
  qsizetype cursor = 0;
  for (const TextEntity& entity : formatted.entities()) {
    if (!isProtecting(entity.type())) continue;
    if (entity.offset() > cursor) ranges.append({cursor, entity.offset()});
    cursor = std::max(cursor, entity.end());
  }
  if (cursor < formatted.text().size()) ranges.append({cursor, formatted.text().size()});
  return ranges;
}

// An automatic link glued to a protected token (inline code, a link entity, a spoiler, a date)
// would read as part of it: such a link is dropped.
bool touchesProtectedToken(const MessageLink& link, Range range, const QString& text) {
  // A range that starts above 0 starts right behind a protecting entity. The link's start is
  // already trimmed, so a phone match that opens with a space is not glued.
  if (link.start == range.start && range.start > 0 && !text::isWhitespace(text.at(range.start - 1))) return true;
  // detectWeb cuts a final dot off the address, which leaves the link one unit short of the range
  // end; the dot still ties it to the token behind.
  const bool atEnd = link.end == range.end || (link.end == range.end - 1 && text.at(range.end - 1) == u'.');
  return atEnd && range.end < text.size() && !text::isWhitespace(text.at(range.end));
}

void detectAutomaticLinks(const QString& text, Range range, QList<MessageLink>& links) {
  const QString rangeText = text.mid(range.start, range.end - range.start);
  qsizetype cursor = 0;
  for (const LinkPiece& piece : detail::runLinkDetectors(rangeText)) {
    // Plain pieces move the cursor as well, so a text that occurs twice in the range is found at
    // its own place and not at the earlier one.
    const qsizetype found = rangeText.indexOf(piece.matched, cursor);
    if (found < 0) continue;
    cursor = found + piece.matched.size();
    if (piece.kind == LinkPiece::Kind::plain) continue;
    std::optional<MessageLink> link = linkFromPiece(piece, range.start + found);
    if (link && !touchesProtectedToken(*link, range, text)) links.append(std::move(*link));
  }
}

}  // namespace

namespace detail {

// For "ab.cd.e" from 0 the group "cd" sets the result to 5, and "e" is too short to move it. A dot
// at `start` itself opens no group.
qsizetype emailDomainEnd(QStringView text, qsizetype start) {
  qsizetype result = start;
  qsizetype at = start;
  while (at < text.size()) {
    const QChar c = text.at(at);
    if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == u'.' || c == u'-')) break;
    if (c == u'.' && at != start) {
      qsizetype letters = at + 1;
      while (letters < text.size() && isAsciiLetter(text.at(letters))) ++letters;
      if (letters - (at + 1) >= 2) result = letters;
      at = letters > at + 1 ? letters : at + 1;
    } else {
      ++at;
    }
  }
  return result;
}

QList<LinkPiece> scanEmails(QStringView text) {
  QList<LinkPiece> out;
  qsizetype cursor = 0;
  qsizetype at = text.indexOf(u'@');
  while (at >= 0) {
    qsizetype localStart = at;
    while (localStart > cursor && isLocalPartChar(text.at(localStart - 1))) --localStart;
    const qsizetype domainEnd = emailDomainEnd(text, at + 1);
    // Without a local part or a domain the "@" is passed over. The cursor stays, so the text
    // around it joins the next plain piece or the rest.
    if (localStart == at || domainEnd == at + 1) {
      at = text.indexOf(u'@', at + 1);
      continue;
    }
    qsizetype pieceStart = localStart;
    // The prefix belongs to the matched text, while the target is built from the bare address, so
    // it holds "mailto:" once and in lower case.
    if (localStart - 7 >= cursor && text.mid(localStart - 7, 7).compare(u"mailto:", Qt::CaseInsensitive) == 0) {
      pieceStart = localStart - 7;
    }
    if (pieceStart > cursor) out.append(LinkPiece{LinkPiece::Kind::plain, text.mid(cursor, pieceStart - cursor).toString(), {}});
    const QString address = text.mid(localStart, domainEnd - localStart).toString();
    out.append(LinkPiece{LinkPiece::Kind::email, text.mid(pieceStart, domainEnd - pieceStart).toString(),
                         QStringLiteral("mailto:") + address});
    cursor = domainEnd;
    at = text.indexOf(u'@', domainEnd);
  }
  if (cursor < text.size()) out.append(LinkPiece{LinkPiece::Kind::plain, text.mid(cursor).toString(), {}});
  return out;
}

QList<LinkPiece> runLinkDetectors(const QString& text) {
  QList<LinkPiece> pieces;
  appendPlain(pieces, text);
  // The order decides who gets shared characters: "@" and digits inside a web address stay with
  // it, and the digits of an e-mail address are taken before the phone detector can see them.
  pieces = eachPlain(pieces, detectWeb);
  pieces = eachPlain(pieces, scanEmails);
  pieces = eachPlain(pieces, detectPhones);
  pieces = eachPlain(pieces, detectUserTags);
  return pieces;
}

}  // namespace detail

QList<MessageLink> detectMessageLinks(const FormattedMessageText& formatted) {
  QList<MessageLink> links;
  const QString& text = formatted.text();
  for (const TextEntity& entity : formatted.entities()) {
    if (entity.type() != TextEntityType::link) continue;
    // A refused address gives no link, but its range stays protected below.
    if (std::optional<QUrl> target = navigation::parseExternalLink(entity.url().value_or(QString()))) {
      links.append(MessageLink{entity.offset(), entity.end(), std::move(target), std::nullopt});
    }
  }
  // Each range is searched by itself, so a match cannot run across a protected token.
  for (const Range range : unprotectedRanges(formatted)) detectAutomaticLinks(text, range, links);
  // The link cursor in buildMessageTextSegments only moves forward and needs this order; the
  // entity links were added before the automatic ones.
  std::stable_sort(links.begin(), links.end(),
                   [](const MessageLink& a, const MessageLink& b) { return a.start < b.start; });
  return links;
}

QList<MessageTextSegment> buildMessageTextSegments(const FormattedMessageText& formatted) {
  QList<MessageTextSegment> segments;
  const QString& text = formatted.text();
  if (text.isEmpty()) return segments;
  const QList<MessageLink> links = detectMessageLinks(formatted);
  const QList<TextEntity>& entities = formatted.entities();

  // Every edge becomes a cut, and neighbouring cuts bound one segment. Bold over [2, 6) and a link
  // over [4, 8) in 10 units give 0, 2, 4, 6, 8, 10: five segments, with [4, 6) both bold and
  // linked.
  QList<qsizetype> boundaries;
  boundaries.reserve(2 + 2 * (entities.size() + links.size()));
  boundaries << 0 << text.size();
  for (const TextEntity& entity : entities) boundaries << entity.offset() << entity.end();
  for (const MessageLink& link : links) boundaries << link.start << link.end;
  std::sort(boundaries.begin(), boundaries.end());
  boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

  QList<const TextEntity*> active;
  qsizetype entityCursor = 0;
  qsizetype linkCursor = 0;
  segments.reserve(boundaries.size() - 1);
  for (qsizetype i = 0; i + 1 < boundaries.size(); ++i) {
    const qsizetype q = boundaries.at(i);
    const qsizetype r = boundaries.at(i + 1);
    // Entities that ended are removed before new ones join. As each edge is a cut, an entity that
    // covers `q` covers the whole segment up to `r`.
    active.removeIf([q](const TextEntity* entity) { return entity->end() <= q; });
    while (entityCursor < entities.size() && entities.at(entityCursor).offset() <= q) {
      active.append(&entities.at(entityCursor));
      ++entityCursor;
    }
    while (linkCursor < links.size() && links.at(linkCursor).end <= q) ++linkCursor;

    MessageTextSegment segment;
    segment.text = text.mid(q, r - q);
    segment.start = q;
    for (const TextEntity* entity : active) {
      segment.entityTypes.insert(entity->type());
      // `active` keeps the stored order, so the first spoiler wins. Segments under the same first
      // spoiler share its offset, which lets a caller join them again.
      if (entity->type() == TextEntityType::spoiler && !segment.spoilerOffset) segment.spoilerOffset = entity->offset();
      if (entity->type() == TextEntityType::dateTime && !segment.dateTime) segment.dateTime = entity->date();
    }
    // The loop above left a link that ends behind `q`; if it also starts at or before `q`, it
    // covers the whole segment.
    if (linkCursor < links.size() && links.at(linkCursor).start <= q) {
      segment.link = links.at(linkCursor).target;
      segment.userTag = links.at(linkCursor).userTag;
    }
    segments.append(std::move(segment));
  }
  return segments;
}

}  // namespace velmo::chats
