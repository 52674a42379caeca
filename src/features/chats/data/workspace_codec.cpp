/*
 * Converts the workspace's chats, messages, contacts, groups, read cursors and pending operations
 * to JSON and back, either as a full archive or as a delta of changes. Writing goes from record to
 * Json tree to bytes, with the small helpers nested inside the larger record writers. Reading has
 * one implementation, the RecordReader template: the public functions that take Json use it over a
 * tree, the byte decoders over a parsed flat document. A key or rule changed in a writer therefore
 * needs its counterpart in that template only. The worker variants wrap the same synchronous
 * functions in a job that owns its input.
 */
#include "features/chats/data/workspace_codec.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "core/async/worker.h"
#include "core/json/flat_json.h"
#include "features/chats/domain/enum_names.h"

namespace velmo::chats {

using json::Json;
using json::ListReader;
using json::ObjectReader;

namespace {

// (name, value) pairs of an enumeration, as the strict reader takes them.
template <typename E>
const auto& namesOf() {
  // The table's size comes from the name array and each value from its index, so the enumerators
  // have to count up from 0 in the order of their names. The third name, at i = 2, is paired with
  // the enumerator whose value is 2; inserting a name in the middle shifts every pair after it.
  constexpr std::size_t count = std::tuple_size_v<std::decay_t<decltype(EnumNames<E>::names)>>;
  // One table per enumeration, built on first use. C++ runs this initialiser once even when
  // several threads arrive together, which matters because decoding can run in a worker while
  // another thread reads records too.
  static const std::array<std::pair<std::string_view, E>, count> pairs = [] {
    std::array<std::pair<std::string_view, E>, count> out{};
    for (std::size_t i = 0; i < count; ++i) out[i] = {EnumNames<E>::names[i], static_cast<E>(i)};
    return out;
  }();
  return pairs;
}

// The inverse of namesOf: the enumerator's value is the index into the names. The index is used
// unchecked, so the value must be one that has a name. Storing names rather than numbers keeps the
// stored data independent of the enumerators' numeric values, as long as the names stay.
template <typename E>
Json nameJson(E value) {
  return Json(std::string(EnumNames<E>::names[static_cast<std::size_t>(value)]));
}

// Builds an object key by key in the record's order (appending without a duplicate search, as
// every key is written once).
class Record {
 public:
  // Starts as an empty object instead of the default null, because add takes a reference to the
  // object storage and needs one to be there.
  Record() : _value(Json::object()) {}
  Record& add(const char* key, Json value) {
    _value.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
    return *this;
  }
  // Moves the finished object out, so this ends the chain and the record is not to be used again.
  // Returning by value lets a whole chain run on a temporary Record without leaving a reference to
  // it.
  Json take() { return std::move(_value); }

 private:
  Json _value;
};

// Keeps the order of the items and calls fn once for each. An empty list becomes an empty array,
// not null.
template <typename T, typename Fn>
Json list(const QList<T>& items, Fn&& fn) {
  Json out = Json::array();
  auto& array = out.get_ref<Json::array_t&>();
  array.reserve(std::size_t(items.size()));
  for (const T& item : items) array.push_back(fn(item));
  return out;
}

// key → record or null.
template <typename T, typename Fn>
Json recordMap(const OrderedMap<QString, std::shared_ptr<const T>>& records, Fn&& fn) {
  // A null pointer is written as an explicit null instead of being skipped, so its key survives
  // and the recordMap reader gives back a null entry under it. Appending without a search is
  // enough here because the keys come from a map and are already unique.
  Json out = Json::object();
  auto& object = out.get_ref<Json::object_t&>();
  object.reserve(std::size_t(records.size()));
  for (const auto& [key, record] : records) object.emplace_back(json::toStdString(key), record ? fn(*record) : Json());
  return out;
}

// ---- text -------------------------------------------------------------------------------------

Json entity(const TextEntity& e) {
  // Stays null unless the entity has a date, so the "date" key is written either way.
  Json date;
  if (e.date()) {
    date =
        Record().add("unixSeconds", Json(e.date()->unixSeconds())).add("format", nameJson(e.date()->format())).take();
  }
  return Record()
      .add("type", nameJson(e.type()))
      .add("offset", Json(qint64(e.offset())))
      .add("length", Json(qint64(e.length())))
      .add("url", json::orNull(e.url()))
      .add("language", json::orNull(e.language()))
      .add("expandable", Json(e.expandable()))
      .add("date", std::move(date))
      .take();
}

// ---- message parts ----------------------------------------------------------------------------

Json reaction(const MessageReaction& reaction) {
  return Record()
      .add("emoji", reaction.emoji)
      .add("count", Json(reaction.count))
      .add("mine", Json(reaction.mine))
      .take();
}

// Writes the quote's text and entities at the quote's own level, where the text reader looks for
// them. An absent offset or length becomes null, while an offset of 0 is a real position and is
// written as 0.
Json quote(const MessageQuote& q) {
  const FormattedMessageText& formatted = q.formattedText();
  Json entities = list(formatted.entities(), entity);
  return Record()
      .add("sourceMessageId", q.sourceMessageId())
      .add("author", q.author())
      .add("text", formatted.text())
      .add("entities", std::move(entities))
      .add("offset", q.offset() ? Json(qint64(*q.offset())) : Json())
      .add("length", q.length() ? Json(qint64(*q.length())) : Json())
      .take();
}

Json origin(const MessageOrigin& o) {
  return Record().add("chatId", o.chatId).add("messageId", o.messageId).add("author", o.author).take();
}

// Writes samples and duration as they are; the limits on both are enforced when the record is
// read.
Json waveform(const VoiceWaveform& w) {
  Json samples = list(w.samples(), [](double sample) { return Json(sample); });
  return Record().add("samples", std::move(samples)).add("durationSeconds", Json(w.durationSeconds())).take();
}

// Adds the two text keys directly to the given record instead of nesting an object. That is why
// the reader can hand a whole message to the same text function that reads a standalone text.
void textFields(Record& record, const FormattedMessageText& text) {
  record.add("text", text.text()).add("entities", list(text.entities(), entity));
}

// ---- reading ----------------------------------------------------------------------------------

// Every record reader, over either value type: the decoded Json of the public functions, or the
// flat values of the fast byte decoders. One body, so both read and refuse alike.
template <typename V>
struct RecordReader {
  using Object = json::BasicObjectReader<V>;
  using List = json::BasicListReader<V>;

  // The values are read one by one into locals, which fixes the order of the checks; as
  // constructor arguments they could be evaluated in any order.
  static TextEntity entity(const Object& r) {
    const auto type = r.enumeration("type", namesOf<TextEntityType>());
    const auto offset = r.template integer<qsizetype>("offset");
    const auto length = r.template integer<qsizetype>("length");
    std::optional<QString> url = r.optionalString("url");
    std::optional<QString> language = r.optionalString("language");
    const bool expandable = r.boolean("expandable");
    // Left empty when the entity has no date object. When there is one, both its seconds and its
    // format are read.
    std::optional<MessageDateTime> date;
    if (const auto d = r.optionalObject("date")) {
      const auto seconds = d->template integer<qint64>("unixSeconds");
      date.emplace(seconds, d->enumeration("format", namesOf<MessageDateFormat>()));
    }
    return TextEntity(type, offset, length, std::move(url), std::move(language), expandable, date);
  }

  // Works on any object that carries "text" and "entities" at its own level: a standalone text, a
  // message or a quote. One bad entity fails the whole text.
  static FormattedMessageText text(const Object& r) {
    QString text = r.string("text");
    const List entities = r.list("entities");
    QList<TextEntity> values;
    values.reserve(entities.size());
    for (const V& e : entities) values.append(entity(Object(e)));
    // Validation again: a stored list is trusted no more than any other input.
    return FormattedMessageText(std::move(text), std::move(values));
  }

  static MessageReaction reaction(const Object& r) {
    MessageReaction reaction;
    reaction.emoji = r.string("emoji");
    reaction.count = r.template integer<int>("count");
    reaction.mine = r.boolean("mine");
    return reaction;
  }

  static MessageQuote quote(const Object& r) {
    FormattedMessageText formatted = text(r);
    QString sourceMessageId = r.string("sourceMessageId");
    QString author = r.string("author");
    const auto offset = r.template optionalInteger<qsizetype>("offset");
    const auto length = r.template optionalInteger<qsizetype>("length");
    // Copied out before the constructor call. The order of evaluating arguments is open in C++, so
    // calling formatted.text() next to std::move(formatted) could read a text that was already
    // moved away.
    QString plain = formatted.text();
    return MessageQuote(std::move(sourceMessageId), std::move(author), std::move(plain), offset, length,
                        std::move(formatted));
  }

  static MessageOrigin origin(const Object& r) {
    MessageOrigin origin;
    origin.chatId = r.string("chatId");
    origin.messageId = r.string("messageId");
    origin.author = r.string("author");
    return origin;
  }

  // Accepts a finite duration above 0, from 2 to 240 samples, and sample values from 0 to 1
  // inclusive. Anything else throws, so a message or chat preview holding such a waveform fails to
  // read as a whole instead of losing only the waveform.
  static VoiceWaveform waveform(const Object& r) {
    const List samples = r.list("samples");
    const V* duration = r.find("durationSeconds");
    // The order of the tests matters: a missing key gives a null pointer and a value of another
    // type cannot be fetched as a double, so both have to be ruled out before get is called. A
    // duration of 0.5 passes, 0 does not.
    const bool durationValid = duration && duration->is_number() &&
                               std::isfinite(duration->template get<double>()) &&
                               duration->template get<double>() > 0;
    // The duration is tested first, then the count: 1 or 241 samples are refused, 2 and 240 are
    // accepted.
    if (!durationValid || samples.size() < 2 || samples.size() > 240) {
      throw FormatError(QStringLiteral("Invalid voice waveform metadata"));
    }
    QList<double> values;
    values.reserve(samples.size());
    for (const V& sample : samples) {
      // A sample that is no number is turned into NaN, so the one range check below refuses it
      // too. The string "0.5" becomes NaN and throws, the number 0.5 is kept, and 1.01 throws.
      const double value = sample.is_number() ? sample.template get<double>() : std::nan("");
      if (!std::isfinite(value) || value < 0 || value > 1)
        throw FormatError(QStringLiteral("Invalid voice waveform sample"));
      values.append(value);
    }
    return VoiceWaveform(std::move(values), duration->template get<double>());
  }

  // Takes the raw value and wraps it itself, which lets it be passed directly to objects and
  // recordMap. The fields are gathered first and the immutable summary is made from them in one
  // step.
  static ChatSummaryPtr chat(const V& object) {
    const Object r(object);
    ChatSummary::Fields f;
    f.id = r.string("id");
    f.name = r.string("name");
    f.initials = r.string("initials");
    f.preview = r.string("preview");
    if (const auto a = r.optionalObject("previewAttachment")) f.previewAttachment = attachment(*a);
    // Read through the lenient list call, unlike the lists of a group or a message, although the
    // writer puts this key out for each chat.
    for (const V& a : r.listOrEmpty("previewAttachments")) f.previewAttachments.append(attachment(Object(a)));
    f.latestMessageId = r.optionalString("latestMessageId");
    f.latestMessageOutgoing = r.optionalBoolean("latestMessageOutgoing");
    f.latestMessageStatus = r.optionalEnumeration("latestMessageStatus", namesOf<ChatMessageStatus>());
    f.updatedAt = r.dateTime("updatedAt");
    f.kind = r.enumeration("kind", namesOf<ChatKind>());
    f.unread = r.template integer<int>("unread");
    f.markedUnread = r.boolean("markedUnread");
    f.pinned = r.boolean("pinned");
    f.muted = r.boolean("muted");
    f.work = r.boolean("work");
    f.archived = r.boolean("archived");
    f.username = r.optionalString("username");
    f.imageAsset = r.optionalString("imageAsset");
    f.pinnedMessage = r.optionalString("pinnedMessage");
    return ChatSummary::create(std::move(f));
  }

  static ContactProfilePtr contact(const V& object) {
    const Object r(object);
    ContactProfile::Fields f;
    f.id = r.string("id");
    f.name = r.string("name");
    f.username = r.optionalString("username");
    f.phone = r.optionalString("phone");
    f.email = r.optionalString("email");
    f.blocked = r.boolean("blocked");
    return ContactProfile::create(std::move(f));
  }

  // Members keep their stored order. An unknown role name or a member that is not an object fails
  // the whole group.
  static ChatGroupPtr group(const V& object) {
    const Object r(object);
    QString chatId = r.string("chatId");
    QString title = r.string("title");
    QString description = r.string("description");
    QList<GroupMember> members;
    for (const V& m : r.list("members")) {
      const Object member(m);
      GroupMember value;
      value.id = member.string("id");
      value.role = member.enumeration("role", namesOf<GroupRole>());
      members.append(std::move(value));
    }
    return ChatGroup::create(std::move(chatId), std::move(title), std::move(description), std::move(members));
  }

  static ChatReadCursorPtr readCursor(const V& object) {
    const Object r(object);
    // Read into a local before the date, so that the id is checked first. If both were bad, the
    // failure reported would be that of the id.
    QString messageId = r.string("messageId");
    // The time is converted to UTC here, whereas the creation time of a message is kept as the
    // date reader returns it.
    return ChatReadCursor::create(std::move(messageId), r.dateTime("createdAt").toUtc());
  }

  // The caller supplies the string pool so that one pool can serve a whole archive or delta. Chat
  // ids and sender names go through it because they repeat across messages; message ids and texts
  // do not.
  static ChatMessagePtr message(const Object& r, SharedStrings& shared) {
    FormattedMessageText formatted = text(r);
    // Checks only the type, ahead of the other fields; the date itself is parsed further down.
    // Missing, null and string values pass. With "editedAt": 5 and a bad "id" in the same record,
    // the type error of editedAt is the one raised.
    if (const V* edited = r.find("editedAt"); edited && !edited->is_null() && !edited->is_string()) {
      json::detail::throwTypeError("a string", "editedAt");
    }
    ChatMessage::Fields f;
    f.id = r.string("id");
    f.chatId = shared.share(r.string("chatId"));
    f.createdAt = r.dateTime("createdAt");
    f.outgoing = r.boolean("outgoing");
    f.senderName = r.optionalString("senderName");
    // Shared only when present, so that a message without a sender name keeps an empty optional
    // instead of an empty string.
    if (f.senderName) f.senderName = shared.share(std::move(*f.senderName));
    f.status = r.enumeration("status", namesOf<ChatMessageStatus>());
    f.editedAt = r.optionalDateTime("editedAt");
    if (const auto a = r.optionalObject("attachment")) f.attachment = attachment(*a);
    for (const V& item : r.list("reactions")) f.reactions.append(reaction(Object(item)));
    if (const auto q = r.optionalObject("replyTo")) f.replyTo = quote(*q);
    if (const auto o = r.optionalObject("forwardedFrom")) f.forwardedFrom = origin(*o);
    // Both values are taken from the validated text object, not from the raw record, so the
    // message holds what the validation accepted.
    f.text = formatted.text();
    f.entities = formatted.entities();
    return ChatMessage::create(std::move(f));
  }

  // Only the kind and the name are required. The other fields may be absent, and an attachment
  // without a waveform object simply has none.
  static MessageAttachmentPtr attachment(const Object& r) {
    MessageAttachment::Fields f;
    f.kind = r.enumeration("kind", namesOf<MessageAttachmentKind>());
    f.name = r.string("name");
    f.localId = r.optionalString("localId");
    f.mimeType = r.optionalString("mimeType");
    f.sizeBytes = r.template optionalInteger<qint64>("sizeBytes");
    f.durationSeconds = r.optionalNumber("durationSeconds");
    if (const auto w = r.optionalObject("waveform")) f.waveform = waveform(*w);
    f.width = r.template optionalInteger<int>("width");
    f.height = r.template optionalInteger<int>("height");
    // The one optional field with a default: a record without the flag counts as false, so the
    // attachment itself needs no third state.
    f.asFile = r.optionalBoolean("asFile").value_or(false);
    f.albumId = r.optionalString("albumId");
    f.albumIndex = r.template optionalInteger<int>("albumIndex");
    f.thumbnailId = r.optionalString("thumbnailId");
    return MessageAttachment::create(std::move(f));
  }

  static DeletedMessagePtr deleted(const V& object) {
    const Object r(object);
    QString id = r.string("id");
    QString chatId = r.string("chatId");
    return DeletedMessage::create(std::move(id), std::move(chatId), r.dateTime("createdAt"));
  }

  // Rebuilds the operation with as much of its message as its kind needs. The kind is read first
  // because it decides how the message is read.
  static PendingMessageOperationPtr operation(const V& object) {
    const Object r(object);
    const auto kind = r.enumeration("kind", namesOf<MessageOperationKind>());
    const Object m = r.object("message");
    ChatMessagePtr kept;
    // A delete carries just these five fields, the same ones retainedOperationMessage keeps. Other
    // keys in the stored message are not looked at, so a delete record needs no text, entities or
    // reactions to be readable.
    if (kind == MessageOperationKind::delete_) {
      ChatMessage::Fields f;
      f.id = m.string("id");
      f.chatId = m.string("chatId");
      f.createdAt = m.dateTime("createdAt");
      f.outgoing = m.boolean("outgoing");
      f.status = m.enumeration("status", namesOf<ChatMessageStatus>());
      kept = ChatMessage::create(std::move(f));
    } else {
      // A pool for this one message, as operations are read independently of each other and of the
      // message list.
      SharedStrings shared;
      kept = message(m, shared);
    }
    return PendingMessageOperation::create(r.string("id"), kind, std::move(kept));
  }

  // The "version" of a record, or none when it is missing or not an integer.
  static std::optional<qint64> versionOf(const Object& r) {
    const V* v = r.find("version");
    // Fractional numbers count as no version: 2 is accepted, 2.0 is not.
    if (!v || !v->is_number_integer()) return std::nullopt;
    // An unsigned number counts as an integer as well, so one above the signed maximum has to be
    // caught before the conversion. Otherwise 18446744073709551615 would come out as -1.
    if (v->is_number_unsigned() &&
        v->template get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())) {
      return std::nullopt;
    }
    return v->template get<std::int64_t>();
  }

  // Reads each item in order. An exception from fn leaves the function, so callers get the
  // complete list or nothing.
  template <typename T, typename Fn>
  static QList<std::shared_ptr<const T>> objects(const List& items, Fn&& fn) {
    QList<std::shared_ptr<const T>> out;
    out.reserve(items.size());
    for (const V& item : items) out.append(fn(item));  // each reader starts with "Expected an object"
    return out;
  }

  // Each value an object or null ("Expected an object" for anything else).
  template <typename T, typename Fn>
  static OrderedMap<QString, std::shared_ptr<const T>> recordMap(const Object& object, Fn&& fn) {
    // A null value is stored as a null entry under its key, not dropped: for a delta the presence
    // of the key is itself information. This mirrors the recordMap writer.
    OrderedMap<QString, std::shared_ptr<const T>> out;
    object.forEach(
        [&](const QString& key, const V& value) { out.insert(key, value.is_null() ? nullptr : fn(value)); });
    return out;
  }

  // Restores a full archive. All sections go into a local object, so a failure in any of them
  // leaves no half-filled archive behind.
  static WorkspaceArchive archive(const V& object) {
    const Object r(object);
    const auto version = versionOf(r);
    // A missing or non-integer version is an empty optional, which differs from both numbers and
    // so ends here as well. Both 1 and 2 pass and are read by the same code below.
    if (version != 1 && version != 2) throw FormatError(QStringLiteral("Unsupported local workspace version"));
    WorkspaceArchive a;
    a.chats = objects<ChatSummary>(r.list("chats"), chat);
    // One pool for all messages of the archive. It has to outlive the lambda that refers to it,
    // which runs inside the objects call.
    SharedStrings shared;
    a.messages =
        objects<ChatMessage>(r.list("messages"), [&shared](const V& m) { return message(Object(m), shared); });
    a.deleted = objects<DeletedMessage>(r.list("deleted"), deleted);
    a.contacts = objects<ContactProfile>(r.list("contacts"), contact);
    a.groups = objects<ChatGroup>(r.list("groups"), group);
    // The section may be absent, but each cursor in it must be an object: null is refused here,
    // while a delta accepts it.
    r.objectOrEmpty("readCursors").forEach([&](const QString& chatId, const V& cursor) {
      a.readCursors.insert(chatId, readCursor(cursor));
    });
    // Also read leniently, so an archive without operations gets an empty list.
    a.operations = objects<PendingMessageOperation>(r.listOrEmpty("operations"), operation);
    return a;
  }

  // Restores one set of changes. The record sections are maps by key, and a null in them is kept
  // as a null entry.
  static WorkspaceDelta delta(const V& object) {
    const Object r(object);
    // Stricter than the archive: only 2 is accepted, so version 1 is refused just like a missing
    // version.
    if (versionOf(r) != 2) throw FormatError(QStringLiteral("Unsupported local transaction version"));
    WorkspaceDelta d;
    d.chats = recordMap<ChatSummary>(r.object("chats"), chat);
    SharedStrings shared;
    d.messages = recordMap<ChatMessage>(r.object("messages"),
                                        [&shared](const V& m) { return message(Object(m), shared); });
    d.deleted = recordMap<DeletedMessage>(r.object("deleted"), deleted);
    d.contacts = recordMap<ContactProfile>(r.object("contacts"), contact);
    d.groups = recordMap<ChatGroup>(r.object("groups"), group);
    d.readCursors = recordMap<ChatReadCursor>(r.objectOrEmpty("readCursors"), readCursor);
    d.operations = recordMap<PendingMessageOperation>(r.object("operations"), operation);
    // Duplicates are dropped and the first occurrence keeps its place: "a", "b", "a" gives "a",
    // "b".
    for (const QString& chatId : r.list("removedHistories").strings()) {
      if (!d.removedHistories.contains(chatId)) d.removedHistories.append(chatId);
    }
    return d;
  }
};

using JsonReader = RecordReader<Json>;
using FlatReader = RecordReader<json::FlatValue>;

}  // namespace

// ---- WorkspaceJson ----------------------------------------------------------------------------

QString WorkspaceJson::string(const Json& object, std::string_view key) { return ObjectReader(object).string(key); }

// ---- WorkspaceTextCodec -----------------------------------------------------------------------

Json WorkspaceTextCodec::text(const FormattedMessageText& text) {
  // Shares textFields with the message writer, so a standalone text and a message store their text
  // under the same keys.
  Record record;
  textFields(record, text);
  return record.take();
}

FormattedMessageText WorkspaceTextCodec::readText(const Json& object) { return JsonReader::text(ObjectReader(object)); }

// ---- WorkspaceDirectoryCodec ------------------------------------------------------------------

Json WorkspaceDirectoryCodec::chat(const ChatSummary& c) {
  // Each preview goes through the same writer as the attachment of a message, so chats and
  // messages store attachments in one shape.
  Json previewAttachments = list(c.previewAttachments(), [](const MessageAttachmentPtr& a) {
    return WorkspaceMessageCodec::optionalAttachment(a);
  });
  // Every key is written for each chat, with null for absent values. For latestMessageOutgoing
  // this keeps three cases apart: true, false and not known.
  return Record()
      .add("id", c.id())
      .add("name", c.name())
      .add("initials", c.initials())
      .add("preview", c.preview())
      .add("previewAttachment", WorkspaceMessageCodec::optionalAttachment(c.previewAttachment()))
      .add("previewAttachments", std::move(previewAttachments))
      .add("latestMessageId", json::orNull(c.latestMessageId()))
      .add("latestMessageOutgoing", json::orNull(c.latestMessageOutgoing()))
      .add("latestMessageStatus", c.latestMessageStatus() ? nameJson(*c.latestMessageStatus()) : Json())
      .add("updatedAt", Json(c.updatedAt()))
      .add("kind", nameJson(c.kind()))
      .add("unread", Json(c.unread()))
      .add("markedUnread", Json(c.markedUnread()))
      .add("pinned", Json(c.pinned()))
      .add("muted", Json(c.muted()))
      .add("work", Json(c.work()))
      .add("archived", Json(c.archived()))
      .add("username", json::orNull(c.username()))
      .add("imageAsset", json::orNull(c.imageAsset()))
      .add("pinnedMessage", json::orNull(c.pinnedMessage()))
      .take();
}

ChatSummaryPtr WorkspaceDirectoryCodec::readChat(const Json& object) { return JsonReader::chat(object); }

Json WorkspaceDirectoryCodec::contact(const ContactProfile& c) {
  return Record()
      .add("id", c.id())
      .add("name", c.name())
      .add("username", json::orNull(c.username()))
      .add("phone", json::orNull(c.phone()))
      .add("email", json::orNull(c.email()))
      .add("blocked", Json(c.blocked()))
      .take();
}

ContactProfilePtr WorkspaceDirectoryCodec::readContact(const Json& object) { return JsonReader::contact(object); }

Json WorkspaceDirectoryCodec::group(const ChatGroup& g) {
  // Roles are stored by name, and the members keep their order.
  Json members = list(
      g.members(), [](const GroupMember& m) { return Record().add("id", m.id).add("role", nameJson(m.role)).take(); });
  return Record()
      .add("chatId", g.chatId())
      .add("title", g.title())
      .add("description", g.description())
      .add("members", std::move(members))
      .take();
}

ChatGroupPtr WorkspaceDirectoryCodec::readGroup(const Json& object) { return JsonReader::group(object); }

Json WorkspaceDirectoryCodec::readCursor(const ChatReadCursor& cursor) {
  return Record().add("messageId", cursor.messageId()).add("createdAt", Json(cursor.createdAt())).take();
}

ChatReadCursorPtr WorkspaceDirectoryCodec::readReadCursor(const Json& object) {
  return JsonReader::readCursor(object);
}

// ---- WorkspaceMessageCodec --------------------------------------------------------------------

Json WorkspaceMessageCodec::message(const ChatMessage& m) {
  Record record;
  // The text keys come right after the ids, which only sets the order in the output; the readers
  // ask for each key by name.
  record.add("id", m.id()).add("chatId", m.chatId());
  textFields(record, m.formattedText());
  Json reactions = list(m.reactions(), reaction);
  // The chain continues on the same local record, and take empties it at the end. Absent parts,
  // such as a missing reply or edit time, are written as null.
  return record.add("createdAt", Json(m.createdAt()))
      .add("outgoing", Json(m.outgoing()))
      .add("senderName", json::orNull(m.senderName()))
      .add("status", nameJson(m.status()))
      .add("editedAt", m.editedAt() ? Json(*m.editedAt()) : Json())
      .add("attachment", optionalAttachment(m.attachment()))
      .add("reactions", std::move(reactions))
      .add("replyTo", m.replyTo() ? quote(*m.replyTo()) : Json())
      .add("forwardedFrom", m.forwardedFrom() ? origin(*m.forwardedFrom()) : Json())
      .take();
}

// For a single message: the pool lives only for this call. Code that reads many messages should
// keep one pool and use the other overload, or repeated chat ids and sender names are not shared
// between them.
ChatMessagePtr WorkspaceMessageCodec::readMessage(const Json& object) {
  SharedStrings shared;
  return readMessage(object, shared);
}

ChatMessagePtr WorkspaceMessageCodec::readMessage(const Json& object, SharedStrings& shared) {
  return JsonReader::message(ObjectReader(object), shared);
}

Json WorkspaceMessageCodec::attachment(const MessageAttachment& a) {
  return Record()
      .add("kind", nameJson(a.kind()))
      .add("name", a.name())
      .add("localId", json::orNull(a.localId()))
      .add("mimeType", json::orNull(a.mimeType()))
      .add("sizeBytes", json::orNull(a.sizeBytes()))
      .add("durationSeconds", json::orNull(a.durationSeconds()))
      .add("waveform", a.waveform() ? waveform(*a.waveform()) : Json())
      .add("width", json::orNull(a.width()))
      .add("height", json::orNull(a.height()))
      .add("asFile", Json(a.asFile()))
      .add("albumId", json::orNull(a.albumId()))
      .add("albumIndex", json::orNull(a.albumIndex()))
      .add("thumbnailId", json::orNull(a.thumbnailId()))
      .take();
}

MessageAttachmentPtr WorkspaceMessageCodec::readAttachment(const Json& object) {
  return JsonReader::attachment(ObjectReader(object));
}

// A null pointer becomes a JSON null, which lets the callers write their attachment key
// unconditionally.
Json WorkspaceMessageCodec::optionalAttachment(const MessageAttachmentPtr& a) { return a ? attachment(*a) : Json(); }

Json WorkspaceMessageCodec::deletedMessage(const DeletedMessage& d) {
  return Record().add("id", d.id()).add("chatId", d.chatId()).add("createdAt", Json(d.createdAt())).take();
}

DeletedMessagePtr WorkspaceMessageCodec::readDeletedMessage(const Json& object) {
  return JsonReader::deleted(object);
}

// Reduces the message of a delete to its id, chat id, creation time, direction and status. For
// other kinds, or without a message, the same pointer comes back and nothing is copied. Applying
// it twice gives the same five fields, so a message already reduced can be passed again. A field
// added here needs its counterpart in the delete branch of the operation reader.
ChatMessagePtr WorkspaceMessageCodec::retainedOperationMessage(MessageOperationKind kind, const ChatMessagePtr& m) {
  if (!m || kind != MessageOperationKind::delete_) return m;
  ChatMessage::Fields f;
  f.id = m->id();
  f.chatId = m->chatId();
  f.createdAt = m->createdAt();
  f.outgoing = m->outgoing();
  f.status = m->status();
  return ChatMessage::create(std::move(f));
}

Json WorkspaceMessageCodec::operation(const PendingMessageOperation& o) {
  // Reduced again at this point, so the content of a deleted message does not reach the stored
  // operation even when the operation still holds the full message.
  const ChatMessagePtr kept = retainedOperationMessage(o.kind(), o.message());
  return Record()
      .add("id", o.id())
      .add("kind", nameJson(o.kind()))
      .add("message", kept ? message(*kept) : Json())
      .take();
}

PendingMessageOperationPtr WorkspaceMessageCodec::readOperation(const Json& object) {
  return JsonReader::operation(object);
}

// ---- WorkspaceCodec ---------------------------------------------------------------------------

Json WorkspaceCodec::archive(const WorkspaceArchive& a) {
  // Written by hand, with each cursor dereferenced. An archive describes a complete state, so
  // neither its cursors nor its lists may contain null pointers; null entries belong to deltas.
  Json cursors = Json::object();
  auto& cursorObject = cursors.get_ref<Json::object_t&>();
  for (const auto& [chatId, cursor] : a.readCursors) {
    cursorObject.emplace_back(json::toStdString(chatId), WorkspaceDirectoryCodec::readCursor(*cursor));
  }
  // The version written here has to be one the archive reader accepts. The delta writer uses the
  // same constant and the delta reader accepts only 2, so changing the constant means changing
  // both checks.
  return Record()
      .add("version", Json(kVersion))
      .add("chats", list(a.chats, [](const ChatSummaryPtr& c) { return WorkspaceDirectoryCodec::chat(*c); }))
      .add("messages", list(a.messages, [](const ChatMessagePtr& m) { return WorkspaceMessageCodec::message(*m); }))
      .add("deleted",
           list(a.deleted, [](const DeletedMessagePtr& d) { return WorkspaceMessageCodec::deletedMessage(*d); }))
      .add("contacts",
           list(a.contacts, [](const ContactProfilePtr& c) { return WorkspaceDirectoryCodec::contact(*c); }))
      .add("groups", list(a.groups, [](const ChatGroupPtr& g) { return WorkspaceDirectoryCodec::group(*g); }))
      .add("readCursors", std::move(cursors))
      .add("operations",
           list(a.operations, [](const PendingMessageOperationPtr& o) { return WorkspaceMessageCodec::operation(*o); }))
      .take();
}

WorkspaceArchive WorkspaceCodec::readArchive(const Json& object) { return JsonReader::archive(object); }

Json WorkspaceCodec::delta(const WorkspaceDelta& d) {
  Json removed = list(d.removedHistories, [](const QString& chatId) { return Json(chatId); });
  // The maps may hold null entries: recordMap writes them as null and calls the record writer only
  // for real records.
  return Record()
      .add("version", Json(kVersion))
      .add("chats", recordMap(d.chats, WorkspaceDirectoryCodec::chat))
      .add("messages", recordMap(d.messages, WorkspaceMessageCodec::message))
      .add("deleted", recordMap(d.deleted, WorkspaceMessageCodec::deletedMessage))
      .add("contacts", recordMap(d.contacts, WorkspaceDirectoryCodec::contact))
      .add("groups", recordMap(d.groups, WorkspaceDirectoryCodec::group))
      .add("readCursors", recordMap(d.readCursors, WorkspaceDirectoryCodec::readCursor))
      .add("operations", recordMap(d.operations, WorkspaceMessageCodec::operation))
      .add("removedHistories", std::move(removed))
      .take();
}

WorkspaceDelta WorkspaceCodec::readDelta(const Json& object) { return JsonReader::delta(object); }

// Builds the complete Json tree before encoding it, so for a large workspace the tree and the
// records are in memory together.
QByteArray WorkspaceCodec::encodeArchive(const WorkspaceArchive& a) { return json::encode(archive(a)); }

// The records are read straight from the bytes by the flat reader: no tree is built or freed.
WorkspaceArchive WorkspaceCodec::decodeArchive(QByteArrayView bytes) {
  // The view does not own the bytes, so the caller must keep them alive until this returns. The
  // document is a named local so that it lasts while the reader walks its root.
  const json::FlatDocument document = json::FlatDocument::parseRecords(bytes);
  return FlatReader::archive(document.root());
}

QByteArray WorkspaceCodec::encodeDelta(const WorkspaceDelta& d) { return json::encode(delta(d)); }

WorkspaceDelta WorkspaceCodec::decodeDelta(QByteArrayView bytes) {
  // The whole input is parsed before the version is checked, so malformed bytes fail in the parser
  // and a wrong version in the reader.
  const json::FlatDocument document = json::FlatDocument::parseRecords(bytes);
  return FlatReader::delta(document.root());
}

// Takes the archive by value: the coroutine may outlive the caller's statement, and a reference
// could dangle by then. The job then owns the records, which are shared pointers to constant
// objects, so handing them over copies no record.
QCoro::Task<QByteArray> WorkspaceCodec::encodeArchiveInWorker(WorkspaceArchive archive) {
  auto job = [archive = std::move(archive)] { return encodeArchive(archive); };
  co_return co_await async::runInWorker(std::move(job));
}

QCoro::Task<WorkspaceArchive> WorkspaceCodec::decodeArchiveInWorker(QByteArray bytes) {
  // The job owns the byte array, because decodeArchive only sees a view of it and the buffer has
  // to last until the job is done.
  auto job = [bytes = std::move(bytes)] { return decodeArchive(bytes); };
  co_return co_await async::runInWorker(std::move(job));
}

QCoro::Task<QByteArray> WorkspaceCodec::encodeDeltaInWorker(WorkspaceDelta delta) {
  // Moved into the job, so the delta being encoded is independent of what the caller does with its
  // own variables meanwhile.
  auto job = [delta = std::move(delta)] { return encodeDelta(delta); };
  co_return co_await async::runInWorker(std::move(job));
}

QCoro::Task<WorkspaceDelta> WorkspaceCodec::decodeDeltaInWorker(QByteArray bytes) {
  // As with the archive, the bytes belong to the job and outlast the view used for decoding.
  auto job = [bytes = std::move(bytes)] { return decodeDelta(bytes); };
  co_return co_await async::runInWorker(std::move(job));
}

}  // namespace velmo::chats
