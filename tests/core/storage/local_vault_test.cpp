/*
 * Exercises a LocalVault against a real temporary directory and a fake secret store: the record
 * layout on disk, when a key is created or demanded, and what a refused or failed operation leaves
 * behind. The directory and the store live as long as one test, while each call to vault() builds
 * a new object, so a second vault for the same account stands for a later start of the program.
 * Tests also go behind the vault's back, changing record files at recordPath() or key entries in
 * the store, and then compare what the vault reports with what is on disk. Failures of
 * asynchronous calls are expected as exceptions out of await().
 */
#include "core/crypto/crypto.h"
#include "core/storage/local_vault.h"
#include "local_vault_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace velmo::storage {
namespace {

using namespace vault_test;

// Turns the outcome of an action into text, so that one EXPECT_EQ checks the exception's type and
// its message together. Another std::exception comes back prefixed with "wrong type: " and a
// normal return as "no error", so each mismatch explains itself in the test output. The handler
// for E has to stand first, or the general one would catch an E derived from std::exception.
template <typename E>
QString messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& error) {
    return error.message();
  } catch (const std::exception& error) {
    return QStringLiteral("wrong type: ") + QString::fromUtf8(error.what());
  }
  return QStringLiteral("no error");
}

TEST_F(LocalVaultTest, AFreshAccountGetsADirectoryAKeyAndRecordsInThePersistedLayout) {
  const auto first = vault();
  const QByteArray plaintext("hello vault");
  await(first->write(QStringLiteral("workspace:v2:head"), plaintext));

  const QString accountHash = crypto::hashedName(kAccount);
  EXPECT_EQ(accountHash.size(), 43);
  EXPECT_EQ(first->accountDirectory(), root() + QLatin1Char('/') + accountHash);
  // The account is hashed together with the record name, so the same name in two accounts gives
  // two different file names.
  const QString fileName = crypto::hashedName(kAccount + QStringLiteral(":workspace:v2:head")) + QStringLiteral(".bin");
  EXPECT_EQ(entriesOf(first->accountDirectory()), QStringList{fileName}) << "no temporary file stays behind";

  // The key entry: padded standard base64 of 32 bytes.
  const QString entry = keyText();
  // 32 bytes fill ten groups of three and leave two bytes over, which makes eleven groups of four
  // characters: 44.
  ASSERT_EQ(entry.size(), 44);
  const QByteArray key = QByteArray::fromBase64(entry.toLatin1());
  ASSERT_EQ(key.size(), 32);

  // nonce (12), ciphertext (as long as the plaintext), tag (16); associated data account:name.
  const QByteArray file = readFile(first->accountDirectory() + QLatin1Char('/') + fileName);
  // With the 11 bytes of "hello vault" this is 12 + 11 + 16 = 39.
  ASSERT_EQ(file.size(), 12 + plaintext.size() + 16);
  // Opened with the crypto function and not with read(), because a layout change made in both
  // write() and read() would still pass a round trip while making files already on disk
  // unreadable.
  EXPECT_EQ(crypto::aesGcmOpen(key, file, (kAccount + QStringLiteral(":workspace:v2:head")).toUtf8()), plaintext);

  // A later start: a new vault object with an empty key cache reads the record back.
  const auto later = vault();
  EXPECT_EQ(await(later->read(QStringLiteral("workspace:v2:head"))), plaintext);

  // Every write takes a fresh nonce.
  await(later->write(QStringLiteral("workspace:v2:head"), plaintext));
  const QByteArray again = readFile(first->accountDirectory() + QLatin1Char('/') + fileName);
  // Key and plaintext are the same for both writes, and AES-GCM loses its protection when a nonce
  // repeats under one key.
  EXPECT_NE(again.left(12), file.left(12));
  EXPECT_EQ(_store->writeCount(), 1) << "one key for the account";
}

// A new key could never open records sealed with the lost one, so a vault may create a key only
// while the account directory is empty. Each case puts a different kind of entry there and expects
// the refusal to leave both the directory and the store unchanged.
TEST_F(LocalVaultTest, AMissingKeyWithAnythingInTheDirectoryFailsAndTouchesNothing) {
  using SetUp = std::function<void(const LocalVault&)>;
  const std::vector<std::pair<const char*, SetUp>> setUps = {
      {"a record", [](const LocalVault& v) { writeFile(v.recordPath(QStringLiteral("r")), QByteArray(40, 'x')); }},
      {"a temporary file",
       [](const LocalVault& v) { writeFile(v.recordPath(QStringLiteral("r")) + QStringLiteral(".next"), "partial"); }},
      {"a subdirectory", [](const LocalVault& v) { QDir(v.accountDirectory()).mkdir(QStringLiteral("nested")); }},
  };
  for (const auto& [label, setUp] : setUps) {
    SCOPED_TRACE(label);
    const QString account = QString::fromLatin1(label).replace(QLatin1Char(' '), QLatin1Char('.')) + "@example.com";
    const auto subject = vault(account);
    ASSERT_TRUE(QDir().mkpath(subject->accountDirectory()));
    setUp(*subject);
    const QStringList before = entriesOf(subject->accountDirectory());
    // Empty when the file does not exist, as in the last two cases; there the comparison of
    // entries is what shows that no record appeared.
    const QByteArray recordBefore = readFile(subject->recordPath(QStringLiteral("r")));

    // Writes a name other than the one set up, so the refusal comes from the directory having
    // content and not from a clash with an existing record.
    EXPECT_EQ(messageOf<FormatError>([&] { await(subject->write(QStringLiteral("drafts"), "new")); }),
              QStringLiteral("Local storage key is unavailable"));
    if (QFileInfo::exists(subject->recordPath(QStringLiteral("r")))) {
      EXPECT_EQ(messageOf<FormatError>([&] { await(subject->read(QStringLiteral("r"))); }),
                QStringLiteral("Local storage key is unavailable"));
    } else {
      EXPECT_EQ(await(subject->read(QStringLiteral("r"))), std::nullopt) << "an absent record needs no key";
    }
    EXPECT_TRUE(keyText(account).isEmpty()) << "no key was created";
    EXPECT_EQ(entriesOf(subject->accountDirectory()), before);
    EXPECT_EQ(readFile(subject->recordPath(QStringLiteral("r"))), recordBefore);
  }
  EXPECT_EQ(_store->writeCount(), 0);
}

TEST_F(LocalVaultTest, AStoredKeyThatIsNotThirtyTwoBytesIsUnavailable) {
  const QList<QString> stored = {
      QString::fromLatin1(QByteArray(16, 'k').toBase64()),
      QString::fromLatin1(QByteArray(33, 'k').toBase64()),
      QString(),
      QStringLiteral("not base64 at all!"),
  };
  for (const QString& text : stored) {
    SCOPED_TRACE(text.toStdString());
    // Each round needs a new vault after this, since a vault caches its key. The directory stays
    // empty throughout, a state in which a missing entry would lead to a new key, so the refusal
    // is due to the stored text.
    _store->setEntry(QStringLiteral("velmo.local.v1.") + crypto::hashedName(kAccount), text);
    const auto subject = vault();
    EXPECT_EQ(messageOf<FormatError>([&] { await(subject->write(QStringLiteral("drafts"), "x")); }),
              QStringLiteral("Local storage key is unavailable"));
    EXPECT_TRUE(entriesOf(subject->accountDirectory()).isEmpty()) << "no record was written";
    EXPECT_EQ(keyText(), text) << "the stored entry is left alone";
  }
}

TEST_F(LocalVaultTest, ReadingANameNeverWrittenGivesNoneAndCreatesNoKey) {
  const auto subject = vault();
  EXPECT_EQ(await(subject->read(QStringLiteral("never"))), std::nullopt);
  await(subject->delete_(QStringLiteral("never")));
  // Whether a record exists is settled by its file alone, so neither the read nor the deletion has
  // asked the secret store for anything.
  EXPECT_EQ(_store->readCount(), 0);
  EXPECT_EQ(_store->writeCount(), 0);
  EXPECT_TRUE(QFileInfo(subject->accountDirectory()).isDir()) << "every operation creates the account directory";
  EXPECT_EQ(await(subject->measureBytes()), 0);
}

TEST_F(LocalVaultTest, ASeriesReadsRecordsUpToTheFirstMissingOneAsReadWould) {
  const auto subject = vault();
  EXPECT_TRUE(await(subject->readSeries({QStringLiteral("a"), QStringLiteral("b")})).isEmpty());
  EXPECT_EQ(_store->readCount(), 0) << "nothing there, no key asked for";
  await(subject->write(QStringLiteral("a"), QByteArrayLiteral("first")));
  // An empty plaintext still gives a 28-byte file of nonce and tag, so it counts as a record and
  // does not end the series.
  await(subject->write(QStringLiteral("b"), QByteArray()));
  await(subject->write(QStringLiteral("d"), QByteArrayLiteral("after the gap")));
  // "c" is the gap: "d" exists but comes after it, so two records come back for four names.
  EXPECT_EQ(await(subject->readSeries({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                       QStringLiteral("d")})),
            (QList<QByteArray>{QByteArrayLiteral("first"), QByteArray()}));
  EXPECT_TRUE(await(subject->readSeries({})).isEmpty());

  // A record under another record's name fails the series as it fails read().
  QFile::remove(subject->recordPath(QStringLiteral("b")));
  QFile::copy(subject->recordPath(QStringLiteral("a")), subject->recordPath(QStringLiteral("b")));
  EXPECT_THROW(await(subject->read(QStringLiteral("b"))), crypto::AuthenticationError);
  // Only a missing file ends a series quietly. Here "a" opens, yet the call throws and does not
  // return the part it could read.
  EXPECT_THROW(await(subject->readSeries({QStringLiteral("a"), QStringLiteral("b")})), crypto::AuthenticationError);
}

TEST_F(LocalVaultTest, PlaintextsUpToTheLimitAreStoredAndLargerOnesRefused) {
  const auto subject = vault();
  const QByteArray largest(LocalVault::kMaxPlaintextBytes, '\x5a');
  // 64 MiB is 67,108,864 bytes; less 28 for nonce and tag that leaves 67,108,836, so the largest
  // record fills its file to exactly the limit.
  EXPECT_EQ(largest.size(), 67'108'836);
  await(subject->write(QStringLiteral("big"), largest));
  EXPECT_EQ(QFileInfo(subject->recordPath(QStringLiteral("big"))).size(), 64 * 1024 * 1024);
  EXPECT_EQ(await(subject->read(QStringLiteral("big"))), largest);

  const QByteArray tooLarge(LocalVault::kMaxPlaintextBytes + 1, '\x5a');
  EXPECT_EQ(messageOf<FormatError>([&] { await(subject->write(QStringLiteral("huge"), tooLarge)); }),
            QStringLiteral("Local storage record is too large"));
  EXPECT_FALSE(QFileInfo::exists(subject->recordPath(QStringLiteral("huge"))));
  EXPECT_FALSE(QFileInfo::exists(subject->recordPath(QStringLiteral("huge")) + QStringLiteral(".next")));

  // A record file beyond 64 MiB is refused before anything is decrypted.
  QFile oversized(subject->recordPath(QStringLiteral("oversized")));
  ASSERT_TRUE(oversized.open(QIODevice::WriteOnly));
  // Resizing gives the file its length without writing 64 MiB of content. One byte over the limit
  // is enough for the size message.
  ASSERT_TRUE(oversized.resize(LocalVault::kMaxRecordFileBytes + 1));
  oversized.close();
  EXPECT_EQ(messageOf<FormatError>([&] { await(subject->read(QStringLiteral("oversized"))); }),
            QStringLiteral("Local storage record is too large"));
}

TEST_F(LocalVaultTest, ARecordFileOpensOnlyUnderItsOwnNameAndAccount) {
  const auto ana = vault();
  const auto bob = vault(QStringLiteral("bob@example.com"));
  await(ana->write(QStringLiteral("first"), "ana's first"));
  await(ana->write(QStringLiteral("second"), "ana's second"));
  await(bob->write(QStringLiteral("first"), "bob's first"));
  // Bob gets Ana's key, so only the associated data can tell the files apart.
  _store->setEntry(QStringLiteral("velmo.local.v1.") + crypto::hashedName(QStringLiteral("bob@example.com")), keyText());
  // A new object is needed because bob's write above has already loaded the old key into its
  // vault.
  const auto bobAgain = vault(QStringLiteral("bob@example.com"));

  struct Case {
    const char* label;
    QString from;
    QString to;
    std::shared_ptr<LocalVault> reader;
    QString name;
  };
  // The first case changes only the record name in the associated data, the second only the
  // account. Both copy from Ana's "first", which stays intact for the steps below.
  const std::vector<Case> cases = {
      {"renamed to another record", ana->recordPath(QStringLiteral("first")), ana->recordPath(QStringLiteral("second")),
       ana, QStringLiteral("second")},
      {"moved to another account", ana->recordPath(QStringLiteral("first")), bob->recordPath(QStringLiteral("first")),
       bobAgain, QStringLiteral("first")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QFile::remove(c.to);
    ASSERT_TRUE(QFile::copy(c.from, c.to));
    EXPECT_THROW(await(c.reader->read(c.name)), crypto::AuthenticationError);
  }

  // A changed byte fails the same way and the file stays as it is.
  QByteArray bytes = readFile(ana->recordPath(QStringLiteral("first")));
  // Offset 20 is past the 12-byte nonce and inside the 11 bytes of ciphertext (offsets 12 to 22),
  // so one flipped bit there must fail the tag check.
  bytes[20] = char(bytes[20] ^ 0x01);
  writeFile(ana->recordPath(QStringLiteral("first")), bytes);
  EXPECT_THROW(await(ana->read(QStringLiteral("first"))), crypto::AuthenticationError);
  EXPECT_EQ(readFile(ana->recordPath(QStringLiteral("first"))), bytes);

  // A file too short to hold a nonce and a tag is invalid input.
  writeFile(ana->recordPath(QStringLiteral("short")), QByteArray(27, 'x'));
  // 27 is one byte less than the 28 that nonce and tag take, and the error type differs from that
  // of a record failing authentication.
  EXPECT_THROW(await(ana->read(QStringLiteral("short"))), ArgumentError);
}

TEST_F(LocalVaultTest, WritesReplaceWholeRecordsAndAFailedWriteKeepsThePreviousOne) {
  const auto subject = vault();
  const QString name = QStringLiteral("drafts");
  await(subject->write(name, "one"));
  await(subject->write(name, "two"));
  EXPECT_EQ(await(subject->read(name)), QByteArray("two"));

  // An interrupted earlier write left its temporary file: it is ignored and later replaced.
  const QString next = subject->recordPath(name) + QStringLiteral(".next");
  // The vault has its key already, so the removal of leftovers that goes with loading the key is
  // not what clears this file; the next write of the same name is.
  writeFile(next, "half a record");
  EXPECT_EQ(await(subject->read(name)), QByteArray("two"));
  await(subject->write(name, "three"));
  EXPECT_FALSE(QFileInfo::exists(next));
  EXPECT_EQ(await(subject->read(name)), QByteArray("three"));

  // A temporary file that cannot be written fails the write; the record keeps its content.
  ASSERT_TRUE(QDir().mkdir(next));
  // A directory at the temporary path makes opening it for writing fail whatever rights the test
  // runs with, which permission bits would not ensure for root.
  EXPECT_THROW(await(subject->write(name, "four")), FileSystemError);
  EXPECT_EQ(await(subject->read(name)), QByteArray("three"));

  // Deleting removes the file; deleting again is no error.
  QDir().rmdir(next);
  await(subject->delete_(name));
  await(subject->delete_(name));
  EXPECT_EQ(await(subject->read(name)), std::nullopt);
}

TEST_F(LocalVaultTest, ASeriesWriteStoresEveryRecordOrLeavesThemAsTheyWere) {
  const auto subject = vault();
  using Records = QList<LocalVault::RecordWrite>;
  await(subject->writeSeries(Records{{QStringLiteral("a"), "a1"}, {QStringLiteral("b"), "b1"}}));
  // The second series goes over existing records, so replacing is covered as well as creating.
  await(subject->writeSeries(Records{{QStringLiteral("a"), "a2"}, {QStringLiteral("b"), "b2"}}));
  EXPECT_EQ(await(subject->read(QStringLiteral("a"))), QByteArray("a2"));
  EXPECT_EQ(await(subject->read(QStringLiteral("b"))), QByteArray("b2"));
  const QString directory = subject->accountDirectory();
  const QStringList written = entriesOf(directory);
  EXPECT_EQ(written.size(), 2) << written.join(u' ').toStdString();

  // The second record cannot be written: neither record changes and no temporary file is left.
  const QString blocked = subject->recordPath(QStringLiteral("b")) + QStringLiteral(".next");
  ASSERT_TRUE(QDir().mkdir(blocked));
  // Only the second record is blocked. The first could have been written, so its old content
  // afterwards shows that a series does not stop halfway.
  EXPECT_THROW(await(subject->writeSeries(Records{{QStringLiteral("a"), "a3"}, {QStringLiteral("b"), "b3"}})),
               FileSystemError);
  // The blocking directory would itself show up in the listing compared next.
  QDir().rmdir(blocked);
  EXPECT_EQ(entriesOf(directory), written);
  EXPECT_EQ(await(subject->read(QStringLiteral("a"))), QByteArray("a2"));
  EXPECT_EQ(await(subject->read(QStringLiteral("b"))), QByteArray("b2"));

  // A record over the limit refuses the whole series before anything is written.
  QByteArray tooLarge(LocalVault::kMaxPlaintextBytes + 1, 'x');
  // The record within the limit comes first, so a size check made only as each record's turn came
  // would already have replaced "a".
  EXPECT_EQ(messageOf<FormatError>([&] {
              await(subject->writeSeries(Records{{QStringLiteral("a"), "a4"}, {QStringLiteral("c"), tooLarge}}));
            }),
            QStringLiteral("Local storage record is too large"));
  EXPECT_EQ(await(subject->read(QStringLiteral("a"))), QByteArray("a2"));
  EXPECT_EQ(entriesOf(directory), written);
}

TEST_F(LocalVaultTest, MeasuresTheRegularFilesDirectlyInsideTheAccountDirectory) {
  const auto subject = vault();
  EXPECT_EQ(await(subject->measureBytes()), 0);
  await(subject->write(QStringLiteral("a"), QByteArray(100, 'a')));
  await(subject->write(QStringLiteral("b"), QByteArray(1000, 'b')));
  writeFile(subject->recordPath(QStringLiteral("a")) + QStringLiteral(".next"), QByteArray(7, 'n'));
  // Neither a subdirectory's files nor a link's target count.
  ASSERT_TRUE(QDir(subject->accountDirectory()).mkdir(QStringLiteral("nested")));
  writeFile(subject->accountDirectory() + QStringLiteral("/nested/inner"), QByteArray(5000, 'i'));
  writeFile(_dir.path() + QStringLiteral("/outside"), QByteArray(9000, 'o'));
  ASSERT_TRUE(QFile::link(_dir.path() + QStringLiteral("/outside"), subject->accountDirectory() + QStringLiteral("/link")));
  // 128 + 1028 + 7 = 1163. The leftover temporary file counts because it takes up room too; the
  // 5000 bytes in the subdirectory and the 9000 behind the link do not.
  EXPECT_EQ(await(subject->measureBytes()), (100 + 28) + (1000 + 28) + 7);
}

TEST(FileSystemEntityNameTest, TakesTheLastNonEmptySegment) {
  // Trailing and doubled slashes are skipped, so "a//b//" gives "b"; a path with no segment at all
  // gives an empty name.
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("/a/b/c.bin"), QStringLiteral("c.bin")},
      {QStringLiteral("/a/b/"), QStringLiteral("b")},
      {QStringLiteral("a//b//"), QStringLiteral("b")},
      {QStringLiteral("name"), QStringLiteral("name")},
      {QStringLiteral("/"), QString()},
      {QString(), QString()},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(fileSystemEntityName(path), name) << path.toStdString();
}

}  // namespace
}  // namespace velmo::storage
