// The media module as the program meets it: this test program links only the interfaces and the
// loader, as the application does, and takes players, engines and recorders from the module of the
// build folder. Their classes must be the program's own (qobject_cast, signals across the module's
// border), a module must be found beside a copied program and in its install folder, and a missing
// or foreign module must fail with a clear error.
#include "core/media/media_module.h"
#include "core/media/test_media.h"
#include "support/test_support.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <clocale>

namespace velmo::media {
namespace {

using test::await;
using test::processUntil;

// Where the module that holds `factories` was loaded from.
QString loadedFrom(const detail::MediaModuleFactories& factories) {
  Dl_info info{};
  if (::dladdr(&factories, &info) == 0 || info.dli_fname == nullptr) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
}

// The messages Qt logs while it lives.
class LogCapture {
 public:
  LogCapture() {
    _lines = {};
    _previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtWarningMsg) _lines << text;
    });
  }
  ~LogCapture() { qInstallMessageHandler(_previous); }
  QString text() const { return _lines.join(QLatin1Char('\n')); }

 private:
  static inline QStringList _lines;
  QtMessageHandler _previous = nullptr;
};

TEST(MediaModule, ItsPlayersEnginesAndRecordersAreOfTheProgramsOwnClasses) {
  std::setlocale(LC_NUMERIC, "C");
  QTemporaryDir folder;
  const QString tone = folder.filePath(QStringLiteral("tone.wav"));
  {
    QFile file(tone);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::wavBytes(8000, 8000 * 2));
  }

  std::unique_ptr<MediaPlayer> player =
      createMediaPlayer({{QStringLiteral("vo"), QStringLiteral("null")}, {QStringLiteral("ao"), QStringLiteral("null")}});
  EXPECT_TRUE(isMediaModuleLoaded());
  EXPECT_EQ(qobject_cast<MediaPlayer*>(player.get()), player.get());
  await(player->dispose());

  // The engine's signals, emitted inside the module, reach a connection made here.
  auto timers = std::make_shared<async::QtTimerService>();
  std::unique_ptr<MediaPlaybackEngine> audio =
      createPlaybackEngine({false, QStringLiteral("null"), timers, VideoOutput::Path::Software});
  ASSERT_EQ(qobject_cast<MediaPlaybackEngine*>(audio.get()), audio.get());
  qint64 reported = 0;
  QObject::connect(audio.get(), &MediaPlaybackEngine::durationChanged, [&](qint64 duration) { reported = duration; });
  await(audio->open(tone));
  ASSERT_TRUE(processUntil([&] { return reported > 0; }, 8000));
  EXPECT_NEAR(double(reported), 2e6, 1e5);
  EXPECT_EQ(audio->videoOutput(), nullptr);
  await(audio->dispose());

  std::unique_ptr<MediaPlaybackEngine> video =
      createPlaybackEngine({true, QStringLiteral("null"), timers, VideoOutput::Path::Software});
  QObject* output = video->videoOutput();
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(qobject_cast<VideoOutput*>(output), output);
  await(video->dispose());

  std::unique_ptr<AudioRecorder> recorder = createMicrophoneRecorder();
  ASSERT_NE(recorder, nullptr);
  EXPECT_TRUE(await(recorder->hasPermission()));
  await(recorder->dispose());
  test::drainEvents();
}

TEST(MediaModule, IsFoundBesideACopiedProgramAndInItsInstallFolder) {
  const QString built = QFileInfo(QStringLiteral(VELMO_MEDIA_MODULE_BUILT)).canonicalFilePath();
  ASSERT_FALSE(built.isEmpty());
  QTemporaryDir folder;

  // A program folder copied elsewhere, the module beside the program.
  const QString copied = folder.filePath(QStringLiteral("copied"));
  ASSERT_TRUE(QDir().mkpath(copied));
  const QStringList besideCandidates = detail::mediaModuleCandidates(copied);
  ASSERT_TRUE(QFile::copy(built, besideCandidates.at(0)));
  EXPECT_EQ(loadedFrom(detail::openMediaModule(besideCandidates)), QFileInfo(besideCandidates.at(0)).canonicalFilePath());

  // An installed program: bin/ holds the program, the module lies in the library folder beside it.
  const QString bin = folder.filePath(QStringLiteral("installed/bin"));
  ASSERT_TRUE(QDir().mkpath(bin));
  const QStringList installedCandidates = detail::mediaModuleCandidates(bin);
  const QString installed = installedCandidates.at(1);
  EXPECT_FALSE(installed.startsWith(bin + QLatin1Char('/')));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(installed).absolutePath()));
  ASSERT_TRUE(QFile::copy(built, installed));
  EXPECT_EQ(loadedFrom(detail::openMediaModule(installedCandidates)), QFileInfo(installed).canonicalFilePath());
}

TEST(MediaModule, AMissingOrForeignModuleIsAClearErrorThatSaysWhereItLooked) {
  QTemporaryDir folder;
  const QString missing = folder.filePath(QStringLiteral("libvelmo_media.so"));
  // A library that is no media module: the dynamic loader opens it, but it has no entry.
  const QString foreign = QStringLiteral("libz.so.1");
  LogCapture log;
  try {
    detail::openMediaModule({missing, foreign});
    FAIL() << "a module was opened";
  } catch (const MediaModuleError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Media support could not be loaded"));
  }
  EXPECT_TRUE(log.text().contains(missing + QStringLiteral(": no such file"))) << log.text().toStdString();
  EXPECT_TRUE(log.text().contains(foreign + QStringLiteral(": no media module entry"))) << log.text().toStdString();
}

}  // namespace
}  // namespace velmo::media
