/*
 * Guards access to a provider instance that is held only weakly. Tokens answer stale work with
 * false or an empty hold, while Ref operations throw StateError. The Ref checks nest: building()
 * calls current(), which calls live(), each adding one condition.
 */
#include "core/state/ref.h"

#include "core/errors/errors.h"

namespace velmo::state {
namespace {

StateError refError(const char* operation, const char* problem) {
  return StateError(QStringLiteral("Cannot %1: %2").arg(QLatin1String(operation), QLatin1String(problem)));
}

}  // namespace

namespace {

// A dirty node fails even when its generation still matches, so work begun before an invalidation
// counts as stale without waiting for the rebuild.
bool currentBuild(const detail::Node& node, quint64 generation) {
  return node.mounted() && !node.scope()->tearingDown() && node.generation() == generation &&
         node.status() != detail::Node::Status::dirty;
}

}  // namespace

bool BuildToken::isCurrent() const {
  auto node = _node.lock();
  return node && currentBuild(*node, _generation);
}

LiveBuild BuildToken::lock() const {
  auto node = _node.lock();
  if (!node || !currentBuild(*node, _generation)) return LiveBuild();
  // Moving the checked pointer into the result leaves no gap in ownership between check and use.
  return LiveBuild(std::move(node));
}

bool BuildToken::mounted() const {
  auto node = _node.lock();
  return node && node->mounted();
}

bool Ref::mounted() const {
  auto node = _node.lock();
  return node && node->mounted();
}

std::shared_ptr<detail::Node> Ref::live(const char* operation) const {
  auto node = _node.lock();
  if (!node || !node->mounted()) throw refError(operation, "the provider was disposed");
  return node;
}

// Looser than currentBuild(): dirty nodes pass. A Ref holding generation 3 throws once the node is
// at 4.
std::shared_ptr<detail::Node> Ref::current(const char* operation) const {
  auto node = live(operation);
  if (node->generation() != _generation) throw refError(operation, "the build is no longer current");
  return node;
}

std::shared_ptr<detail::Node> Ref::building(const char* operation) const {
  auto node = current(operation);
  if (!node->building()) throw refError(operation, "only allowed while the provider builds");
  return node;
}

// Needs only a mounted node, so a Ref from an older build works too.
void Ref::invalidateSelf() const {
  auto node = live("invalidate");
  node->scope()->invalidate(*node);
}

void Ref::onDispose(std::function<void()> disposer) const {
  // An outdated Ref throws here, which keeps its disposer off a newer build.
  auto node = current("register a disposer");
  node->scope()->addDisposer(*node, std::move(disposer));
}

}  // namespace velmo::state
