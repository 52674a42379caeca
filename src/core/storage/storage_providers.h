#pragma once

#include "core/platform/directories.h"
#include "core/platform/secret_store.h"
#include "core/session/client_session.h"
#include "core/state/pending_value.h"
#include "core/state/provider.h"
#include "core/storage/local_vault.h"

#include <memory>

namespace velmo::storage {

// The operating system's secure key storage (tests override it with a fake).
extern const state::Provider<std::shared_ptr<platform::SecretStore>> secretStoreProvider;

// Where the application keeps its files (tests override it with FakeDirectories over a temporary
// root).
extern const state::Provider<std::shared_ptr<const platform::AppDirectories>> appDirectoriesProvider;

// The vault of the signed-in account: "vault-v1" below the application-support directory. Rebuilt
// whenever the session or the secret store changes, so every account gets a vault with its own key
// cache. Without a session it fails with StateError "A local account is required". Nothing is
// created on disk until the vault is used.
extern const state::AsyncProvider<std::shared_ptr<LocalVault>> localVaultProvider;

// The result of one build of localVaultProvider, awaited by the stores of the session on their
// first use (`localVaultProvider.future()`).
using PendingVault = state::PendingValue<std::shared_ptr<LocalVault>>;

}  // namespace velmo::storage
