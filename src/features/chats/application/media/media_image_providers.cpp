/*
 * Ties the life of an image coordinator to the providers that use it. Building one registers it
 * with the cache registry, adds a memory pressure observer and listens for a change of account;
 * the dispose hook takes the first two back. The callbacks handed out hold their targets weakly,
 * so none of them keeps a coordinator or the registry alive.
 */
#include "features/chats/application/media/media_image_providers.h"

#include "core/cache/cache_providers.h"
#include "core/session/client_session.h"
#include "features/chats/data/media/attachment_repository_provider.h"

#include <QPointer>

namespace velmo::chats::media {

quint64 MemoryPressure::addObserver(Observer observer) {
  // Ids count up and are not reused, so a late removal cannot hit another observer's entry.
  const quint64 id = _nextId++;
  _observers.emplace_back(id, std::move(observer));
  return id;
}

void MemoryPressure::removeObserver(quint64 id) {
  std::erase_if(_observers, [id](const auto& entry) { return entry.first == id; });
}

void MemoryPressure::notifyPressure() {
  // An observer may remove itself (or others) while it runs.
  const auto observers = _observers;
  // Runs over the copy, so an observer removed during this pass is still called once more and must
  // cope with its target being gone.
  for (const auto& [id, observer] : observers) observer();
}

const state::Provider<std::shared_ptr<MemoryPressure>> memoryPressureProvider{
    state::Lifetime::kept, [](state::Ref&) { return std::make_shared<MemoryPressure>(); }};

const state::ProviderFamily<std::shared_ptr<AttachmentRepository>, std::shared_ptr<MediaImageCoordinator>>
    mediaImageCoordinatorForRepositoryProvider{
        state::Lifetime::autoDispose,
        [](state::Ref& ref, const std::shared_ptr<AttachmentRepository>& repository) {
          const std::shared_ptr<cache::CacheRegistry> registry = ref.watch(cache::cacheRegistryProvider);
          auto coordinator = std::make_shared<MediaImageCoordinator>(
              repository, [registry = QPointer<cache::CacheRegistry>(registry.get())] {
                if (registry) registry->notifyChanged();
              });
          registry->registerMemory(coordinator);
          const std::shared_ptr<MemoryPressure> pressure = ref.read(memoryPressureProvider);
          const quint64 observer =
              pressure->addObserver([weak = std::weak_ptr<MediaImageCoordinator>(coordinator)] {
                if (const auto coordinator = weak.lock()) coordinator->trimMemory();
              });
          // Another account: its work must not finish into this one's views.
          ref.listen(
              sessionControllerProvider,
              [](const ClientSessionPtr& session) { return session ? session->accountId() : QString(); },
              [weak = std::weak_ptr<MediaImageCoordinator>(coordinator)](const QString&, const QString&) {
                // The coordinator stays registered until the dispose hook below runs, and that
                // hook calls dispose() again, so dispose() must accept a second call.
                if (const auto coordinator = weak.lock()) coordinator->dispose();
              });
          // Both sources of outside calls are detached before the coordinator is disposed, so
          // neither reaches it afterwards. The captured pointers keep all parties alive until
          // then.
          ref.onDispose([registry, pressure, observer, coordinator] {
            pressure->removeObserver(observer);
            registry->unregisterMemory(coordinator);
            coordinator->dispose();
          });
          return coordinator;
        }};

const state::Provider<std::shared_ptr<MediaImageCoordinator>> mediaImageCoordinatorProvider{
    state::Lifetime::autoDispose, [](state::Ref& ref) {
      // The attachment store is the family's key, so views on the same store share one
      // coordinator.
      return ref.watch(mediaImageCoordinatorForRepositoryProvider(ref.watch(attachmentRepositoryProvider)));
    }};

}  // namespace velmo::chats::media
