/*
 * Tests LocalDraftStore, which keeps the whole set of drafts as one JSON record in a vault. The
 * tests work on both sides of the store: they save and load through it, and they read, write or
 * break the record beneath it through the vault. They cover the order of overlapping saves, failed
 * writes, a vault that becomes available late, a wrong key and malformed records.
 */
#include "core/state/pending_value.h"
#include "features/chats/data/draft_store.h"
#include "workspace_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

namespace velmo::chats {
namespace {

using namespace workspace_test;

class LocalDraftStoreTest : public ::testing::Test {
 protected:
  // Reads the record past the store, so a test sees the serialized bytes and not the parsed
  // drafts.
  std::optional<QByteArray> record() { return await(_vault->read(LocalDraftStore::kRecord)); }

  // Members are initialized in this order and each needs the one before it: the fixture supplies
  // the vault, and the store is built on that vault.
  VaultFixture _fixture;
  std::shared_ptr<FaultyVault> _vault = _fixture.vault();
  LocalDraftStore _store{VaultFixture::pending(_vault)};
};

TEST_F(LocalDraftStoreTest, SavesTheWholeSetInOrderAndLoadsItBack) {
  EXPECT_TRUE(await(_store.load()).isEmpty()) << "no record yet";

  // An empty set is written as an empty object; the record is not removed.
  await(_store.save(DraftMap()));
  EXPECT_EQ(record(), QByteArray("{}"));
  EXPECT_TRUE(await(_store.load()).isEmpty());

  // Zeta goes in before alpha, so sorting by key would show up in the record. The link starts at
  // offset 5 and has length 19, which ends exactly at the text's 24 characters.
  DraftMap drafts;
  drafts.insert(QStringLiteral("zeta"), FormattedMessageText(QStringLiteral("Read https://example.org"),
                                                             {TextEntity(TextEntityType::bold, 0, 4),
                                                              TextEntity::link(5, 19, QStringLiteral("https://example.org"))}));
  drafts.insert(QStringLiteral("alpha"), FormattedMessageText(QStringLiteral("plain")));
  await(_store.save(drafts));
  EXPECT_TRUE(record()->startsWith(R"({"zeta":{"text":"Read https://example.org","entities":[{"type":"bold",)"));
  const DraftMap loaded = await(_store.load());
  EXPECT_EQ(loaded, drafts) << "texts, entities and order";
}

TEST_F(LocalDraftStoreTest, SavesRunInCallOrderAndAFailedOneDoesNotBlockTheNext) {
  DraftMap first;
  first.insert(QStringLiteral("a"), FormattedMessageText(QStringLiteral("first")));
  DraftMap second;
  second.insert(QStringLiteral("b"), FormattedMessageText(QStringLiteral("second")));
  // Both saves are started before either is awaited. The second must win, and the log must show
  // two writes, so the first is not merged into it.
  auto one = _store.save(first);
  auto two = _store.save(second);
  await(_store.waitForWrites());
  await(std::move(one));
  await(std::move(two));
  EXPECT_EQ(await(_store.load()), second);
  EXPECT_EQ(_vault->writesAndDeletes(), (QStringList{QStringLiteral("write drafts"), QStringLiteral("write drafts")}));

  // The shared counter can be changed from a const lambda and stays common to its copies. It fails
  // one write: 1 > 0 is true and leaves 0, after which the test is false. Other operations do not
  // reach the decrement.
  auto failures = std::make_shared<int>(1);
  _vault->failWhen = [failures](const QString& operation, const QString&) {
    return operation == QLatin1String("write") && (*failures)-- > 0;
  };
  auto failing = _store.save(first);
  auto after = _store.save(second);
  // The error belongs to the save that failed; the one queued behind it still has to complete.
  EXPECT_THROW(await(std::move(failing)), FileSystemError);
  await(std::move(after));
  await(_store.waitForWrites());
  EXPECT_EQ(await(_store.load()), second);

  // The vault arrives later than the save: the save waits for it.
  auto pending = storage::PendingVault::create();
  LocalDraftStore late(pending);
  auto waiting = late.save(first);
  // Gives the save a chance to run as far as it can while there is no vault yet, so that resolving
  // it afterwards is what lets the save finish.
  test::drainEvents();
  pending.resolve(_vault);
  await(std::move(waiting));
  EXPECT_EQ(await(late.load()), first);
}

// Another key in the keyring (the workspace then refuses to open): the drafts sealed under the
// right key are not replaced by a record under the wrong one; every save fails as the read does.
TEST_F(LocalDraftStoreTest, DraftsThatCannotBeOpenedAreNeverWrittenOver) {
  DraftMap drafts;
  drafts.insert(QStringLiteral("c1"), FormattedMessageText(QStringLiteral("kept")));
  await(_store.save(drafts));
  const QString path = _vault->recordPath(LocalDraftStore::kRecord);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The bytes on disk are kept, because comparing them later reveals any rewrite of the file,
  // whatever it contains.
  const QByteArray sealed = file.readAll();
  file.close();

  const QString entry = _vault->keyEntryName();
  const QString rightKey = _fixture.secretStore()->entries().value(entry);
  // The replacement is 32 bytes in Base64, so the error that follows is about authentication and
  // not about the form of the key. The vault is created after the swap so that it picks this entry
  // up.
  _fixture.secretStore()->setEntry(entry, QString::fromLatin1(QByteArray(32, 'w').toBase64()));
  const auto wrongVault = _fixture.vault();
  LocalDraftStore wrong(VaultFixture::pending(wrongVault));
  DraftMap other;
  other.insert(QStringLiteral("c2"), FormattedMessageText(QStringLiteral("under the wrong key")));
  EXPECT_THROW(await(wrong.save(other)), crypto::AuthenticationError);
  EXPECT_THROW(await(wrong.save(DraftMap())), crypto::AuthenticationError) << "and every later save";
  // The failure has to come before anything is touched: neither a write nor a delete reached the
  // vault.
  EXPECT_EQ(wrongVault->writesAndDeletes(), QStringList());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), sealed);
  file.close();

  _fixture.secretStore()->setEntry(entry, rightKey);
  LocalDraftStore right(VaultFixture::pending(_fixture.vault()));
  EXPECT_EQ(await(right.load()), drafts);

  // A record that opened once (or was absent) is not read again before each save.
  _vault->log.clear();
  await(_store.save(other));
  EXPECT_EQ(_vault->log, QStringList{QStringLiteral("write drafts")});
}

// Raw bytes are written past the store, so load() has to reject them itself. In the third case c1
// is valid and c2 lacks its text, and still nothing is returned. In the last one the byte C3 opens
// a two-byte UTF-8 sequence that the closing brace cannot complete.
TEST_F(LocalDraftStoreTest, ARecordThatIsNotValidFailsAsAWhole) {
  const std::vector<std::pair<QByteArray, QString>> cases = {
      {R"({"c1":"draft"})", QStringLiteral("Expected an object")},
      {R"([{"text":"a","entities":[]}])", QStringLiteral("Expected an object")},
      {R"({"c1":{"text":"a","entities":[]},"c2":{"entities":[]}})", QStringLiteral("Invalid text")},
      {R"({"c1":{"text":"a"}})", QStringLiteral("Expected a list")},
      {"{\"c1\":\xc3}", QStringLiteral("Malformed UTF-8")},
  };
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(bytes.toStdString());
    await(_vault->write(LocalDraftStore::kRecord, bytes));
    EXPECT_EQ(errorMessage<FormatError>([&] { await(_store.load()); }), expected);
  }
  // An entity reaching past the end of its text is refused by validation.
  await(_vault->write(LocalDraftStore::kRecord,
                      R"({"c1":{"text":"ab","entities":[{"type":"bold","offset":0,"length":3,"url":null,)"
                      R"("language":null,"expandable":false,"date":null}]}})"));
  // The text has two characters and the bold range runs from 0 to 3. The JSON has the right shape,
  // so the error is an ArgumentError and not the FormatError of the cases above.
  EXPECT_THROW(await(_store.load()), ArgumentError);
}

}  // namespace
}  // namespace velmo::chats
