// What a vault does for its directories besides reading and writing records: who may look into
// them, what interrupted writes leave, and the operations that delete or set aside many records.
#include "core/storage/local_vault.h"
#include "local_vault_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmo::storage {
namespace {

using namespace vault_test;

mode_t modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Runs with the usual umask of a desktop session, whatever the test runner set.
class UsualUmask {
 public:
  UsualUmask() : _previous(::umask(022)) {}
  ~UsualUmask() { ::umask(_previous); }
  UsualUmask(const UsualUmask&) = delete;
  UsualUmask& operator=(const UsualUmask&) = delete;

 private:
  mode_t _previous;
};

TEST_F(LocalVaultTest, TheRootAndAccountDirectoriesArePrivateAndWiderOnesAreNarrowedWhenAVaultOpens) {
  const UsualUmask umask;
  // Created by the vault: private from the start, also the parent it had to make.
  const auto first = vault();
  await(first->write(QStringLiteral("drafts"), "x"));
  EXPECT_EQ(modeOf(root()), mode_t(0700));
  EXPECT_EQ(modeOf(first->accountDirectory()), mode_t(0700));

  // Left readable by others (an earlier build, a copy): the next vault to open narrows them, even
  // before it needs its key, and keeps whatever the owner had.
  ASSERT_EQ(::chmod(QFile::encodeName(root()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(first->accountDirectory()).constData(), 0775), 0);
  const auto second = vault();
  EXPECT_EQ(await(second->read(QStringLiteral("never written"))), std::nullopt);
  EXPECT_EQ(modeOf(root()), mode_t(0700));
  EXPECT_EQ(modeOf(first->accountDirectory()), mode_t(0700));
  EXPECT_EQ(await(second->read(QStringLiteral("drafts"))), QByteArray("x"));

  // Narrower than private is the owner's choice and stays.
  ASSERT_EQ(::chmod(QFile::encodeName(first->accountDirectory()).constData(), 0500), 0);
  const auto third = vault();
  EXPECT_EQ(await(third->read(QStringLiteral("drafts"))), QByteArray("x"));
  EXPECT_EQ(modeOf(first->accountDirectory()), mode_t(0500));
  ASSERT_EQ(::chmod(QFile::encodeName(first->accountDirectory()).constData(), 0700), 0);
}

// A write cut short by a crash, a kill or a power loss leaves its "<record>.next" (an attachment's
// up to 25 MiB), and no later write of another name ever replaces it. The next vault of the
// account removes every one of them once it has its key, and nothing else.
TEST_F(LocalVaultTest, WhatInterruptedWritesLeftIsRemovedWhenTheAccountOpensAndRecordsStay) {
  const auto before = vault();
  await(before->write(QStringLiteral("kept"), "committed"));
  const QString directory = before->accountDirectory();
  const QString keptNext = before->recordPath(QStringLiteral("kept")) + QStringLiteral(".next");
  const QString orphanNext = before->recordPath(QStringLiteral("asset:never renamed")) + QStringLiteral(".next");
  writeFile(keptNext, QByteArray(4096, 'n'));
  writeFile(orphanNext, QByteArray(1 << 20, 'o'));
  ASSERT_TRUE(QDir(directory).mkdir(QStringLiteral("folder.next")));  // not a write's: left alone
  writeFile(directory + QStringLiteral("/unrelated.bin.damaged"), "kept aside");

  // Before it has loaded the key a vault touches nothing: without a key entry, whatever stands
  // here must keep a new key from being made.
  const auto after = vault();
  EXPECT_EQ(await(after->read(QStringLiteral("missing"))), std::nullopt);
  EXPECT_TRUE(QFileInfo::exists(orphanNext));

  EXPECT_EQ(await(after->read(QStringLiteral("kept"))), QByteArray("committed"));
  EXPECT_FALSE(QFileInfo::exists(keptNext));
  EXPECT_FALSE(QFileInfo::exists(orphanNext));
  EXPECT_TRUE(QFileInfo(directory + QStringLiteral("/folder.next")).isDir());
  EXPECT_TRUE(QFileInfo::exists(directory + QStringLiteral("/unrelated.bin.damaged")));
  EXPECT_EQ(await(after->read(QStringLiteral("kept"))), QByteArray("committed"));
}

TEST_F(LocalVaultTest, ASeriesDeletionTellsWhichRecordsWereThereAndSettingAsideKeepsTheFile) {
  const auto subject = vault();
  await(subject->write(QStringLiteral("a"), "1"));
  await(subject->write(QStringLiteral("c"), "3"));
  EXPECT_EQ(await(subject->contains({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})),
            (QList<bool>{true, false, true}));
  EXPECT_EQ(await(subject->deleteSeries({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})),
            (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
  EXPECT_TRUE(entriesOf(subject->accountDirectory()).isEmpty());
  EXPECT_EQ(await(subject->deleteSeries({})), QStringList());

  // A record that cannot be read goes aside under its file's name, once and again.
  await(subject->write(QStringLiteral("index"), "first"));
  const QString path = subject->recordPath(QStringLiteral("index"));
  const QByteArray first = readFile(path);
  await(subject->setAside(QStringLiteral("index")));
  EXPECT_EQ(await(subject->read(QStringLiteral("index"))), std::nullopt);
  EXPECT_EQ(readFile(path + QStringLiteral(".damaged")), first);
  ASSERT_TRUE(QDir().mkdir(path));  // a directory in its place this time
  await(subject->setAside(QStringLiteral("index")));
  EXPECT_TRUE(QFileInfo(path + QStringLiteral(".damaged-2")).isDir());
  EXPECT_EQ(readFile(path + QStringLiteral(".damaged")), first);
  await(subject->setAside(QStringLiteral("index")));  // nothing there: nothing happens
  EXPECT_EQ(entriesOf(subject->accountDirectory()).size(), 2);
}

}  // namespace
}  // namespace velmo::storage
