// velmo_chats_screenshots <output folder>: renders the chats page with an open demonstration
// conversation, and with its in-chat search open, at 1280 × 800 and 700 × 800, light and dark,
// English and Russian, over the demonstration chats with a pinned clock and zone.
#include "chats_fixture.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/data/mock_chat_repository.h"
#include "support/test_support.h"
#include "screenshot/render_qml.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>

namespace {

using velmo::test::ShellHarness;

struct Shot {
  QString name;
  QString chatId;
  QString location;
};

bool render(const Shot& shot, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  const QString file = QStringLiteral("%1-%2x%3-%4-%5.png")
                           .arg(shot.name)
                           .arg(size.width())
                           .arg(size.height())
                           .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                           .arg(russian ? QStringLiteral("ru") : QStringLiteral("en"));
  ShellHarness::Options options;
  options.themeSettings.preference = dark ? velmo::theme::ThemePreference::dark : velmo::theme::ThemePreference::light;
  options.language = russian ? velmo::theme::LanguagePreference::russian : velmo::theme::LanguagePreference::english;
  options.realWindowManager = false;
  options.load = false;
  auto clock = std::make_shared<velmo::FakeClock>(velmo::test::chatsFixtureNow());
  auto repository = std::make_shared<velmo::chats::MockChatRepository>(QStringLiteral("Ada Lovelace"), true, *clock);
  ShellHarness harness(velmo::test::chatsShellOptions(options, repository, clock));
  harness.openSession();
  harness.router().go(shot.location);
  // The chat's timeline is kept by the scope: load it before the picture, so that it shows the
  // history rather than its spinner.
  auto timeline = harness.scope().read(velmo::chats::chatTimelineProvider(shot.chatId).controller());
  velmo::test::processUntil([&] { return timeline->state().loaded; });
  harness.settle();
  const auto result = velmo::screenshot::renderQmlToImage(harness.engine(), velmo::app::AppRoot::mainQml, size);
  const QStringList warnings = harness.warnings() + result.warnings;
  for (const QString& warning : warnings) out << file << ": " << warning << '\n';
  if (!result.ok()) {
    out << file << ": " << result.error << '\n';
    return false;
  }
  const QString path = folder.filePath(file);
  if (!result.image.save(path, "PNG")) {
    out << "could not write " << path << '\n';
    return false;
  }
  out << path << '\n';
  return warnings.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QTextStream out(stdout);
  if (argc != 2) {
    out << "usage: velmo_chats_screenshots <output folder>\n";
    return 2;
  }
  QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) {
    out << "could not create " << folder.path() << '\n';
    return 1;
  }
  const QList<Shot> shots{
      {QStringLiteral("conversation"), QStringLiteral("irva"), QStringLiteral("/chats/irva")},
      {QStringLiteral("conversation-search"), QStringLiteral("team"), QStringLiteral("/chats/team?search=1")},
  };
  bool ok = true;
  for (const Shot& shot : shots) {
    for (QSize size : {QSize(1280, 800), QSize(700, 800)}) {
      for (bool dark : {false, true}) {
        for (bool russian : {false, true}) ok = render(shot, size, dark, russian, folder, out) && ok;
      }
    }
  }
  return ok ? 0 : 1;
}
