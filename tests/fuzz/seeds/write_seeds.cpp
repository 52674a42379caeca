// Writes the seed corpus of every fuzz target (tests/fuzz/<target>/corpus) with the encoders the
// application itself uses, so the fuzzer starts from well-formed records, frames and texts. The
// files are small on purpose; the fuzzer finds the rest.

#include "app/call_window/window_connection.h"
#include "core/json/json.h"
#include "core/media/test_media.h"
#include "core/storage/local_vault.h"
#include "features/calls/call_window_arguments.h"
#include "features/chats/data/draft_store.h"
#include "features/chats/data/media/local_asset_index.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/data/workspace_codec.h"
#include "features/chats/data/workspace_journal.h"
#include "features/chats/presentation/editor/clipboard/message_clipboard.h"
#include "fuzz/records/records_input.h"
#include "fuzz/text/text_input.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>

#include <cstdio>

namespace velmo::fuzz {
namespace {

using json::Json;

// Holds one target's corpus folder while a write function fills it. Constructing a writer empties
// the folder, so seeds that are no longer generated disappear; a second writer on the same folder
// would therefore wipe what the first one added.
class CorpusWriter {
 public:
  explicit CorpusWriter(QString folder) : _folder(std::move(folder)) {
    // This deletes everything below the folder, including files put there by hand, so the root
    // given on the command line has to be the right one.
    QDir(_folder).removeRecursively();
    QDir().mkpath(_folder);
  }
  void add(const QString& name, const QByteArray& bytes) {
    QFile file(_folder + QLatin1Char('/') + name);
    // A short write counts as a failure too. Exiting here leaves the corpora written so far in
    // place and the remaining ones untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
      std::exit(1);
    }
  }

 private:
  QString _folder;
};

// Keeps every record in memory, and every version of the head that was written.
class MemoryVault final : public storage::LocalVault {
 public:
  // The path is only a placeholder for the base class: the overrides below work on the records
  // map.
  MemoryVault() : LocalVault(QStringLiteral("/nonexistent/vault-v1"), nullptr, QStringLiteral("seed@example.com")) {}
  QMap<QString, QByteArray> records;
  // The map keeps only the latest value of a name, so heads that a later one replaces can be found
  // only here.
  QList<QByteArray> heads;

  QCoro::Task<void> write(QString name, QByteArray plaintext) override {
    // The copy for heads has to be taken before the next line moves the bytes into the map.
    if (name == chats::WorkspaceJournal::kHeadRecord) heads.append(plaintext);
    records.insert(name, std::move(plaintext));
    co_return;
  }
  QCoro::Task<std::optional<QByteArray>> read(QString name) override {
    const auto it = records.constFind(name);
    co_return it == records.cend() ? std::nullopt : std::optional<QByteArray>(*it);
  }
  QCoro::Task<void> writeSeries(QList<RecordWrite> records) override {
    // Only write() appends to heads, so a head that is part of a series is captured only as far as
    // this helper passes through write().
    co_return co_await writeSeriesOneByOne(std::move(records));
  }
  QCoro::Task<QList<QByteArray>> readSeries(QStringList names) override {
    co_return co_await readSeriesOneByOne(std::move(names));
  }
  QCoro::Task<void> delete_(QString name) override {
    records.remove(name);
    co_return;
  }
  QCoro::Task<QStringList> deleteSeries(QStringList names) override {
    // The result names just the records that were there, in the order asked. A journal cleanup
    // uses this answer to decide whether to look further down, so it must not simply echo the
    // names.
    QStringList existed;
    for (const QString& name : std::as_const(names)) {
      if (records.remove(name) > 0) existed.append(name);
    }
    co_return existed;
  }
  QCoro::Task<QList<bool>> contains(QStringList names) override {
    // One answer per name, in the same order, so that callers can match them by position.
    QList<bool> present;
    for (const QString& name : std::as_const(names)) present.append(records.contains(name));
    co_return present;
  }
  QCoro::Task<void> setAside(QString name) override {
    // The record is dropped from the map and its bytes are not kept under another name.
    records.remove(name);
    co_return;
  }
  QCoro::Task<qint64> measureBytes() override { co_return 0; }
};

// A small slice of the demonstration workspace: two chats, a few of their messages, the contacts.
chats::WorkspaceArchive sampleArchive() {
  // A fixed time keeps the sample from depending on when the seeds are written.
  const FakeClock clock(DateTime::utc(2024, 5, 10, 12, 0));
  chats::MockChatRepository engine(QStringLiteral("Ana"), true, clock);
  const chats::WorkspaceArchive full = engine.exportArchive();
  chats::WorkspaceArchive archive;
  archive.contacts = full.contacts.mid(0, 2);
  archive.chats = full.chats.mid(0, 2);
  for (const auto& message : full.messages) {
    // Only messages of the two kept chats are taken, so no message refers to a chat outside the
    // sample. The limit of 4 covers both chats together, in the order of the full archive, so one
    // chat may supply them all.
    const bool inChats = std::any_of(archive.chats.begin(), archive.chats.end(),
                                     [&](const auto& chat) { return chat->id() == message->chatId(); });
    if (inChats && archive.messages.size() < 4) archive.messages.append(message);
  }
  archive.groups = full.groups.mid(0, 1);
  archive.deleted = full.deleted.mid(0, 1);
  // Copied whole, not cut down to the two chats.
  archive.readCursors = full.readCursors;
  return archive;
}

// Makes a different change for each n: 0 gives one message, 1 adds a null message under the id
// "gone", 2 adds a removed history instead, and 5 has both extras. The archive must hold at least
// one message, because the index is taken modulo their count.
chats::WorkspaceDelta sampleDelta(const chats::WorkspaceArchive& archive, int n) {
  chats::WorkspaceDelta delta;
  // Wraps round the sample: with 4 messages, n = 5 picks the message at index 1.
  const auto& message = archive.messages[n % archive.messages.size()];
  delta.messages.insert(chats::messageRecordKey(message->chatId(), message->id()), message);
  if (n % 2 == 1) delta.messages.insert(chats::messageRecordKey(message->chatId(), QStringLiteral("gone")), nullptr);
  if (n % 3 == 2) delta.removedHistories.append(archive.chats.last()->id());
  return delta;
}

// U+FEFF twice, then text: its UTF-8 starts with what a careless reader takes for a byte-order
// mark, and a reader that drops one changes the text on every pass.
QString marked(const QString& text) { return QString(2, QChar(0xFEFF)) + text; }

// The entity ranges are offsets and lengths into the literal and must be recounted when it
// changes: "Bold" is 0 to 3, "link" 8 to 11, "code" 17 to 20, the line break 21, and "quoted line"
// 22 to 32. The quote starts after the line break.
chats::FormattedMessageText styledText() {
  return chats::FormattedMessageText(
      QStringLiteral("Bold, a link and code\nquoted line"),
      {chats::TextEntity(chats::TextEntityType::bold, 0, 4),
       chats::TextEntity::link(8, 4, QStringLiteral("https://velmo.example/docs")),
       chats::TextEntity(chats::TextEntityType::code, 17, 4), chats::TextEntity::blockquote(22, 11, true)});
}

// Every joined seed follows the order splitRecords() and the target's vault expect: head,
// checkpoint, then transactions by number. Each journal gets a vault of its own, so records of one
// seed cannot leak into another.
void writeRecords(const QString& root) {
  CorpusWriter corpus(root + QStringLiteral("/records/corpus"));
  const chats::WorkspaceArchive archive = sampleArchive();
  const QByteArray archiveBytes = chats::WorkspaceCodec::encodeArchive(archive);

  // The single-record layout of older versions: no head, the legacy archive.
  corpus.add(QStringLiteral("legacy"), joinRecords({QByteArray(), archiveBytes}));

  // A journal with two transactions.
  {
    // The vault is shared with the journal so that its records can be read out here after the
    // commits.
    auto vault = std::make_shared<MemoryVault>();
    chats::WorkspaceJournal journal(vault);
    // The baseline comes first: it provides checkpoint 0, on which the following commits build.
    test::await(journal.createBaseline(archive));
    // Transaction numbers start one above n: the commits for n = 0, 1 and 2 are read back below as
    // transactions 1, 2 and 3. Together they cover the plain message, the null message and the
    // removed history.
    for (int n = 0; n < 3; ++n) test::await(journal.commit(sampleDelta(archive, n)));
    // value() gives an empty array for a name that is not in the map, so a wrong record name would
    // not fail here but put an empty record into the seed.
    QList<QByteArray> records{vault->records.value(chats::WorkspaceJournal::kHeadRecord),
                              vault->records.value(chats::WorkspaceJournal::checkpointRecord(0))};
    for (int n = 1; n <= 3; ++n) records.append(vault->records.value(chats::WorkspaceJournal::transactionRecord(n)));
    corpus.add(QStringLiteral("journal"), joinRecords(records));
    // The same journal without its head: refused, never taken for a new workspace.
    records[0] = QByteArray();
    // The empty head still leaves its separator at the front, so the checkpoint stays second. The
    // target's vault reports an empty first record as absent.
    corpus.add(QStringLiteral("lost-head"), joinRecords(records));
  }

  // A head with a pending cleanup, as a compaction writes it before deleting.
  {
    auto vault = std::make_shared<MemoryVault>();
    chats::WorkspaceJournal journal(vault);
    test::await(journal.createBaseline(archive));
    // Commits exactly as many transactions as the compaction threshold, which is also the number
    // of the checkpoint read below.
    for (int n = 0; n < int(chats::WorkspaceJournal::kCompactionTransactions); ++n) {
      test::await(journal.commit(sampleDelta(archive, n)));
    }
    test::await(journal.compact(archive));
    QByteArray cleanupHead;
    // The last matching head wins. The search is for the exact text of compact JSON, without a
    // space after the colon, so a change in how heads are encoded would leave cleanupHead empty,
    // and the seed would then read as one without a head.
    for (const QByteArray& head : vault->heads) {
      if (head.contains("\"cleanup\":{")) cleanupHead = head;
    }
    // The captured head is paired with the new checkpoint, not the old one, and no transactions
    // follow it.
    corpus.add(QStringLiteral("cleanup"),
               joinRecords({cleanupHead, vault->records.value(chats::WorkspaceJournal::checkpointRecord(
                                             chats::WorkspaceJournal::kCompactionTransactions))}));
  }

  // A journal whose records hold texts that start with U+FEFF: one with code after it, one plain.
  {
    // The new messages borrow the chat and time of a sample message, so they belong to a chat that
    // the baseline contains.
    const auto& source = archive.messages.first();
    const QString code = marked(QStringLiteral("let x = 1;"));
    chats::ChatMessage::Fields fields;
    fields.id = QStringLiteral("marked-code");
    fields.chatId = source->chatId();
    fields.text = code;
    // The block covers the whole text, marks included: 2 + 10 = 12 UTF-16 units.
    fields.entities = {chats::TextEntity::codeBlock(0, code.size(), QStringLiteral("rust"))};
    fields.createdAt = source->createdAt();
    fields.outgoing = true;
    fields.status = chats::ChatMessageStatus::sent;
    chats::WorkspaceDelta delta;
    // The message has to be created before fields is reused below; chat, time, direction and
    // status carry over to the second one.
    const auto codeMessage = chats::ChatMessage::create(fields);
    delta.messages.insert(chats::messageRecordKey(fields.chatId, fields.id), codeMessage);
    fields.id = QStringLiteral("marked-plain");
    fields.text = marked(QStringLiteral("plain"));
    // The code block must go: its 12 units would reach past the new text, which has only 2 + 5 =
    // 7.
    fields.entities = {};
    fields.senderName = marked(QStringLiteral("Ana"));
    delta.messages.insert(chats::messageRecordKey(fields.chatId, fields.id), chats::ChatMessage::create(fields));

    auto vault = std::make_shared<MemoryVault>();
    chats::WorkspaceJournal journal(vault);
    test::await(journal.createBaseline(archive));
    test::await(journal.commit(delta));
    corpus.add(QStringLiteral("journal-marked"),
               joinRecords({vault->records.value(chats::WorkspaceJournal::kHeadRecord),
                            vault->records.value(chats::WorkspaceJournal::checkpointRecord(0)),
                            vault->records.value(chats::WorkspaceJournal::transactionRecord(1))}));
  }

  // No separator is added, so this seed is meant as a single record. The target tries each record
  // as an archive, a delta and drafts, which is how it reaches the drafts decoder.
  chats::DraftMap drafts;
  drafts.insert(archive.chats.first()->id(), styledText());
  drafts.insert(QStringLiteral("chat-2"), chats::FormattedMessageText(QStringLiteral("Привет 👋")));
  drafts.insert(QStringLiteral("chat-3"), chats::FormattedMessageText(marked(QStringLiteral("draft"))));
  corpus.add(QStringLiteral("drafts"), chats::LocalDraftStore::encodeDrafts(drafts));
}

// The object seed gathers values that are easily changed by a round trip: number limits, kinds of
// number, a NUL in a key and leading marks. The other two reach the nesting limit and the branch
// for values that are not objects.
void writeJson(const QString& root) {
  CorpusWriter corpus(root + QStringLiteral("/json/corpus"));
  Json value = Json::object();
  value["text"] = QStringLiteral("Привет 👋 \"quoted\"\n\t");
  // The key is built from a QString because a C string literal would end at the NUL and leave just
  // "key".
  value[json::toStdString(QStringLiteral("key") + QChar(0) + QStringLiteral("nul"))] = true;
  // The smallest signed 64-bit value. It is written as a subtraction because 9223372036854775808
  // without its sign does not fit a signed 64-bit literal.
  value["integer"] = -9223372036854775807LL - 1;
  // The largest unsigned 64-bit value, beyond the signed range, so it must not pass through a
  // signed integer.
  value["unsigned"] = 18446744073709551615ULL;
  value["fraction"] = 2.5e-300;
  // A floating-point number with a whole value, next to the true integers above.
  value["whole"] = 1.0;
  value["when"] = DateTime::utc(2024, 5, 10, 9, 30);
  value["list"] = Json::array({nullptr, false, Json::object({{"a", Json::array()}}), "red"});
  value[json::toStdString(marked(QStringLiteral("key")))] = marked(QStringLiteral("text"));
  corpus.add(QStringLiteral("object"), json::encode(value));

  Json deepest = Json::array();
  // The empty array already counts as one level, so the loop starts at 1 and ends at exactly
  // kMaxNestingDepth. With a limit of 3 it would give [[[]]]. One more level would exceed the
  // depth the target allows.
  for (int level = 1; level < json::kMaxNestingDepth; ++level) deepest = Json::array({std::move(deepest)});
  corpus.add(QStringLiteral("deepest"), json::encode(deepest));
  // The string lies outside the basic plane: two UTF-16 units, four UTF-8 bytes. As it is no
  // object, the target expects decodeObject to refuse it.
  corpus.add(QStringLiteral("scalar"), json::encode(Json(QStringLiteral("\U0001F600"))));
}

void writeWindow(const QString& root) {
  using namespace app::callwindow;
  CorpusWriter corpus(root + QStringLiteral("/window/corpus"));
  corpus.add(QStringLiteral("hello"), encodeWindowMessage(HelloMessage{QStringLiteral("call-window-1"),
                                                                       QStringLiteral("c2VjcmV0")}));
  // The kind keeps its default here; the show request below sets it explicitly.
  RequestMessage call;
  call.id = 7;
  call.method = QStringLiteral("call.ready");
  call.argument = Json::object({{"nested", Json::array({1, true, nullptr})}});
  corpus.add(QStringLiteral("call"), encodeWindowMessage(call));
  RequestMessage show;
  show.kind = RequestMessage::Kind::show;
  show.id = 8;
  corpus.add(QStringLiteral("show"), encodeWindowMessage(show));
  // A reply carries the id of the request it answers: 7 for the call above, 8 for the show request
  // in the failure below. The nullopt means there is no failure.
  corpus.add(QStringLiteral("reply"), encodeWindowMessage(ReplyMessage{7, std::nullopt}));
  corpus.add(QStringLiteral("reply-failure"),
             encodeWindowMessage(ReplyMessage{8, calls::MethodFailure{QStringLiteral("format"),
                                                                      QStringLiteral("Invalid call configuration")}}));

  calls::CallWindowArguments arguments;
  arguments.parentId = QStringLiteral("main");
  arguments.request = {QStringLiteral("chat-1"), marked(QStringLiteral("Ирина")), QStringLiteral("И"), true,
                       QStringLiteral("avatar-1")};
  // The top byte is the alpha, so 0xFF makes the accent opaque.
  arguments.themeSettings.customAccentArgb = 0xFF3366CCu;
  arguments.language = theme::LanguagePreference::russian;
  corpus.add(QStringLiteral("arguments"), arguments.encode().toUtf8());
}

// Packs one entity into six bytes: type, offset, length, meta, then date with its low byte first.
// Offset and length have one byte each, so they must stay within 255, and date within 65535;
// larger values would lose their upper bits. For example, 19853 is 0x4D8D and is stored as 8D 4D.
QByteArray entity(int type, int offset, int length, int meta = 0, int date = 0) {
  const char bytes[] = {char(type), char(offset), char(length), char(meta), char(date & 0xFF), char(date >> 8)};
  // The size is passed because zero fields are common and would otherwise end the array early. The
  // constructor copies the local buffer.
  return QByteArray(bytes, sizeof bytes);
}

// Each seed is a text plus a list of packed entities. Offsets and lengths count UTF-16 units of
// the literal beside them, so the two have to be changed together.
void writeText(const QString& root) {
  CorpusWriter corpus(root + QStringLiteral("/text/corpus"));
  corpus.add(QStringLiteral("markers"),
             writeTextInput(QStringLiteral("**bold** __it__ ~~gone~~ ||hidden|| `code`"), {}));
  corpus.add(QStringLiteral("fence"), writeTextInput(QStringLiteral("```cpp\nint x;\n```\n after"), {}));
  // The range starts at 1 and has 29 units, which is the address without the spaces around it.
  corpus.add(QStringLiteral("links"),
             writeTextInput(QStringLiteral(" https://velmo.example/a?b=1#c "), {entity(7, 1, 29, 1 << 1)}));
  corpus.add(QStringLiteral("mail"), writeTextInput(QStringLiteral("mailto:ana@velmo.example"), {}));
  // The second range covers all 31 units, the final line break included. The third covers 5 to 7,
  // the opening "**" and the "a" after it, so an entity cuts across a typed marker.
  corpus.add(QStringLiteral("styled"),
             writeTextInput(QStringLiteral("Bold **and** quote\nsecond line\n"),
                            {entity(0, 0, 4), entity(6, 0, 31, 1), entity(8, 5, 3)}));
  // The range 3 to 8 is "10 May".
  corpus.add(QStringLiteral("date"), writeTextInput(QStringLiteral("at 10 May"), {entity(9, 3, 6, 2 << 5, 19853)}));
  // U+FEFF is white space to trim outside code and text inside it.
  corpus.add(QStringLiteral("leading-marks"),
             writeTextInput(marked(QStringLiteral("`")) + marked(QStringLiteral("code`\n```\n")) +
                                marked(QStringLiteral("block\n```")),
                            {entity(4, 3, 2)}));
  // Surrogates: a pair, then lone halves next to markers.
  corpus.add(QStringLiteral("surrogates"),
             writeTextInput(QStringLiteral("😀 **") + QChar(0xD800) + QStringLiteral("** `") + QChar(0xDC00) +
                                QStringLiteral("`"),
                            {entity(1, 0, 2), entity(4, 1, 1)}));
  // Characters whose case folding differs from lower-casing or changes the length.
  corpus.add(QStringLiteral("case-folding"),
             writeTextInput(QString::fromUtf16(u"İstanbul ΟΔΟΣ οδος Straße ﬃ \U00010400\U00010401 Ёж"), {}));
}

// The first delta mixes string, boolean and number values in attributes and embeds. The second
// puts the marks everywhere a string can stand: text, line break, attribute key and value, embed
// key and value.
void writeClipboard(const QString& root) {
  using chats::editor::Attributes;
  using chats::editor::Delta;
  CorpusWriter corpus(root + QStringLiteral("/clipboard/corpus"));
  // These attributes are put on the line break that follows the text, not on the text itself.
  const Attributes codeBlock{{QStringLiteral("code-block"), true},
                             {QStringLiteral("velmo-code-language"), QStringLiteral("cpp")}};
  const Delta styled =
      Delta()
          .insert(QStringLiteral("Bold"), {{QStringLiteral("bold"), true}})
          .insert(QStringLiteral(" link"), {{QStringLiteral("link"), QStringLiteral("https://velmo.example")}})
          .insert(QStringLiteral("at 10"), {{QStringLiteral("velmo-date-time"), QStringLiteral("1715331600:time:a")}})
          .insert(QStringLiteral("\n"), codeBlock)
          .insertEmbed({{QStringLiteral("image"), QStringLiteral("p.png")}, {QStringLiteral("width"), 2.5}});
  corpus.add(QStringLiteral("styled"), chats::editor::encodeClipboardDelta(styled));
  const Delta withMarks =
      Delta()
          .insert(marked(QStringLiteral("let x;")), {{QStringLiteral("code"), true}})
          .insert(marked(QStringLiteral("\n")), {{marked(QStringLiteral("key")), marked(QString())}})
          .insertEmbed({{marked(QStringLiteral("image")), marked(QStringLiteral("p.png"))}});
  corpus.add(QStringLiteral("leading-marks"), chats::editor::encodeClipboardDelta(withMarks));
}

// The leading bytes of media files as the sniffer meets them, and asset index records.
void writeMediaInputs(const QString& root) {
  CorpusWriter corpus(root + QStringLiteral("/media_inputs/corpus"));
  // left(64) keeps only a beginning, as the sniffer judges by leading bytes; a shorter file is
  // taken whole.
  corpus.add(QStringLiteral("png"), test::imageBytes(4, 2, "PNG").left(64));
  corpus.add(QStringLiteral("jpeg"), test::jpegWithOrientation(4, 2, 6).left(64));
  corpus.add(QStringLiteral("gif"), test::animatedGif(16, 16, 2).left(64));
  corpus.add(QStringLiteral("wav"), test::wavBytes(8000, 8).left(64));
  // A brand is exactly four characters, so the spaces in "M4A " and "qt  " belong to the bytes and
  // are trimmed only from the file name. The parts add up to 8 + 4 + 12 = 24 bytes, the 0x18 in
  // the header. The literal is split before "ftyp" because the f would otherwise be read as
  // another hex digit of \x18, and the lengths are explicit because of the NUL bytes.
  for (const char* brand : {"isom", "heic", "mif1", "3gp4", "M4A ", "qt  "}) {
    corpus.add(QStringLiteral("ftyp-") + QString::fromLatin1(brand).trimmed(),
               QByteArray("\0\0\0\x18" "ftyp", 8) + brand + QByteArray("\0\0\0\0isommp42", 12));
  }
  corpus.add(QStringLiteral("webm"),
             QByteArray("\x1a\x45\xdf\xa3\x8f\x42\x86\x81\x01\x42\x82\x84webm\x42\x87\x81\x04", 20));
  // Besides the name, only two bytes differ from the webm seed, each raised by 4 for the four
  // extra letters: 0x8f becomes 0x93 and 0x84 becomes 0x88. The total grows from 20 to 24 in the
  // same way.
  corpus.add(QStringLiteral("matroska"),
             QByteArray("\x1a\x45\xdf\xa3\x93\x42\x86\x81\x01\x42\x82\x88matroska\x42\x87\x81\x04", 24));
  chats::AssetReservations reservations;
  // Both times have a part below one second, so an encoder that rounds to seconds would not read
  // back the same.
  reservations.insert(QStringLiteral("0123456789abcdef01234567"), DateTime::utc(2024, 5, 1, 12, 0, 0, 250));
  reservations.insert(QStringLiteral("fedcba9876543210fedcba98"), DateTime::utc(2024, 5, 2, 8, 30, 0, 0, 17));
  corpus.add(QStringLiteral("index"), chats::LocalAssetIndex::encodeAssets(reservations));
  corpus.add(QStringLiteral("index-empty"), chats::LocalAssetIndex::encodeAssets({}));
}

}  // namespace
}  // namespace velmo::fuzz

int main(int argc, char** argv) {
  // The journal calls awaited in writeRecords need an application object and its event loop, so it
  // has to exist before them.
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <tests/fuzz folder>\n", argv[0]);
    // Wrong usage exits with 2, while a file that cannot be written exits with 1 from
    // CorpusWriter.
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  // Each function replaces only its own target's corpus and uses nothing from the others, so their
  // order is free.
  velmo::fuzz::writeRecords(root);
  velmo::fuzz::writeJson(root);
  velmo::fuzz::writeWindow(root);
  velmo::fuzz::writeText(root);
  velmo::fuzz::writeClipboard(root);
  velmo::fuzz::writeMediaInputs(root);
  return 0;
}
