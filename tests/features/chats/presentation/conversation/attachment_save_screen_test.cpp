// "Save a copy" of a document in the conversation, through the application's own file dialog and
// the account's real attachment store, in the whole main window: the copy lands exactly where the
// user says (a new name, another folder), a file that is there is replaced only after the user
// agrees ("Cancel" writes nothing), a write that fails is reported, and the keyboard comes back
// to the button once the dialog has closed.
#include "features/chats/presentation/chats_fixture.h"

#include "core/errors/errors.h"
#include "core/platform/directories.h"
#include "core/platform/platform_providers.h"
#include "core/platform/quick_file_dialogs.h"
#include "core/platform/secret_store.h"
#include "core/storage/storage_providers.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/data/mock_chat_repository.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include "support/accessibility_tree.h"
#include "support/test_support.h"

namespace velmo::test {
namespace {

constexpr int kWaitMs = 20000;
const QString kChat = QStringLiteral("irva");
const QString kDocument = QStringLiteral("itinerary.pdf");

QByteArray documentBytes() {
  QByteArray bytes("%PDF-1.4\n");
  for (int i = 0; i < 4000; ++i) bytes.append(char('a' + i % 26));
  return bytes;
}

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class SaveScreen {
 public:
  SaveScreen() : fixture(options(storage.path(), window)) {
    window = fixture.shell().window();
    working = QDir::currentPath();
    // The first dialog opens in the working folder.
    QDir::setCurrent(home.path());
  }
  ~SaveScreen() { QDir::setCurrent(working); }

  ShellHarness& shell() { return fixture.shell(); }
  // Opens the chat with a document whose bytes are in the account's store.
  bool openWithDocument() {
    shell().openSession();
    const auto store = shell().scope().read(chats::attachmentRepositoryProvider);
    chats::AttachmentDraft draft;
    draft.name = kDocument;
    draft.bytes = documentBytes();
    draft.kind = chats::MessageAttachmentKind::file;
    draft.mimeType = QStringLiteral("application/pdf");
    const chats::MessageAttachmentPtr stored = await(store->store(draft));
    await(fixture.repository().sendText(kChat, QStringLiteral("the itinerary"), {}, {}, stored));
    shell().go(QStringLiteral("/chats/") + kChat);
    return waitVisible(shell(), QStringLiteral("message-attachment-") + kDocument, kWaitMs) &&
           processUntil([&] { return exportButton() && exportButton()->isEnabled(); }, kWaitMs);
  }
  QQuickItem* exportButton() {
    QQuickItem* row = shell().visibleItem(QStringLiteral("message-attachment-") + kDocument);
    const QList<QQuickItem*> found = row ? itemsNamed(row, QStringLiteral("attachment-export")) : QList<QQuickItem*>();
    return found.value(0);
  }
  QQuickItem* part(const QString& name) { return shell().visibleItem(name); }
  void click(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    drainEvents();
  }
  // Starts a copy with a click on the row's button and waits for the dialog's name field.
  bool startCopy() {
    click(exportButton());
    return processUntil([&] {
      QQuickItem* field = part(QStringLiteral("file-dialog-name"));
      return field && field->hasActiveFocus();
    }, kWaitMs);
  }
  // Types over the name in the dialog and presses Return.
  void saveAs(const QString& name) {
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar unit : name) QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(unit), Qt::NoModifier);
    QTest::keyClick(window, Qt::Key_Return);
    drainEvents();
  }
  bool dialogGone() {
    return processUntil([&] { return !part(QStringLiteral("file-dialog-name")); }, kWaitMs);
  }
  // The export has run to its end: the button is back in place of the progress ring.
  bool exportDone() {
    return processUntil([&] { return exportButton() && exportButton()->isVisible() && exportButton()->isEnabled(); },
                        kWaitMs);
  }

  QTemporaryDir storage;
  QTemporaryDir home;
  QString working;
  QQuickWindow* window = nullptr;
  ChatsFixture fixture;

 private:
  static ChatsFixtureOptions options(const QString& storage, QQuickWindow*& window) {
    ChatsFixtureOptions made;
    made.shell.overrides.push_back(
        storage::secretStoreProvider.overrideWithValue(std::make_shared<platform::FakeSecretStore>()));
    made.shell.overrides.push_back(
        storage::appDirectoriesProvider.overrideWithValue(std::make_shared<const platform::FakeDirectories>(storage)));
    // The application's own dialog, over the window.
    made.shell.overrides.push_back(platform::fileDialogsProvider.overrideWithValue(
        std::shared_ptr<platform::FileDialogs>(std::make_shared<platform::QuickFileDialogs>([&window] { return window; }))));
    return made;
  }
};

TEST(AttachmentSaveScreenTest, ACopyGoesWhereTheUserSaysAndReplacesOnlyWhenAsked) {
  SaveScreen screen;
  ASSERT_TRUE(screen.openWithDocument()) << screen.shell().warnings().join('\n').toStdString();
  const QString home = screen.home.path();
  ASSERT_TRUE(QDir(home).mkdir(QStringLiteral("copies")));
  const QByteArray theirs("a document of the user's own");
  write(QDir(home).filePath(kDocument), theirs);

  // A new name in the folder the dialog opened in.
  ASSERT_TRUE(screen.startCopy());
  EXPECT_EQ(screen.part(QStringLiteral("file-dialog-name"))->property("text").toString(), kDocument)
      << "the document's own name is proposed";
  screen.saveAs(QStringLiteral("copy2.pdf"));
  ASSERT_TRUE(screen.dialogGone());
  ASSERT_TRUE(screen.exportDone());
  EXPECT_EQ(contentOf(QDir(home).filePath("copy2.pdf")), documentBytes());
  EXPECT_EQ(contentOf(QDir(home).filePath(kDocument)), theirs) << "nothing else is touched";
  EXPECT_TRUE(screen.exportButton()->hasActiveFocus()) << "the keyboard is back on the button";

  // Another folder, typed as a path.
  ASSERT_TRUE(screen.startCopy());
  screen.saveAs(QStringLiteral("copies/trip.pdf"));
  ASSERT_TRUE(screen.dialogGone());
  ASSERT_TRUE(screen.exportDone());
  EXPECT_EQ(contentOf(QDir(home).filePath("copies/trip.pdf")), documentBytes());

  // A name that is there: the question, and "Cancel" there writes nothing.
  ASSERT_TRUE(screen.startCopy());
  screen.saveAs(QStringLiteral("../") + kDocument);
  ASSERT_TRUE(waitVisible(screen.shell(), QStringLiteral("alert-dialog-confirm"), kWaitMs));
  EXPECT_TRUE(processUntil([&] {
    return findAccessible(screen.window, QAccessible::Dialog, QStringLiteral("Replace “itinerary.pdf”?")) != nullptr;
  }, kWaitMs));
  screen.click(screen.part(QStringLiteral("alert-dialog-cancel")));
  ASSERT_TRUE(waitGone(screen.shell(), QStringLiteral("alert-dialog-confirm"), kWaitMs));
  QTest::keyClick(screen.window, Qt::Key_Escape);
  ASSERT_TRUE(screen.dialogGone());
  ASSERT_TRUE(screen.exportDone());
  EXPECT_EQ(contentOf(QDir(home).filePath(kDocument)), theirs);

  // The same, agreed to.
  ASSERT_TRUE(screen.startCopy());
  screen.saveAs(QStringLiteral("../") + kDocument);
  ASSERT_TRUE(waitVisible(screen.shell(), QStringLiteral("alert-dialog-confirm"), kWaitMs));
  screen.click(screen.part(QStringLiteral("alert-dialog-confirm")));
  ASSERT_TRUE(screen.dialogGone());
  ASSERT_TRUE(screen.exportDone());
  EXPECT_EQ(contentOf(QDir(home).filePath(kDocument)), documentBytes());
  EXPECT_FALSE(screen.shell().visibleItem(QStringLiteral("snack-bar"))) << "no failure";

  // A folder that takes no files (not even from the superuser): the failure is reported, with
  // "Try again".
  const ScopedErrorCapture reports;
  ASSERT_TRUE(screen.startCopy());
  screen.saveAs(QStringLiteral("/proc/velmo-copy.pdf"));
  ASSERT_TRUE(screen.dialogGone());
  ASSERT_TRUE(processUntil([&] {
    return findAccessible(screen.window, QAccessible::AlertMessage,
                          QStringLiteral("Could not export the attachment. Try again.")) != nullptr;
  }, kWaitMs));
  EXPECT_NE(findAccessible(screen.window, QAccessible::Button, QStringLiteral("Try again")), nullptr);
  EXPECT_EQ(reports.reports().size(), 1u);
  EXPECT_TRUE(screen.shell().warnings().isEmpty()) << screen.shell().warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
