#pragma once

// What the journal's test files share: a small archive and deltas over it, the head as text, file
// helpers, and the fixture of a journal over a vault that a test can restart.

#include "features/chats/data/workspace_codec.h"
#include "features/chats/data/workspace_journal.h"
#include "workspace_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace velmo::chats::journal_test {

using namespace workspace_test;
using Journal = WorkspaceJournal;

inline WorkspaceArchive baseArchive() {
  WorkspaceArchive archive;
  archive.chats = {chat(QStringLiteral("c1")), chat(QStringLiteral("c2"))};
  archive.messages = {message(QStringLiteral("c1"), QStringLiteral("m0"), at(0))};
  archive.contacts = {ContactProfile::create({QStringLiteral("irva"), QStringLiteral("Irva")})};
  return archive;
}

// A delta that adds message "m<n>" to chat c1.
inline WorkspaceDelta addMessage(int n, QString text = QStringLiteral("hello")) {
  WorkspaceDelta delta;
  const QString id = QStringLiteral("m%1").arg(n);
  delta.messages.insert(messageRecordKey(QStringLiteral("c1"), id),
                        message(QStringLiteral("c1"), id, at(n), ChatMessageStatus::queued, true, nullptr, text));
  return delta;
}

inline QString headText(storage::LocalVault& vault) {
  const auto bytes = await(vault.read(Journal::kHeadRecord));
  return bytes ? QString::fromUtf8(*bytes) : QStringLiteral("none");
}

inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void putFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

inline QStringList transactionWrites(int from, int through) {
  QStringList out;
  for (int n = from; n <= through; ++n) out.append(QStringLiteral("delete ") + Journal::transactionRecord(n));
  return out;
}

class WorkspaceJournalTest : public ::testing::Test {
 protected:
  // A journal over a fresh vault object, as after a restart.
  std::pair<std::shared_ptr<FaultyVault>, std::shared_ptr<Journal>> open() {
    auto vault = _fixture.vault();
    return {vault, std::make_shared<Journal>(vault)};
  }
  QString restoredText() {
    auto [vault, journal] = open();
    const auto archive = await(journal->restore());
    return archive ? canonical(*archive) : QStringLiteral("none");
  }
  VaultFixture _fixture;
};

}  // namespace velmo::chats::journal_test
