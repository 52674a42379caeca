#include "features/chats/data/media/local_asset_index.h"
#include "features/chats/data/media/local_attachment_repository.h"
#include "features/chats/data/workspace_test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace velmo::chats {
namespace {

using workspace_test::errorMessage;
using workspace_test::FaultyVault;
using workspace_test::VaultFixture;

constexpr qint64 kDay = qint64(86'400) * 1'000'000;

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

MessageAttachmentPtr withLocalId(std::optional<QString> localId) {
  MessageAttachment::Fields fields;
  fields.name = QStringLiteral("x");
  fields.localId = std::move(localId);
  return MessageAttachment::create(std::move(fields));
}

class AssetStoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Every dialog a test opened must have been answered.
    EXPECT_EQ(dialogs->pendingSaves(), 0);
    test::drainEvents();
  }

  std::unique_ptr<LocalAttachmentRepository> makeRepository() {
    return std::make_unique<LocalAttachmentRepository>(VaultFixture::pending(vault), clock, dialogs);
  }
  // The asset ids the index record holds, in order.
  QStringList indexedIds() {
    const std::optional<QByteArray> bytes = test::await(vault->read(LocalAssetIndex::kRecord));
    if (!bytes) return {};
    QStringList ids;
    for (const auto& [id, reserved] : LocalAssetIndex::decodeAssets(*bytes)) ids.append(id);
    return ids;
  }
  bool hasRecord(const QString& id) { return test::await(vault->read(assetRecordName(id))).has_value(); }

  VaultFixture fixture;
  std::shared_ptr<FaultyVault> vault = fixture.vault();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 1, 12));
  std::shared_ptr<platform::FakeFileDialogs> dialogs = std::make_shared<platform::FakeFileDialogs>();
  std::unique_ptr<LocalAttachmentRepository> repository = makeRepository();
};

TEST_F(AssetStoreTest, StoresBetweenOneByteAnd25MiBAndReadsTheBytesBack) {
  for (const qsizetype size : {qsizetype(0), qsizetype(26'214'401)}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(errorMessage<FormatError>([&] { test::await(repository->store(draftOf(QByteArray(size, 'x')))); }),
              QStringLiteral("Attachment must be between 1 byte and 25 MiB"));
  }
  EXPECT_TRUE(fixture.recordFiles().isEmpty()) << "a refused draft reserves and writes nothing";

  QByteArray largest(26'214'400, Qt::Uninitialized);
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
  EXPECT_EQ(test::await(repository->read(withLocalId(stored->thumbnailId()))), QByteArray("thumb"));
  EXPECT_EQ(indexedIds(), (QStringList{*stored->localId(), *stored->thumbnailId()}));

  // An empty thumbnail is no thumbnail: one record, one id.
  const MessageAttachmentPtr plain = test::await(repository->store(draftOf("abc", QByteArray())));
  EXPECT_FALSE(plain->thumbnailId());
  EXPECT_EQ(fixture.recordFiles().size(), 2 + 1 + 1) << "two assets, one more asset, the index";
}

TEST_F(AssetStoreTest, NamesKeepTheirLengthWithSeparatorsAndControlsReplaced) {
  const QString name = QStringLiteral("a/b\\c\nd\te\x01.txt");
  const MessageAttachmentPtr stored = test::await(repository->store(draftOf("x", std::nullopt, name)));
  EXPECT_EQ(stored->name(), QStringLiteral("a_b_c_d_e_.txt"));
  EXPECT_EQ(stored->name().size(), name.size());
  EXPECT_EQ(LocalAttachmentRepository::safeName(QString()), QString());
}

TEST_F(AssetStoreTest, ReadingRefusesMalformedIdsAndMissingOrOversizedRecords) {
  const std::vector<std::optional<QString>> malformed = {
      std::nullopt, QStringLiteral("ABCDEF0123456789abcdef01"), QStringLiteral("0123456789abcdef0123456"),
      QStringLiteral("0123456789abcdef012345678"), QStringLiteral("0123456789abcdef0123456g")};
  for (const auto& id : malformed) {
    SCOPED_TRACE(id.value_or(QStringLiteral("(none)")).toStdString());
    EXPECT_EQ(errorMessage<FormatError>([&] { test::await(repository->read(withLocalId(id))); }),
              QStringLiteral("Invalid local attachment"));
  }
  const QString missing = QStringLiteral("0123456789abcdef01234567");
  try {
    test::await(repository->read(withLocalId(missing)));
    ADD_FAILURE() << "a missing record was read";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Attachment is unavailable"));
    EXPECT_TRUE(error.path().isEmpty());
  }
  // A record written by other means outside the size range.
  test::await(vault->write(assetRecordName(missing), QByteArray(26'214'401, 'z')));
  EXPECT_EQ(errorMessage<FormatError>([&] { test::await(repository->read(withLocalId(missing))); }),
            QStringLiteral("Attachment must be between 1 byte and 25 MiB"));
}

TEST_F(AssetStoreTest, AStoredAssetSurvivesARestart) {
  const MessageAttachmentPtr stored = test::await(repository->store(draftOf("kept bytes", QByteArray("t"))));
  repository->confirmStored(stored);
  repository.reset();

  auto restartedVault = fixture.vault();
  LocalAttachmentRepository restarted(VaultFixture::pending(restartedVault), clock, dialogs);
  EXPECT_EQ(test::await(restarted.read(stored)), QByteArray("kept bytes"));
  // The restarted index knows the reservation: a day later an unreferenced asset goes.
  clock->advanceMicroseconds(kDay + 1);
  test::await(restarted.collectUnused({*stored->thumbnailId()}));
  EXPECT_FALSE(hasRecord(*stored->localId()));
  EXPECT_TRUE(hasRecord(*stored->thumbnailId()));
}

TEST_F(AssetStoreTest, CollectionTakesOnlyUnreferencedUnstagedAssetsOlderThanADay) {
  const MessageAttachmentPtr committed = test::await(repository->store(draftOf("committed")));
  const MessageAttachmentPtr referenced = test::await(repository->store(draftOf("referenced")));
  MessageAttachmentPtr staged = test::await(repository->store(draftOf("staged")));
  repository->confirmStored(committed);
  repository->confirmStored(referenced);
  const QString committedId = *committed->localId();
  const QString referencedId = *referenced->localId();
  const QString stagedId = *staged->localId();
  vault->log.clear();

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
  const MessageAttachmentPtr copy = MessageAttachment::create(stored->fields());
  test::await(repository->releaseUnsent(copy));
  EXPECT_TRUE(hasRecord(*stored->localId())) << "an equal copy owns nothing";

  test::await(repository->releaseUnsent(stored));
  EXPECT_FALSE(hasRecord(*stored->localId()));
  EXPECT_FALSE(hasRecord(*stored->thumbnailId()));
  EXPECT_TRUE(indexedIds().isEmpty());

  const MessageAttachmentPtr sent = test::await(repository->store(draftOf("sent", QByteArray("thumb"))));
  repository->confirmStored(sent);
  test::await(repository->releaseUnsent(sent));
  EXPECT_TRUE(hasRecord(*sent->localId())) << "confirmed: only message references protect it now";
  EXPECT_TRUE(hasRecord(*sent->thumbnailId()));
}

TEST_F(AssetStoreTest, AFailedWriteDiscardsWhatTheStoreReserved) {
  vault->failWhen = [](const QString& operation, const QString& name) {
    return operation == QLatin1String("write") && name.startsWith(QLatin1String("asset:")) &&
           name != QLatin1String("assets:index");
  };
  const auto failed = [&] { test::await(repository->store(draftOf("bytes", QByteArray("thumb")))); };
  EXPECT_EQ(errorMessage<FileSystemError>(failed), QStringLiteral("Injected failure"));
  EXPECT_TRUE(indexedIds().isEmpty());

  // The thumbnail's write fails after the asset's succeeded: both go.
  int assetWrites = 0;
  vault->failWhen = [&](const QString& operation, const QString& name) {
    return operation == QLatin1String("write") && name.startsWith(QLatin1String("asset:")) && ++assetWrites == 2;
  };
  EXPECT_EQ(errorMessage<FileSystemError>(failed), QStringLiteral("Injected failure"));
  EXPECT_TRUE(indexedIds().isEmpty());
  EXPECT_EQ(fixture.recordFiles().size(), 1) << "only the index is left";

  // A clean-up that fails too is reported; the write's error still reaches the caller.
  vault->failWhen = [](const QString& operation, const QString& name) {
    return name.startsWith(QLatin1String("asset:")) && operation != QLatin1String("read");
  };
  ScopedErrorCapture errors;
  EXPECT_EQ(errorMessage<FileSystemError>(failed), QStringLiteral("Injected failure"));
  ASSERT_EQ(errors.reports().size(), 1u);
  EXPECT_EQ(errors.reports().front().message, QStringLiteral("Injected failure"));
}

TEST_F(AssetStoreTest, AMalformedIndexFailsEveryOperationAndIsNotRewritten) {
  const MessageAttachmentPtr earlier = test::await(repository->store(draftOf("earlier")));
  const QList<QByteArray> records = {
      R"({"version":2,"assets":{}})",
      R"({"version":1,"assets":[]})",
      R"({"version":1,"assets":{"0123456789ABCDEF01234567":"2024-01-01T00:00:00.000Z"}})",
      R"({"version":1,"assets":{"0123456789abcdef01234567":5}})",
      R"({"version":1})",
      R"({"version":1,"assets":{},"extra":true})",
      "not json",
  };
  for (const QByteArray& record : records) {
    SCOPED_TRACE(record.toStdString());
    test::await(vault->write(LocalAssetIndex::kRecord, record));
    repository = makeRepository();  // a fresh index reads the record again
    vault->log.clear();
    const QString invalid = QStringLiteral("Invalid local asset index");
    EXPECT_EQ(errorMessage<FormatError>([&] { test::await(repository->store(draftOf("new"))); }), invalid);
    EXPECT_EQ(errorMessage<FormatError>([&] { test::await(repository->collectUnused({})); }), invalid);
    EXPECT_EQ(errorMessage<FormatError>([&] { test::await(repository->releaseUnsent(earlier)); }), invalid);
    EXPECT_TRUE(vault->writesAndDeletes().isEmpty()) << vault->writesAndDeletes().join(',').toStdString();
    EXPECT_EQ(test::await(vault->read(LocalAssetIndex::kRecord)), record);
  }
  // A time the date parser refuses fails with the parser's own error.
  test::await(vault->write(LocalAssetIndex::kRecord, R"({"version":1,"assets":{"0123456789abcdef01234567":"soon"}})"));
  repository = makeRepository();
  EXPECT_EQ(errorMessage<FormatError>([&] { test::await(repository->collectUnused({})); }),
            QStringLiteral("Invalid date format"));
}

TEST(LocalAssetIndexCodec, WritesReservationsInOrderWithMicrosecondsOnlyWhenPresent) {
  AssetReservations reservations;
  reservations.insert(QStringLiteral("ffffffffffffffffffffffff"), DateTime::utc(2024, 5, 1, 12, 30, 5, 250));
  reservations.insert(QStringLiteral("000000000000000000000000"), DateTime::utc(2024, 5, 2, 0, 0, 0, 1, 7));
  const QByteArray bytes = LocalAssetIndex::encodeAssets(reservations);
  EXPECT_EQ(bytes, QByteArray(R"({"version":1,"assets":{"ffffffffffffffffffffffff":"2024-05-01T12:30:05.250Z",)"
                              R"("000000000000000000000000":"2024-05-02T00:00:00.001007Z"}})"));
  EXPECT_EQ(LocalAssetIndex::decodeAssets(bytes), reservations);
  // Another zone is the same instant, held as UTC.
  const AssetReservations offset = LocalAssetIndex::decodeAssets(
      R"({"assets":{"0123456789abcdef01234567":"2024-05-01T14:30:05.250+02:00"},"version":1.0})");
  ASSERT_EQ(offset.size(), 1);
  EXPECT_EQ(offset.entries().front().second, DateTime::utc(2024, 5, 1, 12, 30, 5, 250));
}

}  // namespace
}  // namespace velmo::chats
