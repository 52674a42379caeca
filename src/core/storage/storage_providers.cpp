/*
 * Connects the vault to its dependencies through three kept providers. The two platform services
 * are built without inputs; the vault's build watches the session and the secret store, fails when
 * there is no session, and otherwise binds a new vault to that session's account.
 */
#include "core/storage/storage_providers.h"

#include "core/errors/errors.h"

namespace velmo::storage {

const state::Provider<std::shared_ptr<platform::SecretStore>> secretStoreProvider{
    state::Lifetime::kept,
    [](state::Ref&) -> std::shared_ptr<platform::SecretStore> { return std::make_shared<platform::PlatformSecretStore>(); }};

const state::Provider<std::shared_ptr<const platform::AppDirectories>> appDirectoriesProvider{
    state::Lifetime::kept, [](state::Ref&) -> std::shared_ptr<const platform::AppDirectories> {
      return std::make_shared<const platform::PlatformDirectories>();
    }};

const state::AsyncProvider<std::shared_ptr<LocalVault>> localVaultProvider{
    state::Lifetime::kept, [](state::Ref ref) -> QCoro::Task<std::shared_ptr<LocalVault>> {
      // Both watches run before the session check, so even a build that throws depends on them and
      // a later sign-in triggers a new one.
      const ClientSessionPtr session = ref.watch(sessionControllerProvider);
      std::shared_ptr<platform::SecretStore> secretStore = ref.watch(secretStoreProvider);
      if (!session) throw StateError(QStringLiteral("A local account is required"));
      const QString root = ref.read(appDirectoriesProvider)->applicationSupportDirectory() + QStringLiteral("/vault-v1");
      co_return std::make_shared<LocalVault>(root, std::move(secretStore), session->accountId());
    }};

}  // namespace velmo::storage
