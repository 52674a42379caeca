/*
 * Checks the places attachments come from: file dialogs, the clipboard and files on disk, along
 * with the exception that gathers clean-up failures. Pickers and clipboard readers turn paths or
 * URLs into a selection of inputs, which the caller reads and then releases; the release is what
 * removes temporary files. Fake dialogs and a fake clipboard supply the choices, while file
 * contents, links, FIFOs and file ages are real ones in temporary directories. Many paths are made
 * up, because an input can be built without touching its file.
 */
#include "features/chats/data/media/attachment_sources.h"
#include "media_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::chats {
namespace {

using media_test::errorOf;
using media_test::failureOf;
using media_test::messagesOf;
using media_test::writeFile;

TEST(AttachmentImportException, FlattensCleanupFailuresAndNamesItsKind) {
  const std::exception_ptr a = errorOf(QStringLiteral("A"));
  const std::exception_ptr b = errorOf(QStringLiteral("B"));
  const std::exception_ptr c = errorOf(QStringLiteral("C"));
  EXPECT_TRUE(AttachmentImportException::combineCleanupFailures({}).empty());
  const CleanupFailures one = AttachmentImportException::combineCleanupFailures({a});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one.front(), a) << "one failure is that very failure";
  // An import exception met while combining is taken apart: first its cause A, then the clean-up
  // failures it carries, B and C.
  const auto read = std::make_exception_ptr(AttachmentImportException(AttachmentImportFailure::read, a, {b, c}));
  EXPECT_EQ(messagesOf(AttachmentImportException::combineCleanupFailures({read})), QStringLiteral("A,B,C"));

  // For a kind other than cleanup the cause is the main error, so cleanupFailures() leaves A out
  // and gives only B.
  const AttachmentImportException limit(AttachmentImportFailure::limit, a, {b});
  EXPECT_EQ(messagesOf(limit.cleanupFailures()), QStringLiteral("B")) << "never its cause";
  const AttachmentImportException cleanup(AttachmentImportFailure::cleanup, read, {c});
  // With the kind cleanup the cause is itself a clean-up failure and is flattened to A, B, C; the
  // exception's own C follows. Duplicates are kept.
  EXPECT_EQ(messagesOf(cleanup.cleanupFailures()), QStringLiteral("A,B,C,C"));
  EXPECT_EQ(limit.message(), QStringLiteral("Attachment import AttachmentImportFailure.limit: A"));
}

TEST(PlatformAttachmentInputs, RefusesEmptyNamesAndLocationsAndNulCharacters) {
  const PlatformAttachmentInputs inputs;
  const QString refused = QStringLiteral("Invalid attachment name or location");
  // Covers an empty name, an empty location and a NUL inside the path. System calls end a path at
  // the first NUL, so "/tmp/a\0b" would otherwise reach the file "/tmp/a".
  for (const auto& [path, name] : std::vector<std::pair<QString, QString>>{
           {QStringLiteral("/tmp/a"), QString()},
           {QString(), QStringLiteral("a")},
           {QStringLiteral("/tmp/a") + QChar(u'\0') + QStringLiteral("b"), QStringLiteral("a")}}) {
    try {
      inputs.file(path, name);
      ADD_FAILURE() << "accepted " << path.toStdString();
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), refused);
    }
  }
  // The test does not create this file: file() judges the text it is given, and a missing file
  // shows up only when the input is used.
  EXPECT_EQ(inputs.file(QStringLiteral("/tmp/a"), QStringLiteral("a"))->name(), QStringLiteral("a"));
}

class AttachmentPickerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A dialog left open would mean a choose() that nobody answered, so its task would still be
    // suspended.
    EXPECT_EQ(dialogs->pendingOpens(), 0);
    test::drainEvents();
  }
  std::shared_ptr<PlatformAttachmentInputs> inputs = std::make_shared<PlatformAttachmentInputs>();
  std::shared_ptr<platform::FakeFileDialogs> dialogs = std::make_shared<platform::FakeFileDialogs>();
};

TEST_F(AttachmentPickerTest, TheDialogsFilesBecomeInputsInOrderAndACancelGivesNothing) {
  FastAttachmentPicker picker(inputs, FastAttachmentPicker::dialogPicker(dialogs));
  QCoro::Task<AttachmentSelection> cancelled = picker.choose(AttachmentPickFilter::all);
  // The request is there before anything is awaited, because choose() runs up to the dialog as
  // soon as it is called. That is also why the answer can be given next.
  ASSERT_EQ(dialogs->requests().size(), 1u);
  EXPECT_TRUE(dialogs->requests().back().groups.isEmpty()) << "all files: no type group";
  dialogs->answerOpen(std::nullopt);
  const AttachmentSelection nothing = test::await(std::move(cancelled));
  EXPECT_TRUE(nothing.inputs().isEmpty());
  // With nothing chosen there is nothing to clean up, so the selection carries no release at all.
  EXPECT_FALSE(nothing.hasRelease());

  QCoro::Task<AttachmentSelection> visual = picker.choose(AttachmentPickFilter::visual);
  const QList<platform::FileTypeGroup> groups = dialogs->requests().back().groups;
  ASSERT_EQ(groups.size(), 1);
  EXPECT_TRUE(groups.front().label.isEmpty());
  EXPECT_EQ(groups.front().mimeTypes, (QStringList{QStringLiteral("image/*"), QStringLiteral("video/*")}));
  // The group lists file extensions beside the MIME types; one of them is checked as a sample.
  EXPECT_TRUE(groups.front().extensions.contains(QStringLiteral("webm")));
  dialogs->answerOpen(QStringList{QStringLiteral("/home/mira/b.png"), QStringLiteral("/home/mira/a clip.mp4")});
  const AttachmentSelection chosen = test::await(std::move(visual));
  ASSERT_EQ(chosen.inputs().size(), 2);
  EXPECT_EQ(chosen.inputs()[0]->name(), QStringLiteral("b.png"));
  EXPECT_EQ(chosen.inputs()[1]->name(), QStringLiteral("a clip.mp4"));
  test::await(chosen.release());

  QCoro::Task<AttachmentSelection> audio = picker.choose(AttachmentPickFilter::audio);
  EXPECT_EQ(dialogs->requests().back().groups.front().mimeTypes, QStringList{QStringLiteral("audio/*")});
  // An empty list and a cancelled dialog, which answers std::nullopt, lead to the same empty
  // selection.
  dialogs->answerOpen(QStringList{});
  EXPECT_TRUE(test::await(std::move(audio)).inputs().isEmpty());
}

TEST_F(AttachmentPickerTest, PickedFilesAreReleasedOnceAndFailuresCombine) {
  QStringList released;
  auto pick = [&](QList<platform::FileTypeGroup>) -> QCoro::Task<std::optional<QList<PickedFile>>> {
    QList<PickedFile> files;
    for (const char* label : {"one", "two", "three"}) {
      const QString name = QString::fromLatin1(label);
      files.append(PickedFile{QStringLiteral("/picked/") + name, name, [&released, name]() -> QCoro::Task<void> {
                                released << name;
                                // The name is logged before the throw, so `released` records
                                // attempts: "two" and "three" appear there although both fail.
                                if (name != QLatin1String("one")) throw FileSystemError(QStringLiteral("kept ") + name);
                                co_return;
                              }});
    }
    co_return files;
  };
  FastAttachmentPicker picker(inputs, pick);
  const AttachmentSelection selection = test::await(picker.choose(AttachmentPickFilter::all));
  try {
    test::await(selection.release());
    ADD_FAILURE() << "the failed releases were swallowed";
  } catch (const AttachmentImportException& error) {
    EXPECT_EQ(error.kind(), AttachmentImportFailure::cleanup);
    // A failing release does not stop the ones after it. All three run, and the two failures are
    // collected in the order of the files.
    EXPECT_EQ(messagesOf(error.cleanupFailures()), QStringLiteral("kept two,kept three"));
  }
  // Returns the exception itself instead of its text. Two exception_ptr values are equal only when
  // they refer to the same exception object, which is how the comparison below tells a remembered
  // failure from a new one.
  auto failureOfRelease = [&] {
    try {
      test::await(selection.release());
    } catch (...) {
      return std::current_exception();
    }
    return std::exception_ptr();
  };
  EXPECT_EQ(failureOfRelease(), failureOfRelease()) << "every later call gets the first call's failure";
  // Three release() calls have been made by now, yet each file appears once: the later calls
  // repeat the outcome, not the work.
  EXPECT_EQ(released, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}))
      << "released once, in order, also after a failure";

  // A file that cannot become an input: what was made is released and the error passed on.
  released.clear();
  // The second file has an empty name, which the inputs refuse. By then "good" has become an
  // input, and no selection will exist through which a caller could release it.
  auto badName = [&](QList<platform::FileTypeGroup>) -> QCoro::Task<std::optional<QList<PickedFile>>> {
    co_return QList<PickedFile>{
        PickedFile{QStringLiteral("/picked/good"), QStringLiteral("good"), [&]() -> QCoro::Task<void> {
                     released << QStringLiteral("good");
                     co_return;
                   }},
        PickedFile{QStringLiteral("/picked/dir/"), QString(), {}}};
  };
  FastAttachmentPicker failing(inputs, badName);
  EXPECT_EQ(failureOf(failing.choose(AttachmentPickFilter::all)), QStringLiteral("Invalid attachment name or location"));
  EXPECT_EQ(released, QStringList{QStringLiteral("good")});
}

// A clipboard holding files and an image at once (a real clipboard offers both formats).
class BothClipboard final : public platform::Clipboard {
 public:
  // Set directly by the tests; the clipboard methods hand these out as they stand.
  QList<QUrl> files;
  std::optional<QImage> picture;
  bool failFiles = false;
  QCoro::Task<std::optional<QString>> text() override { co_return std::nullopt; }
  QCoro::Task<void> setText(QString) override { co_return; }
  QCoro::Task<QList<QUrl>> fileUrls() override {
    // Thrown inside a coroutine, so the reader meets the error when it awaits the list.
    if (failFiles) throw UnsupportedError(QStringLiteral("No clipboard files here"));
    co_return files;
  }
  QCoro::Task<void> setFileUrls(QList<QUrl> value) override {
    files = value;
    co_return;
  }
  QCoro::Task<std::optional<QImage>> image() override { co_return picture; }
  QCoro::Task<void> setImage(QImage value) override {
    picture = value;
    co_return;
  }
  QCoro::Task<QStringList> formats() override { co_return QStringList{}; }
  QCoro::Task<std::optional<QByteArray>> data(QString) override { co_return std::nullopt; }
  QCoro::Task<void> setData(QList<platform::ClipboardEntry>) override { co_return; }
};

class AttachmentClipboardTest : public ::testing::Test {
 protected:
  // The directory lies inside `root` and is not created with it; the tests write files into it
  // before the reader does.
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(temporary)); }
  void TearDown() override { test::drainEvents(); }
  QStringList leftovers() const {
    // Deliberately wide: it also matches names the reader does not regard as its own, such as
    // "pasz.tmp". QDir matches name filters without regard to case unless told otherwise.
    return QDir(temporary).entryList({QStringLiteral("pas*.tmp")}, QDir::Files | QDir::Hidden);
  }
  // Sets the modification time of `path` (a link itself, not its target) `hoursAgo` before now.
  static void setAge(const QString& path, int hoursAgo) {
    const qint64 seconds = QDateTime::currentSecsSinceEpoch() - qint64(3600) * hoursAgo;
    // The pair is access time, then modification time; both get the same value.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // AT_SYMLINK_NOFOLLOW changes the link itself. Without it, ageing a link would age its target
    // and leave the link looking new.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  QImage picture() const {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
  }

  QTemporaryDir root;
  // Needs `root`, so it must be declared after it: members are initialized in the order of
  // declaration. The reader comes last for the same reason, as it takes `inputs` and `clipboard`.
  QString temporary = root.filePath(QStringLiteral("temporary"));
  std::shared_ptr<PlatformAttachmentInputs> inputs = std::make_shared<PlatformAttachmentInputs>();
  std::shared_ptr<BothClipboard> clipboard = std::make_shared<BothClipboard>();
  // The directory is passed as a function, so the reader asks for it when needed instead of
  // keeping a path from construction.
  PlatformAttachmentClipboard reader{inputs, clipboard, [this] { return temporary; }};
};

TEST_F(AttachmentClipboardTest, CopiedFilesWinOverTheImageWhoseFileIsGone) {
  clipboard->files = {QUrl::fromLocalFile(QStringLiteral("/home/mira/notes.txt")),
                      QUrl::fromLocalFile(QStringLiteral("/home/mira/photo.jpg"))};
  clipboard->picture = picture();
  const AttachmentSelection selection = test::await(reader.read());
  ASSERT_EQ(selection.inputs().size(), 2);
  EXPECT_EQ(selection.inputs()[0]->name(), QStringLiteral("notes.txt"));
  EXPECT_EQ(selection.inputs()[1]->name(), QStringLiteral("photo.jpg"));
  // The copied files belong to the user, so releasing the selection must not touch them, and there
  // is no release to run.
  EXPECT_FALSE(selection.hasRelease());
  EXPECT_TRUE(leftovers().isEmpty());

  // A copied folder path ends in a separator: no name.
  clipboard->files = {QUrl::fromLocalFile(QStringLiteral("/home/mira/folder/"))};
  // One entry without a name fails the whole read. The picture is still on the clipboard, but it
  // is not used as a fallback.
  EXPECT_EQ(failureOf(reader.read()), QStringLiteral("Invalid attachment name or location"));
  EXPECT_TRUE(leftovers().isEmpty());

  // A failing file-list read passes unchanged, and the image file still goes.
  clipboard->failFiles = true;
  EXPECT_TRUE(test::failsWith<UnsupportedError>(reader.read()));
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(AttachmentClipboardTest, AnImageAloneIsAPrivatePngFileUntilReleased) {
  EXPECT_TRUE(test::await(reader.read()).inputs().isEmpty()) << "an empty clipboard gives nothing";

  clipboard->picture = picture();
  const AttachmentSelection selection = test::await(reader.read());
  ASSERT_EQ(selection.inputs().size(), 1);
  EXPECT_EQ(selection.inputs()[0]->name(), QStringLiteral("clipboard.png"));
  const QStringList files = leftovers();
  ASSERT_EQ(files.size(), 1);
  const QFileInfo file(QDir(temporary).filePath(files.front()));
  // Qt reports the owner's rights and those of the current user separately. Both are set because
  // this process owns the file; no group or other right may appear, which is mode 0600.
  EXPECT_EQ(file.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  const auto input = std::dynamic_pointer_cast<FileAttachmentInput>(selection.inputs()[0]);
  ASSERT_TRUE(input);
  // Reads the file back as an image. Its name ends in .tmp, so QImage has to recognise the PNG by
  // its content.
  EXPECT_EQ(QImage(input->path()).size(), QSize(40, 30));

  test::await(selection.release());
  EXPECT_TRUE(leftovers().isEmpty());
  test::await(selection.release());  // harmless again
}

// A run that ended early (a crash) leaves its clipboard image behind; writing the next one takes
// what is a day old and only that: nothing fresh, nothing of another name, no link, and never an
// image that a selection still holds.
TEST_F(AttachmentClipboardTest, WritingAnImageSweepsTheImageFilesEarlierRunsLeftBehind) {
  // Writes an old file and ages it afterwards, since writing sets the modification time to now. It
  // returns the path so that a link can be made to it.
  const auto leftover = [&](const QString& name, int hoursAgo) {
    const QString path = writeFile(QDir(temporary).filePath(name), "old");
    setAge(path, hoursAgo);
    return path;
  };
  // The limit is 24 hours: 25 and 48 hours are swept, 23 hours stays. "PAS2B.TMP" goes too, so
  // case does not matter, while "pasz.tmp" and "notes.tmp" are old enough but do not have the
  // right kind of name.
  leftover(QStringLiteral("pas1a.tmp"), 25);
  leftover(QStringLiteral("PAS2B.TMP"), 48);
  leftover(QStringLiteral("pas3c.tmp"), 23);
  leftover(QStringLiteral("pasz.tmp"), 48);
  leftover(QStringLiteral("notes.tmp"), 48);
  ASSERT_TRUE(QFile::link(leftover(QStringLiteral("target"), 48), QDir(temporary).filePath(QStringLiteral("pas4d.tmp"))));
  // Ages the link as well as its target, so that it is kept for being a link and not for being
  // new.
  setAge(QDir(temporary).filePath(QStringLiteral("pas4d.tmp")), 48);

  clipboard->picture = picture();
  const AttachmentSelection held = test::await(reader.read());
  const auto heldInput = std::dynamic_pointer_cast<FileAttachmentInput>(held.inputs().value(0));
  ASSERT_TRUE(heldInput);
  QStringList kept{"notes.tmp", "pas3c.tmp", "pas4d.tmp", "pasz.tmp", "target", QFileInfo(heldInput->path()).fileName()};
  // The name of the held image is chosen at run time, so its place in the list is found by
  // sorting, to match the order QDir::Name gives.
  kept.sort();
  EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name), kept);

  // The held image grows old while its selection waits; the next image leaves it alone.
  setAge(heldInput->path(), 48);
  clipboard->picture = picture();
  const AttachmentSelection next = test::await(reader.read());
  ASSERT_EQ(next.inputs().size(), 1);
  EXPECT_TRUE(QFileInfo::exists(heldInput->path()));
  test::await(next.release());
  test::await(held.release());
  // The release still removes the image after a sweep has passed over it, so being skipped does
  // not end its ownership.
  EXPECT_FALSE(QFileInfo::exists(heldInput->path()));
}

TEST_F(AttachmentClipboardTest, OnlyFilesOwnedDirectlyInTheTemporaryDirectoryAreAccepted) {
  ClipboardImageSnapshots snapshots([this] { return temporary; }, inputs);
  const QString upper = writeFile(QDir(temporary).filePath(QStringLiteral("PAS1A.TMP")), "png");
  // A file that already exists is taken over: the selection owns it from here, and releasing it
  // deletes it. The upper-case name is accepted like a lower-case one.
  const AttachmentSelection accepted = test::await(snapshots.fromNativeResult(upper));
  ASSERT_EQ(accepted.inputs().size(), 1);
  test::await(accepted.release());
  EXPECT_FALSE(QFileInfo::exists(upper));

  ASSERT_TRUE(QDir(temporary).mkpath(QStringLiteral("nested")));
  // A directory under a fitting name, which gets past the name check and must be stopped by the
  // check for a regular file.
  ASSERT_TRUE(QDir(temporary).mkpath(QStringLiteral("pas2.tmp")));
  const QString invalid = QStringLiteral("Invalid clipboard image path");
  // The cases follow the checks: first the form of the path and name, then the directory, then the
  // file itself. "pas1.tmp" fails for being relative. The name ending in a newline matters because
  // a regular expression closed with `$` would accept it. "pas4.tmp" does not exist.
  const std::vector<std::pair<QString, QString>> refused = {
      {QString(), invalid},
      {QStringLiteral("pas1.tmp"), invalid},
      {writeFile(QDir(temporary).filePath(QStringLiteral("image.tmp")), "x"), invalid},
      {writeFile(QDir(temporary).filePath(QStringLiteral("pasz.tmp")), "x"), invalid},
      {writeFile(QDir(temporary).filePath(QStringLiteral("pas5.tmp\n")), "x"), invalid},
      {writeFile(QDir(temporary).filePath(QStringLiteral("nested/pas3.tmp")), "x"),
       QStringLiteral("Clipboard image is outside temporary storage")},
      {QDir(temporary).filePath(QStringLiteral("pas4.tmp")), QStringLiteral("Clipboard image is unavailable")},
      {QDir(temporary).filePath(QStringLiteral("pas2.tmp")), QStringLiteral("Clipboard image is unavailable")},
  };
  for (const auto& [path, message] : refused) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(failureOf(snapshots.fromNativeResult(path)), message);
  }
  // No value means that there was no image, which is not an error. An empty string, refused above,
  // is a result with a bad path.
  EXPECT_TRUE(test::await(snapshots.fromNativeResult(std::nullopt)).inputs().isEmpty());
}

TEST(FileAttachmentInput, StreamsAtMostOneByteBeyondTheLimitInChunks) {
  QTemporaryDir dir;
  QByteArray bytes(200 * 1024, Qt::Uninitialized);
  // The pattern repeats every 251 bytes. As 251 is a prime, it does not line up with chunk sizes
  // that are powers of two, so a swapped or repeated chunk would change the result.
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 251);
  const QString path = writeFile(dir.filePath(QStringLiteral("data.bin")), bytes);
  FileAttachmentInput input(path, QStringLiteral("data.bin"));
  EXPECT_EQ(test::await(input.length()), 200 * 1024);

  // Opens a new stream for each call, so the runs with different limits both begin at the first
  // byte.
  auto collect = [&](qint64 limit) {
    std::unique_ptr<AttachmentByteStream> stream = input.openRead(AttachmentImportCancellation(), limit);
    QByteArray read;
    int chunks = 0;
    // The loop ends on std::nullopt, not on an empty chunk: the condition tests whether the
    // optional holds a value.
    while (std::optional<QByteArray> chunk = test::await(stream->next())) {
      EXPECT_LE(chunk->size(), FileAttachmentInput::kChunkBytes);
      read += *chunk;
      ++chunks;
    }
    test::await(stream->close());
    return std::pair(read, chunks);
  };
  // 1 << 20 is 1,048,576, well above the 204,800 bytes of the file, so the limit plays no part and
  // the whole content must come back.
  const auto [whole, chunks] = collect(1 << 20);
  EXPECT_EQ(whole, bytes);
  EXPECT_EQ(chunks, 4);
  // A limit of 1000 yields 1001 bytes. The extra byte is how a consumer learns that the file is
  // too long without reading the rest.
  EXPECT_EQ(collect(1000).first, bytes.left(1001));

  FileAttachmentInput missing(dir.filePath(QStringLiteral("gone")), QStringLiteral("gone"));
  EXPECT_TRUE(test::failsWith<FileSystemError>(missing.length()));
  // Opening a missing file gives a stream all the same; the error comes with the first next().
  std::unique_ptr<AttachmentByteStream> stream = missing.openRead(AttachmentImportCancellation(), 10);
  EXPECT_TRUE(test::failsWith<FileSystemError>(stream->next()));
}

// The outcome of a task that must finish without waiting for anything; when it has not finished
// within two seconds (a read held in a FIFO's open), `unblock` frees it so the test ends.
template <typename T>
QString outcomeWithin(QCoro::Task<T> task, const std::function<void()>& unblock) {
  bool done = false;
  QString outcome;
  // The coroutine writes to the locals `done` and `outcome` by reference, so it has to finish
  // before this function returns. This is why a blocked task is freed instead of abandoned.
  auto run = [&](QCoro::Task<T> inner) -> QCoro::Task<void> {
    outcome = QStringLiteral("no error");
    try {
      co_await std::move(inner);
    } catch (...) {
      outcome = errorMessageOf(std::current_exception());
    }
    done = true;
  };
  QCoro::Task<void> running = run(std::move(task));
  // Turns the event loop instead of awaiting, because an await on a task that never finishes would
  // hang the test run.
  if (!test::processUntil([&] { return done; }, 2000)) {
    outcome = QStringLiteral("blocked");
    unblock();
    // A second wait gives the freed task time to end. The outcome may be overwritten by then, with
    // the result the task reached only after being unblocked.
    test::processUntil([&] { return done; });
  }
  return done ? outcome : QStringLiteral("blocked for good");
}

// Frees an open() waiting for a writer on the FIFO: a writer comes and goes.
void passWriterThrough(const QString& fifo) {
  // O_NONBLOCK makes the open fail at once when no reader is there, so this helper cannot hang
  // itself. With a reader waiting, both opens succeed, and the close then gives the reader an end
  // of file.
  const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
}

TEST(FileAttachmentInput, TakesOnlyARegularFileWithoutWaitingAndReadsTheFileItMeasured) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("pipe.mp4"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(fifo, dir.filePath(QStringLiteral("link.mp4"))));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.mp4")));
  const QString refused = QStringLiteral("Could not read file");
  // Besides the FIFO come a link to it, which must be judged by its target, a folder, two devices
  // and a missing file. /dev/zero would supply bytes without end, and /dev/null would pass for an
  // empty file.
  for (const QString& path : {fifo, dir.filePath(QStringLiteral("link.mp4")), dir.filePath(QStringLiteral("folder.mp4")),
                              QStringLiteral("/dev/null"), QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("gone"))}) {
    SCOPED_TRACE(path.toStdString());
    FileAttachmentInput input(path, QStringLiteral("x.mp4"));
    EXPECT_EQ(outcomeWithin(input.length(), [&] { passWriterThrough(fifo); }), refused);
    // The stream is tried although the length was refused: openRead() has to make the check itself
    // and may not rely on an earlier length().
    std::unique_ptr<AttachmentByteStream> stream = input.openRead(AttachmentImportCancellation(), 100);
    EXPECT_EQ(outcomeWithin(stream->next(), [&] { passWriterThrough(fifo); }), refused);
  }

  // A file swapped for a FIFO after its length was read: its bytes come from the file measured.
  const QString photo = writeFile(dir.filePath(QStringLiteral("photo.jpg")), QByteArray("the measured bytes"));
  FileAttachmentInput input(photo, QStringLiteral("photo.jpg"));
  EXPECT_EQ(test::await(input.length()), 18);
  // rename() replaces the photo in one step, so its path now leads to the FIFO and the old FIFO
  // path is gone. From here on, a blocked open has to be freed through `photo`.
  ASSERT_EQ(::rename(QFile::encodeName(fifo).constData(), QFile::encodeName(photo).constData()), 0);
  std::unique_ptr<AttachmentByteStream> stream = input.openRead(AttachmentImportCancellation(), 100);
  QByteArray read;
  for (;;) {
    std::optional<QByteArray> chunk;
    // Stores the chunk in a variable outside, because outcomeWithin() reports only whether a task
    // failed and drops its value.
    auto next = [&]() -> QCoro::Task<void> {
      chunk = co_await stream->next();
    };
    ASSERT_EQ(outcomeWithin(next(), [&] { passWriterThrough(photo); }), QStringLiteral("no error"));
    if (!chunk) break;
    read += *chunk;
  }
  EXPECT_EQ(read, QByteArray("the measured bytes"));
  // Gives up the file that was held since length(). Its bytes can no longer be reached by path, as
  // a FIFO has taken the name.
  test::await(input.release());
  std::unique_ptr<AttachmentByteStream> afterRelease = input.openRead(AttachmentImportCancellation(), 100);
  EXPECT_EQ(failureOf(afterRelease->next()), refused) << "released: closed";
}

TEST_F(AttachmentClipboardTest, AFileUrlIsLocalOnlyWithoutAHostOrWithLocalhost) {
  QTemporaryDir dir;
  const QByteArray folder = QFile::encodeName(dir.path());
  ASSERT_FALSE(writeFile(dir.filePath(QStringLiteral("notes.txt")), "notes").isEmpty());
  ASSERT_FALSE(writeFile(dir.filePath(QStringLiteral("café.txt")), "café").isEmpty());
  // Takes the URL in encoded form, so that "%C3%A9" and "%00" are decoded by the code under test
  // and not changed here.
  const auto url = [](const QByteArray& encoded) { return QUrl::fromEncoded(encoded); };
  const QString refused = QStringLiteral("Invalid attachment name or location");
  struct Case {
    QByteArray url;
    QString outcome;  // the name taken, or the error
  };
  const std::vector<Case> cases = {
      {"file://" + folder + "/notes.txt", QStringLiteral("notes.txt")},
      {"file://localhost" + folder + "/notes.txt", QStringLiteral("notes.txt")},
      {"file://LOCALHOST" + folder + "/notes.txt", QStringLiteral("notes.txt")},
      {"file:" + folder + "/notes.txt", QStringLiteral("notes.txt")},
      {"file://" + folder + "/caf%C3%A9.txt", QStringLiteral("café.txt")},
      {"file://tmp" + folder + "/notes.txt", refused},
      {"file://files.example.com" + folder + "/notes.txt", refused},
      {"file:relative/notes.txt", refused},
      {"file://" + folder + "/a%00b", refused},
      {"https://example.com/notes.txt", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    clipboard->files = {url(c.url)};
    AttachmentSelection selection;
    // The lambda is called where it is written and lives until the end of this statement. That is
    // long enough, because failureOf() waits for the coroutine, which uses the captured
    // references, before it returns.
    const QString failure = failureOf([&]() -> QCoro::Task<void> { selection = co_await reader.read(); }());
    if (failure != QLatin1String("no error")) {
      EXPECT_EQ(failure, c.outcome);
      continue;
    }
    ASSERT_EQ(selection.inputs().size(), 1);
    EXPECT_EQ(selection.inputs()[0]->name(), c.outcome);
    // Shows that the path leads to the real file and not just to the right name. An unknown length
    // counts as 0 and fails.
    EXPECT_GT(test::await(selection.inputs()[0]->length()).value_or(0), 0) << "the local file itself";
  }
}

// A name that is not UTF-8 cannot be held by a QString; the clipboard's URL carries its bytes, and
// the file is read by them.
TEST_F(AttachmentClipboardTest, AFileWhoseNameIsNotUtf8IsReadByItsBytes) {
  QTemporaryDir dir;
  // The bytes 0xFF and 0xFE do not occur in valid UTF-8, so converting this name to a QString and
  // back would not give the same bytes.
  const QByteArray name("photo-\xff\xfe.jpg");
  const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
  // Uses the system call because a QFile takes its name as a QString. O_EXCL makes sure that the
  // file is newly created.
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "raw", 3), 3);
  ::close(fd);
  // The URL as a file manager writes it: every byte of the name percent-encoded as it stands.
  clipboard->files = {QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))};
  const AttachmentSelection selection = test::await(reader.read());
  ASSERT_EQ(selection.inputs().size(), 1);
  const auto input = std::dynamic_pointer_cast<FileAttachmentInput>(selection.inputs()[0]);
  ASSERT_TRUE(input);
  // Compares bytes, not text: localPath() must hold the name exactly as it is on disk.
  EXPECT_EQ(input->localPath(), path);
  EXPECT_EQ(test::await(input->length()), 3);
  std::unique_ptr<AttachmentByteStream> stream = input->openRead(AttachmentImportCancellation(), 100);
  EXPECT_EQ(test::await(stream->next()), QByteArray("raw"));
  // Only the ending is checked, since the two undecodable bytes have no exact form in the
  // displayed name.
  EXPECT_TRUE(input->name().endsWith(QStringLiteral(".jpg")));
}

// A paste or a choice takes at most one album's worth of files; the rest is counted, never read
// (not even checked), and its temporary files are still released.
TEST_F(AttachmentClipboardTest, APasteTakesAtMostTenFilesAndCountsTheRest) {
  QList<QUrl> listed;
  for (int i = 0; i < 3000; ++i) listed.append(QUrl::fromLocalFile(QStringLiteral("/home/mira/%1.jpg").arg(i)));
  // Index 10 is the eleventh entry, the first one beyond the limit. Its host is not local, so the
  // whole paste would fail if it were even checked.
  listed[10] = QUrl(QStringLiteral("file://elsewhere/refused/had/it/been/read.jpg"));
  clipboard->files = listed;
  const AttachmentSelection selection = test::await(reader.read());
  ASSERT_EQ(selection.inputs().size(), kMaxSelectionInputs);
  EXPECT_EQ(selection.inputs().last()->name(), QStringLiteral("9.jpg"));
  // 3000 listed minus 10 taken leaves 2990.
  EXPECT_EQ(selection.leftOut(), 2990);

  // Exactly ten entries, indexes 0 to 9, are the largest list that leaves nothing out; the remote
  // URL at index 10 is not among them.
  clipboard->files = listed.mid(0, 10);
  EXPECT_EQ(test::await(reader.read()).leftOut(), 0);
}

TEST_F(AttachmentPickerTest, AChoiceTakesAtMostTenFilesAndReleasesEveryOneOfThem) {
  QStringList released;
  auto pick = [&](QList<platform::FileTypeGroup>) -> QCoro::Task<std::optional<QList<PickedFile>>> {
    QList<PickedFile> files;
    for (int i = 0; i < 12; ++i) {
      const QString name = QStringLiteral("%1.png").arg(i);
      // Each release copies its name, because the loop variable ends with its turn, but shares the
      // log by reference.
      files.append(PickedFile{QStringLiteral("/picked/") + name, name, [&released, name]() -> QCoro::Task<void> {
                                released << name;
                                co_return;
                              }});
    }
    co_return files;
  };
  FastAttachmentPicker picker(inputs, pick);
  const AttachmentSelection selection = test::await(picker.choose(AttachmentPickFilter::all));
  EXPECT_EQ(selection.inputs().size(), 10);
  // Twelve files were picked and ten taken, so two are counted as left out.
  EXPECT_EQ(selection.leftOut(), 2);
  test::await(selection.release());
  // The two files that did not become inputs are released too; otherwise their temporary copies
  // would have no owner left to remove them.
  EXPECT_EQ(released.size(), 12);
}

}  // namespace
}  // namespace velmo::chats
