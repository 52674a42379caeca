/*
 * Drives the composer of an opened conversation into one of six voice note states and hands the
 * window to the caller's save function. renderComposerVoice installs a fake recorder through
 * provider overrides, finds the composer's model through the item's property, and lets
 * enterVoiceState replay the gesture and the speech that lead to the state. The fake must outlive
 * the harness, and its time moves on only as the code here tells it to, also while the recording
 * is cancelled at the end.
 */
#include "composer/fake_voice_recording.h"

#include "composer_voice_screenshots.h"

#include "chats_fixture.h"
#include "screenshot_window.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/composer/composer_controller.h"
#include "features/chats/presentation/composer/message_composer_model.h"

#include <QQuickItem>

namespace velmo::test {

namespace {

// Brings the composer into `state`; false when it did not get there.
bool enterVoiceState(const QString& state, chats::MessageComposerModel& model, FakeVoiceRecording& voice) {
  chats::ComposerController& composer = *model.controller();
  // These three states begin with a held press; the other three start from the record button
  // without holding it.
  const bool held = state == QLatin1String("holding") || state == QLatin1String("sliding") ||
                    state == QLatin1String("too-short");
  if (held) {
    model.holdVoice();
  } else {
    model.recordOrSend();
  }
  // Recording starts asynchronously, and speech or a gesture sent before it runs would not belong
  // to the note.
  if (!processUntil([&] { return composer.recording(); })) return false;
  if (state == QLatin1String("holding")) {
    voice.speak(700);
  } else if (state == QLatin1String("sliding")) {
    voice.speak(4200);
    model.moveVoice(QPointF(-35, -35));
  } else if (state == QLatin1String("too-short")) {
    // 500 ms of speech and then a release makes the press too short; the clock moves on by another
    // 300 before the composer is expected to be inactive.
    voice.speak(500);
    model.releaseVoice();
    voice.advance(300);
    return processUntil([&] { return !composer.voiceActive(); });
  } else if (state == QLatin1String("locked")) {
    voice.speak(6300);
  } else if (state == QLatin1String("paused")) {
    voice.speak(4800);
    await(composer.voice()->controller()->togglePause());
    return composer.voice()->controller()->phase() == chats::VoiceRecordingPhase::paused;
  } else if (state == QLatin1String("review")) {
    voice.speak(5200);
    model.reviewVoice();
    return processUntil([&] { return composer.hasReviewDraft(); });
  }
  return true;
}

}  // namespace

QStringList composerVoiceStates() {
  return {QStringLiteral("holding"), QStringLiteral("sliding"), QStringLiteral("locked"),
          QStringLiteral("paused"),  QStringLiteral("review"),  QStringLiteral("too-short")};
}

bool renderComposerVoice(const QString& state, ShellHarness::Options options,
                         const std::function<bool(ShellHarness&)>& save, QTextStream& out) {
  FakeVoiceRecording voice;
  // The name before :: is looked up among namespaces and types, so the QString parameter called
  // state does not hide the state namespace here.
  for (state::Override& override : voice.overrides()) options.overrides.push_back(std::move(override));
  auto clock = std::make_shared<FakeClock>(chatsFixtureNow());
  auto repository = std::make_shared<chats::MockChatRepository>(QStringLiteral("Ada Lovelace"), true, *clock);
  bool clean = false;
  {
    ShellHarness harness(chatsShellOptions(std::move(options), repository, clock));
    openLoadedChat(harness, QStringLiteral("irva"));
    processUntil([&] { return harness.visibleItem(QStringLiteral("message-editor")) != nullptr; });
    harness.settle();
    QQuickItem* composerItem = harness.visibleItem(QStringLiteral("message-composer"));
    auto* model = composerItem ? qobject_cast<chats::MessageComposerModel*>(composerItem->property("model").value<QObject*>())
                               : nullptr;
    if (!model || !model->controller()) {
      out << "composer-voice-" << state << ": no composer\n";
      return false;
    }
    if (!enterVoiceState(state, *model, voice)) {
      out << "composer-voice-" << state << ": the composer did not get there\n";
      return false;
    }
    harness.settle();
    processUntil([] { return false; }, 300);  // let the panel and the notice finish their entry
    harness.settle();
    clean = save(harness);
    // Cancels whatever the state left running while the model still exists; the fake's time then
    // moves on so that work waiting on it can finish.
    model->cancelVoice();
    voice.advance(500);
  }
  drainEvents();
  voice.advance(500);
  return clean;
}

}  // namespace velmo::test
