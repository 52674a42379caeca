// Voice notes in the whole main window over the demonstration chats, the recorder a fake: the
// notice of a press released too early sits above the composer at the desktop and the narrow
// width, and a voice note in the chat shows as a row with its waveform and duration.
#include "fake_voice_recording.h"

#include "features/chats/presentation/chats_fixture.h"

#include "features/chats/application/chat_providers.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/composer/composer_controller.h"
#include "features/chats/presentation/composer/message_composer_model.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace velmo::test {
namespace {

struct VoiceWindow {
  // `seed` adds to the chats before the session opens.
  explicit VoiceWindow(QSize size, const std::function<void(chats::MockChatRepository&)>& seed = {})
      : fixture(options(size, voice)) {
    if (seed) seed(fixture.repository());
    fixture.shell().openSession();
    fixture.shell().router().go(QStringLiteral("/chats/irva"));
    auto timeline = fixture.shell().scope().read(chats::chatTimelineProvider(QStringLiteral("irva")).controller());
    processUntil([&] { return timeline->state().loaded; });
    waitVisible(fixture.shell(), QStringLiteral("message-editor"));
    fixture.shell().settle();
    QQuickItem* composer = fixture.shell().visibleItem(QStringLiteral("message-composer"));
    model = composer ? qobject_cast<chats::MessageComposerModel*>(composer->property("model").value<QObject*>()) : nullptr;
  }
  ~VoiceWindow() {
    if (model) model->cancelVoice();
    voice.advance(500);
  }

  static ChatsFixtureOptions options(QSize size, const FakeVoiceRecording& voice) {
    ChatsFixtureOptions options;
    options.shell.size = size;
    options.shell.overrides = voice.overrides();
    return options;
  }

  ShellHarness& shell() { return fixture.shell(); }
  QRectF sceneBox(const QString& name) {
    QQuickItem* item = shell().visibleItem(name);
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
  }

  FakeVoiceRecording voice;  // outlives the window
  ChatsFixture fixture;
  chats::MessageComposerModel* model = nullptr;
};

TEST(ComposerVoiceScreenTest, TheTooShortNoticeSitsAboveTheComposerAtBothWidths) {
  for (const QSize size : {QSize(1280, 800), QSize(700, 800)}) {
    SCOPED_TRACE(size.width());
    VoiceWindow window(size);
    ASSERT_NE(window.model, nullptr);
    window.model->holdVoice();
    ASSERT_TRUE(processUntil([&] { return window.model->controller()->recording(); }));
    window.voice.speak(500);
    window.model->releaseVoice();
    window.voice.advance(300);
    ASSERT_TRUE(waitVisible(window.shell(), QStringLiteral("snack-bar")));
    QQuickItem* bar = window.shell().visibleItem(QStringLiteral("snack-bar"));
    QStringList texts;
    for (QQuickItem* child : bar->childItems()) texts << child->property("text").toString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Recording too short. Record a voice message at least 1 second long.")))
        << texts.join(u'|').toStdString();
    // The bar moves to its place over a short animation.
    const QRectF composer = window.sceneBox(QStringLiteral("message-composer"));
    ASSERT_FALSE(composer.isEmpty());
    ASSERT_TRUE(processUntil([&] { return window.sceneBox(QStringLiteral("snack-bar")).bottom() <= composer.top(); }, 2000))
        << "bar bottom " << window.sceneBox(QStringLiteral("snack-bar")).bottom() << ", composer top " << composer.top();
    const QRectF box = window.sceneBox(QStringLiteral("snack-bar"));
    EXPECT_GE(box.left(), 0);
    EXPECT_LE(box.right(), size.width());
    EXPECT_TRUE(window.shell().warnings().isEmpty()) << window.shell().warnings().join('\n').toStdString();
  }
}

// A voice note of 4.2 s sent into the chat (through the timeline, as the attachment store needs
// the vault): the history shows it as a voice row that reads from zero to its own duration, with
// its levels as the waveform and no seeking before it plays.
TEST(ComposerVoiceScreenTest, ASentVoiceNoteShowsItsWaveformAndDuration) {
  QList<double> levels;
  for (int i = 0; i < 42; ++i) levels << (i % 7) / 6.0;
  chats::MessageAttachment::Fields fields;
  fields.kind = chats::MessageAttachmentKind::voice;
  fields.name = QStringLiteral("velmo-voice.m4a");
  fields.mimeType = QStringLiteral("audio/mp4");
  fields.sizeBytes = 34'000;
  fields.durationSeconds = 4.2;
  fields.waveform = chats::VoiceWaveform(levels, 4.2);
  VoiceWindow window(QSize(1280, 800), [&](chats::MockChatRepository& chats) {
    await(chats.sendText(QStringLiteral("irva"), QStringLiteral("recorded-note"), {}, {},
                         chats::MessageAttachment::create(fields)));
  });
  ASSERT_TRUE(waitVisible(window.shell(), QStringLiteral("inline-audio-status")));
  window.shell().settle();
  QQuickItem* status = window.shell().visibleItem(QStringLiteral("inline-audio-status"));
  EXPECT_EQ(status->property("text").toString(), QStringLiteral("0:00 / 0:04"));
  QQuickItem* timeline = window.shell().visibleItem(QStringLiteral("inline-audio-timeline"));
  ASSERT_NE(timeline, nullptr);
  QList<double> samples;
  for (const QVariant& sample : timeline->property("samples").value<QVariantList>()) samples << sample.toDouble();
  EXPECT_EQ(samples, levels);
  EXPECT_GT(timeline->property("barCount").toInt(), 0);
  EXPECT_FALSE(timeline->property("seekEnabled").toBool());
  EXPECT_EQ(window.shell().visibleItem(QStringLiteral("inline-audio-title")), nullptr) << "a voice note has no title";
  EXPECT_TRUE(window.shell().warnings().isEmpty()) << window.shell().warnings().join('\n').toStdString();
}


// From the keyboard: Space on the record button records (locked), Space on "Cancel" ends it, and
// the keyboard comes back to the composer's editor rather than staying on the hidden button, for
// a recording and for a finished one under review.
TEST(ComposerVoiceScreenTest, CancellingARecordingFromTheKeyboardHandsTheKeyboardBackToTheEditor) {
  VoiceWindow window(QSize(1280, 800));
  ASSERT_NE(window.model, nullptr);
  ShellHarness& shell = window.shell();
  ASSERT_TRUE(shell.activate());
  const auto press = [&](const QString& name) {
    QQuickItem* item = shell.visibleItem(name);
    if (!item) return false;
    item->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(shell.window(), Qt::Key_Space);
    return true;
  };
  const auto editorFocused = [&] {
    QQuickItem* focused = shell.window()->activeFocusItem();
    return focused && focused->objectName() == QStringLiteral("message-editor") && focused->isVisible();
  };
  const auto focusedName = [&] {
    QQuickItem* focused = shell.window()->activeFocusItem();
    return focused ? focused->objectName() + QLatin1Char(' ') + QString::fromLatin1(focused->metaObject()->className())
                   : QStringLiteral("(none)");
  };
  for (const bool review : {false, false, true}) {
    SCOPED_TRACE(review ? "under review" : "recording");
    ASSERT_TRUE(press(QStringLiteral("record-voice")));
    ASSERT_TRUE(processUntil([&] { return window.model->controller()->recording(); }));
    window.voice.speak(1500);
    if (review) {
      ASSERT_TRUE(press(QStringLiteral("voice-listen")));
      window.voice.advance(300);
      ASSERT_TRUE(waitVisible(shell, QStringLiteral("voice-review")));
    }
    ASSERT_TRUE(press(QStringLiteral("cancel-voice")));
    window.voice.advance(300);
    ASSERT_TRUE(waitGone(shell, QStringLiteral("composer-voice-panel")));
    EXPECT_TRUE(processUntil(editorFocused)) << focusedName().toStdString();
  }
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
