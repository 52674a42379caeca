#include "core/services/scroll_offsets.h"

#include "core/session/client_session.h"

#include <cmath>

namespace velmo::services {

bool ScrollOffsets::sameOwner(const Entry& entry, const Owner& owner) {
  if (!entry.owned) return !owner;
  if (!owner || entry.owner.expired()) return false;
  // Same control block: the same owner object, never a later one at a reused address.
  return !entry.owner.owner_before(owner) && !owner.owner_before(entry.owner);
}

std::optional<double> ScrollOffsets::read(const QString& key, const Owner& owner) const {
  const auto found = _entries.constFind(key);
  if (found == _entries.constEnd() || !sameOwner(*found, owner)) return std::nullopt;
  return found->offset;
}

void ScrollOffsets::write(const QString& key, double offset, const Owner& owner) {
  // A list torn down mid-layout may report nonsense; keep the last good value instead.
  if (!std::isfinite(offset)) return;
  _entries.insert(key, Entry{owner, bool(owner), offset});
}

void ScrollOffsets::forget(const QString& key) { _entries.remove(key); }

const state::Provider<std::shared_ptr<ScrollOffsets>> scrollOffsetsProvider{
    state::Lifetime::kept, [](state::Ref& ref) {
      ref.watch(sessionControllerProvider);
      return std::make_shared<ScrollOffsets>();
    }};

}  // namespace velmo::services
