/*
 * Builds chat records from a few values, runs calls to learn which failure they end with, and
 * renders records as text so that tests can compare them by content. The describe overloads nest:
 * an archive becomes lines, each made by the overload for its record, which in turn renders texts,
 * quotes and attachments. applyDelta replays a set of changes on an archive in memory, and its
 * result can be rendered the same way and compared with an archive reached by another path. The
 * functions share no state and leave their inputs unchanged, apart from a task, which failureOf
 * consumes.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "core/time/date_time.h"
#include "features/chats/data/engine_archive.h"
#include "features/chats/domain/chat_failure.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/chat_summary.h"
#include "features/chats/domain/directory_records.h"
#include "features/chats/domain/workspace_transaction.h"
#include "support/test_support.h"

namespace velmo::chats {

// Failures by name in test output.
inline void PrintTo(ChatFailure failure, std::ostream* os) { *os << enumName(failure).toStdString(); }
// GoogleTest finds this overload through the namespace of the optional's template argument, so it
// has to stay in velmo::chats. An empty optional prints as "success" because failureOf and
// syncFailureOf return none when nothing was thrown.
inline void PrintTo(const std::optional<ChatFailure>& failure, std::ostream* os) {
  *os << (failure ? enumName(*failure).toStdString() : std::string("success"));
}

}  // namespace velmo::chats

namespace velmo::chats::test {

using velmo::test::await;

// No length is passed, so the text is read up to its terminating zero; a U+0000 inside the literal
// would cut it short.
inline QString u(const char16_t* text) { return QString::fromUtf16(text); }
// Chat and message id go in together, so "m1" of one chat and "m1" of another stay two records in
// the maps of applyDelta.
inline QString key(const QString& chatId, const QString& messageId) { return messageRecordKey(chatId, messageId); }

// A base time for hand-built histories; message i of a history is i minutes after it.
inline DateTime minute(int m) { return DateTime::utc(2024, 5, 10, 9, 0).addSeconds(qint64(m) * 60); }

// The parts of a message that a test may leave out. The defaults give an incoming message without
// attachment or entities; as an aggregate it can be filled from the front, so {"hi", true} is an
// outgoing "hi" and the rest keeps its default.
struct MessageSpec {
  QString text;
  bool outgoing = false;
  MessageAttachmentPtr attachment = nullptr;
  ChatMessageStatus status = ChatMessageStatus::local;
  QList<TextEntity> entities = {};
};

// Fields that the spec does not cover, such as sender name, quote, edit time and reactions, stay
// at the defaults of ChatMessage::Fields.
inline ChatMessagePtr message(const QString& chatId, const QString& id, DateTime createdAt, MessageSpec spec = {}) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.chatId = chatId;
  fields.text = spec.text;
  fields.entities = spec.entities;
  fields.createdAt = createdAt;
  fields.outgoing = spec.outgoing;
  fields.status = spec.status;
  fields.attachment = spec.attachment;
  return ChatMessage::create(std::move(fields));
}

// The local id is derived from the name: "a" gets "asset-a". Two attachments made with the same
// name and album values therefore describe alike.
inline MessageAttachmentPtr attachment(const QString& name, std::optional<QString> albumId = std::nullopt,
                                       std::optional<int> albumIndex = std::nullopt) {
  MessageAttachment::Fields fields;
  fields.kind = MessageAttachmentKind::image;
  fields.name = name;
  fields.localId = QStringLiteral("asset-") + name;
  fields.albumId = std::move(albumId);
  fields.albumIndex = albumIndex;
  return MessageAttachment::create(std::move(fields));
}

// The order of the list is kept, so comparing the result checks the order of the messages as well
// as their presence.
inline QStringList ids(const QList<ChatMessagePtr>& messages) {
  QStringList result;
  for (const ChatMessagePtr& m : messages) result.append(m->id());
  return result;
}

// "m<first>".."m<last>" counting down (newest first), as the histories list them.
inline QStringList idRange(int newest, int oldest) {
  QStringList result;
  // Both ends are included: idRange(3, 1) gives m3, m2, m1. When newest is below oldest the list
  // is empty.
  for (int i = newest; i >= oldest; --i) result.append(QStringLiteral("m%1").arg(i));
  return result;
}

// The ChatFailure a task ended with, or none when it succeeded.
template <typename T>
std::optional<ChatFailure> failureOf(QCoro::Task<T> task) {
  try {
    // The value of the task is dropped; only the way it ended counts. An exception of another type
    // is not caught here, so it reaches the test instead of passing for a success.
    await(std::move(task));
  } catch (const ChatFailureError& error) {
    return error.failure();
  }
  return std::nullopt;
}

// The counterpart of failureOf for plain calls: f runs once, before the return, and other
// exception types pass through here too.
template <typename F>
std::optional<ChatFailure> syncFailureOf(F&& f) {
  try {
    f();
  } catch (const ChatFailureError& error) {
    return error.failure();
  }
  return std::nullopt;
}

// Canonical renderings of the records, which compare by identity: two records describe alike
// when every field is equal.
inline QString opt(const std::optional<QString>& value) { return value ? *value : QStringLiteral("-"); }
// A present zero renders as "0" and a missing value as "-", so the two stay distinct.
template <typename T>
QString optNumber(const std::optional<T>& value) {
  return value ? QString::number(*value) : QStringLiteral("-");
}
inline QString time(const std::optional<DateTime>& value) { return value ? value->toIso8601() : QStringLiteral("-"); }

// Each entity carries its url and language even when they are missing, as "/-/-", while "/x" and
// the date are added only when set. A text without entities ends in " {}".
inline QString describe(const FormattedMessageText& text) {
  QStringList entities;
  for (const TextEntity& e : text.entities()) {
    entities.append(e.toString() + QLatin1Char('/') + opt(e.url()) + QLatin1Char('/') + opt(e.language()) +
                    (e.expandable() ? QStringLiteral("/x") : QString()) +
                    (e.date() ? QLatin1Char('/') + e.date()->toString() : QString()));
  }
  return text.text() + QStringLiteral(" {") + entities.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Thirteen comma-separated places in a fixed order. Of the waveform only its presence is rendered,
// and an attachment that is not sent as a file leaves its place empty instead of "-".
inline QString describe(const MessageAttachmentPtr& a) {
  // A message without an attachment still fills its last place, so the number of places does not
  // change.
  if (!a) return QStringLiteral("-");
  return QStringList{enumName(a->kind()),
                     a->name(),
                     opt(a->localId()),
                     opt(a->mimeType()),
                     optNumber(a->sizeBytes()),
                     optNumber(a->durationSeconds()),
                     a->waveform() ? QStringLiteral("wave") : QStringLiteral("-"),
                     optNumber(a->width()),
                     optNumber(a->height()),
                     a->asFile() ? QStringLiteral("file") : QString(),
                     opt(a->albumId()),
                     optNumber(a->albumIndex()),
                     opt(a->thumbnailId())}
      .join(QLatin1Char(','));
}

inline QString describe(const ChatMessage& m) {
  QStringList reactions;
  for (const MessageReaction& r : m.reactions()) {
    // Count and ownership follow the emoji directly: two reactions, one of them mine, end in "2*".
    reactions.append(r.emoji + QString::number(r.count) + (r.mine ? QStringLiteral("*") : QString()));
  }
  QString quote = QStringLiteral("-");
  if (m.replyTo()) {
    const MessageQuote& q = *m.replyTo();
    // The quote is rendered both as plain text and with its entities, so a quote that lost only
    // its formatting still describes differently.
    quote = QStringList{q.sourceMessageId(),        q.author(), q.text(), optNumber(q.offset()), optNumber(q.length()),
                        describe(q.formattedText())}
                .join(QLatin1Char(','));
  }
  const QString origin = m.forwardedFrom()
                             ? m.forwardedFrom()->chatId + QLatin1Char('/') + m.forwardedFrom()->messageId +
                                   QLatin1Char('/') + m.forwardedFrom()->author
                             : QStringLiteral("-");
  return QStringList{m.chatId(),
                     m.id(),
                     describe(m.formattedText()),
                     m.createdAt().toIso8601(),
                     m.outgoing() ? QStringLiteral("out") : QStringLiteral("in"),
                     opt(m.senderName()),
                     enumName(m.status()),
                     quote,
                     origin,
                     time(m.editedAt()),
                     reactions.join(QLatin1Char(' ')),
                     describe(m.attachment())}
      .join(QLatin1Char('|'));
}

// Sixteen places, which tests also spell out by hand, so a place added or moved here changes those
// literals too. The direction of the latest message has three states: out, in, or "-" when
// unknown. The flags share one place in the order U, P, M, W, A: pinned and archived gives "PA",
// no flag gives an empty place.
inline QString describe(const ChatSummary& c) {
  QStringList attachments;
  for (const MessageAttachmentPtr& a : c.previewAttachments()) attachments.append(describe(a));
  return QStringList{c.id(),
                     c.name(),
                     c.initials(),
                     c.preview(),
                     describe(c.previewAttachment()),
                     attachments.join(QLatin1Char(';')),
                     opt(c.latestMessageId()),
                     c.latestMessageOutgoing()
                         ? (*c.latestMessageOutgoing() ? QStringLiteral("out") : QStringLiteral("in"))
                         : QStringLiteral("-"),
                     c.latestMessageStatus() ? enumName(*c.latestMessageStatus()) : QStringLiteral("-"),
                     c.updatedAt().toIso8601(),
                     enumName(c.kind()),
                     QString::number(c.unread()),
                     QString(c.markedUnread() ? "U" : "") + (c.pinned() ? "P" : "") + (c.muted() ? "M" : "") +
                         (c.work() ? "W" : "") + (c.archived() ? "A" : ""),
                     opt(c.username()),
                     opt(c.imageAsset()),
                     opt(c.pinnedMessage())}
      .join(QLatin1Char('|'));
}

inline QString describe(const ContactProfile& c) {
  return QStringList{c.id(),         c.name(),       opt(c.username()),
                     opt(c.phone()), opt(c.email()), c.blocked() ? QStringLiteral("blocked") : QString()}
      .join(QLatin1Char('|'));
}

// Members keep their stored order, so the same members in another order describe differently.
inline QString describe(const ChatGroup& g) {
  QStringList members;
  for (const GroupMember& m : g.members()) members.append(m.id + QLatin1Char(':') + enumName(m.role));
  return QStringList{g.chatId(), g.title(), g.description(), members.join(QLatin1Char(','))}.join(QLatin1Char('|'));
}

inline QString describe(const DeletedMessage& d) {
  return d.chatId() + QLatin1Char('|') + d.id() + QLatin1Char('|') + d.createdAt().toIso8601();
}

// The cursor does not name its chat; the archive overload puts the map key in front of it.
inline QString describe(const ChatReadCursor& c) {
  return c.messageId() + QLatin1Char('|') + c.createdAt().toIso8601();
}

// The whole archive as lines, records in archive order except the messages, which are sorted by
// their key (the order of the histories is no part of the state).
inline QStringList describe(const WorkspaceArchive& archive) {
  QStringList lines;
  for (const auto& c : archive.chats) lines.append(QStringLiteral("chat ") + describe(*c));
  QStringList messages;
  for (const auto& m : archive.messages) messages.append(QStringLiteral("message ") + describe(*m));
  // The sort compares the rendered lines as text, so m10 comes before m2. That is enough, as two
  // archives rendered here are sorted by the same rule.
  messages.sort();
  lines.append(messages);
  for (const auto& d : archive.deleted) lines.append(QStringLiteral("deleted ") + describe(*d));
  for (const auto& c : archive.contacts) lines.append(QStringLiteral("contact ") + describe(*c));
  for (const auto& g : archive.groups) lines.append(QStringLiteral("group ") + describe(*g));
  for (const auto& [chatId, cursor] : archive.readCursors) {
    lines.append(QStringLiteral("cursor ") + chatId + QLatin1Char('>') + describe(*cursor));
  }
  return lines;
}

// What the journal does with a delta, done on an archive: drop the removed histories, then put or
// remove each changed record.
inline WorkspaceArchive applyDelta(const WorkspaceArchive& archive, const WorkspaceDelta& delta) {
  // The lists become maps under the keys that the delta uses, because its changes address records
  // by key.
  OrderedMap<QString, ChatSummaryPtr> chats;
  for (const auto& c : archive.chats) chats.insert(c->id(), c);
  OrderedMap<QString, ChatMessagePtr> messages;
  for (const auto& m : archive.messages) messages.insert(key(m->chatId(), m->id()), m);
  OrderedMap<QString, DeletedMessagePtr> deleted;
  for (const auto& d : archive.deleted) deleted.insert(key(d->chatId(), d->id()), d);
  OrderedMap<QString, ContactProfilePtr> contacts;
  for (const auto& c : archive.contacts) contacts.insert(c->id(), c);
  OrderedMap<QString, ChatGroupPtr> groups;
  for (const auto& g : archive.groups) groups.insert(g->chatId(), g);
  OrderedMap<QString, ChatReadCursorPtr> cursors = archive.readCursors;

  // This has to run before the changes below: a message that the delta puts into a removed history
  // must survive, and in the reverse order it would be dropped again. The chat's own summary is
  // not touched here.
  for (const QString& chatId : delta.removedHistories) {
    // The loop walks a copy, since removing from the map being iterated would disturb the
    // iteration.
    for (const auto& [k, m] : OrderedMap<QString, ChatMessagePtr>(messages)) {
      if (m->chatId() == chatId) messages.remove(k);
    }
    for (const auto& [k, d] : OrderedMap<QString, DeletedMessagePtr>(deleted)) {
      if (d->chatId() == chatId) deleted.remove(k);
    }
    cursors.remove(chatId);
  }
  // Each call changes one map, so the order among these six is free; only their place after the
  // removals matters.
  applyRecordChanges(chats, delta.chats);
  applyRecordChanges(messages, delta.messages);
  applyRecordChanges(deleted, delta.deleted);
  applyRecordChanges(contacts, delta.contacts);
  applyRecordChanges(groups, delta.groups);
  applyRecordChanges(cursors, delta.readCursors);

  WorkspaceArchive result;
  // The keys can be dropped because the records hold their own ids. Cursors do not, so they stay a
  // map.
  for (const auto& [k, c] : chats) result.chats.append(c);
  for (const auto& [k, m] : messages) result.messages.append(m);
  for (const auto& [k, d] : deleted) result.deleted.append(d);
  for (const auto& [k, c] : contacts) result.contacts.append(c);
  for (const auto& [k, g] : groups) result.groups.append(g);
  result.readCursors = cursors;
  return result;
}

}  // namespace velmo::chats::test
