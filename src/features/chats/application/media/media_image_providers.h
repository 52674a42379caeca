#pragma once

// The image decode pipeline of the signed-in account, as providers: one coordinator per attachment
// store while anything watches it, registered with the cache registry as a memory cache and
// trimmed on memory pressure.

#include "core/state/providers.h"
#include "features/chats/application/media/media_image_coordinator.h"
#include "features/chats/domain/attachment_repository.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velmo::chats::media {

// Tells its observers that the system is short of memory. Qt 6.4 reports no memory pressure on
// Linux, so nothing fires it there by itself; a platform that learns of pressure (and tests)
// calls notifyPressure().
class MemoryPressure {
 public:
  using Observer = std::function<void()>;

  quint64 addObserver(Observer observer);
  void removeObserver(quint64 id);
  // Calls every observer, in the order they were added.
  void notifyPressure();

 private:
  std::vector<std::pair<quint64, Observer>> _observers;
  quint64 _nextId = 1;
};

extern const state::Provider<std::shared_ptr<MemoryPressure>> memoryPressureProvider;

// The coordinator over one attachment store, disposed when nothing watches it any more. It is
// registered with the cache registry and observes memory pressure while it lives, and it is
// disposed as soon as the signed-in account changes (its work then fails as cancelled).
extern const state::ProviderFamily<std::shared_ptr<AttachmentRepository>, std::shared_ptr<MediaImageCoordinator>>
    mediaImageCoordinatorForRepositoryProvider;

// The coordinator of the signed-in account's attachment store (`attachmentRepositoryProvider`):
// another account, another store, another coordinator.
extern const state::Provider<std::shared_ptr<MediaImageCoordinator>> mediaImageCoordinatorProvider;

}  // namespace velmo::chats::media
