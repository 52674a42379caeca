// velmo_chats_screenshots <output folder>: renders the chats page with an open demonstration
// conversation, and with its in-chat search open, at 1280 × 800 and 700 × 800, light and dark,
// English and Russian, over the demonstration chats with a pinned clock and zone.
#include "chats_fixture.h"
#include "message_fixture.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/message_refs.h"
#include "support/test_support.h"
#include "screenshot/render_qml.h"

#include <QDir>
#include <QTextStream>

namespace {

using velmo::test::ShellHarness;

struct Shot {
  QString name;
  QString chatId;
  QString location;
};

bool render(const Shot& shot, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  const QString file = velmo::screenshot::pictureFileName(shot.name, size, dark, russian);
  ShellHarness::Options options;
  options.themeSettings.preference = dark ? velmo::theme::ThemePreference::dark : velmo::theme::ThemePreference::light;
  options.language = russian ? velmo::theme::LanguagePreference::russian : velmo::theme::LanguagePreference::english;
  options.realWindowManager = false;
  options.load = false;
  auto clock = std::make_shared<velmo::FakeClock>(velmo::test::chatsFixtureNow());
  auto repository = std::make_shared<velmo::chats::MockChatRepository>(QStringLiteral("Ada Lovelace"), true, *clock);
  ShellHarness harness(velmo::test::chatsShellOptions(options, repository, clock));
  harness.openSession();
  if (shot.chatId == velmo::test::kFormattingChatId) {
    velmo::test::seedFormattingChat(*repository, clock->now().microsecondsSinceEpoch() / 1'000'000);
  }
  harness.router().go(shot.location);
  // The chat's timeline is kept by the scope: load it before the picture, so that it shows the
  // history rather than its spinner.
  auto timeline = harness.scope().read(velmo::chats::chatTimelineProvider(shot.chatId).controller());
  velmo::test::processUntil([&] { return timeline->state().loaded; });
  harness.settle();
  return velmo::screenshot::renderPictureToFile(harness.engine(), velmo::app::AppRoot::mainQml, size, harness.warnings(),
                                                 folder, file, out);
}

// MessageBody on its own (as the chat preview shows it): every block kind and style in one text.
bool renderBody(QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  using namespace velmo::chats;
  ShellHarness::Options options;
  options.themeSettings.preference = dark ? velmo::theme::ThemePreference::dark : velmo::theme::ThemePreference::light;
  options.language = russian ? velmo::theme::LanguagePreference::russian : velmo::theme::LanguagePreference::english;
  options.realWindowManager = false;
  options.load = false;
  ShellHarness harness(options);
  const QString text = QStringLiteral(
      "Bold and code, a hidden part and https://velmo.example.\nconst x = 1;\nA quoted line\nwith two lines.");
  const FormattedMessageText formatted(
      text, {TextEntity(TextEntityType::bold, 0, 4), TextEntity(TextEntityType::code, 9, 4),
             TextEntity(TextEntityType::spoiler, 17, 11), TextEntity::codeBlock(text.indexOf(QStringLiteral("const")), 12, QStringLiteral("js")),
             TextEntity::blockquote(text.indexOf(QStringLiteral("A quoted")), text.size() - text.indexOf(QStringLiteral("A quoted")))});
  const velmo::screenshot::RenderResult result = velmo::screenshot::renderQmlToImage(
      harness.engine(), QUrl::fromLocalFile(QStringLiteral(VELMO_MESSAGE_BODY_SCENE)), size,
      {{QStringLiteral("formattedText"), QVariant::fromValue(FormattedTextRef{formatted})}});
  const QString file = velmo::screenshot::pictureFileName(QStringLiteral("message-body"), size, dark, russian);
  if (!result.ok() || !result.warnings.isEmpty()) {
    out << file << ": " << result.error << "\n" << result.warnings.join(u'\n') << "\n";
    return false;
  }
  const bool saved = result.image.save(folder.filePath(file));
  out << folder.filePath(file) << "\n";
  return saved;
}

bool renderAll(const QDir& folder, const QStringList& only, QTextStream& out) {
  const QList<Shot> shots{
      {QStringLiteral("conversation"), QStringLiteral("irva"), QStringLiteral("/chats/irva")},
      {QStringLiteral("conversation-search"), QStringLiteral("team"), QStringLiteral("/chats/team?search=1")},
      {QStringLiteral("conversation-formatting"), velmo::test::kFormattingChatId, QStringLiteral("/chats/saved")},
      {QStringLiteral("conversation-group"), QStringLiteral("team"), QStringLiteral("/chats/team")},
  };
  bool ok = true;
  if (only.isEmpty() || only.contains(QStringLiteral("message-body"))) {
    for (bool dark : {false, true}) {
      for (bool russian : {false, true}) ok = renderBody(QSize(560, 320), dark, russian, folder, out) && ok;
    }
  }
  for (const Shot& shot : shots) {
    // Further arguments name the pictures to render; none renders all.
    if (!only.isEmpty() && !only.contains(shot.name)) continue;
    for (QSize size : {QSize(1280, 800), QSize(700, 800)}) {
      for (bool dark : {false, true}) {
        for (bool russian : {false, true}) ok = render(shot, size, dark, russian, folder, out) && ok;
      }
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  return velmo::screenshot::runScreenshotTool(argc, argv, QStringLiteral("velmo_chats_screenshots <output folder>"),
                                              renderAll);
}
