/*
 * Drives the export controller over a real repository and faked file dialogs, from the request
 * through the dialog's answer to the file on disk. An export call runs up to the dialog and then
 * waits, so the tests can start two calls, look at the requests and only then answer. Calls for
 * the same asset share that one pending export and its outcome, good or bad, and once it has ended
 * the next call opens a new dialog.
 */
#include "features/chats/data/media/attachment_export_controller.h"
#include "features/chats/data/media/local_attachment_repository.h"
#include "features/chats/data/workspace_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace velmo::chats {
namespace {

using workspace_test::errorMessage;
using workspace_test::VaultFixture;

// The marker tells a file that cannot be opened from one that is there but empty.
QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class AttachmentExportTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // An export left waiting for its dialog would show up here.
    EXPECT_EQ(dialogs->pendingSaves(), 0);
    test::drainEvents();
  }

  MessageAttachmentPtr store(QByteArray bytes, QString name) {
    AttachmentDraft draft;
    draft.name = std::move(name);
    draft.bytes = std::move(bytes);
    return test::await(repository->store(std::move(draft)));
  }

  VaultFixture fixture;
  QTemporaryDir target;
  std::shared_ptr<platform::FakeFileDialogs> dialogs = std::make_shared<platform::FakeFileDialogs>();
  // The controller below is built from this pointer and the repository from the dialogs, so the
  // three must stay in this order.
  std::shared_ptr<LocalAttachmentRepository> repository = std::make_shared<LocalAttachmentRepository>(
      VaultFixture::pending(fixture.vault()), std::make_shared<FakeClock>(), dialogs);
  AttachmentExportController controller{repository};
};

TEST_F(AttachmentExportTest, ExportsOfOneAssetShareOneDialogUntilTheExportEnds) {
  const MessageAttachmentPtr stored = store("report bytes", QStringLiteral("q3/report\n.pdf"));
  const QString path = target.filePath(QStringLiteral("report.pdf"));
  QFile existing(path);
  // The old text has 23 bytes and the new one 12, so writing over it without truncating would
  // leave a visible tail.
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly) && existing.write("old and longer contents") > 0);
  existing.close();

  QCoro::Task<void> first = controller.exportAttachment(stored, AttachmentExportOrigin{1, 2, 3, 4});
  QCoro::Task<void> second = controller.exportAttachment(stored, {});
  ASSERT_EQ(dialogs->requests().size(), 1u) << "one dialog for both";
  // The slash and the newline of the stored name are each replaced by an underscore before the
  // name is suggested.
  EXPECT_EQ(dialogs->requests().front().suggestedName, QStringLiteral("q3_report_.pdf"));
  dialogs->answerSave(path);
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_EQ(contentsOf(path), QByteArray("report bytes")) << "the file there is replaced";

  // Over: the next export asks again; a cancelled dialog is success and writes nothing.
  QCoro::Task<void> again = controller.exportAttachment(stored, {});
  EXPECT_EQ(dialogs->requests().size(), 2u);
  // No path stands for a cancelled dialog.
  dialogs->answerSave(std::nullopt);
  EXPECT_NO_THROW(test::await(std::move(again)));
}

TEST_F(AttachmentExportTest, FailuresReachEveryCallerAndEndTheExport) {
  // A null attachment and one without an id are refused before any dialog is opened: none is
  // answered here, and TearDown would find it pending.
  EXPECT_EQ(errorMessage<StateError>([&] { test::await(controller.exportAttachment(nullptr, {})); }),
            QStringLiteral("Attachment is unavailable"));
  MessageAttachment::Fields noId;
  noId.name = QStringLiteral("draft.txt");
  EXPECT_EQ(errorMessage<StateError>(
                [&] { test::await(controller.exportAttachment(MessageAttachment::create(noId), {})); }),
            QStringLiteral("Attachment is unavailable"));

  // A record that is gone: the read fails after the dialog, for both callers.
  MessageAttachment::Fields gone;
  gone.name = QStringLiteral("gone.bin");
  // Well formed but never stored, so the export gets past the id check and fails only on reading.
  // The text is the same as above; the error type tells the two apart.
  gone.localId = QStringLiteral("0123456789abcdef01234567");
  const MessageAttachmentPtr missing = MessageAttachment::create(gone);
  QCoro::Task<void> first = controller.exportAttachment(missing, {});
  QCoro::Task<void> second = controller.exportAttachment(missing, {});
  dialogs->answerSave(target.filePath(QStringLiteral("gone.bin")));
  EXPECT_EQ(errorMessage<FileSystemError>([&] { test::await(std::move(first)); }),
            QStringLiteral("Attachment is unavailable"));
  EXPECT_EQ(errorMessage<FileSystemError>([&] { test::await(std::move(second)); }),
            QStringLiteral("Attachment is unavailable"));
  // The failed read must not leave an empty file at the chosen place.
  EXPECT_FALSE(QFile::exists(target.filePath(QStringLiteral("gone.bin"))));

  // A place that cannot be written.
  const MessageAttachmentPtr stored = store("bytes", QStringLiteral("a.txt"));
  QCoro::Task<void> unwritable = controller.exportAttachment(stored, {});
  // The folders in this path do not exist, so here the read succeeds and the write is what fails.
  dialogs->answerSave(target.filePath(QStringLiteral("no/such/folder/a.txt")));
  EXPECT_EQ(errorMessage<FileSystemError>([&] { test::await(std::move(unwritable)); }),
            QStringLiteral("Could not write file"));
  QCoro::Task<void> retry = controller.exportAttachment(stored, {});
  EXPECT_EQ(dialogs->pendingSaves(), 1) << "the failed export was forgotten";
  dialogs->answerSave(std::nullopt);
  test::await(std::move(retry));
}

}  // namespace
}  // namespace velmo::chats
