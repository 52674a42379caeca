// velmo_chats_playback_screenshots <output folder>: renders the players offscreen with the real
// engine (no sound): a video playing with its controls over it, an audio player and a voice note
// with its waveform; at 1280 × 800 and 700 × 800, light and dark, English and Russian. The media
// are made here (ffmpeg's test pattern, a WAV tone). The grey bar in the lower half of the video
// is the pattern's own (it moves from frame to frame), not something drawn over the player.
#include "core/media/test_media.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/providers.h"
#include "core/theme/fonts.h"
#include "features/chats/application/media/playback/fake_playback_engine.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_import_providers.h"
#include "features/chats/presentation/media/media_playback_controller.h"
#include "screenshot/picture_look.h"
#include "screenshot/render_qml.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

#include <clocale>
#include <cmath>

// The macro refers to a statically linked QML plugin, so that the linker keeps it and the scene
// can import its module. It has to stand at global scope, outside the namespaces.
Q_IMPORT_QML_PLUGIN(Velmo_Chats_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

namespace {

using namespace Qt::StringLiterals;
using namespace velmo;
using namespace velmo::chats;
using namespace velmo::chats::media;

// Searches depth first through the visual children, so the first match on that path wins when a
// name occurs twice. A null start comes back as null through the first test.
QQuickItem* itemNamed(QQuickItem* item, const QString& name) {
  if (!item || item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = itemNamed(child, name)) return found;
  }
  return nullptr;
}

// Null covers a missing item as well as a property that is absent or holds another type, so
// callers need one check only.
MediaPlaybackController* controllerNamed(QQuickWindow& window, const QString& name) {
  QQuickItem* item = itemNamed(window.contentItem(), name);
  return item ? qvariant_cast<MediaPlaybackController*>(item->property("controller")) : nullptr;
}

// Builds its own scope and engine for each picture, so no player state passes from one picture to
// the next. The result is true only if the file was written and the players had become ready.
bool renderPicture(const QString& video, const QString& audio, QSize size, bool dark, bool russian, const QDir& folder,
                   QTextStream& out) {
  // Declared before the engine so that it outlives it. The null audio output keeps the tool
  // silent, and the fake lifecycle keeps the real window state from pausing the video.
  state::ProviderScope scope({
      mediaAudioOutputProvider.overrideWithValue(u"null"_s),
      platform::appLifecycleProvider.overrideWithValue(
          std::shared_ptr<platform::AppLifecycle>(std::make_shared<platform::FakeAppLifecycle>())),
      mediaPreviewFilesProvider.overrideWithValue(
          std::shared_ptr<MediaPreviewFiles>(std::make_shared<velmo::test::FakePreviewFiles>())),
      mediaPlaybackCoordinatorProvider.overrideWithValue(MediaPlaybackCoordinator::create()),
  });
  QQmlEngine engine;
  engine.addImportPath(u"qrc:/"_s);
  engine.setOutputWarningsToStandardError(false);
  services::attachProviderScope(engine, scope);
  screenshot::applyPictureLook(engine, dark, russian);
  QVariantList waveform;
  // The samples stay between 0.15 and 0.87: the sine part is at most 1 and the last factor runs
  // from 0.3 to 0.9, so the sum cannot pass 0.15 + 0.8 * 0.9.
  for (int i = 0; i < 60; ++i) waveform.push_back(0.15 + 0.8 * std::abs(std::sin(i * 0.37)) * (i % 7 + 3) / 10.0);
  engine.rootContext()->setContextProperty(
      u"playbackMedia"_s, QVariantMap{{u"video"_s, video}, {u"audio"_s, audio}, {u"waveform"_s, waveform}});
  bool prepared = true;
  screenshot::setBeforeGrab([&](QQuickWindow& window) {
    MediaPlaybackController* shown = controllerNamed(window, u"shot-video"_s);
    MediaPlaybackController* sound = controllerNamed(window, u"shot-audio"_s);
    MediaPlaybackController* voice = controllerNamed(window, u"shot-voice"_s);
    // The null checks come first, so the wait never touches a missing controller. The video must
    // be playing and past 0.3 s, as positions are in microseconds; the other two only need to be
    // ready.
    prepared = shown && sound && voice && velmo::test::processUntil([&] {
                 return shown->isPlaying() && shown->position() > 300'000 && sound->isReady() && voice->isReady();
               }, 15000);
    // The picture is still taken after this return, but the function then reports the failure.
    if (!prepared) return;
    // The video plays on; the audio player stands a little way in.
    sound->seekTo(0.3);
    voice->seekTo(0.55);
    // The result is ignored on purpose of the flow here: the grab goes ahead after at most 4 s
    // even if a position still reads 0.
    velmo::test::processUntil([&] { return sound->position() > 0 && voice->position() > 0; }, 4000);
  });
  const QString file = screenshot::pictureFileName(u"media-playback"_s, size, dark, russian);
  const bool written = screenshot::renderPictureToFile(
      engine, QUrl::fromLocalFile(QStringLiteral(VELMO_PLAYBACK_SCENE)), size,
      {}, folder, file, out);
  // The hook holds references to locals of this function, so it is replaced before they go out of
  // scope.
  screenshot::setBeforeGrab({});
  velmo::test::drainEvents();
  // Detached after the pending events have run and while both the engine and the scope still
  // exist.
  services::detachProviderScope(engine);
  if (!prepared) out << file << ": the players did not get ready\n";
  return written && prepared;
}

}  // namespace

int main(int argc, char** argv) {
  return screenshot::runScreenshotTool(
      argc, argv, u"velmo_chats_playback_screenshots <output folder>"_s,
      [](const QDir& folder, const QStringList&, QTextStream& out) {
        std::setlocale(LC_NUMERIC, "C");
        theme::registerBundledFonts();
        // Removes its folder when the callback returns, so the video and the tone last for all the
        // pictures and no longer.
        QTemporaryDir media;
        const QString video = media.filePath(u"pattern.mp4"_s);
        const QString audio = media.filePath(u"tone.wav"_s);
        const QString error = velmo::test::runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s,
                                                      u"testsrc2=size=640x360:rate=25:duration=20"_s, u"-c:v"_s,
                                                      u"mpeg4"_s, u"-q:v"_s, u"3"_s, video});
        // An empty string means that ffmpeg succeeded; anything else is its error text.
        if (!error.isEmpty()) {
          out << "ffmpeg: " << error << '\n';
          return false;
        }
        QFile tone(audio);
        if (!tone.open(QIODevice::WriteOnly)) return false;
        tone.write(velmo::test::wavBytes(8000, 8000 * 42));
        tone.close();
        bool ok = true;
        for (const QSize size : {QSize(1280, 800), QSize(700, 800)}) {
          for (bool dark : {false, true}) {
            // The call stands left of the &&, so a failed picture does not stop the later ones.
            // Two sizes, two themes and two languages make 8 pictures, and one failure is enough
            // to make the result false.
            for (bool russian : {false, true}) ok = renderPicture(video, audio, size, dark, russian, folder, out) && ok;
          }
        }
        return ok;
      });
}
