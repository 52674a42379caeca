/*
 * Pins the JSON form of the chat workspace records and the errors their readers raise. Single
 * records such as messages, chats and cursors are written and compared as exact text, then read
 * back and compared by value. A table of cases takes a valid record, changes it and checks the
 * resulting failure by kind and message. The containers, an archive holding lists and a delta
 * holding keyed entries, are tested through bytes, both by direct calls and through the worker
 * variants. Message-based fixtures mostly start from one richly filled message, so a change to it
 * reaches the round trips, the failure table and the archive test alike.
 */
#include "features/chats/data/workspace_codec.h"

#include <gtest/gtest.h>

#include <functional>

#include "workspace_test_support.h"

namespace velmo::chats {
namespace {

using json::Json;
using namespace workspace_test;

// "ok", or the kind and message of the failure.
QString outcome(const std::function<void()>& action) {
  // The action's return value is ignored, since only success or failure matters here. The specific
  // error types are caught before std::exception, because a handler for a base class placed first
  // would also take the types derived from it and report them as "other".
  try {
    action();
  } catch (const json::TypeError&) {
    // The message is left out, so cases that expect a TypeError compare the kind alone and do not
    // depend on its wording.
    return QStringLiteral("TypeError");
  } catch (const ArgumentError& error) {
    return QStringLiteral("ArgumentError: ") + error.message();
  } catch (const FormatError& error) {
    return QStringLiteral("FormatError: ") + error.message();
  } catch (const std::exception& error) {
    return QStringLiteral("other: ") + QString::fromUtf8(error.what());
  }
  return QStringLiteral("ok");
}

// Comparing encoded text rather than Json values makes key order, explicit nulls and the exact
// form of dates part of what the tests check.
QString text(const Json& value) { return QString::fromUtf8(json::encode(value)); }

// Builds the fullest message used here: attachment, several kinds of entity, edit time, reactions,
// quote and origin. Each call creates a new message, so tests that call it twice hold equal but
// separate objects. Its fields must stay acceptable to the readers, because the validMessage,
// validAttachment and validOperation fixtures are all written from it.
ChatMessagePtr richMessage() {
  MessageAttachment::Fields attachment;
  attachment.kind = MessageAttachmentKind::voice;
  attachment.name = QStringLiteral("note.ogg");
  attachment.localId = QStringLiteral("asset-1");
  attachment.mimeType = QStringLiteral("audio/ogg");
  attachment.sizeBytes = 12345;
  attachment.durationSeconds = 2.5;
  // The samples include both ends of the accepted range, 0.0 and 1.0. Three samples and a duration
  // above zero keep the waveform inside the limits the reader enforces, which the failure table
  // probes with 1, 2, 240 and 241 samples.
  attachment.waveform = VoiceWaveform({0.0, 0.25, 1.0}, 2.5);
  // Zero is a set value here, unlike the height, which stays unset.
  attachment.width = 0;
  attachment.albumId = QStringLiteral("album-1");
  attachment.albumIndex = 1;
  attachment.thumbnailId = QStringLiteral("thumb-1");

  // The bold range starts at 0 and has length 4, so it covers just "bold" in the ten-character
  // quoted text. The quote therefore carries formatting of its own to bring back, apart from the
  // message's entities.
  const FormattedMessageText quoted(QStringLiteral("bold words"), {TextEntity(TextEntityType::bold, 0, 4)});
  ChatMessage::Fields fields;
  fields.id = QStringLiteral("m1");
  fields.chatId = QStringLiteral("c1");
  fields.text = QStringLiteral("See https://example.org now\nat 10");
  // Offsets count from the start of the text. "See " takes 0 to 3, so the link starts at 4 and its
  // 19 characters end before 23; after " now", the line break and "at ", the "10" of the date
  // entity starts at 31 with length 2. Editing the text means recomputing these numbers. The
  // italic entity comes last although it starts first, so the list is not given in offset order.
  fields.entities = {TextEntity::link(4, 19, QStringLiteral("https://example.org")),
                     TextEntity::dateTime(31, 2, MessageDateTime(1715331600, MessageDateFormat::time)),
                     TextEntity(TextEntityType::italic, 0, 3)};
  // The last two arguments are milliseconds and microseconds. A reader or writer that kept only
  // milliseconds would turn .123456 into .123 and fail the comparison of createdAt.
  fields.createdAt = DateTime::utc(2024, 5, 10, 9, 0, 0, 123, 456);
  fields.outgoing = false;
  // Cyrillic names and the emoji reactions below need several bytes per character in UTF-8, which
  // is what makes the round trip through bytes meaningful.
  fields.senderName = QStringLiteral("Ирва");
  fields.status = ChatMessageStatus::read;
  fields.editedAt = DateTime::utc(2024, 5, 10, 9, 5, 0, 500);
  fields.reactions = {MessageReaction{QStringLiteral("👍"), true, 2}, MessageReaction{QStringLiteral("🔥"), false, 1}};
  fields.replyTo =
      MessageQuote(QStringLiteral("m0"), QStringLiteral("Нела"), QStringLiteral("bold words"), 0, 10, quoted);
  fields.forwardedFrom = MessageOrigin{QStringLiteral("c2"), QStringLiteral("m9"), QStringLiteral("Тарвин")};
  fields.attachment = MessageAttachment::create(std::move(attachment));
  return ChatMessage::create(std::move(fields));
}

// Compares by value, because a decoded message is a different object from its original. A new
// message field needs its own line here, or the round-trip tests will not notice when it is lost.
void expectSameMessage(const ChatMessage& a, const ChatMessage& b) {
  EXPECT_EQ(a.id(), b.id());
  EXPECT_EQ(a.chatId(), b.chatId());
  EXPECT_EQ(a.formattedText(), b.formattedText());
  EXPECT_EQ(a.createdAt(), b.createdAt());
  EXPECT_EQ(a.outgoing(), b.outgoing());
  EXPECT_EQ(a.senderName(), b.senderName());
  EXPECT_EQ(a.status(), b.status());
  EXPECT_EQ(a.editedAt(), b.editedAt());
  EXPECT_EQ(a.reactions(), b.reactions());
  EXPECT_EQ(a.replyTo(), b.replyTo());
  EXPECT_EQ(a.forwardedFrom(), b.forwardedFrom());
  // Checks that both sides agree on having an attachment before either is dereferenced. ASSERT_EQ
  // returns from this helper alone on a mismatch; the calling test carries on with its next
  // statement.
  ASSERT_EQ(bool(a.attachment()), bool(b.attachment()));
  if (a.attachment()) {
    // Field by field through the writer: two equal attachments write the same record.
    EXPECT_EQ(text(WorkspaceMessageCodec::attachment(*a.attachment())),
              text(WorkspaceMessageCodec::attachment(*b.attachment())));
  }
}

// The expected strings spell out whole records, so adding, renaming or moving a key in a writer
// fails here. Unset optional values must appear as null instead of being left out, which matters
// because several readers reject a missing key.
TEST(WorkspaceCodecTest, RecordsAreWrittenWithEveryKeyInOrder) {
  ChatMessage::Fields fields;
  fields.id = QStringLiteral("m1");
  fields.chatId = QStringLiteral("c1");
  fields.text = QStringLiteral("Hi there");
  fields.entities = {TextEntity(TextEntityType::bold, 0, 2)};
  // With microseconds set, the fraction is written with six digits, .123456. The chat below has a
  // time on the whole second and still gets three digits, .000, so the length of the fraction
  // depends on the value.
  fields.createdAt = DateTime::utc(2024, 5, 10, 9, 0, 0, 123, 456);
  fields.outgoing = true;
  fields.status = ChatMessageStatus::queued;
  fields.reactions = {MessageReaction{QStringLiteral("ok"), true, 2}};
  EXPECT_EQ(text(WorkspaceMessageCodec::message(*ChatMessage::create(fields))),
            QStringLiteral(R"({"id":"m1","chatId":"c1","text":"Hi there","entities":[{"type":"bold","offset":0,)"
                           R"("length":2,"url":null,"language":null,"expandable":false,"date":null}],)"
                           R"("createdAt":"2024-05-10T09:00:00.123456Z","outgoing":true,"senderName":null,)"
                           R"("status":"queued","editedAt":null,"attachment":null,"reactions":[{"emoji":"ok",)"
                           R"("count":2,"mine":true}],"replyTo":null,"forwardedFrom":null})"));

  // Fields left unset here show the written defaults: the single previewAttachment becomes null,
  // while the list previewAttachments becomes an empty array, and the unset flags become false.
  ChatSummary::Fields chatFields;
  chatFields.id = QStringLiteral("c1");
  chatFields.name = QStringLiteral("Team");
  chatFields.initials = QStringLiteral("T");
  chatFields.preview = QStringLiteral("Hi");
  chatFields.latestMessageId = QStringLiteral("m1");
  chatFields.latestMessageOutgoing = true;
  chatFields.latestMessageStatus = ChatMessageStatus::sent;
  chatFields.updatedAt = DateTime::utc(2024, 5, 10, 9, 0);
  chatFields.kind = ChatKind::group;
  chatFields.unread = 3;
  chatFields.pinned = true;
  EXPECT_EQ(text(WorkspaceDirectoryCodec::chat(*ChatSummary::create(chatFields))),
            QStringLiteral(R"({"id":"c1","name":"Team","initials":"T","preview":"Hi","previewAttachment":null,)"
                           R"("previewAttachments":[],"latestMessageId":"m1","latestMessageOutgoing":true,)"
                           R"("latestMessageStatus":"sent","updatedAt":"2024-05-10T09:00:00.000Z","kind":"group",)"
                           R"("unread":3,"markedUnread":false,"pinned":true,"muted":false,"work":false,)"
                           R"("archived":false,"username":null,"imageAsset":null,"pinnedMessage":null})"));

  EXPECT_EQ(text(WorkspaceMessageCodec::attachment(*asset(QStringLiteral("a1")))),
            QStringLiteral(R"({"kind":"image","name":"a1.png","localId":"a1","mimeType":null,"sizeBytes":null,)"
                           R"("durationSeconds":null,"waveform":null,"width":null,"height":null,"asFile":false,)"
                           R"("albumId":null,"albumIndex":null,"thumbnailId":null})"));

  // The values are positional. Username and email are absent while the phone is set, so the record
  // shows null and a real string side by side, and swapping two neighbouring optional fields would
  // change the text.
  const auto contact = ContactProfile::create(
      {QStringLiteral("irva"), QStringLiteral("Irva"), std::nullopt, QStringLiteral("+1"), std::nullopt, true});
  EXPECT_EQ(text(WorkspaceDirectoryCodec::contact(*contact)),
            QStringLiteral(R"({"id":"irva","name":"Irva","username":null,"phone":"+1","email":null,"blocked":true})"));
  // The empty description is written as "" and not as null, unlike the absent username of the
  // contact above.
  const auto group = ChatGroup::create(QStringLiteral("g1"), QStringLiteral("G"), QString(),
                                       {GroupMember{QStringLiteral("self"), GroupRole::owner}});
  EXPECT_EQ(text(WorkspaceDirectoryCodec::group(*group)),
            QStringLiteral(R"({"chatId":"g1","title":"G","description":"","members":[{"id":"self","role":"owner"}]})"));
  EXPECT_EQ(text(WorkspaceDirectoryCodec::readCursor(ChatReadCursor(QStringLiteral("m1"), DateTime::utc(2024, 1, 2)))),
            QStringLiteral(R"({"messageId":"m1","createdAt":"2024-01-02T00:00:00.000Z"})"));
  EXPECT_EQ(text(WorkspaceMessageCodec::deletedMessage(
                DeletedMessage(QStringLiteral("m1"), QStringLiteral("c1"), DateTime::utc(2024, 1, 2)))),
            QStringLiteral(R"({"id":"m1","chatId":"c1","createdAt":"2024-01-02T00:00:00.000Z"})"));
}

// Edit and reactions operations must return the full message, while a delete operation returns its
// ids, creation time, direction and status but no text, attachment or quote.
TEST(WorkspaceCodecTest, MessagesComeBackEqualAndDeleteOperationsKeepOnlyTheIdentity) {
  const ChatMessagePtr original = richMessage();
  const Json written = WorkspaceMessageCodec::message(*original);
  expectSameMessage(*WorkspaceMessageCodec::readMessage(written), *original);
  // Through bytes as well: the UTF-8 coding keeps every character.
  expectSameMessage(*WorkspaceMessageCodec::readMessage(json::decode(json::encode(written))), *original);

  const auto kinds = {MessageOperationKind::edit, MessageOperationKind::reactions, MessageOperationKind::delete_};
  for (const MessageOperationKind kind : kinds) {
    SCOPED_TRACE(enumName(kind).toStdString());
    // All three kinds start from the same full message. For a deletion the checks look only at
    // what comes back, so they hold whichever step drops the content.
    const auto operation = PendingMessageOperation::create(QStringLiteral("operation-1-1"), kind, original);
    const auto read = WorkspaceMessageCodec::readOperation(WorkspaceMessageCodec::operation(*operation));
    EXPECT_EQ(read->id(), QStringLiteral("operation-1-1"));
    EXPECT_EQ(read->kind(), kind);
    if (kind == MessageOperationKind::delete_) {
      const ChatMessage& kept = *read->message();
      EXPECT_EQ(kept.id(), original->id());
      EXPECT_EQ(kept.chatId(), original->chatId());
      EXPECT_EQ(kept.createdAt(), original->createdAt());
      EXPECT_EQ(kept.outgoing(), original->outgoing());
      EXPECT_EQ(kept.status(), original->status());
      EXPECT_TRUE(kept.text().isEmpty());
      EXPECT_FALSE(kept.attachment());
      EXPECT_FALSE(kept.replyTo());
    } else {
      expectSameMessage(*read->message(), *original);
    }
  }
}

// A valid record of each kind, to break one field at a time.
Json validMessage() { return WorkspaceMessageCodec::message(*richMessage()); }
// Only the id and the previews are set; the rest keeps its defaults. Both preview forms are
// filled, so a case can remove the list while the single attachment stays in the record.
Json validChat() {
  ChatSummary::Fields fields;
  fields.id = QStringLiteral("c1");
  fields.previewAttachment = asset(QStringLiteral("a1"));
  fields.previewAttachments = {asset(QStringLiteral("a1"))};
  return WorkspaceDirectoryCodec::chat(*ChatSummary::create(fields));
}
Json validAttachment() { return WorkspaceMessageCodec::attachment(*richMessage()->attachment()); }
Json validOperation(MessageOperationKind kind) {
  return WorkspaceMessageCodec::operation(*PendingMessageOperation::create(QStringLiteral("op"), kind, richMessage()));
}
// The chat, the message and the cursor all refer to "c1" and "m1", so the parts agree with one
// another. No operations are added, and the case for a wrong operations type replaces the whole
// value.
Json validArchive() {
  WorkspaceArchive archive;
  archive.chats = {chat(QStringLiteral("c1"))};
  archive.messages = {richMessage()};
  archive.readCursors.insert(QStringLiteral("c1"), ChatReadCursor::create(QStringLiteral("m1"), at(1)));
  return WorkspaceCodec::archive(archive);
}
Json validDelta() {
  WorkspaceDelta delta;
  delta.chats.insert(QStringLiteral("c1"), chat(QStringLiteral("c1")));
  // A message in a delta is stored under a key built from its chat id and message id, here the
  // same two ids the message itself carries.
  delta.messages.insert(messageRecordKey(QStringLiteral("c1"), QStringLiteral("m1")), richMessage());
  return WorkspaceCodec::delta(delta);
}

// One row of the failure table. The loop calls make for a fresh record, lets change alter it in
// place, passes it to read and compares the outcome with expected. Because make is a function and
// not a stored value, an alteration in one case cannot leak into the next.
struct ReadCase {
  const char* label;
  std::function<Json()> make;
  std::function<void(Json&)> change;
  std::function<void(const Json&)> read;
  QString expected;
};

// Takes the key out altogether, which is not the same test as setting it to null; the table uses
// both forms.
void removeKey(Json& object, const char* key) { object.erase(key); }

// A restored history repeats its chat id (and sender names) in every message: read from one
// container they are one shared string, not one allocation per message.
TEST(WorkspaceCodecTest, DecodedMessagesShareTheirChatIdsAndSenderNames) {
  WorkspaceArchive archive;
  WorkspaceDelta delta;
  for (int i = 0; i < 3; ++i) {
    ChatMessage::Fields fields;
    fields.id = QStringLiteral("m%1").arg(i);
    fields.chatId = QStringLiteral("chat");
    // The literals may already share storage among the source messages, but that does not carry
    // over: encoding turns them into bytes, so sharing seen after decoding was created by the
    // decoder.
    fields.senderName = QStringLiteral("Irva");
    fields.text = QStringLiteral("hello");
    fields.createdAt = at(i);
    const ChatMessagePtr m = ChatMessage::create(std::move(fields));
    archive.messages.append(m);
    delta.messages.insert(messageRecordKey(m->chatId(), m->id()), m);
  }
  QList<ChatMessagePtr> fromArchive = WorkspaceCodec::decodeArchive(WorkspaceCodec::encodeArchive(archive)).messages;
  QList<ChatMessagePtr> fromDelta;
  // The loop reads a data member of a temporary delta. Binding to that member keeps the whole
  // temporary alive until the loop ends; going through a function that returns a reference would
  // not give that guarantee in older language standards.
  for (const auto& [key, m] : WorkspaceCodec::decodeDelta(WorkspaceCodec::encodeDelta(delta)).messages) {
    fromDelta.append(m);
  }
  for (const QList<ChatMessagePtr>& decoded : {fromArchive, fromDelta}) {
    // Must stop the test when the size is wrong, because the loop below uses decoded[0].
    ASSERT_EQ(decoded.size(), 3);
    for (const ChatMessagePtr& m : decoded) {
      EXPECT_EQ(m->chatId(), "chat");
      // Compares the addresses of the character data, not the characters. Equal text in separate
      // allocations would pass the line above but fail here. Each list is compared with its own
      // first message, so nothing is required to be shared between the archive and the delta.
      EXPECT_EQ(m->chatId().constData(), decoded[0]->chatId().constData());
      EXPECT_EQ(m->senderName()->constData(), decoded[0]->senderName()->constData());
    }
  }
}

// The table fixes which error each fault gives. A missing or mistyped id or text is a FormatError
// naming the key, a missing flag such as outgoing is a TypeError, an unknown enum word is an
// ArgumentError, and a wrong container gives "Expected a list" or "Expected an object". Code that
// tells these kinds apart depends on them staying as they are.
TEST(WorkspaceCodecTest, ReadersCheckRequiredAndOptionalFields) {
  const auto readMessage = [](const Json& j) { WorkspaceMessageCodec::readMessage(j); };
  const auto readChat = [](const Json& j) { WorkspaceDirectoryCodec::readChat(j); };
  const auto readAttachment = [](const Json& j) { WorkspaceMessageCodec::readAttachment(j); };
  const auto readOperation = [](const Json& j) { WorkspaceMessageCodec::readOperation(j); };
  const auto readArchive = [](const Json& j) { WorkspaceCodec::readArchive(j); };
  const auto readDelta = [](const Json& j) { WorkspaceCodec::readDelta(j); };
  const auto readGroup = [](const Json& j) { WorkspaceDirectoryCodec::readGroup(j); };
  const auto message = [] { return validMessage(); };
  const auto waveform = [](Json samples, Json duration) {
    // The returned function runs long after this call has ended, so it captures both values by
    // copy; references to the parameters would dangle. It replaces the whole waveform, so nothing
    // of the original samples or duration remains.
    return [samples, duration](Json& a) {
      a["waveform"] = Json::object();
      a["waveform"]["samples"] = samples;
      a["waveform"]["durationSeconds"] = duration;
    };
  };
  // The parentheses matter: they ask for count copies of value, whereas braces could build a
  // two-element list from the count and the value. The cases place the limits exactly: 2 and 240
  // samples are accepted, 1 and 241 are refused.
  const auto samples = [](int count, double value) { return Json(std::vector<double>(size_t(count), value)); };

  const std::vector<ReadCase> cases = {
      {"message as written", message, [](Json&) {}, readMessage, "ok"},
      {"message without reactions", message, [](Json& m) { removeKey(m, "reactions"); }, readMessage,
       "FormatError: Expected a list"},
      {"message with no reactions", message, [](Json& m) { m["reactions"] = Json::array(); }, readMessage, "ok"},
      {"message without id", message, [](Json& m) { removeKey(m, "id"); }, readMessage, "FormatError: Invalid id"},
      {"message id a number", message, [](Json& m) { m["id"] = 5; }, readMessage, "FormatError: Invalid id"},
      {"message without text: text read first", message,
       [](Json& m) {
         // Two required keys are removed at once, and the error shows which one is read first.
         // Swapping the reads of text and id in the reader would change the result to "Invalid
         // id".
         removeKey(m, "text");
         removeKey(m, "id");
       },
       readMessage, "FormatError: Invalid text"},
      {"message entities not a list", message, [](Json& m) { m["entities"] = Json::object(); }, readMessage,
       "FormatError: Expected a list"},
      {"message entity not an object", message, [](Json& m) { m["entities"] = Json::array({1}); }, readMessage,
       "FormatError: Expected an object"},
      {"message editedAt a number, checked before id", message,
       [](Json& m) {
         // The same technique with a different pair: editedAt has the wrong type and id is
         // missing, and the TypeError proves that editedAt is examined earlier.
         m["editedAt"] = 1;
         removeKey(m, "id");
       },
       readMessage, "TypeError"},
      {"message outgoing missing", message, [](Json& m) { removeKey(m, "outgoing"); }, readMessage, "TypeError"},
      {"message unknown status", message, [](Json& m) { m["status"] = "delivered"; }, readMessage,
       "ArgumentError: Unknown value"},
      {"message createdAt not a date", message, [](Json& m) { m["createdAt"] = "yesterday"; }, readMessage,
       "FormatError: Invalid date format"},
      {"message with a code block inside a quote", message,
       [](Json& m) {
         // The text is cut to three characters so that both entities, at offset 0 with length 3,
         // cover all of it. Each is valid in form, and the refusal comes from their overlap.
         m["text"] = "abc";
         Json block = {{"type", "codeBlock"}, {"offset", 0},         {"length", 3},    {"url", nullptr},
                       {"language", nullptr}, {"expandable", false}, {"date", nullptr}};
         // A copy of the block, so the two differ in type alone and share the same range.
         Json quote = block;
         quote["type"] = "blockquote";
         m["entities"] = Json::array({block, quote});
       },
       readMessage, "ArgumentError: Code block and blockquote cannot overlap"},
      {"reaction count a fraction", message, [](Json& m) { m["reactions"][0]["count"] = 1.5; }, readMessage,
       "TypeError"},
      {"quote not an object", message, [](Json& m) { m["replyTo"] = "m0"; }, readMessage,
       "FormatError: Expected an object"},
      {"quote without author", message, [](Json& m) { removeKey(m["replyTo"], "author"); }, readMessage,
       "FormatError: Invalid author"},
      {"origin without messageId", message, [](Json& m) { removeKey(m["forwardedFrom"], "messageId"); }, readMessage,
       "FormatError: Invalid messageId"},
      {"chat as written", validChat, [](Json&) {}, readChat, "ok"},
      {"chat without previewAttachments", validChat, [](Json& c) { removeKey(c, "previewAttachments"); }, readChat,
       "ok"},
      {"chat previewAttachments not a list", validChat, [](Json& c) { c["previewAttachments"] = 1; }, readChat,
       "FormatError: Expected a list"},
      {"chat without markedUnread", validChat, [](Json& c) { removeKey(c, "markedUnread"); }, readChat, "TypeError"},
      {"chat unread null", validChat, [](Json& c) { c["unread"] = nullptr; }, readChat, "TypeError"},
      {"chat unknown kind", validChat, [](Json& c) { c["kind"] = "channel"; }, readChat,
       "ArgumentError: Unknown value"},
      {"attachment without asFile", validAttachment, [](Json& a) { removeKey(a, "asFile"); }, readAttachment, "ok"},
      {"attachment sizeBytes a string", validAttachment, [](Json& a) { a["sizeBytes"] = "12"; }, readAttachment,
       "TypeError"},
      {"waveform of 2 samples", validAttachment, waveform(samples(2, 0.5), 1.0), readAttachment, "ok"},
      {"waveform of 240 samples", validAttachment, waveform(samples(240, 1.0), 1), readAttachment, "ok"},
      {"waveform of 1 sample", validAttachment, waveform(samples(1, 0.5), 1.0), readAttachment,
       "FormatError: Invalid voice waveform metadata"},
      {"waveform of 241 samples", validAttachment, waveform(samples(241, 0.5), 1.0), readAttachment,
       "FormatError: Invalid voice waveform metadata"},
      {"waveform of no duration", validAttachment, waveform(samples(3, 0.5), 0), readAttachment,
       "FormatError: Invalid voice waveform metadata"},
      {"waveform sample above 1", validAttachment, waveform(Json::array({0.5, 1.5}), 1.0), readAttachment,
       "FormatError: Invalid voice waveform sample"},
      {"waveform samples not a list", validAttachment, waveform(Json("0.5"), 1.0), readAttachment,
       "FormatError: Expected a list"},
      {"delete operation with identity only", [] { return validOperation(MessageOperationKind::delete_); },
       [](Json& o) {
         // Rebuilds the message from these five keys, so the case does not rely on what the writer
         // stores for a deletion. They are enough for a delete operation to be read.
         Json identity = Json::object();
         for (const char* key : {"id", "chatId", "createdAt", "outgoing", "status"}) identity[key] = o["message"][key];
         o["message"] = identity;
       },
       readOperation, "ok"},
      {"edit operation with identity only", [] { return validOperation(MessageOperationKind::edit); },
       [](Json& o) {
         // The same five keys under an edit operation are refused at the text, which shows that
         // the kind decides how the message is read.
         Json identity = Json::object();
         for (const char* key : {"id", "chatId", "createdAt", "outgoing", "status"}) identity[key] = o["message"][key];
         o["message"] = identity;
       },
       readOperation, "FormatError: Invalid text"},
      {"operation message missing", [] { return validOperation(MessageOperationKind::edit); },
       [](Json& o) { removeKey(o, "message"); }, readOperation, "FormatError: Expected an object"},
      {"operation kind read before id", [] { return validOperation(MessageOperationKind::edit); },
       [](Json& o) {
         // An unknown kind together with a missing id: the ArgumentError shows that the kind is
         // read first.
         o["kind"] = "pin";
         removeKey(o, "id");
       },
       readOperation, "ArgumentError: Unknown value"},
      {"group member not an object",
       [] {
         return WorkspaceDirectoryCodec::group(ChatGroup(QStringLiteral("g"), QStringLiteral("t"), QString(), {}));
       },
       [](Json& g) { g["members"] = Json::array({"self"}); }, readGroup, "FormatError: Expected an object"},
      {"archive version 2", validArchive, [](Json&) {}, readArchive, "ok"},
      {"archive version 1 without cursors and operations", validArchive,
       [](Json& a) {
         // Version 1 archives are still accepted and may lack cursors and operations. Deltas have
         // no such allowance: their version 1 is refused, and a delta without operations fails
         // too, although one without readCursors is read.
         a["version"] = 1;
         removeKey(a, "readCursors");
         removeKey(a, "operations");
       },
       readArchive, "ok"},
      {"archive version 3", validArchive, [](Json& a) { a["version"] = 3; }, readArchive,
       "FormatError: Unsupported local workspace version"},
      {"archive without version", validArchive, [](Json& a) { removeKey(a, "version"); }, readArchive,
       "FormatError: Unsupported local workspace version"},
      {"archive without contacts", validArchive, [](Json& a) { removeKey(a, "contacts"); }, readArchive,
       "FormatError: Expected a list"},
      {"archive operations not a list", validArchive, [](Json& a) { a["operations"] = Json::object(); }, readArchive,
       "FormatError: Expected a list"},
      {"archive chat not an object", validArchive, [](Json& a) { a["chats"] = Json::array({nullptr}); }, readArchive,
       "FormatError: Expected an object"},
      {"archive cursor not an object", validArchive, [](Json& a) { a["readCursors"]["c1"] = "m1"; }, readArchive,
       "FormatError: Expected an object"},
      {"delta version 2", validDelta, [](Json&) {}, readDelta, "ok"},
      {"delta version 1", validDelta, [](Json& d) { d["version"] = 1; }, readDelta,
       "FormatError: Unsupported local transaction version"},
      {"delta without readCursors", validDelta, [](Json& d) { removeKey(d, "readCursors"); }, readDelta, "ok"},
      {"delta without operations", validDelta, [](Json& d) { removeKey(d, "operations"); }, readDelta,
       "FormatError: Expected an object"},
      {"delta without removedHistories", validDelta, [](Json& d) { removeKey(d, "removedHistories"); }, readDelta,
       "FormatError: Expected a list"},
      {"delta removedHistories of numbers", validDelta, [](Json& d) { d["removedHistories"] = Json::array({1}); },
       readDelta, "TypeError"},
      {"delta record a string", validDelta, [](Json& d) { d["chats"]["c1"] = "c1"; }, readDelta,
       "FormatError: Expected an object"},
  };
  // Building and changing the record happen outside outcome, so a failure there is not mistaken
  // for the reader's answer. EXPECT_EQ lets the remaining cases run after a mismatch, and the
  // trace adds the label that tells which row failed.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    Json value = c.make();
    c.change(value);
    const QString result = outcome([&] { c.read(value); });
    EXPECT_EQ(result, c.expected);
  }
}

TEST(WorkspaceCodecTest, ReadValuesFollowTheRecordsRules) {
  Json chatJson = validChat();
  // The single previewAttachment is still in the record, so the empty result also shows that the
  // reader does not fill the missing list from it.
  chatJson.erase("previewAttachments");
  EXPECT_TRUE(WorkspaceDirectoryCodec::readChat(chatJson)->previewAttachments().isEmpty());

  Json attachmentJson = validAttachment();
  // A null flag reads as false, and the failure table shows that a missing one is accepted as
  // well. This leniency belongs to asFile; a chat without markedUnread is refused.
  attachmentJson["asFile"] = nullptr;
  EXPECT_FALSE(WorkspaceMessageCodec::readAttachment(attachmentJson)->asFile());
  // A whole number is accepted where a fractional one is usual: the integer 3 is read as 3.0.
  attachmentJson["durationSeconds"] = 3;
  EXPECT_EQ(WorkspaceMessageCodec::readAttachment(attachmentJson)->durationSeconds(), 3.0);

  // A cursor stored in another zone is the same instant, held in UTC.
  const auto cursor = WorkspaceDirectoryCodec::readReadCursor(
      Json{{"messageId", "m1"}, {"createdAt", "2024-05-10T12:30:00.250+03:00"}});
  // 12:30:00.250 at +03:00 is 09:30:00.250 in UTC. The stored offset is not kept, so writing the
  // cursor again gives the Z form and not the original text.
  EXPECT_EQ(cursor->createdAt(), DateTime::utc(2024, 5, 10, 9, 30, 0, 250));
  EXPECT_TRUE(cursor->createdAt().isUtc());
  EXPECT_EQ(text(WorkspaceDirectoryCodec::readCursor(*cursor)),
            QStringLiteral(R"({"messageId":"m1","createdAt":"2024-05-10T09:30:00.250Z"})"));
}

TEST(WorkspaceCodecTest, ContainersCodeAsCompactUtf8WithEscapedRecordKeys) {
  WorkspaceDelta delta;
  const QString key = messageRecordKey(QStringLiteral("c1"), QStringLiteral("m1"));
  // A null record under a key is an entry of its own, written as null and different from having no
  // entry for that key. The checks after decoding rely on this: the message key must still be
  // present with a null value.
  delta.messages.insert(key, nullptr);
  delta.deleted.insert(key, DeletedMessage::create(QStringLiteral("m1"), QStringLiteral("c1"), at(1)));
  delta.contacts.insert(QStringLiteral("irva"), nullptr);
  delta.removedHistories = {QStringLiteral("c2")};
  const QByteArray bytes = WorkspaceCodec::encodeDelta(delta);
  EXPECT_EQ(bytes,
            QByteArray(R"({"version":2,"chats":{},"messages":{"c1\u0000m1":null},"deleted":{"c1\u0000m1":)"
                       R"({"id":"m1","chatId":"c1","createdAt":"2024-05-10T09:01:00.000Z"}},"contacts":{"irva":null},)"
                       R"("groups":{},"readCursors":{},"operations":{},"removedHistories":["c2"]})"));
  const WorkspaceDelta read = WorkspaceCodec::decodeDelta(bytes);
  ASSERT_EQ(read.messages.size(), 1);
  EXPECT_EQ(read.messages.entries().front().first, key);
  EXPECT_EQ(read.messages.entries().front().second, nullptr);
  EXPECT_EQ(read.deleted.value(key).value()->id(), QStringLiteral("m1"));
  // Asks for the key and not for a value, because the contact itself is null.
  EXPECT_TRUE(read.contacts.contains(QStringLiteral("irva")));
  EXPECT_EQ(read.removedHistories, QStringList{QStringLiteral("c2")});
  EXPECT_FALSE(read.isEmpty());

  WorkspaceArchive archive;
  archive.chats = {chat(QStringLiteral("c1"))};
  archive.messages = {richMessage()};
  archive.readCursors.insert(QStringLiteral("c1"), ChatReadCursor::create(QStringLiteral("m1"), at(1)));
  archive.operations = {
      PendingMessageOperation::create(QStringLiteral("op"), MessageOperationKind::edit, richMessage())};
  const QByteArray archiveBytes = await(WorkspaceCodec::encodeArchiveInWorker(archive));
  // Checks only the start of the bytes, that is, the version, the position of the chat list and
  // its first id. The comparison below covers the contents after decoding.
  EXPECT_TRUE(archiveBytes.startsWith(R"({"version":2,"chats":[{"id":"c1")"));
  EXPECT_EQ(canonical(await(WorkspaceCodec::decodeArchiveInWorker(archiveBytes))), canonical(archive));

  // Failures inside a worker reach the caller as they are.
  const std::vector<std::pair<QByteArray, QString>> broken = {
      {QByteArray("{\"version\":\xff}"), QStringLiteral("FormatError: Malformed UTF-8")},
      {QByteArray("{\"version\":2"), QStringLiteral("FormatError: Malformed JSON")},
      {QByteArray("[]"), QStringLiteral("FormatError: Expected an object")},
      {QByteArray("{\"version\":7}"), QStringLiteral("FormatError: Unsupported local workspace version")},
  };
  // Each input gets one stage further than the one before: a byte that UTF-8 does not allow, text
  // with its closing brace missing, valid JSON of the wrong type, and an object whose version is
  // refused.
  for (const auto& [input, expected] : broken) {
    // The capture gives input a name of its own, because capturing a structured binding directly
    // in a lambda is not allowed before C++20.
    EXPECT_EQ(outcome([&input = input] { await(WorkspaceCodec::decodeArchiveInWorker(input)); }), expected) << input.toStdString();
  }
  // Apart from the version, every other key is missing here too. Getting the version error and not
  // "Expected an object" shows that the version is checked before the contents.
  EXPECT_EQ(outcome([&] { await(WorkspaceCodec::decodeDeltaInWorker(QByteArray("{\"version\":1}"))); }),
            QStringLiteral("FormatError: Unsupported local transaction version"));
}

}  // namespace
}  // namespace velmo::chats
