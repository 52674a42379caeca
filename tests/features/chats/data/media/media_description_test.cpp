/*
 * Checks how an attachment's name, bytes and input metadata turn into a draft with a MIME type, a
 * kind, a shown size, a duration and a PNG thumbnail. The table test calls the detection functions
 * directly; the others run a reader to its end and look at the draft it returns. The fixture
 * counts the players the reader asks for, which tells a file that was probed from one that was
 * not. The time limit is tested with a player that never opens and timers moved by hand, so no
 * real time has to pass. Preview directories are created under a root private to each test, where
 * leftovers can be listed.
 */
#include "core/async/timers.h"
#include "core/media/test_media.h"
#include "features/chats/data/media/media_metadata_reader.h"
#include "features/chats/data/media/media_types.h"
#include "media_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <unistd.h>

namespace velmo::chats {
namespace {

using media_test::writeFile;

// A missing thumbnail gives the invalid size -1 x -1 and bytes that do not decode give 0 x 0, so
// either one fails a comparison with a real size instead of crashing the test.
QSize pngSize(const std::optional<QByteArray>& png) {
  if (!png) return {};
  QImage image;
  image.loadFromData(*png, "PNG");
  return image.size();
}

// Debug lines printed while it lives.
class DebugCapture {
 public:
  // Starts from an empty list because the lines are static and would otherwise still hold those of
  // an earlier capture.
  DebugCapture() {
    lines().clear();
    // Qt takes a plain function pointer here, so the lambda cannot capture `this`; that is why the
    // lines are reached through a static function. Messages of other levels are dropped while the
    // capture lives.
    _previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtDebugMsg) lines() << text;
    });
  }
  ~DebugCapture() { qInstallMessageHandler(_previous); }
  static QStringList& lines() {
    static QStringList captured;
    return captured;
  }

 private:
  QtMessageHandler _previous;
};

// Fixture that joins a reader to real preview files, real timers and the mpv player. Tests replace
// single pieces, such as `factory`, and leave the rest as it is.
class MediaDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(temporary)); }
  // Runs while the members still exist, so work handled here can still reach the reader, the
  // factory and the counter.
  void TearDown() override { test::drainEvents(); }

  // The lambda looks up `factory` at each call, not when the reader is built, so a test may
  // replace it afterwards. `probes` goes up before the factory runs and therefore counts requests
  // for a player, even one whose creation throws.
  MediaMetadataReader makeReader(std::shared_ptr<async::TimerService> timerService) {
    return MediaMetadataReader(previews, [this] {
      ++probes;
      return factory();
    }, std::move(timerService));
  }
  // Waits for the whole description, so a test can check the draft and the preview directory
  // straight afterwards.
  AttachmentDraft describe(const QString& name, const QByteArray& bytes, AttachmentInputMetadata metadata = {}) {
    return test::await(reader.describeInput(name, bytes, std::move(metadata)));
  }
  QStringList previewDirectories() const {
    return QDir(temporary).entryList({QStringLiteral("velmo-preview-*")}, QDir::Dirs | QDir::Hidden);
  }

  // The order of these members matters: `temporary` is computed from `root`, and `reader` comes
  // last because building it copies `previews`. Destruction runs the other way, so the directory
  // tree is removed after the reader has gone.
  QTemporaryDir root;
  QString temporary = root.filePath(QStringLiteral("temporary"));
  std::shared_ptr<TemporaryMediaPreviewFiles> previews = std::make_shared<TemporaryMediaPreviewFiles>(
      [this] { return temporary; }, std::make_shared<FakeClock>(DateTime::utc(2024, 5, 1)));
  MediaProbePlayerFactory factory = createMpvProbePlayer;
  int probes = 0;
  MediaMetadataReader reader = makeReader(std::make_shared<async::QtTimerService>());
};

// Each row passes no type of the input's own, so only the bytes and the name can decide. The
// single checks after the loop cover the last fallback and the inputs that match nothing.
TEST(MediaTypes, LeadingBytesComeFirstThenTheNameThenTheInputsOwnType) {
  struct Case {
    const char* name;
    QByteArray head;
    MessageAttachmentKind kind;
    const char* mimeType;  // only where the name is ours, not the system table's
  };
  // In EBML the top bit of a one-byte length is a marker, so 0x8f means 15 bytes follow: 4 of
  // magic, 1 of length and 15 of content make the 20 given here. The document type string inside
  // is what separates WebM from Matroska.
  const QByteArray ebmlWebm = QByteArray("\x1a\x45\xdf\xa3\x8f\x42\x86\x81\x01\x42\x82\x84webm\x42\x87\x81\x04", 20);
  const QByteArray ebmlMkv = QByteArray("\x1a\x45\xdf\xa3\x93\x42\x86\x81\x01\x42\x82\x88matroska\x42\x87\x81\x04", 24);
  // Heads with zero bytes need an explicit length, since a QByteArray made from a bare literal
  // stops at the first zero. "\x18" is kept apart from "ftyp" because f is a hex digit and would
  // be read as part of the escape.
  const std::vector<Case> cases = {
      {"a.bin", QByteArray("\x89PNG\r\n\x1a\n", 8), MessageAttachmentKind::image, "image/png"},
      {"a.bin", "GIF89a", MessageAttachmentKind::image, "image/gif"},
      {"a.bin", "\xff\xd8\xff\xe0", MessageAttachmentKind::image, "image/jpeg"},
      {"a.bin", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), MessageAttachmentKind::image, "image/webp"},
      {"a.bin", QByteArray("II*\0", 4), MessageAttachmentKind::image, "image/tiff"},
      {"a.bin", QByteArray("\0\0\0\x18" "ftypheic", 12), MessageAttachmentKind::image, "image/heic"},
      {"a.bin", QByteArray("\0\0\0\x18" "ftypmif1", 12), MessageAttachmentKind::image, "image/heif"},
      {"a.bin", "%PDF-1.7", MessageAttachmentKind::file, "application/pdf"},
      {"a.bin", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), MessageAttachmentKind::audio, nullptr},
      {"a.bin", QByteArray("FORM\0\0\0\0AIFF", 12), MessageAttachmentKind::audio, nullptr},
      {"a.bin", "fLaC", MessageAttachmentKind::audio, nullptr},
      {"a.bin", "OggS", MessageAttachmentKind::audio, nullptr},
      {"a.bin", "ID3\x04", MessageAttachmentKind::audio, "audio/mpeg"},
      {"a.bin", "\xff\xf1\x50\x80", MessageAttachmentKind::audio, "audio/aac"},
      {"a.bin", QByteArray("\0\0\0\x18" "ftypisom", 12), MessageAttachmentKind::video, "video/mp4"},
      {"a.bin", QByteArray("\0\0\0\x18" "ftyp3gp4", 12), MessageAttachmentKind::video, "video/3gpp"},
      {"a.bin", QByteArray("\0\0\0\x18" "ftypM4A ", 12), MessageAttachmentKind::audio, "audio/mp4"},
      {"a.bin", ebmlWebm, MessageAttachmentKind::video, "video/webm"},
      {"a.bin", ebmlMkv, MessageAttachmentKind::video, "video/x-matroska"},
      // The bytes win over the name.
      {"photo.mp3", QByteArray("\x89PNG\r\n\x1a\n", 8), MessageAttachmentKind::image, "image/png"},
      // No magic: the name.
      {"notes.txt", "plain words", MessageAttachmentKind::file, nullptr},
      {"song.mp3", "no magic here", MessageAttachmentKind::audio, nullptr},
      {"clip.mp4", "# mpv EDL v0\n", MessageAttachmentKind::video, nullptr},
      {"list.m3u", "/tmp/other.wav\n", MessageAttachmentKind::file, nullptr},
  };
  for (const Case& c : cases) {
    // The head is shown as hex because many rows hold zero or unprintable bytes.
    SCOPED_TRACE(std::string(c.name) + " " + c.head.toHex().toStdString());
    const std::optional<QString> type = detectMimeType(QString::fromLatin1(c.name), c.head, std::nullopt);
    ASSERT_TRUE(type);
    // The kind is derived from the detected type, so each row checks both functions in sequence.
    EXPECT_EQ(attachmentKindOfMimeType(*type), c.kind) << type->toStdString();
    if (c.mimeType) {
      EXPECT_EQ(*type, QString::fromLatin1(c.mimeType));
    }
  }
  EXPECT_EQ(detectMimeType(QStringLiteral("mystery"), "zzz", std::nullopt), std::nullopt);
  EXPECT_EQ(detectMimeType(QStringLiteral("movie.y4m"), "YUV4MPEG2 W2 H2", std::nullopt), std::nullopt);
  // The input's own type counts only here, where neither the bytes nor the name say anything; the
  // same name and bytes without it gave no type above.
  EXPECT_EQ(detectMimeType(QStringLiteral("mystery"), "zzz", QStringLiteral("audio/ogg")), QStringLiteral("audio/ogg"));
  EXPECT_EQ(attachmentKindOfMimeType(QStringLiteral("Image/png")), MessageAttachmentKind::file) << "exact";
  // A document type the table does not know, and a truncated header, match nothing.
  EXPECT_EQ(sniffMimeType(QByteArray("\x1a\x45\xdf\xa3\x87\x42\x82\x84wxyz", 12)), std::nullopt);
  // The length byte 0x9f announces 31 bytes, but only two follow, so the search for the document
  // type has to stop at the end of the data.
  EXPECT_EQ(sniffMimeType(QByteArray("\x1a\x45\xdf\xa3\x9f\x42\x82", 7)), std::nullopt);
}

TEST_F(MediaDescriptionTest, FilesOfNoMediaKindAreReturnedWithoutProbing) {
  const AttachmentDraft text = describe(QStringLiteral("notes.txt"), "plain words");
  EXPECT_EQ(text.kind, MessageAttachmentKind::file);
  EXPECT_EQ(text.mimeType, QStringLiteral("text/plain"));
  EXPECT_EQ(text.bytes, QByteArray("plain words"));
  // The optionals are tested for presence, not value: a width or duration of 0 would fail this
  // check too.
  EXPECT_FALSE(text.width || text.durationSeconds || text.thumbnail);

  // With no type to derive a kind from, the one set here is what the draft must carry.
  AttachmentInputMetadata voice;
  voice.kind = MessageAttachmentKind::voice;
  const AttachmentDraft unknown = describe(QStringLiteral("mystery"), "zzz", voice);
  EXPECT_EQ(unknown.kind, MessageAttachmentKind::voice) << "no MIME type: the input's own kind";
  EXPECT_FALSE(unknown.mimeType);
  EXPECT_EQ(probes, 0);
  EXPECT_TRUE(previewDirectories().isEmpty());
}

TEST_F(MediaDescriptionTest, ImagesGetTheirShownSizeAndAThumbnailOfAtMost256Pixels) {
  // Each pair is the source and its thumbnail. The longer side shrinks to 256 and the other
  // follows: 1000 x 500 gives 256 x 128, and 30 x 700 gives 30 * 256 / 700 = 10.97, rounded to 11.
  // A picture already 256 wide keeps its size, and 10000 x 1 would round to a height of 0 but
  // keeps 1.
  const std::vector<std::pair<QSize, QSize>> sizes = {
      {{1000, 500}, {256, 128}}, {{256, 100}, {256, 100}}, {{10000, 1}, {256, 1}}, {{30, 700}, {11, 256}}};
  for (const auto& [source, thumbnail] : sizes) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(source.width()).arg(source.height()).toStdString());
    const AttachmentDraft draft = describe(QStringLiteral("picture.png"), test::imageBytes(source.width(), source.height(), "PNG"));
    EXPECT_EQ(draft.kind, MessageAttachmentKind::image);
    EXPECT_EQ(draft.mimeType, QStringLiteral("image/png"));
    // A missing width or height reads as 0 here, which matches none of the sources, so it shows up
    // as a failed comparison.
    EXPECT_EQ(QSize(draft.width.value_or(0), draft.height.value_or(0)), source);
    EXPECT_EQ(pngSize(draft.thumbnail), thumbnail);
  }
  // EXIF orientation 6 turns a 400 x 200 JPEG upright: 200 x 400 as shown.
  const AttachmentDraft turned = describe(QStringLiteral("phone.jpg"), test::jpegWithOrientation(400, 200, 6));
  // The draft must carry the size after turning, and the thumbnail follows it: 200 x 400 shrinks
  // by 400 / 256 to 128 x 256. An unturned one would be 256 x 128.
  EXPECT_EQ(turned.width, 200);
  EXPECT_EQ(turned.height, 400);
  EXPECT_EQ(pngSize(turned.thumbnail), QSize(128, 256));
  EXPECT_EQ(probes, 0);
}

// The frame count matters as well as the size: 5000 x 100 gets no thumbnail with two frames but
// does with one, where the height 100 * 256 / 5000 = 5.12 becomes 5.
TEST_F(MediaDescriptionTest, AnimationsGetAThumbnailOnlyWithinTheirBudget) {
  const AttachmentDraft small = describe(QStringLiteral("small.gif"), test::animatedGif(300, 150, 2));
  EXPECT_EQ(small.mimeType, QStringLiteral("image/gif"));
  EXPECT_EQ(pngSize(small.thumbnail), QSize(256, 128));

  const AttachmentDraft limit = describe(QStringLiteral("limit.gif"), test::animatedGif(2048, 2048, 2));
  EXPECT_EQ(pngSize(limit.thumbnail), QSize(256, 256)) << "exactly 4,194,304 pixels";
  // 2100 x 2100 is 4,410,000 pixels and exceeds the budget by area. 5000 x 100 is only 500,000, so
  // its refusal shows that the area is not the only limit.
  for (const QSize over : {QSize(2100, 2100), QSize(5000, 100)}) {
    const AttachmentDraft draft = describe(QStringLiteral("over.gif"), test::animatedGif(over.width(), over.height(), 2));
    // Going over the budget costs the thumbnail alone; the size is still reported.
    EXPECT_EQ(QSize(draft.width.value_or(0), draft.height.value_or(0)), over);
    EXPECT_FALSE(draft.thumbnail);
  }
  // One frame is no animation: a thumbnail at any size.
  EXPECT_EQ(pngSize(describe(QStringLiteral("still.gif"), test::animatedGif(5000, 100, 1)).thumbnail), QSize(256, 5));
}

TEST_F(MediaDescriptionTest, AnImageThatCannotBeDecodedKeepsItsKindAndSaysWhy) {
  // Must be in place before the description runs, because the reason for the failure is only
  // visible as a debug line; the draft itself just lacks the values.
  DebugCapture debug;
  // The eight signature bytes are enough to settle type and kind. The seven bytes after them are
  // no valid chunk, so decoding fails later, when the kind is already known.
  const AttachmentDraft broken = describe(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\ngarbage", 15));
  EXPECT_EQ(broken.kind, MessageAttachmentKind::image);
  EXPECT_EQ(broken.mimeType, QStringLiteral("image/png"));
  EXPECT_FALSE(broken.width || broken.height || broken.thumbnail);
  EXPECT_TRUE(DebugCapture::lines().contains(QStringLiteral("Media metadata unavailable: FormatError")))
      << DebugCapture::lines().join('|').toStdString();
  // No codec reads HEIC here: an image without size or thumbnail.
  const AttachmentDraft heic = describe(QStringLiteral("photo.heic"), QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0", 16));
  EXPECT_EQ(heic.kind, MessageAttachmentKind::image);
  EXPECT_FALSE(heic.width);
}

TEST_F(MediaDescriptionTest, AudioAndVideoAreProbedForDurationSizeAndFirstFrame) {
  // 8000 * 3 + 2000 = 26000 samples at 8000 per second last 3.25 seconds. That value is exact in
  // binary, so the duration can be compared without a tolerance.
  const AttachmentDraft audio = describe(QStringLiteral("tone.wav"), test::wavBytes(8000, 8000 * 3 + 2000));
  EXPECT_EQ(audio.kind, MessageAttachmentKind::audio);
  EXPECT_EQ(audio.durationSeconds, 3.25);
  EXPECT_FALSE(audio.thumbnail || audio.width || audio.height);

  for (const char* fileName : {"clip.mp4", "clip.mkv"}) {
    const QString name = QString::fromLatin1(fileName);
    SCOPED_TRACE(name.toStdString());
    const QString path = root.filePath(name);
    ASSERT_EQ(test::writeVideo(path, 320, 240, 1), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The draft is made from the bytes alone, without a path in the metadata, so the reader has to
    // write a preview copy for the player. The checks after the loop make sure these copies are
    // gone.
    const AttachmentDraft video = describe(name, file.readAll());
    EXPECT_EQ(video.kind, MessageAttachmentKind::video);
    EXPECT_EQ(video.mimeType, name.endsWith(QLatin1String("mkv")) ? QStringLiteral("video/x-matroska")
                                                                  : QStringLiteral("video/mp4"));
    ASSERT_TRUE(video.durationSeconds);
    EXPECT_NEAR(*video.durationSeconds, 1.0, 0.05);
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
    // 320 x 240 shrinks by the factor 0.8, the same rule as for still images.
    EXPECT_EQ(pngSize(video.thumbnail), QSize(256, 192));
  }
  // One player for the sound and one for each of the two clips: a file is not probed a second time
  // to get its first frame.
  EXPECT_EQ(probes, 3);
  EXPECT_TRUE(previewDirectories().isEmpty()) << "every preview file was released";
  // The list kept in the process is checked as well as the disk, because a directory still listed
  // there counts as held and is passed over by later sweeps.
  EXPECT_TRUE(TemporaryMediaPreviewFiles::activeDirectories().isEmpty());
}

// A video whose frames claim 16000 x 16000 pixels: none of it is decoded (that alone took half a
// gigabyte and longer than the probe waits); the file is described without a picture, and with the
// duration its sound gives. The container's size is the claim here, over small frames: a probe
// that decoded them anyway would show a picture.
TEST_F(MediaDescriptionTest, AVideoOfHugeFramesIsDescribedWithoutDecodingAFrame) {
  const QString path = root.filePath(QStringLiteral("huge.mkv"));
  ASSERT_EQ(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc=size=320x256:rate=25:duration=1"), QStringLiteral("-f"),
                             QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=1"),
                             QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-pix_fmt"),
                             QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                             QStringLiteral("-shortest"), path}),
            QString());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The size is changed in this copy in memory, which is what gets described; the file on disk
  // keeps its real size.
  QByteArray bytes = file.readAll();
  // PixelWidth 320 and PixelHeight 256 become 16000 (0x3E80), each in the same two bytes.
  const QByteArray width("\xB0\x82\x01\x40", 4);
  // The explicit length keeps the last byte, which is zero because 256 is 0x0100.
  const QByteArray height("\xBA\x82\x01\x00", 4);
  // QByteArray::replace changes every match, so each pattern has to occur exactly once; a second
  // match would damage other data and the test would no longer be about the size.
  ASSERT_EQ(bytes.count(width), 1);
  ASSERT_EQ(bytes.count(height), 1);
  // The new value takes as many bytes as the old one, so the lengths and offsets stored elsewhere
  // in the container still hold.
  bytes.replace(width, QByteArray("\xB0\x82\x3E\x80", 4));
  bytes.replace(height, QByteArray("\xBA\x82\x3E\x80", 4));

  const AttachmentDraft video = describe(QStringLiteral("huge.mkv"), bytes);
  EXPECT_EQ(video.kind, MessageAttachmentKind::video);
  EXPECT_FALSE(video.thumbnail) << "no frame was decoded";
  // The claimed 16000 x 16000 is not passed on either: the draft has no size at all.
  EXPECT_FALSE(video.width || video.height);
  ASSERT_TRUE(video.durationSeconds);
  EXPECT_NEAR(*video.durationSeconds, 1.0, 0.05);
  EXPECT_TRUE(previewDirectories().isEmpty());
}

TEST_F(MediaDescriptionTest, APhoneVideosSizeIsTheTurnedOne) {
  const QString path = root.filePath(QStringLiteral("phone.mp4"));
  ASSERT_EQ(test::writeVideo(path, 320, 240, 1), QString());
  ASSERT_TRUE(test::turnMp4(path)) << "the track header of a phone video held upright";
  AttachmentInputMetadata local;
  local.path = path;  // an input with its own file: no preview copy
  // The twelve bytes only serve to detect the type; duration, size and picture come from the file
  // at `local.path`. The turned 240 x 320 then shrinks by 0.8 to 192 x 256.
  const AttachmentDraft video = describe(QStringLiteral("phone.mp4"), QByteArray("\0\0\0\x18" "ftypisom", 12), local);
  EXPECT_EQ(video.width, 240);
  EXPECT_EQ(video.height, 320);
  EXPECT_EQ(pngSize(video.thumbnail), QSize(192, 256));
  EXPECT_TRUE(previewDirectories().isEmpty());
}

// A player that never finishes opening, for the time limit.
class SilentPlayer final : public MediaProbePlayer {
 public:
  // Stays suspended until dispose() completes the promise with an error, which then ends this task
  // too.
  QCoro::Task<void> open(QString) override {
    const async::SharedFuture<void> never = _opened.future();
    co_await never;
  }
  std::optional<qint64> duration() const override { return std::nullopt; }
  // This is no coroutine, so it would throw at the call itself. A reader that asked for a duration
  // before the player had opened would run into it.
  QCoro::Task<qint64> durationReported() override { throw StateError(QStringLiteral("unused")); }
  std::optional<QSize> displaySize() const override { return std::nullopt; }
  QCoro::Task<std::optional<QImage>> screenshot() override { co_return std::nullopt; }
  QCoro::Task<void> dispose() override {
    ++disposals;
    // Fails the pending open() so that its coroutine finishes and does not stay suspended. The
    // check keeps a second disposal from completing the promise twice.
    if (!_opened.isCompleted()) _opened.setException(std::make_exception_ptr(StateError(QStringLiteral("disposed"))));
    // Comes after the promise is completed, so a player that will not stop still lets open() end.
    // As this is a coroutine, the error reaches whoever awaits the task.
    if (failDisposal) throw StateError(QStringLiteral("Player would not stop"));
    co_return;
  }
  int disposals = 0;
  bool failDisposal = false;

 private:
  async::SharedPromise<void> _opened;
};

// Covers both ends of a timed-out probe: a clean disposal gives a draft without media values, and
// a failed one turns into an import error. The preview file is gone in both cases.
TEST_F(MediaDescriptionTest, AProbeThatNeverAnswersFallsBackAfterFiveSecondsAndCleansUp) {
  auto timers = std::make_shared<async::FakeTimers>();
  auto silent = std::make_shared<SilentPlayer>();
  factory = [silent] { return silent; };
  const MediaMetadataReader slow = makeReader(timers);
  QCoro::Task<AttachmentDraft> describing = slow.describeInput(QStringLiteral("clip.mp4"), "not really a video", {});
  // The time limit only runs once its timer is pending; advancing the fake clock earlier would not
  // count towards it.
  ASSERT_TRUE(test::processUntil([&] { return timers->pendingCount() == 1; }));
  EXPECT_EQ(previewDirectories().size(), 1);
  // One millisecond short of the limit the player must still be untouched; the single millisecond
  // added below is what ends the wait.
  timers->advance(MediaMetadataReader::kDurationWaitMs - 1);
  test::drainEvents();
  EXPECT_EQ(silent->disposals, 0);
  timers->advance(1);
  const AttachmentDraft draft = test::await(std::move(describing));
  EXPECT_EQ(draft.kind, MessageAttachmentKind::video);
  EXPECT_FALSE(draft.durationSeconds || draft.width || draft.thumbnail);
  // The test keeps its own reference to the player, so the count can still be read after the
  // reader has let go of it.
  EXPECT_EQ(silent->disposals, 1);
  EXPECT_TRUE(previewDirectories().isEmpty());

  // A player that cannot be stopped fails the import of that file.
  auto stubborn = std::make_shared<SilentPlayer>();
  stubborn->failDisposal = true;
  factory = [stubborn] { return stubborn; };
  QCoro::Task<AttachmentDraft> failing = slow.describeInput(QStringLiteral("clip.mp4"), "x", {});
  // A count of exactly one also shows that the first probe left no timer behind, since both use
  // the same fake timers.
  ASSERT_TRUE(test::processUntil([&] { return timers->pendingCount() == 1; }));
  timers->advance(MediaMetadataReader::kDurationWaitMs);
  try {
    test::await(std::move(failing));
    ADD_FAILURE() << "a failed disposal was swallowed";
  } catch (const AttachmentImportException& error) {
    EXPECT_EQ(error.kind(), AttachmentImportFailure::cleanup);
    // The player's own error must survive as the cause inside the import error, so that its
    // message is not lost.
    EXPECT_EQ(errorMessageOf(error.cause()), QStringLiteral("Player would not stop"));
  }
  EXPECT_TRUE(previewDirectories().isEmpty()) << "the preview file is released all the same";
}

// Whether a file was opened while the watch lived (Linux inotify).
class OpenWatch {
 public:
  // Non-blocking, so that opened() can empty the queue and return when no event is waiting.
  explicit OpenWatch(const QString& path) : _fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(_fd, QFile::encodeName(path).constData(), IN_OPEN);
  }
  ~OpenWatch() { ::close(_fd); }
  // Reads until nothing is left, which also uses the events up: a later call reports only opens
  // that happened since. The buffer is aligned for inotify_event because the kernel writes such
  // records into it.
  bool opened() const {
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    while (::read(_fd, buffer, sizeof buffer) > 0) any = true;
    return any;
  }

 private:
  int _fd;
};

// A received file must not steer what the application opens: a playlist renamed .mp3, an edit
// list renamed .mp4 and an HLS list that name another local file are probed without that file
// being opened.
TEST_F(MediaDescriptionTest, FilesNamingOtherFilesMakeTheProbeOpenNothingElse) {
  // Written before a watch exists, so the test's own opening of the file is not counted.
  const QString target = writeFile(root.filePath(QStringLiteral("secret.wav")), test::wavBytes(8000, 8000));
  const QByteArray edl = "# mpv EDL v0\n" + QFile::encodeName(target) + ",0,1\n";
  const QByteArray hls = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + QFile::encodeName(target) +
                         "\n#EXT-X-ENDLIST\n";
  const std::vector<std::pair<QString, QByteArray>> steering = {
      {QStringLiteral("tune.mp3"), "#EXTM3U\n" + QFile::encodeName(target) + "\n"},
      {QStringLiteral("clip.mp4"), edl},
      {QStringLiteral("stream.mp4"), hls},
  };
  for (const auto& [name, bytes] : steering) {
    SCOPED_TRACE(name.toStdString());
    // A new watch for each file ties an open to the input that caused it.
    const OpenWatch watch(target);
    const AttachmentDraft draft = describe(name, bytes);
    // The names alone give these files a media kind, so they do go to the player; the count of
    // three after the loop confirms it.
    EXPECT_NE(draft.kind, MessageAttachmentKind::file) << "it was probed";
    EXPECT_FALSE(draft.durationSeconds);
    EXPECT_FALSE(watch.opened());
  }
  EXPECT_EQ(probes, 3);

  // The watch does see a probe open the file itself.
  const OpenWatch watch(target);
  // Without this last part the test would also pass with a watch that sees nothing. Here the
  // target is the input's own file, and its 8000 samples at 8000 per second give 1.0 second.
  AttachmentInputMetadata local;
  local.path = target;
  EXPECT_EQ(describe(QStringLiteral("secret.wav"), "RIFF", local).durationSeconds, 1.0);
  EXPECT_TRUE(watch.opened());
}

}  // namespace
}  // namespace velmo::chats
