/*
 * Connects the history to one chat's providers by forwarding each call to a controller read from
 * the scope. The controller is looked up anew on each call and not kept, so calls go to the one
 * the scope gives at that moment. Saved windows leave as shared read-only copies and come back
 * through restoreWindow.
 */
#include "features/chats/presentation/conversation/provider_history_timeline.h"

#include "core/state/provider_scope.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_read_position_controller.h"
#include "features/chats/application/chat_timeline_controller.h"

namespace velmo::chats {

namespace {

class ProviderHistoryTimeline final : public HistoryTimeline {
 public:
  ProviderHistoryTimeline(state::ProviderScope& scope, QString chatId) : _scope(scope), _chatId(std::move(chatId)) {}

  std::shared_ptr<ChatTimelineController> timeline() const {
    return _scope.read(chatTimelineProvider(_chatId).controller());
  }
  ChatTimelineState state() const override { return timeline()->state(); }
  void loadOlder() override { timeline()->loadOlder(); }
  void loadNewer() override { timeline()->loadNewer(); }
  QCoro::Task<bool> loadAround(QString messageId) override { return timeline()->loadAround(std::move(messageId)); }
  QCoro::Task<void> refresh() override { return timeline()->refresh(); }
  Window captureWindow() override {
    auto window = timeline()->captureWindow();
    // Null when the controller has no window to give; restoreWindow answers false to that null.
    return window ? std::make_shared<const ChatTimelineWindow>(*window) : nullptr;
  }
  bool restoreWindow(const Window& window) override {
    if (!window) return false;
    // The cast is unchecked: `window` must come from captureWindow of this class, which stores a
    // ChatTimelineWindow.
    return timeline()->restoreWindow(*std::static_pointer_cast<const ChatTimelineWindow>(window));
  }
  void markVisibleThrough(QString messageId) override {
    _scope.read(chatReadPositionProvider(_chatId).controller())->markVisibleThrough(std::move(messageId));
  }

 private:
  state::ProviderScope& _scope;
  QString _chatId;
};

}  // namespace

std::unique_ptr<HistoryTimeline> providerHistoryTimeline(state::ProviderScope& scope, QString chatId) {
  return std::make_unique<ProviderHistoryTimeline>(scope, std::move(chatId));
}

}  // namespace velmo::chats
