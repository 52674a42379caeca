/*
 * Checks how a chat attachment is presented: the presentation its kind leads to, the clamped
 * aspect ratio, the labels, and when an inline video player is kept or let go. Attachments come
 * from one helper and reach a fresh view model as a QVariant, after which the getters are read
 * back. The player tests call playInline first and then change one input, such as the attachment
 * or the repository, and watch inlinePlaying, the generation and the playback handle. Opening a
 * file runs through a fake access that can be told to throw.
 */
#include "core/errors/errors.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/data/media/cache/media_file_access.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/message_attachment_view_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace velmo::chats::media {
namespace {

using Kind = MessageAttachmentKind;
using View = MessageAttachmentViewModel;

// Fills in a name and a local id only where the test left them out, so a test states just the
// fields it is about. Two attachments built without a localId therefore share "asset-1"; tests
// that tell attachments apart set their own, such as "v1" and "v2".
MessageAttachmentPtr attachment(MessageAttachment::Fields fields) {
  if (fields.name.isEmpty()) fields.name = QStringLiteral("a.bin");
  if (!fields.localId) fields.localId = QStringLiteral("asset-1");
  return MessageAttachment::create(std::move(fields));
}

// Opens nothing: every open fails or succeeds as the test says.
class OpeningAccess final : public MediaFileAccess {
 public:
  bool fail = false;
  int opened = 0;
  QCoro::Task<MediaFileLeasePtr> acquire(MessageAttachmentPtr) override {
    throw FileSystemError(QStringLiteral("Attachment is unavailable"));
    // Control does not get here, but the body needs a co_return to be a coroutine. Without it the
    // exception would leave the call itself instead of being stored in the task and rethrown to
    // whoever awaits it.
    co_return MediaFileLeasePtr();
  }
  QCoro::Task<void> open(MessageAttachmentPtr) override {
    // Counted before the failure check, so a refused open counts too.
    ++opened;
    if (fail) throw FileSystemError(QStringLiteral("No application"));
    co_return;
  }
};

TEST(MessageAttachmentViewModelTest, PresentationFollowsTheKindUnlessSentAsAFile) {
  const struct {
    Kind kind;
    bool asFile;
    View::Presentation expected;
  } cases[] = {
      {Kind::image, false, View::Image}, {Kind::image, true, View::File},  {Kind::video, false, View::Video},
      {Kind::video, true, View::File},   {Kind::audio, false, View::Audio}, {Kind::voice, false, View::Audio},
      {Kind::file, false, View::File},
  };
  for (const auto& c : cases) {
    View view;
    view.setAttachment(QVariant::fromValue(attachment({.kind = c.kind, .asFile = c.asFile})));
    EXPECT_EQ(view.presentation(), c.expected) << int(c.kind) << c.asFile;
  }
}

// 4000 / 1000 is 4 and is cut to 2.0, 500 / 1000 is 0.5 and is raised to 0.6, and 300 / 200 passes
// unchanged as 1.5. A missing side or a zero width gives 4:3 instead of a division.
TEST(MessageAttachmentViewModelTest, AspectRatioIsClampedAndFallsBackToFourThirds) {
  const struct {
    std::optional<int> width, height;
    double expected;
  } cases[] = {
      {std::nullopt, 300, 4.0 / 3.0}, {0, 300, 4.0 / 3.0}, {400, std::nullopt, 4.0 / 3.0},
      {4000, 1000, 2.0},              {500, 1000, 0.6},    {300, 200, 1.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(attachmentAspectRatio(*attachment({.kind = Kind::image, .width = c.width, .height = c.height})),
                     c.expected);
  }
}

TEST(MessageAttachmentViewModelTest, LabelsOfAFileAndAVoiceNote) {
  View file;
  file.setAttachment(QVariant::fromValue(attachment({.name = QStringLiteral("report.pdf"), .sizeBytes = 2048})));
  EXPECT_EQ(file.name(), QStringLiteral("report.pdf"));
  // 2048 / 1024 gives 2.0, so the label counts in binary units.
  EXPECT_EQ(file.sizeLabel(), QStringLiteral("2.0 KiB"));

  View voice;
  voice.setAttachment(QVariant::fromValue(attachment(
      {.kind = Kind::voice, .durationSeconds = 4.2, .waveform = VoiceWaveform({0.1, 0.5, 0.9}, 4.2)})));
  EXPECT_TRUE(voice.voice());
  // The fraction of a second is dropped: 4.2 s reads as 0:04.
  EXPECT_EQ(voice.durationLabel(), QStringLiteral("0:04"));
  EXPECT_EQ(voice.waveform(), (QList<double>{0.1, 0.5, 0.9}));
}

TEST(MessageAttachmentViewModelTest, AnotherCaptionKeepsTheInlinePlayerAnotherAttachmentResetsIt) {
  View view;
  const MessageAttachment::Fields fields{.kind = Kind::video, .name = QStringLiteral("clip.mp4"),
                                         .localId = QStringLiteral("v1"), .width = 640, .height = 360};
  view.setAttachment(QVariant::fromValue(attachment(fields)));
  view.playInline();
  ASSERT_TRUE(view.inlinePlaying());
  EXPECT_TRUE(view.snapshot().value<velmo::media::MediaPlaybackSnapshot>().playing);
  // Taken after playInline, so the comparisons below measure only what the later setAttachment
  // calls do.
  const int generation = view.generation();

  // The same attachment again (as a new message value with another caption or size) keeps it.
  MessageAttachment::Fields same = fields;
  same.sizeBytes = 99;
  view.setAttachment(QVariant::fromValue(attachment(same)));
  EXPECT_TRUE(view.inlinePlaying());
  EXPECT_EQ(view.generation(), generation);

  MessageAttachment::Fields other = fields;
  // The local id alone makes this another attachment, since kind, name and dimensions stay the
  // same.
  other.localId = QStringLiteral("v2");
  view.setAttachment(QVariant::fromValue(attachment(other)));
  EXPECT_FALSE(view.inlinePlaying());
  EXPECT_GT(view.generation(), generation);
  EXPECT_FALSE(view.snapshot().value<velmo::media::MediaPlaybackSnapshot>().playing);
  EXPECT_TRUE(view.playback()->isClosed());
}

TEST(MessageAttachmentViewModelTest, AnAccountSwitchReturnsAPlayingVideoToItsPoster) {
  View view;
  // The store the view starts with resets nothing; the next one (another account's) does.
  view.setRepository(std::make_shared<test::MemoryAttachmentRepository>());
  view.setAttachment(QVariant::fromValue(attachment({.kind = Kind::video})));
  view.playInline();
  ASSERT_TRUE(view.inlinePlaying());
  // The attachment is not set again, so the reset can only come from the changed repository.
  view.setRepository(std::make_shared<test::MemoryAttachmentRepository>());
  EXPECT_FALSE(view.inlinePlaying());
  EXPECT_TRUE(view.playback()->isClosed());
}

// A list that reuses the view (even for the same message) shows the poster again with the player
// let go; an idle view keeps its image (no new generation to load again).
TEST(MessageAttachmentViewModelTest, AReuseReturnsAPlayingVideoToItsPosterAndLeavesAnIdleViewAlone) {
  View view;
  view.setAttachment(QVariant::fromValue(attachment({.kind = Kind::video, .localId = QStringLiteral("v1")})));
  const int idle = view.generation();
  view.resetForReuse();
  EXPECT_EQ(view.generation(), idle);
  view.playInline();
  ASSERT_TRUE(view.inlinePlaying());
  // No setter runs between playInline and this call, so letting the player go is the work of
  // resetForReuse alone.
  view.resetForReuse();
  EXPECT_FALSE(view.inlinePlaying());
  EXPECT_TRUE(view.playback()->isClosed());
  EXPECT_FALSE(view.snapshot().value<velmo::media::MediaPlaybackSnapshot>().playing);
}

TEST(MessageAttachmentViewModelTest, AFailedOpenShowsUntilTheNextReset) {
  auto access = std::make_shared<OpeningAccess>();
  View view;
  view.setFileAccess(access);
  view.setAttachment(QVariant::fromValue(attachment({.name = QStringLiteral("a.pdf")})));
  // Captures from before the first open, so the single report counted below also shows that the
  // successful open reported nothing.
  ScopedErrorCapture errors;
  // The fake's open never suspends, so the outcome can be read right after the call without
  // running an event loop.
  view.openFile();
  EXPECT_EQ(access->opened, 1);
  EXPECT_FALSE(view.fileError());

  access->fail = true;
  view.openFile();
  EXPECT_TRUE(view.fileError());
  EXPECT_EQ(errors.reports().size(), 1u);

  // Changing to compact is the reset used here: it clears the error although no further open has
  // succeeded.
  view.setCompact(true);
  EXPECT_FALSE(view.fileError());
}

TEST(MessageAttachmentViewModelTest, APosterInAnImageOrFileNeverPlaysInline) {
  View view;
  view.setAttachment(QVariant::fromValue(attachment({.kind = Kind::image})));
  view.playInline();
  EXPECT_FALSE(view.inlinePlaying());
}

}  // namespace
}  // namespace velmo::chats::media
