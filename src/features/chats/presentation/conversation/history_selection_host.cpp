/*
 * Lets commands on selected messages run through the message tile interface with no tile behind
 * them. The factory fills one host with the model, the view and the scope: dialogs open from the
 * view, snack bars leave through a signal of the model, and copied text is written through the
 * scope. Tile data, the emoji picker and the menu answer empty at once.
 */
#include "features/chats/presentation/conversation/history_selection_host.h"

#include "features/chats/presentation/conversation/conversation_history_model.h"
#include "features/chats/presentation/message_actions/forward_destination_dialog.h"
#include "features/chats/presentation/message_actions/message_action_engine.h"
#include "features/chats/presentation/message_actions/message_popups.h"

#include <QPointer>

namespace velmo::chats {

namespace {

class HistorySelectionHost final : public MessageActionTile {
 public:
  // These turn null when their objects are destroyed while the host is still held; `scope` is a
  // plain pointer and must outlive its use here.
  QPointer<ConversationHistoryModel> model;
  QPointer<QQuickItem> view;
  state::ProviderScope* scope = nullptr;

  bool isMounted() const override { return model && view && view->window(); }
  std::optional<MessageTileData> tileData() const override { return std::nullopt; }
  QCoro::Task<bool> confirmRemoval(MessageRemovalKind kind) override { return confirmMessageRemoval(view, kind); }
  QCoro::Task<std::optional<QString>> chooseForwardDestination() override {
    // Qualified because the member of the same name hides the free function.
    return velmo::chats::chooseForwardDestination(view);
  }
  QCoro::Task<std::optional<QString>> pickEmoji() override { co_return std::nullopt; }
  QCoro::Task<std::optional<MessageMenuChoice>> openMenu(QList<MessageCommand>, std::optional<QPointF>) override {
    co_return std::nullopt;
  }
  void copyToClipboard(const QString& text) override {
    if (scope) writeClipboardText(*scope, text);
  }
  void showSnackBar(const l10n::LocalizedText& text) override {
    if (model) emit model->snackBarRequested(text.en, text.ru);
  }
};

}  // namespace

std::shared_ptr<MessageActionTile> historySelectionHost(ConversationHistoryModel* model, QQuickItem* view,
                                                        state::ProviderScope* scope) {
  auto host = std::make_shared<HistorySelectionHost>();
  host->model = model;
  host->view = view;
  host->scope = scope;
  return host;
}

}  // namespace velmo::chats
