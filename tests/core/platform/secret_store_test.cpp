/*
 * Runs FakeSecretStore and PlatformSecretStore through awaited reads, writes and removes. The fake
 * goes through the shared contract first, then through its test controls: a failure that stays set
 * until cleared, and a hold that parks operations until release(). The platform store is pointed
 * at a bus socket that does not exist, so its operations must end in UnsupportedError and leave no
 * copy of the secret under a temporary home directory.
 */
#include "secret_store_contract.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace velmo::platform {
namespace {

using test_helpers::awaitTask;

TEST(FakeSecretStoreTest, KeepsTheContractOfEverySecretStore) {
  FakeSecretStore store;
  contract::checkSecretStoreContract(store);
}

TEST(FakeSecretStoreTest, FailuresApplyToEveryOperationUntilCleared) {
  FakeSecretStore store;
  store.setEntry("k", "v");
  store.setUnavailable(true);
  // One operation per pass, each under its own try, so that a throw from the read cannot skip the
  // write and the remove.
  for (int operation = 0; operation < 3; ++operation) {
    SCOPED_TRACE(operation);
    try {
      if (operation == 0) awaitTask(store.read("k"));
      if (operation == 1) awaitTask(store.write("k", "changed"));
      if (operation == 2) awaitTask(store.remove("k"));
      ADD_FAILURE() << "expected a failure";
    } catch (const UnsupportedError& error) {
      EXPECT_EQ(error.message(), "Secure storage is unavailable");
    }
  }
  // The refused write and remove left the entry as it was: "v", not "changed". The counters still
  // went up by one each, so they count attempts, not successes.
  EXPECT_EQ(store.entries().value("k"), "v");
  EXPECT_EQ(store.readCount(), 1);
  EXPECT_EQ(store.writeCount(), 1);
  EXPECT_EQ(store.removeCount(), 1);

  store.setFailure(std::make_exception_ptr(SecretStoreError("Secure storage access was denied")));
  EXPECT_THROW(awaitTask(store.read("k")), SecretStoreError);
  // A null exception_ptr clears the failure, including the one left by setUnavailable(true) above,
  // and the entry is readable again.
  store.setFailure(nullptr);
  EXPECT_EQ(awaitTask(store.read("k")), "v");
}

TEST(FakeSecretStoreTest, HeldOperationsCompleteInOrderAfterRelease) {
  FakeSecretStore store;
  store.hold();
  std::vector<QString> completed;
  // The captures live in the lambda object, not in the coroutine frame, so this lambda has to
  // outlive the tasks it returns. Key and value are taken by value because the caller's
  // temporaries are gone by the time a held write resumes.
  auto write = [&](QString key, QString value) -> QCoro::Task<void> {
    co_await store.write(key, value);
    completed.push_back(key);
  };
  auto first = write("a", "1");
  auto second = write("b", "2");
  test::drainEvents();
  // Both have started (and are counted) but neither has stored anything.
  EXPECT_EQ(store.writeCount(), 2);
  EXPECT_TRUE(store.entries().isEmpty());
  EXPECT_TRUE(completed.empty());

  // Completion needs the event loop to turn, hence processUntil. The order of the completed list
  // proves that the writes finish in the order they were started.
  store.release();
  ASSERT_TRUE(test::processUntil([&] { return completed.size() == 2; }));
  EXPECT_EQ(completed, (std::vector<QString>{"a", "b"}));
  EXPECT_EQ(store.entries().value("a"), "1");
  EXPECT_EQ(store.entries().value("b"), "2");
}

TEST(FakeSecretStoreTest, AFailureSetWhileHeldReachesTheHeldOperation) {
  FakeSecretStore store;
  store.setEntry("k", "v");
  store.hold();
  bool failed = false;
  auto read = [&]() -> QCoro::Task<void> {
    try {
      co_await store.read("k");
    } catch (const UnsupportedError&) {
      failed = true;
    }
  };
  auto task = read();
  // Set after the read has started but before release(): the store must look at its failure when
  // the operation resumes, not only when it begins.
  store.setUnavailable(true);
  store.release();
  EXPECT_TRUE(test::processUntil([&] { return failed; }));
}

// With no session bus there is no Secret Service: every operation fails with a clear error, and
// the secret ends up nowhere (the keychain library's plain-text fallback stays off).
TEST(PlatformSecretStoreTest, WithoutAReachableBusEveryOperationIsUnsupportedAndNothingIsStored) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // Set before anything in this process opens the bus or looks up its settings paths.
  qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName("unix:path=" + home.filePath("no-bus-here")));
  qunsetenv("DISPLAY");
  // With the home and XDG directories redirected, a file written by a fallback would land under
  // the temporary home, which is the tree scanned below. Otherwise the scan would pass without
  // having looked in the right place.
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(".local/share")));

  const QString secret = QStringLiteral("c2OcaqA4QNObaNw2EEfrfS5rxJZudk6vENNlMVT5Uwr0OPM=");
  PlatformSecretStore store(QStringLiteral("VelmoTests"));
  for (int operation = 0; operation < 3; ++operation) {
    SCOPED_TRACE(operation);
    try {
      if (operation == 0) awaitTask(store.write("velmo.local.v1.nobus", secret));
      if (operation == 1) awaitTask(store.read("velmo.local.v1.nobus"));
      if (operation == 2) awaitTask(store.remove("velmo.local.v1.nobus"));
      ADD_FAILURE() << "expected UnsupportedError";
    } catch (const UnsupportedError& error) {
      EXPECT_EQ(error.message(), "Secure storage is unavailable");
    }
  }

  // The Hidden flag matters, since .config and .local are dot directories and would otherwise be
  // left out. If nothing was written, the loop has no passes and the test succeeds.
  QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    // An unreadable file has to fail here; its empty content would otherwise look like proof that
    // the secret is absent.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(secret.toUtf8())) << file.fileName().toStdString();
  }
}

}  // namespace
}  // namespace velmo::platform
