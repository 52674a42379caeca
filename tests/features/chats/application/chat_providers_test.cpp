/*
 * Checks how the chat providers are rebuilt, reloaded and disposed of as the session, the chat
 * list and the directory change. The first two fixtures run over the scripted repository, so they
 * can count loads and inject failures; the last runs the real repository provider over a temporary
 * directory and fake secrets. A change is made through a controller, flush or settle carries it to
 * the providers that depend on it, and the result is read from the scope. Flush alone shows the
 * state between a change and the end of the loads it starts.
 */
#include "chat_state_test_support.h"

#include "core/platform/directories.h"
#include "core/platform/secret_store.h"
#include "core/state/async_value.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/state/subscription.h"
#include "core/storage/storage_providers.h"
#include "features/chats/data/stored_chat_repository.h"

#include <QDir>
#include <QTemporaryDir>

namespace velmo::chats::app_test {
namespace {


class ChatProvidersTest : public ChatStateTest {};

TEST_F(ChatProvidersTest, ASessionChangeResetsEveryPerSessionControllerButTheLayoutWidth) {
  makeScope();
  // Held to the end of the test so that the timeline has a listener across the session change; the
  // callback has nothing to do.
  state::Subscription<ChatTimelineState> timelineWatch =
      scope->subscribe(chatTimelineProvider(kAlpha), [](const ChatTimelineState&) {});
  settle();
  scope->read(chatLayoutProvider.controller())->setState(320.0);
  catalog()->setQuery(QStringLiteral("alp"));
  catalog()->toggleArchive();
  compositions()->updateFormatted(kAlpha, plain(QStringLiteral("draft")));
  ASSERT_TRUE(timelineState(kAlpha).loaded);
  ASSERT_EQ(scope->read(chatDraftsProvider).size(), 1);
  const auto firstRepository = scope->read(chatRepositoryProvider);

  signIn();
  // Rebuilds the providers without running the event loop, so the checks that follow see the fresh
  // state before the new loads finish: the catalog is loading and the timeline isn't loaded.
  scope->flush();
  EXPECT_NE(scope->read(chatRepositoryProvider), firstRepository);
  const ChatCatalogState list = catalogState();
  EXPECT_TRUE(list.catalog.isLoading());
  EXPECT_EQ(list.query, QString());
  EXPECT_FALSE(list.archive);
  EXPECT_TRUE(compositions()->state().isEmpty());
  EXPECT_TRUE(scope->read(chatDraftsProvider).isEmpty());
  EXPECT_FALSE(timelineState(kAlpha).loaded);
  // The width was set before the sign-in and has to survive it, unlike the query, the archive
  // switch and the draft.
  EXPECT_EQ(scope->read(chatLayoutProvider), std::optional<double>(320.0));

  settle();
  EXPECT_TRUE(catalogState().catalog.isData());
  EXPECT_TRUE(timelineState(kAlpha).loaded);
  scope->read(chatLayoutProvider.controller())->setState(std::nullopt);
  EXPECT_EQ(scope->read(chatLayoutProvider), std::nullopt);
}

TEST_F(ChatProvidersTest, ThePreviewHoldsTheNewestEightAndFollowsTheConversationVersion) {
  makeScope();
  settle();
  state::Subscription<state::AsyncValue<MessagePage>> preview =
      scope->subscribe(chatPreviewProvider(kAlpha), [](const state::AsyncValue<MessagePage>&) {});
  settle();
  const state::AsyncValue<MessagePage> page = scope->read(chatPreviewProvider(kAlpha));
  ASSERT_TRUE(page.isData());
  // Alpha is seeded with 45 messages, newest first, so a page of eight runs from alpha-45 down to
  // alpha-38.
  EXPECT_EQ(ids(page.value().messages).size(), 8);
  EXPECT_EQ(page.value().messages.first()->id(), QStringLiteral("alpha-45"));
  // Naming the limit counts the preview's loads apart from page loads with another limit.
  EXPECT_EQ(repository().count(QStringLiteral("loadMessages:8")), 1);

  EXPECT_TRUE(await(catalog()->deleteChat(kAlpha)));
  settle();
  EXPECT_EQ(repository().count(QStringLiteral("loadMessages:8")), 2);
  // Deleting the chat starts a second load, and for a deleted chat that load ends in an error.
  EXPECT_TRUE(scope->read(chatPreviewProvider(kAlpha)).hasError());

  // With its last listener gone, the provider is disposed of once the scope has settled.
  preview.reset();
  settle();
  EXPECT_FALSE(scope->exists(chatPreviewProvider(kAlpha)));
}

// ---- directory -----------------------------------------------------------------------------------

class DirectoryProvidersTest : public ChatStateTest {
 protected:
  // Ids of the first two contacts the repository lists. The first is in both seeded groups, the
  // second in neither.
  QString contact;
  QString otherContact;

  void SetUp() override {
    seed = [](MockChatRepository& engine) {
      // Starting from the exported archive keeps the built-in contacts, and the groups need the id
      // of one that exists.
      WorkspaceArchive archive = engine.exportArchive();
      const QString first = archive.contacts.at(0)->id();
      archive.chats = {chat({.id = QStringLiteral("with-self"), .name = QStringLiteral("Both"), .kind = ChatKind::group}),
                       chat({.id = QStringLiteral("without-self"), .name = QStringLiteral("Others"), .kind = ChatKind::group})};
      // The groups differ in whether the user is a member, which decides whether they count as
      // shared with the contact.
      archive.groups = {
          ChatGroup::create(QStringLiteral("with-self"), QStringLiteral("Both"), QString(),
                            {GroupMember{first, GroupRole::owner}, GroupMember{kSelfMemberId, GroupRole::member}}),
          ChatGroup::create(QStringLiteral("without-self"), QStringLiteral("Others"), QString(),
                            {GroupMember{first, GroupRole::owner}})};
      engine.restoreArchive(archive);
    };
    // The seed has to be in place before this call, and the contact ids can be read only after it,
    // as there is no repository until then.
    makeScope();
    settle();
    contact = repository().contacts().at(0)->id();
    otherContact = repository().contacts().at(1)->id();
  }
  std::shared_ptr<DirectoryController> directory() { return scope->read(directoryControllerProvider); }
  QList<ChatGroupPtr> sharedGroups(const QString& contactId) {
    return await(scope->read(sharedLocalGroupsProvider(contactId).future()).get());
  }
};

TEST_F(DirectoryProvidersTest, ChangesReloadTheContactAndChatViews) {
  state::Subscription<state::AsyncValue<QList<ContactProfilePtr>>> contacts =
      scope->subscribe(contactDirectoryProvider, [](const auto&) {});
  settle();
  ContactProfile::Fields fields;
  fields.id = contact;
  fields.name = QStringLiteral("Renamed Person");
  await(directory()->saveContact(ContactProfile::create(fields)));
  settle();
  EXPECT_EQ(scope->read(contactDirectoryProvider).value().at(0)->name(), QStringLiteral("Renamed Person"));
  EXPECT_EQ(scope->read(chatContactsProvider).at(0)->name(), QStringLiteral("Renamed Person"));

  const ChatSummaryPtr group = await(directory()->createGroup(QStringLiteral("Trip"), {contact}));
  ASSERT_TRUE(group);
  // Checked without a settle in between: by the time createGroup finishes, the chat list already
  // holds the group.
  EXPECT_NE(catalogState().find(group->id()), nullptr);

  EXPECT_EQ(await(scope->read(groupDetailsProvider(group->id()).future()).get())->title(), QStringLiteral("Trip"));

  const QString left = QStringLiteral("with-self");
  // Loads the group before it is left, so the null below has to come from a reload and not from a
  // first load.
  ASSERT_TRUE(await(scope->read(groupDetailsProvider(left).future()).get()));
  await(directory()->leaveGroup(left));
  EXPECT_EQ(await(scope->read(groupDetailsProvider(left).future()).get()), nullptr);
  EXPECT_EQ(catalogState().find(left), nullptr);
}

TEST_F(DirectoryProvidersTest, AFailedChangeReachesTheCallerAndReloadsNothing) {
  const ChatGroupPtr before = await(scope->read(groupDetailsProvider(QStringLiteral("with-self")).future()).get());
  const int listLoads = repository().count(QStringLiteral("loadChats"));
  repository().fail(QStringLiteral("updateGroup"), ChatFailure::forbidden);
  try {
    await(directory()->saveGroup(ChatGroup::create(QStringLiteral("with-self"), QStringLiteral("New"), QString(), before->members())));
    // Reached only if nothing was thrown; without it a swallowed failure would pass unnoticed.
    ADD_FAILURE() << "the failure reaches the caller";
  } catch (const ChatFailureError& error) {
    EXPECT_EQ(error.failure(), ChatFailure::forbidden);
  }
  // The same group as before, together with an unchanged load count, shows that the failed save
  // made nothing reload.
  EXPECT_EQ(await(scope->read(groupDetailsProvider(QStringLiteral("with-self")).future()).get()), before);
  EXPECT_EQ(repository().count(QStringLiteral("loadChats")), listLoads);
}

TEST_F(DirectoryProvidersTest, SharedGroupsAreThoseWhereTheContactAndTheUserBothHaveARole) {
  const QList<ChatGroupPtr> shared = sharedGroups(contact);
  ASSERT_EQ(shared.size(), 1);
  EXPECT_EQ(shared.first()->chatId(), QStringLiteral("with-self"));
  EXPECT_TRUE(sharedGroups(otherContact).isEmpty());

  // The shared groups have been computed once by now, so the failure shows only when they are
  // computed again, which the query change brings about.
  repository().fail(QStringLiteral("loadGroup"), ChatFailure::unavailable);
  catalog()->setQuery(QStringLiteral("x"));  // any change of the chat list computes it again
  scope->flush();
  EXPECT_THROW(sharedGroups(contact), ChatFailureError);
}

// ---- the real repository provider ----------------------------------------------------------------

class ChatRepositoryProviderTest : public ::testing::Test {
 protected:
  // Declared ahead of the scope, so the directory outlives the repositories that are built on it.
  QTemporaryDir directory;
  std::shared_ptr<platform::FakeSecretStore> secrets = std::make_shared<platform::FakeSecretStore>();
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(testNow());
  std::unique_ptr<state::ProviderScope> scope;

  void SetUp() override {
    scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        storage::secretStoreProvider.overrideWithValue(secrets),
        storage::appDirectoriesProvider.overrideWithValue(
            std::make_shared<const platform::FakeDirectories>(directory.path())),
        chatTimerServiceProvider.overrideWithValue(timers), chatClockProvider.overrideWithValue(clock)});
  }
  void TearDown() override {
    // The scope goes first; events it leaves behind then run while the directory, secrets and
    // timers still exist.
    scope.reset();
    drainEvents();
  }
  void signIn(ClientHistory history, const QString& account) {
    scope->read(sessionControllerProvider.controller())->open(ClientProfile(QStringLiteral("Mira")), history, account);
    scope->flush();
  }
};

TEST_F(ChatRepositoryProviderTest, FollowsTheSessionFromTheEngineAloneToTheStoredRepository) {
  const auto anonymous = scope->read(chatRepositoryProvider);
  ASSERT_TRUE(std::dynamic_pointer_cast<MockChatRepository>(anonymous));
  EXPECT_TRUE(await(anonymous->loadChats()).isEmpty());
  EXPECT_FALSE(anonymous->contacts().isEmpty());
  EXPECT_EQ(secrets->readCount() + secrets->writeCount(), 0);
  EXPECT_FALSE(QDir(directory.path()).exists(QStringLiteral("application-support")));

  signIn(ClientHistory::examples, QStringLiteral("demo@example.org"));
  const auto demo = scope->read(chatRepositoryProvider);
  ASSERT_TRUE(std::dynamic_pointer_cast<StoredChatRepository>(demo));
  EXPECT_EQ(await(demo->loadChats()).size(), 10);
  EXPECT_EQ(scope->read(directoryRepositoryProvider), std::dynamic_pointer_cast<DirectoryRepository>(demo));
  // The previous repository was closed.
  EXPECT_THROW(await(anonymous->loadChats()), ChatFailureError);

  signIn(ClientHistory::empty, QStringLiteral("new@example.org"));
  const auto fresh = scope->read(chatRepositoryProvider);
  EXPECT_TRUE(await(fresh->loadChats()).isEmpty());
  // Holding on to the former repository lets the test call it after the switch and see that it
  // refuses.
  EXPECT_THROW(await(demo->loadChats()), ChatFailureError);
}

}  // namespace
}  // namespace velmo::chats::app_test
