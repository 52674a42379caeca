#pragma once

// The whole main window with the chats screen and the profile page over an in-memory repository
// holding the demonstration chats, a pinned clock and a pinned time zone.

#include "app/shell_harness.h"
#include "core/time/date_time.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class QQuickItem;

namespace velmo::chats {
class MockChatRepository;
}

namespace velmo::test {

// 10 June 2026, 12:00 in Berlin.
DateTime chatsFixtureNow();

struct ChatsFixtureOptions {
  ShellHarness::Options shell{};
  bool examples = true;
};

// The options of a ShellHarness that shows the chats screen over the fixture's repository (none:
// the application's own, stored in the vault of the signed-in account).
// `clock` must outlive the repository.
ShellHarness::Options chatsShellOptions(ShellHarness::Options base, std::shared_ptr<chats::MockChatRepository> repository,
                                        std::shared_ptr<const Clock> clock);

class ChatsFixture {
 public:
  explicit ChatsFixture(ChatsFixtureOptions options = {});
  // Ends the window, then lets the history's waits for a frame end run out (they give up after
  // a quarter of a second without frames), so no wait is left suspended when the test ends.
  ~ChatsFixture();
  ShellHarness& shell() { return *_shell; }
  chats::MockChatRepository& repository() { return *_repository; }

 private:
  std::shared_ptr<FakeClock> _clock;
  std::shared_ptr<chats::MockChatRepository> _repository;
  std::unique_ptr<ShellHarness> _shell;
};

// Waits up to `timeoutMs` for a shown item of that objectName to appear / to be gone.
bool waitVisible(ShellHarness& shell, const QString& name, int timeoutMs = 3000);
bool waitGone(ShellHarness& shell, const QString& name, int timeoutMs = 3000);

// Every item under `item` (at any depth) with that objectName, in tree order.
QList<QQuickItem*> itemsNamed(QQuickItem* item, const QString& name);

// The scene point of the middle character of the first `text` in the message block texts of `tile`.
std::optional<QPointF> pointOf(QQuickItem* tile, const QString& text);

}  // namespace velmo::test
