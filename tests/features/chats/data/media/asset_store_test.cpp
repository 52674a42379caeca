/*
 * Runs the attachment repository and its asset index against a vault fixture whose operations can
 * be logged or made to fail, with a clock and file dialogs the tests control. A draft goes in
 * through store, which writes asset records and reserves their ids in the index; confirmStored
 * then ends the staged state, and collectUnused later removes old ids that no reference names.
 * Restarts are played by building a new vault and repository over the same fixture, so what
 * survives must come from the records. The last tests call the index's encoders and decoders
 * directly, without a vault.
 */
#include "features/chats/data/media/local_asset_index.h"
#include "features/chats/data/media/local_attachment_repository.h"
#include "features/chats/data/workspace_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace velmo::chats {
namespace {

using workspace_test::errorMessage;
using workspace_test::FaultyVault;
using workspace_test::VaultFixture;

// A day in microseconds, the unit the clock is advanced by. The product is 86,400,000,000, which
// does not fit in 32 bits, so the first factor is widened before multiplying.
constexpr qint64 kDay = qint64(86'400) * 1'000'000;

// Only the bytes matter to most callers. The thumbnail has two empty forms, nullopt and an empty
// array, and both must end up as no thumbnail.
AttachmentDraft draftOf(QByteArray bytes, std::optional<QByteArray> thumbnail = std::nullopt,
                        QString name = QStringLiteral("photo.png")) {
  AttachmentDraft draft;
  draft.name = std::move(name);
  draft.bytes = std::move(bytes);
  draft.kind = MessageAttachmentKind::image;
  draft.thumbnail = std::move(thumbnail);
  draft.width = 640;
  draft.height = 480;
  draft.mimeType = QStringLiteral("image/png");
  return draft;
}

// Makes an attachment that no store call produced. Reading goes by the local id alone, so this is
// enough to try ids that are malformed, missing, or belong to a thumbnail.
MessageAttachmentPtr withLocalId(std::optional<QString> localId) {
  MessageAttachment::Fields fields;
  fields.name = QStringLiteral("x");
  fields.localId = std::move(localId);
  return MessageAttachment::create(std::move(fields));
}

// Members are initialised in the order they are declared, and makeRepository uses the vault, the
// clock and the dialogs, so the repository has to stay last. It is then also the first to be
// destroyed.
class AssetStoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Every dialog a test opened must have been answered.
    EXPECT_EQ(dialogs->pendingSaves(), 0);
    // Runs what is still queued while the vault and the repository exist, since the members are
    // destroyed only after TearDown.
    test::drainEvents();
  }

  // Binds to whatever the vault member holds at the time of the call. A test that assigns another
  // vault must call this again, or the old repository goes on using the old one. The clock and the
  // dialogs are shared, so time that has passed is kept across such a restart.
  std::unique_ptr<LocalAttachmentRepository> makeRepository() {
    return std::make_unique<LocalAttachmentRepository>(VaultFixture::pending(vault), clock, dialogs);
  }
  // The asset ids the index holds in the vault, in order.
  QStringList indexedIds() {
    // Reads the stored records rather than asking the repository, so a reservation that exists
    // only in memory would not show up here.
    QStringList ids;
    for (const auto& [id, reserved] : test::await(LocalAssetIndex::readStored(vault))) ids.append(id);
    return ids;
  }
  bool hasRecord(const QString& id) { return test::await(vault->read(assetRecordName(id))).has_value(); }
  // The record files of the account that are no part of the index.
  QStringList assetFiles() {
    QStringList index{fileOf(LocalAssetIndex::kRecord), fileOf(LocalAssetIndex::kRebuildRecord)};
    // Change records are numbered from 1. The bound only has to exceed the number of changes a
    // test leaves standing; a change numbered above 4096 would be counted as an asset.
    for (qint64 n = 1; n <= 4096; ++n) index.append(fileOf(LocalAssetIndex::changeRecord(n)));
    QStringList files = fixture.recordFiles();
    files.removeIf([&index](const QString& file) { return index.contains(file); });
    return files;
  }
  // Takes the part after the last slash, to match the bare file names that recordFiles is compared
  // with.
  QString fileOf(const QString& record) const { return vault->recordPath(record).section(QLatin1Char('/'), -1); }
  // Every entry of the account directory.
  QStringList directoryEntries() const {
    // System is needed to list a FIFO, which one of the damage cases puts in the place of a
    // record; Hidden adds names that begin with a dot.
    return QDir(vault->accountDirectory())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }

  VaultFixture fixture;
  std::shared_ptr<FaultyVault> vault = fixture.vault();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 1, 12));
  std::shared_ptr<platform::FakeFileDialogs> dialogs = std::make_shared<platform::FakeFileDialogs>();
  std::unique_ptr<LocalAttachmentRepository> repository = makeRepository();
};

TEST_F(AssetStoreTest, StoresBetweenOneByteAnd25MiBAndReadsTheBytesBack) {
  // The two sizes just outside the range: 25 MiB is 25 * 1024 * 1024 = 26,214,400 bytes, so
  // 26,214,401 is the first size too large.
  for (const qsizetype size : {qsizetype(0), qsizetype(26'214'401)}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(errorMessage<FormatError>([&] { test::await(repository->store(draftOf(QByteArray(size, 'x')))); }),
              QStringLiteral("Attachment must be between 1 byte and 25 MiB"));
  }
  EXPECT_TRUE(fixture.recordFiles().isEmpty()) << "a refused draft reserves and writes nothing";

  QByteArray largest(26'214'400, Qt::Uninitialized);
  // Marks one byte in each 4096, counting up and wrapping after 256 marks, so blocks that are
  // swapped or lost on the way would change the result. The other bytes need no set value, because
  // the comparison is with this same buffer.
  for (qsizetype i = 0; i < largest.size(); i += 4096) largest[i] = char(i / 4096);
  const MessageAttachmentPtr stored = test::await(repository->store(draftOf(largest, QByteArray("thumb"))));
  const QRegularExpression idPattern(QStringLiteral("^[a-f0-9]{24}$"));
  ASSERT_TRUE(stored->localId() && stored->thumbnailId());
  EXPECT_TRUE(idPattern.match(*stored->localId()).hasMatch());
  EXPECT_TRUE(idPattern.match(*stored->thumbnailId()).hasMatch());
  EXPECT_NE(*stored->localId(), *stored->thumbnailId());
  EXPECT_EQ(stored->sizeBytes(), 26'214'400);
  EXPECT_EQ(stored->kind(), MessageAttachmentKind::image);
  EXPECT_EQ(stored->width(), 640);
  EXPECT_EQ(stored->mimeType(), QStringLiteral("image/png"));
  EXPECT_FALSE(stored->asFile());
  EXPECT_FALSE(stored->albumId());
  EXPECT_EQ(test::await(repository->read(stored)), largest);
  // A thumbnail is an asset of its own: its id works as the local id of another attachment and
  // leads to the thumbnail's bytes.
  EXPECT_EQ(test::await(repository->read(withLocalId(stored->thumbnailId()))), QByteArray("thumb"));
  // The attachment's own id is reserved before its thumbnail's, and the index keeps that order.
  EXPECT_EQ(indexedIds(), (QStringList{*stored->localId(), *stored->thumbnailId()}));

  // An empty thumbnail is no thumbnail: one record, one id.
  const MessageAttachmentPtr plain = test::await(repository->store(draftOf("abc", QByteArray())));
  EXPECT_FALSE(plain->thumbnailId());
  EXPECT_EQ(assetFiles().size(), 2 + 1) << "two assets, one more asset";
}

TEST_F(AssetStoreTest, NamesKeepTheirLengthWithSeparatorsAndControlsReplaced) {
  // The slash, the backslash, the newline, the tab and the 0x01 character each become one
  // underscore. With one character for one, the 14 characters stay 14.
  const QString name = QStringLiteral("a/b\\c\nd\te\x01.txt");
  const MessageAttachmentPtr stored = test::await(repository->store(draftOf("x", std::nullopt, name)));
  EXPECT_EQ(stored->name(), QStringLiteral("a_b_c_d_e_.txt"));
  EXPECT_EQ(stored->name().size(), name.size());
  EXPECT_EQ(LocalAttachmentRepository::safeName(QString()), QString());
}

TEST_F(AssetStoreTest, ReadingRefusesMalformedIdsAndMissingOrOversizedRecords) {
  // In order: no id, upper-case digits, 23 digits, 25 digits, and 24 characters of which the last
  // is not hexadecimal. An id must be exactly 24 lower-case hexadecimal digits before the vault is
  // asked for it.
  const std::vector<std::optional<QString>> malformed = {
      std::nullopt, QStringLiteral("ABCDEF0123456789abcdef01"), QStringLiteral("0123456789abcdef0123456"),
      QStringLiteral("0123456789abcdef012345678"), QStringLiteral("0123456789abcdef0123456g")};
  for (const auto& id : malformed) {
    SCOPED_TRACE(id.value_or(QStringLiteral("(none)")).toStdString());
    EXPECT_EQ(errorMessage<FormatError>([&] { test::await(repository->read(withLocalId(id))); }),
              QStringLiteral("Invalid local attachment"));
  }
  const QString missing = QStringLiteral("0123456789abcdef01234567");
  // Caught by hand because errorMessage yields only the text, and the path matters here too: it
  // must be empty, so the error does not tell the caller where in the vault the record would be.
  try {
    test::await(repository->read(withLocalId(missing)));
    ADD_FAILURE() << "a missing record was read";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Attachment is unavailable"));
    EXPECT_TRUE(error.path().isEmpty());
  }
  // A record written by other means outside the size range.
  test::await(vault->write(assetRecordName(missing), QByteArray(26'214'401, 'z')));
  // The size limit is checked again on reading, since this record went straight into the vault and
  // never passed through store.
  EXPECT_EQ(errorMessage<FormatError>([&] { test::await(repository->read(withLocalId(missing))); }),
            QStringLiteral("Attachment must be between 1 byte and 25 MiB"));
}

TEST_F(AssetStoreTest, AStoredAssetSurvivesARestart) {
  const MessageAttachmentPtr stored = test::await(repository->store(draftOf("kept bytes", QByteArray("t"))));
  repository->confirmStored(stored);
  repository.reset();

  // Ownership of staged assets lives with the repository object, so the new one knows only what
  // the records say.
  auto restartedVault = fixture.vault();
  LocalAttachmentRepository restarted(VaultFixture::pending(restartedVault), clock, dialogs);
  EXPECT_EQ(test::await(restarted.read(stored)), QByteArray("kept bytes"));
  // The restarted index knows the reservation: a day later an unreferenced asset goes.
  clock->advanceMicroseconds(kDay + 1);
  // Names the thumbnail but not the asset it was made for. Collection judges the two ids
  // separately, so one goes and the other stays although they came from the same draft.
  test::await(restarted.collectUnused({*stored->thumbnailId()}));
  EXPECT_FALSE(hasRecord(*stored->localId()));
  EXPECT_TRUE(hasRecord(*stored->thumbnailId()));
}

TEST_F(AssetStoreTest, CollectionTakesOnlyUnreferencedUnstagedAssetsOlderThanADay) {
  // Three assets of the same age that differ in one respect each: confirmed and unreferenced,
  // confirmed and referenced, and staged, meaning stored but not confirmed while its attachment
  // object is still held.
  const MessageAttachmentPtr committed = test::await(repository->store(draftOf("committed")));
  const MessageAttachmentPtr referenced = test::await(repository->store(draftOf("referenced")));
  MessageAttachmentPtr staged = test::await(repository->store(draftOf("staged")));
  repository->confirmStored(committed);
  repository->confirmStored(referenced);
  const QString committedId = *committed->localId();
  const QString referencedId = *referenced->localId();
  const QString stagedId = *staged->localId();
  // Forgets the writes of the three stores, so that the log shows only what the collections do.
  vault->log.clear();

  // The limit is exclusive: an asset exactly one day old stays, and one microsecond more makes it
  // eligible.
  clock->advanceMicroseconds(kDay);  // exactly 24 h: not yet
  test::await(repository->collectUnused({referencedId}));
  EXPECT_TRUE(vault->writesAndDeletes().isEmpty()) << "nothing qualifies, nothing is written";

  clock->advanceMicroseconds(1);  // 24 h and 1 µs
  test::await(repository->collectUnused({referencedId}));
  EXPECT_FALSE(hasRecord(committedId));
  EXPECT_TRUE(hasRecord(referencedId));
  EXPECT_TRUE(hasRecord(stagedId)) << "its owner object is alive";
  EXPECT_EQ(indexedIds(), (QStringList{referencedId, stagedId}));

  clock->advanceMicroseconds(30 * kDay);
  test::await(repository->collectUnused({referencedId}));
  EXPECT_TRUE(hasRecord(stagedId)) << "a live owner protects any age";
  staged.reset();  // the preview item went without releasing: treated like a committed asset
  test::await(repository->collectUnused({referencedId}));
  EXPECT_FALSE(hasRecord(stagedId));
  EXPECT_EQ(indexedIds(), QStringList{referencedId});
}

TEST_F(AssetStoreTest, ReleaseUnsentDeletesOnlyWhatThatVeryObjectStillOwns) {
  const MessageAttachmentPtr stored = test::await(repository->store(draftOf("bytes", QByteArray("thumb"))));
  // The copy has the same fields and therefore the same ids, but it is another object. Ownership
  // follows the object that store returned and not the ids, so releasing the copy must leave the
  // records alone.
  const MessageAttachmentPtr copy = MessageAttachment::create(stored->fields());
  test::await(repository->releaseUnsent(copy));
  EXPECT_TRUE(hasRecord(*stored->localId())) << "an equal copy owns nothing";

  // The owner itself is released before it was confirmed, so the asset, the thumbnail and both
  // reservations go at once, without waiting a day.
  test::await(repository->releaseUnsent(stored));
  EXPECT_FALSE(hasRecord(*stored->localId()));
  EXPECT_FALSE(hasRecord(*stored->thumbnailId()));
  EXPECT_TRUE(indexedIds().isEmpty());

  const MessageAttachmentPtr sent = test::await(repository->store(draftOf("sent", QByteArray("thumb"))));
  // Confirming ends the ownership, which turns the release that follows into a call without
  // effect, even for the object that store returned.
  repository->confirmStored(sent);
  test::await(repository->releaseUnsent(sent));
  EXPECT_TRUE(hasRecord(*sent->localId())) << "confirmed: only message references protect it now";
  EXPECT_TRUE(hasRecord(*sent->thumbnailId()));
}

TEST_F(AssetStoreTest, AFailedWriteDiscardsWhatTheStoreReserved) {
  // The prefix ends in a colon, so asset records match and the names beginning with "assets:index"
  // do not. Reservations can therefore still be written and taken back while the asset itself
  // fails.
  vault->failWhen = [](const QString& operation, const QString& name) {
    return operation == QLatin1String("write") && name.startsWith(QLatin1String("asset:")) &&
           name != QLatin1String("assets:index");
  };
  const auto failed = [&] { test::await(repository->store(draftOf("bytes", QByteArray("thumb")))); };
  EXPECT_EQ(errorMessage<FileSystemError>(failed), QStringLiteral("Injected failure"));
  EXPECT_TRUE(indexedIds().isEmpty());

  // The thumbnail's write fails after the asset's succeeded: both go.
  int assetWrites = 0;
  // The counter is the last operand, so it moves only for writes of asset records: the first is
  // the asset and the second its thumbnail. Deletes never match, which lets the clean-up of the
  // first record succeed.
  vault->failWhen = [&](const QString& operation, const QString& name) {
    return operation == QLatin1String("write") && name.startsWith(QLatin1String("asset:")) && ++assetWrites == 2;
  };
  EXPECT_EQ(errorMessage<FileSystemError>(failed), QStringLiteral("Injected failure"));
  EXPECT_TRUE(indexedIds().isEmpty());
  EXPECT_TRUE(assetFiles().isEmpty()) << "only the index is left";

  // A clean-up that fails too is reported; the write's error still reaches the caller.
  vault->failWhen = [](const QString& operation, const QString& name) {
    // Anything but a read of an asset record fails, so both the write and the deletion that should
    // undo it go wrong. Both errors carry the same text; the single captured report is what shows
    // that the clean-up's error was not thrown in place of the write's.
    return name.startsWith(QLatin1String("asset:")) && operation != QLatin1String("read");
  };
  ScopedErrorCapture errors;
  EXPECT_EQ(errorMessage<FileSystemError>(failed), QStringLiteral("Injected failure"));
  ASSERT_EQ(errors.reports().size(), 1u);
  EXPECT_EQ(errors.reports().front().message, QStringLiteral("Injected failure"));
}

// Gives an empty array when the file cannot be opened. Call it for regular files only, since
// opening a FIFO for reading waits for a writer.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What can stand in the place of an index record after a fault: each is kept aside, the damage is
// reported once, and the account stores, reads and collects again.
struct Damage {
  const char* label;
  // Most cases work on the file at path, behind the vault's back; the vault and the record name
  // are there for damage that has to be written as a proper record.
  std::function<void(const QString& path, FaultyVault& vault, const QString& record)> apply;
};

std::vector<Damage> damages() {
  // ASSERT_TRUE leaves the function it stands in with a plain return, so this lambda and the ones
  // in the list must return void. The list captures it by value because the cases outlive this
  // call.
  const auto rewrite = [](const QString& path, const std::function<void(QByteArray&)>& change) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    change(bytes);
    // Truncate matters for the cases that shorten the record; without it the old tail would remain
    // on disk.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  };
  return {
      {"a flipped bit",
       [rewrite](const QString& path, FaultyVault&, const QString&) {
         // Flips one bit in the middle of the file and leaves the length as it was, so a check of
         // the size alone would not notice.
         rewrite(path, [](QByteArray& bytes) { bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10); });
       }},
      {"a cut-off file", [rewrite](const QString& path, FaultyVault&, const QString&) {
         rewrite(path, [](QByteArray& bytes) { bytes.truncate(bytes.size() - 20); });
       }},
      {"a file shorter than any record",
       [rewrite](const QString& path, FaultyVault&, const QString&) {
         rewrite(path, [](QByteArray& bytes) { bytes.truncate(10); });
       }},
      {"text that is not the index",
       [](const QString&, FaultyVault& vault, const QString& record) {
         // Goes through the vault, so the record itself reads back well and only decoding can
         // refuse it: assets is a list here instead of an object, and as a change it lacks
         // reserved and removed.
         test::await(vault.write(record, R"({"version":1,"assets":[]})"));
       }},
      {"a FIFO", [](const QString& path, FaultyVault&, const QString&) {
         ASSERT_TRUE(QFile::remove(path));
         // A plain open for reading would block here until a writer came, so a reader that does
         // not look at the file type first would hang instead of failing.
         ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
       }},
      {"a directory", [](const QString& path, FaultyVault&, const QString&) {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QDir().mkdir(path));
       }},
  };
}

TEST_F(AssetStoreTest, ADamagedIndexIsKeptAsideRebuiltFromTheVaultAndReportedOnce) {
  // Twelve runs: six kinds of damage, each done once to the full record and once to a change
  // record.
  for (const bool damageAChange : {false, true}) {
    for (const Damage& damage : damages()) {
      SCOPED_TRACE(std::string(damage.label) + (damageAChange ? " in a change record" : " in the full record"));
      // Each run has its own account, so a record set aside in one cannot be mistaken for that of
      // the next. The members are pointed at it so that the fixture's helpers work on this
      // account.
      VaultFixture place;
      vault = place.vault();
      repository = makeRepository();
      // Two sent attachments the journal refers to, one it no longer does; with a collection in
      // between, the index is one full record and the changes after it.
      const MessageAttachmentPtr kept = test::await(repository->store(draftOf("kept", QByteArray("kept thumb"))));
      const MessageAttachmentPtr gone = test::await(repository->store(draftOf("gone")));
      repository->confirmStored(kept);
      repository->confirmStored(gone);
      clock->advanceMicroseconds(kDay + 1);
      // Removes the unreferenced asset, which makes the index write its full record; the store
      // after it then adds a change record. Both kinds of record therefore exist when the damage
      // is done.
      test::await(repository->collectUnused({*kept->localId(), *kept->thumbnailId()}));
      ASSERT_FALSE(hasRecord(*gone->localId()));
      const MessageAttachmentPtr later = test::await(repository->store(draftOf("later")));
      repository->confirmStored(later);
      const QSet<QString> referenced{*kept->localId(), *kept->thumbnailId(), *later->localId()};
      const QString record = damageAChange ? LocalAssetIndex::changeRecord(1) : LocalAssetIndex::kRecord;
      const QString path = vault->recordPath(record);
      ASSERT_TRUE(QFileInfo::exists(path));
      damage.apply(path, *vault, record);
      // Keeps the bytes after the damage, for comparison with the file set aside. A FIFO or a
      // directory is not a regular file and has no bytes to compare.
      const QByteArray damaged = QFileInfo(path).isFile() ? fileBytes(path) : QByteArray();

      // A restart: the next store succeeds, and the damage is reported once.
      ScopedErrorCapture errors;
      vault = place.vault();
      repository = makeRepository();
      const MessageAttachmentPtr fresh = test::await(repository->store(draftOf("fresh")));
      EXPECT_EQ(test::await(repository->read(fresh)), QByteArray("fresh"));
      EXPECT_EQ(test::await(repository->read(kept)), QByteArray("kept"));
      // A second store after the rebuild must not find the damage again, so the count of reports
      // stays at one.
      test::await(repository->store(draftOf("another")));
      ASSERT_EQ(errors.reports().size(), 1u);
      EXPECT_EQ(errors.reports()[0].context, QStringLiteral("asset index rebuild"));

      // The damaged record is kept aside, never deleted.
      const QString aside = path + QStringLiteral(".damaged");
      EXPECT_TRUE(QFileInfo::exists(aside) || QFileInfo(aside).isDir()) << directoryEntries().join(' ').toStdString();
      if (QFileInfo(aside).isFile()) EXPECT_EQ(fileBytes(aside), damaged) << "as it was";
      // This record marks a rebuild that still has to learn about older assets. It stays until a
      // collection brings the list of references, which the stores before it do not have.
      EXPECT_TRUE(test::await(vault->contains({LocalAssetIndex::kRebuildRecord})).constFirst());

      // The first collection adds what the journal refers to and the vault holds; a day after
      // that, an asset no message refers to any more goes like any other.
      clock->advanceMicroseconds(kDay + 1);
      test::await(repository->collectUnused(referenced));
      EXPECT_FALSE(test::await(vault->contains({LocalAssetIndex::kRebuildRecord})).constFirst());
      EXPECT_TRUE(indexedIds().contains(*kept->localId()));
      EXPECT_TRUE(indexedIds().contains(*kept->thumbnailId()));
      EXPECT_TRUE(hasRecord(*kept->localId())) << "referenced";
      clock->advanceMicroseconds(kDay + 1);
      // Only the later attachment is named now. That the kept one can be collected shows that it
      // really came back into the index, since collection works from the ids listed there.
      test::await(repository->collectUnused({*later->localId()}));
      EXPECT_FALSE(hasRecord(*kept->localId())) << "known again, and no longer referenced";
      EXPECT_FALSE(hasRecord(*kept->thumbnailId()));
      EXPECT_TRUE(hasRecord(*later->localId()));
      EXPECT_EQ(errors.reports().size(), 1u);
      // Drops the repository before place, which is local to this loop body, is destroyed.
      repository.reset();
    }
  }
}

// A send costs the same however many assets the account holds: it records one small change, and
// the whole index is written again only once per many changes, more of them the larger it is.
TEST_F(AssetStoreTest, AStoreWritesASmallChangeAndTheIndexIsFoldedOnlyNowAndThen) {
  // The three values fit the larger of 64 and a 64th of the asset count, rounded down: 10,000 / 64
  // = 156.25 gives 156, and 100,000 / 64 = 1562.5 gives 1562.
  EXPECT_EQ(LocalAssetIndex::foldThreshold(0), 64);
  EXPECT_EQ(LocalAssetIndex::foldThreshold(10'000), 156);
  EXPECT_EQ(LocalAssetIndex::foldThreshold(100'000), 1562);

  // Many writes: in memory, which makes no difference to what is written.
  VaultFixture place(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath());
  vault = place.vault();
  AssetReservations earlier;
  // Three of them old enough for the collection below.
  const DateTime longAgo = clock->now().addMicroseconds(-kDay * 30);
  for (int i = 0; i < 10'000; ++i) {
    // Pads the number in hexadecimal to 24 digits, which makes it a well-formed id; 10, for
    // example, becomes 23 zeros and an a.
    earlier.insert(QStringLiteral("%1").arg(i, 24, 16, QLatin1Char('0')), i < 3 ? longAgo : clock->now());
  }
  // Puts 10,000 reservations in place with one write. This has to come before the repository is
  // made, so that it finds them when it reads the index.
  test::await(vault->write(LocalAssetIndex::kRecord, LocalAssetIndex::encodeAssets(earlier)));
  repository = makeRepository();
  vault->log.clear();
  const MessageAttachmentPtr first = test::await(repository->store(draftOf("first", QByteArray("thumb"))));
  EXPECT_EQ(vault->writesAndDeletes().filter(QStringLiteral("assets:index")),
            QStringList{QStringLiteral("write assets:index:1")});
  // Two reservations come to roughly 150 bytes of JSON. A record holding the 10,000 earlier ids
  // would be far beyond this bound.
  EXPECT_LT(QFileInfo(vault->recordPath(LocalAssetIndex::changeRecord(1))).size(), 200);

  // One change record per store until as many stand as the index's size allows; the next store
  // folds them into the whole record.
  QList<MessageAttachmentPtr> sent{first};
  // The number of change records now standing, which is also the number of the newest one.
  qint64 changes = 1;
  for (;;) {
    vault->log.clear();
    sent.append(test::await(repository->store(draftOf("more"))));
    const QStringList written = vault->writesAndDeletes().filter(QStringLiteral("assets:index"));
    if (written != QStringList{QStringLiteral("write assets:index:%1").arg(changes + 1)}) {
      QStringList folding{QStringLiteral("write assets:index")};
      // The full record is written before any change is deleted, so the reservations are on disk
      // throughout. Deleting from the highest number down means that stopping halfway leaves a run
      // from 1 without gaps.
      for (qint64 n = changes; n >= 1; --n) folding.append(QStringLiteral("delete assets:index:%1").arg(n));
      EXPECT_EQ(written, folding);
      break;
    }
    // Ends the loop if folding never happens.
    ASSERT_LT(++changes, 1000);
  }
  // At the fold the index holds the 10,000 earlier ids, two from the first store, and one from
  // each of the later stores including the folding one, which is again the value of changes. By
  // the rule above that gives 158, as 10,160 / 64 = 158.75.
  EXPECT_EQ(changes, LocalAssetIndex::foldThreshold(10'000 + 2 + changes));

  // After a restart the index holds the earlier assets and every one stored since, in order.
  const MessageAttachmentPtr last = test::await(repository->store(draftOf("after the fold")));
  repository = makeRepository();
  const QStringList ids = indexedIds();
  // The 2 stands for the first store's thumbnail and for the asset stored after the fold; sent
  // covers the rest, the folding store included.
  ASSERT_EQ(ids.size(), 10'000 + 2 + sent.size());
  EXPECT_EQ(ids[10'000], *first->localId());
  EXPECT_EQ(ids[10'001], *first->thumbnailId());
  EXPECT_EQ(ids.last(), *last->localId());
  // A collection folds what it removes into the whole record.
  vault->log.clear();
  // Nothing is referenced, yet only the three ids dated 30 days back are old enough. They have no
  // asset records in the vault, so collection must also cope with an id whose record is absent.
  test::await(repository->collectUnused({}));
  EXPECT_EQ(vault->writesAndDeletes().filter(QStringLiteral("write assets:index")),
            QStringList{QStringLiteral("write assets:index")});
  EXPECT_EQ(indexedIds().size(), ids.size() - 3);
}

TEST(LocalAssetIndexCodec, RefusesEveryOtherShapeOfTheFullRecordAndOfAChange) {
  // In order: another version, a list for assets, an upper-case id, a number for a time, a missing
  // key, an unknown key, JSON that is no object, and text that is no JSON.
  const QList<QByteArray> full = {
      R"({"version":2,"assets":{}})",
      R"({"version":1,"assets":[]})",
      R"({"version":1,"assets":{"0123456789ABCDEF01234567":"2024-01-01T00:00:00.000Z"}})",
      R"({"version":1,"assets":{"0123456789abcdef01234567":5}})",
      R"({"version":1})",
      R"({"version":1,"assets":{},"extra":true})",
      R"([1])",
      "not json",
  };
  for (const QByteArray& record : full) {
    SCOPED_TRACE(record.toStdString());
    EXPECT_EQ(errorMessage<FormatError>([&] { LocalAssetIndex::decodeAssets(record); }),
              QStringLiteral("Invalid local asset index"));
  }
  // The last entry is a valid full record: the two kinds must not be taken for each other. The
  // others have a wrong container, a bad id, a number for an id, or a missing key.
  const QList<QByteArray> changes = {
      R"({"version":1,"reserved":{},"removed":{}})",
      R"({"version":1,"reserved":[],"removed":[]})",
      R"({"version":1,"reserved":{},"removed":["0123456789abcdef0123456"]})",
      R"({"version":1,"reserved":{},"removed":[7]})",
      R"({"version":1,"reserved":{"x":"2024-01-01T00:00:00.000Z"},"removed":[]})",
      R"({"version":1,"reserved":{}})",
      R"({"version":1,"assets":{}})",
  };
  for (const QByteArray& record : changes) {
    SCOPED_TRACE(record.toStdString());
    EXPECT_EQ(errorMessage<FormatError>([&] { LocalAssetIndex::decodeChange(record); }),
              QStringLiteral("Invalid local asset index"));
  }
  // A time the date parser refuses fails with the parser's own error.
  EXPECT_EQ(errorMessage<FormatError>([] {
              LocalAssetIndex::decodeAssets(R"({"version":1,"assets":{"0123456789abcdef01234567":"soon"}})");
            }),
            QStringLiteral("Invalid date format"));

  AssetIndexChange change;
  change.reserved.insert(QStringLiteral("0123456789abcdef01234567"), DateTime::utc(2024, 5, 1, 12, 30, 5, 250));
  change.removed = {QStringLiteral("ffffffffffffffffffffffff")};
  const QByteArray bytes = LocalAssetIndex::encodeChange(change);
  // Compares the exact bytes, so a change in key order or spacing shows up even if the decoder
  // would still accept it.
  EXPECT_EQ(bytes, QByteArray(R"({"version":1,"reserved":{"0123456789abcdef01234567":"2024-05-01T12:30:05.250Z"},)"
                              R"("removed":["ffffffffffffffffffffffff"]})"));
  EXPECT_EQ(LocalAssetIndex::decodeChange(bytes), change);
}

TEST(LocalAssetIndexCodec, WritesEveryTimeAsTheDateWriterDoes) {
  AssetReservations reservations;
  // Chosen for the edges of date arithmetic: the epoch and the microsecond before it, the leap day
  // of 2000, microseconds with zero milliseconds, year 1, the last microsecond of 9999 and the
  // five-digit year after it, and March 2100, which follows a February of 28 days.
  const QList<DateTime> times = {
      DateTime::utc(1970, 1, 1),        DateTime::utc(1969, 12, 31, 23, 59, 59, 999, 999),
      DateTime::utc(2000, 2, 29, 1, 2, 3, 4, 5), DateTime::utc(2024, 12, 31, 23, 59, 59, 0, 1),
      DateTime::utc(1, 1, 1),           DateTime::utc(9999, 12, 31, 23, 59, 59, 999, 999),
      DateTime::utc(10'000, 1, 1),      DateTime::utc(2100, 3, 1, 12)};
  for (qsizetype i = 0; i < times.size(); ++i) reservations.insert(QStringLiteral("%1").arg(i, 24, 16, QLatin1Char('0')), times[i]);
  const QByteArray bytes = LocalAssetIndex::encodeAssets(reservations);
  for (const DateTime& time : times) {
    // The quotes are part of the search, so a time cannot match as a piece of a longer one.
    EXPECT_TRUE(bytes.contains('"' + time.toIso8601().toLatin1() + '"')) << time.toIso8601().toStdString();
  }
  EXPECT_EQ(LocalAssetIndex::decodeAssets(bytes), reservations);
}

TEST(LocalAssetIndexCodec, WritesReservationsInOrderWithMicrosecondsOnlyWhenPresent) {
  AssetReservations reservations;
  // The higher id goes in first: the output must follow insertion and not sort the ids. Its 250 ms
  // are written as three digits, while 1 ms and 7 µs need six, .001007.
  reservations.insert(QStringLiteral("ffffffffffffffffffffffff"), DateTime::utc(2024, 5, 1, 12, 30, 5, 250));
  reservations.insert(QStringLiteral("000000000000000000000000"), DateTime::utc(2024, 5, 2, 0, 0, 0, 1, 7));
  const QByteArray bytes = LocalAssetIndex::encodeAssets(reservations);
  EXPECT_EQ(bytes, QByteArray(R"({"version":1,"assets":{"ffffffffffffffffffffffff":"2024-05-01T12:30:05.250Z",)"
                              R"("000000000000000000000000":"2024-05-02T00:00:00.001007Z"}})"));
  EXPECT_EQ(LocalAssetIndex::decodeAssets(bytes), reservations);
  // Another zone is the same instant, held as UTC.
  const AssetReservations offset = LocalAssetIndex::decodeAssets(
      R"({"assets":{"0123456789abcdef01234567":"2024-05-01T14:30:05.250+02:00"},"version":1.0})");
  // The input also has its keys the other way round and the version as 1.0, and both are accepted.
  // 14:30:05.250 at +02:00 is 12:30:05.250 in UTC.
  ASSERT_EQ(offset.size(), 1);
  EXPECT_EQ(offset.entries().front().second, DateTime::utc(2024, 5, 1, 12, 30, 5, 250));
}

}  // namespace
}  // namespace velmo::chats
