/*
 * Answers reads of chat histories by turning message ids into positions in a newest-first list and
 * cutting a range out of it. pageStart finds the position for an id, even one whose message was
 * deleted, while pageEnd and newerAlbumStart widen a range whose edge would split an album. page,
 * around and after copy the range and add the ids from which a caller can read on. search goes
 * through the whole history instead, because it also counts the matches outside its page.
 */
#include "features/chats/data/local_message_query.h"

#include <algorithm>

#include "core/errors/errors.h"
#include "core/text/case_fold.h"
#include "core/text/text.h"
#include "features/chats/domain/chat_failure.h"
#include "features/chats/domain/formatted_message_text.h"

namespace velmo::chats {
namespace {

// historyOf returns a reference, so a chat without a history needs a list that outlives the call.
const MessageHistory kNoMessages;
const QString kEllipsis = QStringLiteral("\u2026");

// The static empty value gives the returned reference something to point at when the message has
// no attachment.
const std::optional<QString>& albumOf(const ChatMessagePtr& message) {
  static const std::optional<QString> none;
  return message->attachment() ? message->attachment()->albumId() : none;
}

bool sameAlbum(const ChatMessagePtr& message, const QString& albumId) {
  const std::optional<QString>& album = albumOf(message);
  return album && *album == albumId;
}

void requireLimit(int limit) {
  if (limit < 1)
    throw ArgumentError(QStringLiteral("Invalid argument"), QStringLiteral("limit"), QString::number(limit));
}

void requireCount(int count, const char* name) {
  if (count < 0) {
    throw ArgumentError(QStringLiteral("Invalid argument"), QString::fromLatin1(name), QString::number(count));
  }
}

// The end of a page that starts at `start` and takes up to `limit` messages, moved on so that the
// page takes the whole album of its last message.
qsizetype pageEnd(const MessageHistory& history, qsizetype start, qsizetype limit) {
  const qsizetype length = history.size();
  // With 10 messages, start 0 and limit 3, end is 3; if the messages at 2, 3 and 4 share an album,
  // the loop below moves it to 5.
  qsizetype end = std::min(length, start + limit);
  if (end > start) {
    if (const std::optional<QString>& album = albumOf(history.at(end - 1))) {
      while (end < length && sameAlbum(history.at(end), *album)) ++end;
    }
  }
  return end;
}

// The start moved back (towards newer messages) to the first item of its message's album.
qsizetype newerAlbumStart(const MessageHistory& history, qsizetype start) {
  // A start equal to the size has no message to look at, as with an empty history or the place of
  // a deleted message older than all the others.
  if (start < 0 || start >= history.size()) return start;
  if (const std::optional<QString>& album = albumOf(history.at(start))) {
    while (start > 0 && sameAlbum(history.at(start - 1), *album)) --start;
  }
  return start;
}

// An id is set only where messages remain on that side: the last one shown leads to older
// messages, the first one to newer. An empty range gets neither.
MessageContextPage contextPage(const MessageHistory& history, qsizetype start, qsizetype end) {
  MessageContextPage page;
  page.messages = history.mid(start, end - start);
  if (!page.messages.isEmpty()) {
    if (end < history.size()) page.nextBeforeId = page.messages.last()->id();
    if (start > 0) page.nextAfterId = page.messages.first()->id();
  }
  return page;
}

}  // namespace

// An unknown chat reads as empty, so page without a before-id returns an empty page for it instead
// of failing.
const MessageHistory& LocalMessageQuery::historyOf(const QString& chatId) const {
  const MessageHistory* history = _histories.find(chatId);
  return history ? *history : kNoMessages;
}

qsizetype LocalMessageQuery::pageStart(const QString& chatId, const MessageHistory& history,
                                       const std::optional<QString>& beforeId) const {
  if (!beforeId) return 0;
  const qsizetype at = _histories.indexOf(chatId, *beforeId);
  // The next older message is one index further on: a before-id at 19 gives a start of 20.
  if (at >= 0) return at + 1;
  const DeletedMessagePtr tombstone = _tombstones(chatId, *beforeId);
  if (!tombstone) throw ChatFailureError(ChatFailure::notFound);
  // The deleted message has left the list, so its former place is found from its creation time and
  // id.
  return MessageHistories::upperBound(history, tombstone->createdAt(), tombstone->id());
}

MessagePage LocalMessageQuery::page(const QString& chatId, const std::optional<QString>& beforeId, int limit) const {
  requireLimit(limit);
  const MessageHistory& history = historyOf(chatId);
  const qsizetype start = pageStart(chatId, history, beforeId);
  const qsizetype end = pageEnd(history, start, limit);
  MessagePage page;
  page.messages = history.mid(start, end - start);
  if (!page.messages.isEmpty() && end < history.size()) page.nextBeforeId = page.messages.last()->id();
  return page;
}

std::optional<MessageContextPage> LocalMessageQuery::around(const QString& chatId, const QString& messageId, int before,
                                                            int after) const {
  requireCount(before, "before");
  requireCount(after, "after");
  const qsizetype at = _histories.indexOf(chatId, messageId);
  if (at < 0) return std::nullopt;
  const MessageHistory& history = historyOf(chatId);
  const qsizetype start = newerAlbumStart(history, std::clamp<qsizetype>(at - before, 0, history.size()));
  // The limit is counted from the widened start, so album items added on the newer side take
  // nothing from the older side. With at 30, after 20 and start moved from 10 to 8, it is 43 and
  // the range ends at 51, which still gives 20 older messages.
  const qsizetype end = pageEnd(history, start, at - start + after + 1);
  return contextPage(history, start, end);
}

MessageContextPage LocalMessageQuery::after(const QString& chatId, const QString& messageId, int count) const {
  requireCount(count, "count");
  const MessageHistory& history = historyOf(chatId);
  qsizetype anchor = pageStart(chatId, history, messageId);
  // pageStart points behind a stored message; one step back makes the message itself the exclusive
  // end. A message at 5 with count 3 gives the range 2 to 5, thus indexes 2, 3 and 4. A deleted
  // message needs no step, as it takes up no index.
  if (_histories.indexOf(chatId, messageId) >= 0) anchor -= 1;
  const qsizetype start = newerAlbumStart(history, std::clamp<qsizetype>(anchor - count, 0, anchor));
  return contextPage(history, start, anchor);
}

MessageSearchPage LocalMessageQuery::search(const QString& chatId, const std::optional<QString>& beforeId, int limit,
                                            const QString& query) const {
  requireLimit(limit);
  const MessageHistory& history = historyOf(chatId);
  const qsizetype start = pageStart(chatId, history, beforeId);
  MessageSearchPage page;
  const QString trimmedQuery = text::trimmed(query);
  // Folded once here, compared with the folded text each message keeps.
  const QString needle = text::foldCase(trimmedQuery);
  // A blank query matches nothing, but an unknown before-id has already thrown by now.
  if (needle.isEmpty()) return page;

  QList<ChatMessagePtr> collected;
  for (qsizetype i = 0; i < history.size(); ++i) {
    const ChatMessagePtr& message = history.at(i);
    const bool matches = message->foldedTextContains(needle) ||
                         (message->attachment() && message->attachment()->foldedName().contains(needle));
    if (!matches) continue;
    ++page.totalMatches;
    // One match more than the limit is collected, only to show that another page exists. With
    // limit 50, a 51st match sets nextBeforeId to the id of the 50th.
    if (i >= start && collected.size() <= limit) collected.append(message);
  }
  const qsizetype shown = std::min<qsizetype>(collected.size(), limit);
  page.results.reserve(shown);
  for (qsizetype i = 0; i < shown; ++i) {
    page.results.append(MessageSearchResult{collected.at(i), snippet(*collected.at(i), trimmedQuery)});
  }
  if (collected.size() > limit) page.nextBeforeId = page.results.last().message->id();
  return page;
}

QString LocalMessageQuery::snippet(const ChatMessage& message, const QString& needle) {
  // Where the needle is, in the shown text's own offsets (folding may change lengths: a match
  // after "ß" or "ﬁ" sits further on in the folded text than in the text).
  QString shown;
  std::optional<text::TextRange> match = text::findIgnoringCase(message.text(), needle);
  if (match) {
    // The match was found in the plain text but is cut from the masked one, so the offsets fit
    // only while masking keeps the text's length.
    shown = maskSpoilers(message.formattedText());
  } else {
    shown = message.attachment() ? message.attachment()->name() : QString();
    match = text::findIgnoringCase(shown, needle);
  }
  const text::TextRange at = match.value_or(text::TextRange{});
  const qsizetype length = shown.size();
  // Widened to whole code points: a cut inside a surrogate pair would leave half a character.
  const qsizetype start = text::floorBoundary(shown, std::clamp<qsizetype>(at.start - kSnippetBefore, 0, length));
  // A match from 100 to 105 in 200 code units shows 55 to 170, with an ellipsis at both ends.
  // Using start as the lower bound keeps the length passed to sliced from going negative.
  const qsizetype end = text::ceilBoundary(shown, std::clamp<qsizetype>(at.end + kSnippetAfter, start, length));
  QString result;
  if (start > 0) result += kEllipsis;
  result += QStringView(shown).sliced(start, end - start);
  if (end < length) result += kEllipsis;
  return result;
}

}  // namespace velmo::chats
