/*
 * Builds the shell options and the fixture for tests that show the whole chats interface, and
 * offers helpers to wait for items and find them. One time zone serves both the fixed clock and
 * the provider override, so displayed times do not depend on the machine. The fixture creates the
 * clock, the repository and the shell in that order, and takes the shell down first.
 */
#include "chats_fixture.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocument>

#include "core/platform/platform_providers.h"
#include "core/state/ref.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/chats_screen/chats_qml_plugins.h"
#include "support/test_support.h"

#include <QtQml/qqmlextensionplugin.h>

// A QML module linked statically has to be referenced by name, or the linker may leave its plugin
// out and the import fails at run time.
Q_IMPORT_QML_PLUGIN(Velmo_CallsPlugin)

namespace velmo::test {

namespace {
const QTimeZone kBerlin("Europe/Berlin");
}

DateTime chatsFixtureNow() {
  // Milliseconds times 1000 gives microseconds. Berlin is on summer time in June, so 12:00 there
  // is 10:00 UTC.
  return DateTime::fromMicrosecondsSinceEpoch(
      QDateTime(QDate(2026, 6, 10), QTime(12, 0), kBerlin).toMSecsSinceEpoch() * 1000);
}

ShellHarness::Options chatsShellOptions(ShellHarness::Options base, std::shared_ptr<chats::MockChatRepository> repository,
                                        std::shared_ptr<const Clock> clock) {
  base.screens.set(QStringLiteral("ChatsScreen"), {QUrl(QStringLiteral("qrc:/Velmo/Chats/ChatsScreen.qml")), {}});
  base.screens.set(QStringLiteral("SavedMessagesScreen"),
                   {QUrl(QStringLiteral("qrc:/Velmo/Chats/SavedMessagesScreen.qml")), {}});
  base.screens.set(QStringLiteral("ContactPickerScreen"), {QUrl(QStringLiteral("qrc:/Velmo/Chats/Directory/ContactPickerScreen.qml")), {}});
  base.screens.set(QStringLiteral("ProfileScreen"), {QUrl(QStringLiteral("qrc:/Velmo/Chats/Profile/ProfileScreen.qml")), {}});
  if (repository) {
    // The lambda holds its own shared pointer, so the repository lives at least as long as the
    // override. Without a repository no override is added.
    base.overrides.push_back(chats::chatRepositoryProvider.overrideWith(
        [repository](state::Ref&) -> std::shared_ptr<chats::ChatRepository> { return repository; }));
  }
  base.overrides.push_back(chats::chatClockProvider.overrideWithValue(clock));
  base.overrides.push_back(platform::timeZoneProvider.overrideWithValue(
      std::shared_ptr<const platform::TimeZoneService>(std::make_shared<platform::FixedTimeZone>(kBerlin))));
  return base;
}

ChatsFixture::ChatsFixture(ChatsFixtureOptions options)
    : _clock(std::make_shared<FakeClock>(chatsFixtureNow())),
      _repository(std::make_shared<chats::MockChatRepository>(QStringLiteral("Ada Lovelace"), options.examples, *_clock)) {
  _shell = std::make_unique<ShellHarness>(chatsShellOptions(std::move(options.shell), _repository, _clock));
}

ChatsFixture::~ChatsFixture() {
  // The window goes first, while the repository and the clock are still there for any work that
  // ends during the wait.
  _shell.reset();
  QElapsedTimer waited;
  waited.start();
  processUntil([&] { return waited.elapsed() > 400; }, 1000);
}

bool waitVisible(ShellHarness& shell, const QString& name, int timeoutMs) {
  return processUntil([&] { return shell.visibleItem(name) != nullptr; }, timeoutMs);
}

bool waitGone(ShellHarness& shell, const QString& name, int timeoutMs) {
  // An item that was never shown also counts as gone, so wait for it to appear first if that
  // matters.
  return processUntil([&] { return shell.visibleItem(name) == nullptr; }, timeoutMs);
}

QList<QQuickItem*> itemsNamed(QQuickItem* item, const QString& name) {
  QList<QQuickItem*> found;
  if (!item) return found;
  for (QQuickItem* child : item->childItems()) {
    // A match is still searched for further matches inside it, and hidden items are included.
    if (child->objectName() == name) found << child;
    found << itemsNamed(child, name);
  }
  return found;
}

std::optional<QPointF> pointOf(QQuickItem* tile, const QString& text) {
  for (QQuickItem* edit : itemsNamed(tile, QStringLiteral("message-block-text"))) {
    auto* doc = edit->property("textDocument").value<QQuickTextDocument*>();
    const QTextCursor found = doc ? doc->textDocument()->find(text) : QTextCursor();
    // The text must lie within one block; a block without it is passed over, and no match in any
    // block gives nullopt.
    if (found.isNull()) continue;
    QRectF rect;
    // For a five-letter text that starts at position 10, the point is taken at 10 + 5 / 2 = 12.
    QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect),
                              Q_ARG(int, int(found.selectionStart() + text.size() / 2)));
    return edit->mapToScene(rect.center());
  }
  return std::nullopt;
}

}  // namespace velmo::test
