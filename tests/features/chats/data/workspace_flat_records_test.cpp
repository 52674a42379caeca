// The byte decoders of the workspace records read through the flat reader; the public readers of
// decoded Json remain. Both must read every record alike: the same archive or delta, or the same
// error. Compared over real records with every field replaced by every kind of value, every key
// dropped or written twice, and seeded byte mutations.

#include "features/chats/data/workspace_codec.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <functional>
#include <random>

#include "support/sanitizer_scale.h"
#include "support/source_path.h"
#include "workspace_test_support.h"

namespace velmo::chats {
namespace {

using json::Json;
using namespace workspace_test;

// "ok: <the result written again>", or the kind and message of the failure.
QString recordOutcome(const std::function<QByteArray()>& action) {
  // The decoding and the writing back both run inside the action, so a failure in either becomes
  // part of the compared text. An exception of another type is not caught here and fails the
  // running test.
  try {
    return QStringLiteral("ok: ") + QString::fromUtf8(action());
  } catch (const json::TypeError& error) {
    return QStringLiteral("TypeError: ") + error.message();
  } catch (const ArgumentError& error) {
    // The argument's name is added because two failures may share a message and still blame
    // different arguments.
    return QStringLiteral("ArgumentError: ") + error.message() + QLatin1Char('/') + error.name();
  } catch (const FormatError& error) {
    return QStringLiteral("FormatError: ") + error.message();
  }
}

// Decodes straight from the bytes and writes the result again, so two readings are compared as
// text and the record types need no equality of their own.
QString viaFlat(const QByteArray& bytes, bool archive) {
  return recordOutcome([&] {
    return archive ? WorkspaceCodec::encodeArchive(WorkspaceCodec::decodeArchive(bytes))
                   : WorkspaceCodec::encodeDelta(WorkspaceCodec::decodeDelta(bytes));
  });
}

QString viaTree(const QByteArray& bytes, bool archive) {
  return recordOutcome([&] {
    // Parsing happens inside the action, so malformed text gives an outcome to compare instead of
    // ending the test.
    const Json value = json::decodeObject(bytes);
    return archive ? WorkspaceCodec::encodeArchive(WorkspaceCodec::readArchive(value))
                   : WorkspaceCodec::encodeDelta(WorkspaceCodec::readDelta(value));
  });
}

// Both ways alike, as an archive and as a delta; returns whether any read succeeded.
bool expectSameReading(const QByteArray& bytes) {
  bool any = false;
  // An archive is also read as a delta and the other way round, which tries well-formed records of
  // the wrong shape.
  for (const bool archive : {true, false}) {
    const QString expected = viaTree(bytes, archive);
    // At most 300 bytes of the input are printed, and fewer when it holds a zero byte, since the
    // text ends there.
    EXPECT_EQ(viaFlat(bytes, archive), expected) << (archive ? "archive: " : "delta: ") << bytes.left(300).constData();
    any |= expected.startsWith(QLatin1String("ok"));
  }
  return any;
}

// Sets optional parts too, such as the attachment, the quote, the origin and the edit time: the
// field test can replace or drop only what an encoded seed contains.
ChatMessagePtr fullMessage(const QString& chatId, const QString& id) {
  MessageAttachment::Fields attachment;
  attachment.kind = MessageAttachmentKind::voice;
  attachment.name = QStringLiteral("note.ogg");
  attachment.localId = QStringLiteral("asset-1");
  attachment.mimeType = QStringLiteral("audio/ogg");
  attachment.sizeBytes = 12345;
  attachment.durationSeconds = 2.5;
  attachment.waveform = VoiceWaveform({0.0, 0.25, 1.0}, 2.5);
  attachment.width = 640;
  attachment.height = 480;
  attachment.albumId = QStringLiteral("album-1");
  attachment.albumIndex = 1;
  attachment.thumbnailId = QStringLiteral("thumb-1");
  const FormattedMessageText quoted(QStringLiteral("bold words"), {TextEntity(TextEntityType::bold, 0, 4)});
  ChatMessage::Fields fields;
  fields.id = id;
  fields.chatId = chatId;
  // The quotes and the line break have to be escaped in JSON, and the dash takes several bytes in
  // UTF-8.
  fields.text = QStringLiteral("See https://example.org \"now\"\nat 10 — ok");
  fields.entities = {TextEntity::link(4, 19, QStringLiteral("https://example.org")),
                     TextEntity::dateTime(32, 2, MessageDateTime(1715331600, MessageDateFormat::time))};
  fields.createdAt = DateTime::utc(2024, 5, 10, 9, 0, 0, 123, 456);
  fields.senderName = QStringLiteral("Ирва");
  fields.status = ChatMessageStatus::read;
  fields.editedAt = DateTime::utc(2024, 5, 10, 9, 5);
  fields.reactions = {MessageReaction{QStringLiteral("👍"), true, 2}};
  fields.replyTo =
      MessageQuote(QStringLiteral("m0"), QStringLiteral("Нела"), QStringLiteral("bold words"), 0, 10, quoted);
  fields.forwardedFrom = MessageOrigin{QStringLiteral("c2"), QStringLiteral("m9"), QStringLiteral("Тарвин")};
  fields.attachment = MessageAttachment::create(std::move(attachment));
  return ChatMessage::create(std::move(fields));
}

// The archive's lists are filled so that the field test reaches into their records; an empty list
// would offer it nothing but the list itself.
QByteArray fullArchive() {
  WorkspaceArchive archive;
  ChatSummary::Fields chatFields;
  chatFields.id = QStringLiteral("c1");
  chatFields.name = QStringLiteral("Chat");
  chatFields.previewAttachment = asset(QStringLiteral("a1"), QStringLiteral("t1"));
  chatFields.previewAttachments = {asset(QStringLiteral("a1"))};
  chatFields.latestMessageId = QStringLiteral("m1");
  chatFields.latestMessageStatus = ChatMessageStatus::sent;
  chatFields.username = QStringLiteral("chat");
  archive.chats = {ChatSummary::create(chatFields)};
  archive.messages = {fullMessage(QStringLiteral("c1"), QStringLiteral("m1"))};
  archive.deleted = {DeletedMessage::create(QStringLiteral("m0"), QStringLiteral("c1"), at(1))};
  ContactProfile::Fields contact;
  contact.id = QStringLiteral("u1");
  contact.name = QStringLiteral("Ана");
  contact.phone = QStringLiteral("+1");
  archive.contacts = {ContactProfile::create(contact)};
  archive.groups = {ChatGroup::create(QStringLiteral("c1"), QStringLiteral("Group"), QString(),
                                      {GroupMember{QStringLiteral("u1"), GroupRole::owner}})};
  archive.operations = {PendingMessageOperation::create(QStringLiteral("op-1"), MessageOperationKind::edit,
                                                        fullMessage(QStringLiteral("c1"), QStringLiteral("m1"))),
                        PendingMessageOperation::create(QStringLiteral("op-2"), MessageOperationKind::delete_,
                                                        fullMessage(QStringLiteral("c1"), QStringLiteral("m2")))};
  archive.readCursors.insert(QStringLiteral("c1"), ChatReadCursor::create(QStringLiteral("m1"), at(2)));
  return WorkspaceCodec::encodeArchive(archive);
}

// A null value stands for a removal and a record for an addition or change, so the chats and the
// messages each get one of both. Message m2 is removed and also noted as deleted.
QByteArray fullDelta() {
  WorkspaceDelta delta;
  delta.chats.insert(QStringLiteral("c1"), chat(QStringLiteral("c1")));
  delta.chats.insert(QStringLiteral("c2"), nullptr);
  delta.messages.insert(messageRecordKey(QStringLiteral("c1"), QStringLiteral("m1")),
                        fullMessage(QStringLiteral("c1"), QStringLiteral("m1")));
  delta.messages.insert(messageRecordKey(QStringLiteral("c1"), QStringLiteral("m2")), nullptr);
  delta.deleted.insert(messageRecordKey(QStringLiteral("c1"), QStringLiteral("m2")),
                       DeletedMessage::create(QStringLiteral("m2"), QStringLiteral("c1"), at(3)));
  delta.readCursors.insert(QStringLiteral("c1"), ChatReadCursor::create(QStringLiteral("m1"), at(2)));
  delta.removedHistories = {QStringLiteral("c3")};
  return WorkspaceCodec::encodeDelta(delta);
}

// Every value in the tree, by JSON pointer.
void collectPointers(const Json& value, const Json::json_pointer& at, std::vector<Json::json_pointer>& out) {
  // A container is listed before its members and counts as a value itself, so whole objects and
  // arrays are replaced too. The root comes first, as the empty pointer.
  out.push_back(at);
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) collectPointers(member, at / key, out);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) collectPointers(value[i], at / i, out);
  }
}

QList<QByteArray> seedRecords() {
  QList<QByteArray> seeds{fullArchive(), fullDelta()};
  QDirIterator it(test::sourcePath(QStringLiteral(VELMO_FUZZ_DIR "/records/corpus")), QDir::Files);
  while (it.hasNext()) {
    QFile file(it.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    // One corpus file may hold several records with the byte 0x1e between them. A part that is
    // empty after trimming stays in the list as an empty input.
    for (const QByteArray& part : file.readAll().split('\x1e')) seeds.append(part.trimmed());
  }
  return seeds;
}

TEST(WorkspaceFlatRecordsTest, SeedsReadAlike) {
  int read = 0;
  for (const QByteArray& seed : seedRecords()) read += expectSameReading(seed);
  // A seed adds at most one, even if it reads both as an archive and as a delta. The two built
  // records therefore give at most two, and reaching four needs corpus records that really read.
  EXPECT_GE(read, 4);
}

TEST(WorkspaceFlatRecordsTest, EveryFieldReplacedOrDroppedReadsAlike) {
  // Near misses matter as much as wrong types: 1.0 is a whole number written as a fraction, and
  // 2^63 is one more than a signed 64-bit integer can hold.
  const Json replacements[] = {Json(),          Json(true),       Json(0),           Json(-1),
                               Json(1.0),       Json(2.5),        Json(1e300),       Json(std::uint64_t(1) << 63),
                               Json("x"),       Json("2024-05-10T09:00:00Z"),        Json("read"),
                               Json::array(),   Json::array({1}), Json::object(),    Json::array({Json::object()})};
  for (const QByteArray& seed : {fullArchive(), fullDelta()}) {
    const Json original = json::decode(seed);
    std::vector<Json::json_pointer> pointers;
    collectPointers(original, Json::json_pointer(), pointers);
    // Under the sanitizers each field takes every fifth kind of value, shifted from one field to
    // the next: every field is still changed and every kind still used, in a minute rather than
    // several. The normal build tries every kind on every field.
    const std::size_t stride = velmo::test::sanitizerScale(1, 5);
    for (std::size_t index = 0; index < pointers.size(); ++index) {
      const Json::json_pointer& pointer = pointers[index];
      // The root has no parent to drop it from and no last key, which the steps below need.
      if (pointer.empty()) continue;
      // With a stride of 1 each field gets all 15 kinds. With 5, field 7 starts at 7 % 5 = 2 and
      // gets kinds 2, 7 and 12, and field 8 gets 3, 8 and 13.
      for (std::size_t kind = index % stride; kind < std::size(replacements); kind += stride) {
        const Json& replacement = replacements[kind];
        Json changed = original;
        changed[pointer] = replacement;
        expectSameReading(json::encode(changed));
      }
      const Json::json_pointer parent = pointer.parent_pointer();
      Json dropped = original;
      // Only members of objects are dropped or doubled; an array element has no key.
      if (dropped[parent].is_object()) {
        dropped[parent].erase(pointer.back());
        expectSameReading(json::encode(dropped));
        // The key written twice, before and after its value: the last one counts.
        const QByteArray key = QByteArray::fromStdString(Json(pointer.back()).dump());
        const QByteArray whole = json::encode(original);
        const QByteArray object = json::encode(original[parent]);
        // The parent is located by its encoded text, which relies on an object being written alike
        // alone and inside the record. If that text occurs more than once, the first place is
        // used.
        const qsizetype at = whole.indexOf(object);
        QByteArray after = object;
        // For key "a", {"a":1} becomes {"a":1,"a":"dup"} here and {"a":"dup","a":1} below. The
        // comma is always right because the object has at least the member the pointer names.
        after.insert(after.size() - 1, "," + key + ":\"dup\"");
        QByteArray before = object;
        before.insert(1, key + ":\"dup\",");
        for (const QByteArray& changed : {after, before}) {
          QByteArray bytes = whole;
          expectSameReading(bytes.replace(at, object.size(), changed));
        }
      }
      if (HasFailure()) return;  // one record is enough to see the fault
    }
  }
}

TEST(WorkspaceFlatRecordsTest, MutatedBytesReadAlike) {
  const QList<QByteArray> seeds = seedRecords();
  // The last entry starts a two-byte UTF-8 character, so alone it makes the text invalid. This is
  // an array and not a string literal, so sizeof counts exactly the 17 listed bytes.
  const char interesting[] = {'"', '\\', '{', '}', '[', ']', ':', ',', '0', '1', '-', '.', 'n', 't', ' ', '\0', '\xc3'};
  // The fixed seed repeats the same sequence of numbers in each run, which helps to reproduce a
  // failing round.
  std::mt19937 random(1612);
  // Gives 0 to n - 1, so n must be at least 1; the loop below stops editing once the input is
  // empty for that reason.
  const auto below = [&](qsizetype n) { return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random)); };
  for (int round = 0; round < 3000; ++round) {
    QByteArray input = seeds[below(seeds.size())];
    // The limit is drawn again at each check: the first edit of a non-empty input always happens,
    // a second follows in two of three draws, and a third is the most there can be.
    for (int e = 0; e < 1 + below(3) && !input.isEmpty(); ++e) {
      const qsizetype at = below(input.size());
      const char byte = interesting[below(sizeof interesting)];
      switch (below(4)) {
        case 0: input[at] = byte; break;
        case 1: input.insert(at, byte); break;
        case 2: input.remove(at, 1 + below(8)); break;
        // Copies 1 to 24 bytes of the input to another place, which can repeat keys or whole
        // pieces of structure that single bytes would hardly form.
        default: input.insert(at, input.mid(below(input.size()), 1 + below(24))); break;
      }
    }
    expectSameReading(input);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace velmo::chats
