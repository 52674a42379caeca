#pragma once

// Every service of the chat engine, reached through a provider of the application's root scope.
// Kept providers live from their first read until the scope ends; the preview, read-position,
// message-search and shared-media families are disposed when no screen reads them. Everything
// that watches the session is rebuilt for a new account; per-chat providers also start over when
// their chat's conversation version moves (the chat was deleted or opened anew).

#include "core/session/client_session.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "features/chats/application/chat_catalog_controller.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_message_search_controller.h"
#include "features/chats/application/chat_read_position_controller.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/application/chat_timeline_controller.h"
#include "features/chats/application/directory_controller.h"
#include "features/chats/application/shared_media_controller.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/chat_repository.h"
#include "features/chats/domain/chat_summary.h"
#include "features/chats/domain/directory_records.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::chats {

// The width of the chat list pane in logical pixels, or none for the default width. In memory
// only, watching nothing: it survives sign-out and sign-in. The chats screen sets it.
class ChatLayoutController : public state::StateController<std::optional<double>> {
 public:
  using state::StateController<std::optional<double>>::setState;

 protected:
  std::optional<double> build(state::Ref&) override { return std::nullopt; }
};

// The chat repository of the session: without a session an in-memory engine (no demonstration
// chats, no vault); with one the stored repository of that account over a fresh engine (seeded
// with the demonstration chats when the session asks for examples). The same object serves as
// the DirectoryRepository. The repository of each build is closed when the build goes.
extern const state::Provider<std::shared_ptr<ChatRepository>> chatRepositoryProvider;
// What chatRepositoryProvider builds; an override that adds to the session's repository starts here.
std::shared_ptr<ChatRepository> buildChatRepository(state::Ref& ref);

extern const state::StateProvider<ChatCatalogController> chatCatalogProvider;
// Chat id → that chat's timeline, kept.
extern const state::StateProviderFamily<QString, ChatTimelineController> chatTimelineProvider;
extern const state::StateProvider<ChatCompositionController> chatCompositionProvider;
extern const state::StateProvider<ChatDraftsController> chatDraftsProvider;
// Chat id → the newest 8 messages, newest first, for the chat preview; auto-disposed.
extern const state::AsyncProviderFamily<QString, MessagePage> chatPreviewProvider;
extern const state::StateProvider<ChatLayoutController> chatLayoutProvider;
// One summary per contact; made to load again after every directory change.
extern const state::Provider<QList<ChatSummaryPtr>> chatContactsProvider;

extern const state::Provider<std::shared_ptr<DirectoryRepository>> directoryRepositoryProvider;
extern const state::Provider<std::shared_ptr<DirectoryController>> directoryControllerProvider;
extern const state::AsyncProvider<QList<ContactProfilePtr>> contactDirectoryProvider;
// Chat id → its group, or null.
extern const state::AsyncProviderFamily<QString, ChatGroupPtr> groupDetailsProvider;
// Contact id → the groups in which both that contact and the user ("self") have a role, in chat
// list order. Computed again on every change of the chat list.
extern const state::AsyncProviderFamily<QString, QList<ChatGroupPtr>> sharedLocalGroupsProvider;

// Chat id → the chat's read position / message search / shared media; auto-disposed.
extern const state::StateProviderFamily<QString, ChatReadPositionController> chatReadPositionProvider;
extern const state::StateProviderFamily<QString, ChatMessageSearchController> chatMessageSearchProvider;
extern const state::StateProviderFamily<QString, SharedMediaController> sharedMediaProvider;

}  // namespace velmo::chats
