/*
 * Wires the repository, controllers and loaded views of the chats into state providers. The
 * repository depends on the session, the directory providers on the repository, and the views on
 * those; ref.watch ties a provider to its source so that it is built anew when the source changes,
 * while ref.read just takes the value. After a change to contacts or groups,
 * afterDirectoryChange() invalidates the views that hold loaded copies and refreshes the chat
 * list.
 */
#include "features/chats/application/chat_providers.h"

#include "core/storage/storage_providers.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/data/stored_chat_repository.h"

#include <vector>

namespace velmo::chats {
namespace {

// Gives a family its factory: the chat id that selects the entry is passed to the controller's
// constructor. C has to be named at the call, as no argument could reveal it.
template <typename C>
auto perChat() {
  return [](const QString& chatId) { return std::make_shared<C>(chatId); };
}

// Reloads the contact and group views and refreshes the chat list, while the provider that made
// the directory controller is still mounted.
QCoro::Task<void> afterDirectoryChange(state::Ref ref, std::optional<QString> chatId) {
  // The callback held by the directory controller may run after its provider is gone, so this test
  // comes before the ref is used.
  if (!ref.mounted()) co_return;
  ref.invalidate(contactDirectoryProvider);
  ref.invalidate(chatContactsProvider);
  // Group details are kept per chat, so one group is reloaded and the others stay; a change
  // without a chat id touches none.
  if (chatId) ref.invalidate(groupDetailsProvider(*chatId));
  const auto catalog = ref.read(chatCatalogProvider.controller());
  co_await catalog->refresh();
}

}  // namespace

// Without a session the mock engine serves alone; with one, it is wrapped in a
// StoredChatRepository that also gets the vault. Because the session is watched, a change of
// session leads to a new repository, and the dispose handler closes the old one.
std::shared_ptr<ChatRepository> buildChatRepository(state::Ref& ref) {
  const ClientSessionPtr session = ref.watch(sessionControllerProvider);
  const std::shared_ptr<const Clock> clock = ref.read(chatClockProvider);
  const QString ownName = session ? session->profile().displayName() : MockChatRepository::kAnonymousAuthorName;
  const bool examples = session && session->history() == ClientHistory::examples;
  // The engine and the stored repository keep a reference to the clock: their deleters keep
  // the clock alive as long as they live.
  std::shared_ptr<MockChatRepository> engine(new MockChatRepository(ownName, examples, *clock),
                                             [clock](MockChatRepository* e) { delete e; });
  // The handler holds its own shared pointer, so the engine still exists when close() is called,
  // even if its users have let go of it.
  if (!session) {
    ref.onDispose([engine] { engine->close(); });
    return engine;
  }
  // Not awaited here: the stored repository awaits the vault on its first call.
  const storage::PendingVault vault = ref.watch(storage::localVaultProvider.future());
  // Built with `new` because std::make_shared takes no custom deleter, and the deleter is what
  // holds the clock. Only the outer repository is closed by the handler below; it was given the
  // engine on construction.
  std::shared_ptr<StoredChatRepository> repository(
      new StoredChatRepository(engine, vault, ref.read(chatTimerServiceProvider), *clock),
      [clock](StoredChatRepository* r) { delete r; });
  ref.onDispose([repository] { repository->close(); });
  return repository;
}

const state::Provider<std::shared_ptr<ChatRepository>> chatRepositoryProvider{state::Lifetime::kept,
                                                                                buildChatRepository};

const state::StateProvider<ChatCatalogController> chatCatalogProvider{state::Lifetime::kept};

const state::StateProviderFamily<QString, ChatTimelineController> chatTimelineProvider{
    state::Lifetime::kept, perChat<ChatTimelineController>()};

const state::StateProvider<ChatCompositionController> chatCompositionProvider{state::Lifetime::kept};

const state::StateProvider<ChatDraftsController> chatDraftsProvider{state::Lifetime::kept};

const state::AsyncProviderFamily<QString, MessagePage> chatPreviewProvider{
    state::Lifetime::autoDispose, [](state::Ref ref, QString chatId) -> QCoro::Task<MessagePage> {
      // The value is not needed; the watch is there to load the preview again when the session
      // changes.
      ref.watch(sessionControllerProvider);
      // The selector narrows the watch to this chat's version, so a catalog change that leaves it
      // the same does not reload the preview.
      ref.watch(chatCatalogProvider, [chatId](const ChatCatalogState& s) { return s.conversationVersion(chatId); });
      const std::shared_ptr<ChatRepository> repository = ref.watch(chatRepositoryProvider);
      MessagePage page = co_await repository->loadMessages(chatId, std::nullopt, 8);
      co_return page;
    }};

const state::StateProvider<ChatLayoutController> chatLayoutProvider{state::Lifetime::kept};

// The list is a snapshot taken at build time, which is why afterDirectoryChange() invalidates this
// provider.
const state::Provider<QList<ChatSummaryPtr>> chatContactsProvider{
    state::Lifetime::kept, [](state::Ref& ref) { return ref.watch(chatRepositoryProvider)->contacts(); }};

const state::Provider<std::shared_ptr<DirectoryRepository>> directoryRepositoryProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<DirectoryRepository> {
      // The cast yields the same object under its other interface, sharing ownership, so chats and
      // directory work on the same data. A repository without that interface gives null and ends
      // in the StateError.
      auto directory = std::dynamic_pointer_cast<DirectoryRepository>(ref.watch(chatRepositoryProvider));
      if (!directory) throw StateError(QStringLiteral("The chat repository serves no directory"));
      return directory;
    }};

const state::Provider<std::shared_ptr<DirectoryController>> directoryControllerProvider{
    state::Lifetime::kept, [](state::Ref& ref) {
      // Copied because the callback outlives this build call, whereas `ref` is a reference that
      // belongs to it.
      const state::Ref owner = ref;
      DirectoryController::AfterChange afterChange = [owner](std::optional<QString> chatId) {
        return afterDirectoryChange(owner, std::move(chatId));
      };
      return std::make_shared<DirectoryController>(ref.watch(directoryRepositoryProvider), std::move(afterChange));
    }};

const state::AsyncProvider<QList<ContactProfilePtr>> contactDirectoryProvider{
    state::Lifetime::kept, [](state::Ref ref) -> QCoro::Task<QList<ContactProfilePtr>> {
      // The local shared pointer keeps this repository alive until the load ends, even if a new
      // one takes its place meanwhile.
      const std::shared_ptr<DirectoryRepository> repository = ref.watch(directoryRepositoryProvider);
      QList<ContactProfilePtr> contacts = co_await repository->loadContacts();
      co_return contacts;
    }};

const state::AsyncProviderFamily<QString, ChatGroupPtr> groupDetailsProvider{
    state::Lifetime::kept, [](state::Ref ref, QString chatId) -> QCoro::Task<ChatGroupPtr> {
      const std::shared_ptr<DirectoryRepository> repository = ref.watch(directoryRepositoryProvider);
      ChatGroupPtr group = co_await repository->loadGroup(chatId);
      co_return group;
    }};

// Finds the groups that have both the given contact and the user as members. The whole catalog is
// watched, so a changed chat list leads to a new search.
const state::AsyncProviderFamily<QString, QList<ChatGroupPtr>> sharedLocalGroupsProvider{
    state::Lifetime::kept, [](state::Ref ref, QString contactId) -> QCoro::Task<QList<ChatGroupPtr>> {
      const std::shared_ptr<DirectoryRepository> repository = ref.watch(directoryRepositoryProvider);
      const ChatCatalogState catalog = ref.watch(chatCatalogProvider);
      QList<ChatSummaryPtr> chats;
      if (catalog.catalog.hasValue()) {
        chats = catalog.chats();
      } else {
        // Until the catalog has loaded, the chats come straight from the repository, so the answer
        // need not wait for it.
        const std::shared_ptr<ChatRepository> chatRepository = ref.read(chatRepositoryProvider);
        chats = co_await chatRepository->loadChats();
      }
      // Every lookup starts at once; they are awaited together.
      std::vector<QCoro::Task<ChatGroupPtr>> lookups;
      for (const ChatSummaryPtr& chat : std::as_const(chats)) {
        if (chat->kind() == ChatKind::group) lookups.push_back(repository->loadGroup(chat->id()));
      }
      QList<ChatGroupPtr> shared;
      // Awaiting in the order of the calls keeps the order of the chats, whichever lookup ends
      // first. An exception from one lookup ends the whole load.
      for (QCoro::Task<ChatGroupPtr>& lookup : lookups) {
        const ChatGroupPtr group = co_await lookup;
        // A group that was not found is skipped. With the user in three groups and the contact in
        // the first and third, those two are returned in that order.
        if (group && group->roleOf(contactId) && group->roleOf(kSelfMemberId)) shared.append(group);
      }
      co_return shared;
    }};

const state::StateProviderFamily<QString, ChatReadPositionController> chatReadPositionProvider{
    state::Lifetime::autoDispose, perChat<ChatReadPositionController>()};

// Released when no longer used, unlike the kept timeline: the controller's dispose handlers then
// cancel its change subscription and outdate pending searches, and the query and hits are gone.
const state::StateProviderFamily<QString, ChatMessageSearchController> chatMessageSearchProvider{
    state::Lifetime::autoDispose, perChat<ChatMessageSearchController>()};

const state::StateProviderFamily<QString, SharedMediaController> sharedMediaProvider{
    state::Lifetime::autoDispose, perChat<SharedMediaController>()};

}  // namespace velmo::chats
