/*
 * Maps a provider definition to its node in a given scope and gives typed access to what that node
 * holds. A target passes the request to its location, which asks the definition; the definition
 * looks in the ScopeCore tables under its own address, plus the key for a family, and creates the
 * node when it is missing. Creation leaves the node unbuilt, so a caller runs
 * ScopeCore::ensureFresh between obtainNode and valueIn. The definition bases store only a
 * lifetime, while nodes belong to the scope, so one definition can serve several scopes at once.
 */
#pragma once

// Where a provider instance lives (one per definition, or one per key of a family) and what is
// read from it (its value, its controller, its state, its pending result). The public definitions
// in provider.h and provider_family.h are built from these; nothing here is meant to be used
// directly.

#include "core/state/detail/graph.h"
#include "core/state/detail/nodes.h"
#include "core/state/state_controller.h"

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmo::state::detail {

// ---- where an instance lives ---------------------------------------------------------------------

template <typename NodeT>
class SingleDefinition {
 public:
  // The address is the identity, so a copy would act as a different provider with its own
  // instances and without the original's override.
  SingleDefinition(const SingleDefinition&) = delete;
  SingleDefinition& operator=(const SingleDefinition&) = delete;
  virtual ~SingleDefinition() = default;

  Lifetime lifetime() const { return _lifetime; }
  // Key for both the node tables and the overrides. The definition must outlive its nodes: another
  // definition later placed at the same address would find the old entry, perhaps of another node
  // type.
  const void* identity() const { return this; }

  // Internal: the instance in `core`, or null / created when missing (not built).
  std::shared_ptr<NodeT> findIn(const ScopeCore& core) const {
    // The cast is unchecked. It holds because obtainIn stores only NodeT nodes under this
    // identity.
    return std::static_pointer_cast<NodeT>(core.findSingle(identity()));
  }
  std::shared_ptr<NodeT> obtainIn(ScopeCore& core) const {
    if (auto node = findIn(core)) return node;
    // Checked before makeNode so that no node is constructed during teardown. A node that already
    // exists is still returned by the lookup above.
    core.checkCreationAllowed();
    auto node = makeNode(core, core.overrideFor(identity()));
    // Inserting also sets the node's forget callback, which erases this entry on disposal; the
    // next obtainIn then creates a new node.
    core.insertSingle(identity(), node);
    return node;
  }
 protected:
  explicit SingleDefinition(Lifetime lifetime) : _lifetime(lifetime) {}
  virtual std::shared_ptr<NodeT> makeNode(ScopeCore& core, const void* overridden) const = 0;

 private:
  Lifetime _lifetime;
};

// Keeps one node per key: asking for keys 1, 2 and 1 again creates two nodes, and the third call
// returns the first. Keys are ordered in a std::map, so K needs a consistent less-than.
template <typename K, typename NodeT>
class FamilyDefinition {
 public:
  FamilyDefinition(const FamilyDefinition&) = delete;
  FamilyDefinition& operator=(const FamilyDefinition&) = delete;
  virtual ~FamilyDefinition() = default;

  Lifetime lifetime() const { return _lifetime; }
  const void* identity() const { return this; }

  std::shared_ptr<NodeT> findIn(const ScopeCore& core, const K& key) const {
    // Null until the first entry is inserted. The cast relies on insertFamilyEntry having created
    // the table with the same K for this identity.
    auto* table = static_cast<FamilyTable<K>*>(core.findFamily(identity()));
    if (!table) return nullptr;
    auto it = table->entries.find(key);
    return it == table->entries.end() ? nullptr : std::static_pointer_cast<NodeT>(it->second);
  }
  std::shared_ptr<NodeT> obtainIn(ScopeCore& core, const K& key) const {
    if (auto node = findIn(core, key)) return node;
    core.checkCreationAllowed();
    // The override is looked up by family, not by key, so a single override applies to every key.
    auto node = makeNode(core, core.overrideFor(identity()), key);
    core.insertFamilyEntry(identity(), key, node);
    return node;
  }
  // Returns owning copies, so the caller can loop over them even if entries are erased meanwhile.
  // It creates nothing: a family without a table gives an empty vector.
  std::vector<std::shared_ptr<Node>> instancesIn(const ScopeCore& core) const {
    auto* table = core.findFamily(identity());
    return table ? table->nodes() : std::vector<std::shared_ptr<Node>>{};
  }

 protected:
  explicit FamilyDefinition(Lifetime lifetime) : _lifetime(lifetime) {}
  virtual std::shared_ptr<NodeT> makeNode(ScopeCore& core, const void* overridden, const K& key) const = 0;

 private:
  Lifetime _lifetime;
};

// Offers the same find and obtain as FamilyLocation, so targets work without knowing whether a key
// is involved. The pointer does not own the definition.
template <typename NodeT>
struct SingleLocation {
  const SingleDefinition<NodeT>* definition;
  std::shared_ptr<NodeT> find(const ScopeCore& core) const { return definition->findIn(core); }
  std::shared_ptr<NodeT> obtain(ScopeCore& core) const { return definition->obtainIn(core); }
};

template <typename K, typename NodeT>
struct FamilyLocation {
  const FamilyDefinition<K, NodeT>* family;
  K key;
  std::shared_ptr<NodeT> find(const ScopeCore& core) const { return family->findIn(core, key); }
  std::shared_ptr<NodeT> obtain(ScopeCore& core) const { return family->obtainIn(core, key); }
};

// ---- what is read from an instance ---------------------------------------------------------------

template <typename Location, typename NodeT, typename V, int Channel>
class TargetBase {
 public:
  using Value = V;
  using NodeType = NodeT;
  // Node::notify skips edges whose channel differs, so this constant decides which changes reach a
  // subscriber of the target.
  static constexpr int channel = Channel;

  // Internal: find or create the instance (not built).
  std::shared_ptr<NodeT> obtainNode(ScopeCore& core) const { return _location.obtain(core); }
  // Leaves a missing instance missing, which lets invalidateTarget skip providers that were never
  // read.
  std::shared_ptr<NodeT> findNode(const ScopeCore& core) const { return _location.find(core); }

 protected:
  explicit TargetBase(Location location) : _location(std::move(location)) {}
  Location _location;
};

template <typename Location, typename T>
class ValueTarget : public TargetBase<Location, ValueNode<T>, T, kValueChannel> {
 public:
  explicit ValueTarget(Location location) : TargetBase<Location, ValueNode<T>, T, kValueChannel>(std::move(location)) {}
  static T valueIn(ValueNode<T>& node) { return node.value(); }
};

template <typename Location, typename C>
class ControllerTarget
    : public TargetBase<Location, StateNode<typename C::State>, std::shared_ptr<C>, kStaticChannel> {
 public:
  explicit ControllerTarget(Location location)
      : TargetBase<Location, StateNode<typename C::State>, std::shared_ptr<C>, kStaticChannel>(std::move(location)) {}
  static std::shared_ptr<C> valueIn(StateNode<typename C::State>& node) {
    // The node type depends only on C::State, so the concrete controller type is restored here by
    // an unchecked cast. The result shares ownership and can outlive the node.
    return std::static_pointer_cast<C>(node.controller());
  }
};

template <typename Location, typename C>
class StateTarget
    : public TargetBase<Location, StateNode<typename C::State>, typename C::State, kValueChannel> {
 public:
  explicit StateTarget(Location location)
      : TargetBase<Location, StateNode<typename C::State>, typename C::State, kValueChannel>(std::move(location)) {}
  static typename C::State valueIn(StateNode<typename C::State>& node) { return node.state(); }
  // The controller object (watching it keeps the provider alive but never rebuilds).
  ControllerTarget<Location, C> controller() const { return ControllerTarget<Location, C>(this->_location); }
};

// Reads the same node as AsyncTarget but follows another channel, so notifications on the value
// channel do not reach its watchers.
template <typename Location, typename T>
class FutureTarget : public TargetBase<Location, AsyncNode<T>, PendingValue<T>, kFutureChannel> {
 public:
  explicit FutureTarget(Location location)
      : TargetBase<Location, AsyncNode<T>, PendingValue<T>, kFutureChannel>(std::move(location)) {}
  static PendingValue<T> valueIn(AsyncNode<T>& node) { return node.future(); }
};

template <typename Location, typename T>
class AsyncTarget : public TargetBase<Location, AsyncNode<T>, AsyncValue<T>, kValueChannel> {
 public:
  explicit AsyncTarget(Location location)
      : TargetBase<Location, AsyncNode<T>, AsyncValue<T>, kValueChannel>(std::move(location)) {}
  static AsyncValue<T> valueIn(AsyncNode<T>& node) { return node.value(); }
  // The result of the current build, to await. Watching it rebuilds when the provider starts a
  // new build, not when the result arrives.
  FutureTarget<Location, T> future() const { return FutureTarget<Location, T>(this->_location); }
};

template <typename C>
using StateNodeOf = StateNode<typename C::State>;

template <typename C>
constexpr void checkController() {
  // Evaluated only when checkController is instantiated for a given C, which must be a complete
  // type by then.
  static_assert(std::is_base_of_v<StateController<typename C::State>, C>,
                "A state holder's controller derives from StateController<State>");
}

}  // namespace velmo::state::detail
