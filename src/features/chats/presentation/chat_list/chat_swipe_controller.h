#pragma once

#include "core/state/provider.h"

#include <QString>

#include <optional>

namespace velmo::chats {

// The one row whose actions are open (at most one at a time). It starts over, closed, when the
// session changes or the catalog's filter, query or archive view changes, and closes when its chat
// leaves the catalog.
class ChatSwipeController : public state::StateController<std::optional<QString>> {
 public:
  // Clears the state only when it holds `chatId`.
  void close(const QString& chatId);
  void closeAll();
  // A drag started on the row of `chatId`.
  void open(const QString& chatId);

 protected:
  std::optional<QString> build(state::Ref& ref) override;
};

extern const state::StateProvider<ChatSwipeController> chatSwipeProvider;

}  // namespace velmo::chats
