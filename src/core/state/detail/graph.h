#pragma once

// The untyped engine behind ProviderScope: the dependency graph, dirty marking, the flush that
// rebuilds in dependency order, listener delivery and disposal. Typed nodes and the public API
// live in core/state/provider.h and its neighbours; nothing here is meant to be used directly.

#include "core/state/lifetime.h"
#include "core/state/override.h"

#include <QObject>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace velmo::state {

namespace detail {
class ScopeCore;
}

namespace detail {

class Node;

// Value channels of a node. Watchers and listeners name the channel they follow.
inline constexpr int kValueChannel = 0;   // the provider's value (T, state, AsyncValue<T>)
inline constexpr int kFutureChannel = 1;  // the pending result of the current asynchronous build
inline constexpr int kStaticChannel = 2;  // never changes while the node lives (a controller object)

// One subscription to a node. Owned jointly by the source node and by its holder (the watching or
// listening build of another node, or an external Subscription).
class Edge {
 public:
  enum class Kind { watch, listen, external };
  Edge(Kind kind, int channel) : _kind(kind), _channel(channel) {}
  virtual ~Edge() = default;
  Edge(const Edge&) = delete;
  Edge& operator=(const Edge&) = delete;

  Kind kind() const { return _kind; }
  int channel() const { return _channel; }
  Node* source() const { return _source; }
  Node* owner() const { return _owner; }
  bool active() const { return _source != nullptr; }

  // The source's value on this edge's channel changed. `previous`/`next` point at values of the
  // channel's type; either is null when that side is a failed build (no value to hand over).
  virtual void changed(const void* previous, const void* next) = 0;

  // Ends the subscription; the source may then be disposed (auto-dispose). Safe to call twice.
  void detach();

 private:
  friend class ScopeCore;
  friend class Node;
  Kind _kind;
  int _channel;
  Node* _source = nullptr;
  Node* _owner = nullptr;
};

// One provider instance in one scope.
class Node : public std::enable_shared_from_this<Node> {
 public:
  enum class Status { clean, check, dirty };

  Node(ScopeCore& scope, Lifetime lifetime) : _scope(&scope), _lifetime(lifetime) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  ScopeCore* scope() const { return _scope; }
  bool mounted() const { return _scope != nullptr; }
  Lifetime lifetime() const { return _lifetime; }
  Status status() const { return _status; }
  bool building() const { return _building; }
  quint64 generation() const { return _generation; }
  bool hasSubscribers() const { return !_subscribers.empty(); }

  // Tells the subscribers of `channel` that its value changed (see Edge::changed), then delivers
  // queued listener callbacks when no build is running.
  void notify(int channel, const void* previous, const void* next);

 protected:
  // Runs the provider's build for the current generation and stores the outcome. Failures of the
  // user's build are stored as the node's error, never thrown.
  virtual void build() = 0;
  // Called once after disposal (the node no longer belongs to a scope).
  virtual void released() {}

 private:
  friend class ScopeCore;
  friend class Edge;
  ScopeCore* _scope;
  Lifetime _lifetime;
  Status _status = Status::dirty;
  bool _created = false;
  bool _building = false;
  bool _visiting = false;
  quint64 _generation = 0;
  std::vector<std::shared_ptr<Edge>> _subscribers;   // edges whose source is this node
  std::vector<std::shared_ptr<Edge>> _dependencies;  // watch/listen edges made by the current build
  std::vector<std::function<void()>> _disposers;     // registered by the current build
  std::function<void()> _forget;                     // removes the node from the scope's tables
};

// The instances of one family in one scope, by key.
class FamilyTableBase {
 public:
  virtual ~FamilyTableBase() = default;
  virtual std::vector<std::shared_ptr<Node>> nodes() const = 0;
};

template <typename K>
class FamilyTable final : public FamilyTableBase {
 public:
  std::map<K, std::shared_ptr<Node>> entries;
  std::vector<std::shared_ptr<Node>> nodes() const override {
    std::vector<std::shared_ptr<Node>> result;
    result.reserve(entries.size());
    for (const auto& [key, node] : entries) result.push_back(node);
    return result;
  }
};

class ScopeCore {
 public:
  explicit ScopeCore(std::vector<Override> overrides);
  ~ScopeCore();
  ScopeCore(const ScopeCore&) = delete;
  ScopeCore& operator=(const ScopeCore&) = delete;

  // The override build registered for a definition or family, or null.
  const void* overrideFor(const void* target) const;

  // Node tables. Creation does not build: ensureFresh does.
  std::shared_ptr<Node> findSingle(const void* definition) const;
  void insertSingle(const void* definition, const std::shared_ptr<Node>& node);
  FamilyTableBase* findFamily(const void* family) const;
  template <typename K>
  FamilyTable<K>& family(const void* id) {
    if (auto* table = findFamily(id)) return static_cast<FamilyTable<K>&>(*table);
    auto table = std::make_unique<FamilyTable<K>>();
    auto& ref = *table;
    _families.emplace(id, std::move(table));
    return ref;
  }
  template <typename K>
  void insertFamilyEntry(const void* id, const K& key, const std::shared_ptr<Node>& node) {
    checkCreationAllowed();
    auto& table = family<K>(id);
    table.entries.emplace(key, node);
    Node* raw = node.get();
    node->_forget = [&table, key, raw] {
      auto it = table.entries.find(key);
      if (it != table.entries.end() && it->second.get() == raw) table.entries.erase(it);
    };
  }

  // Brings a node up to date: builds it the first time, rebuilds it when a dependency changed.
  // Throws StateError for a provider that depends on itself.
  void ensureFresh(Node& node);
  // Connects an edge from `source` to `owner` (null for an external subscription).
  void connect(Node& source, Node* owner, const std::shared_ptr<Edge>& edge);
  // Marks a node for rebuild at the next flush (or at its next read).
  void invalidate(Node& node);
  // Called when a node that may be auto-disposed has no subscriber left, or was only read.
  void considerDisposal(Node& node);
  void addDisposer(Node& node, std::function<void()> disposer);
  // Queues a listener callback; it runs as soon as no build is running, in queue order.
  void enqueue(std::function<void()> callback);
  void deliver();
  void markDirty(Node& node);

  // Rebuilds every invalidated provider in dependency order, disposes unused auto-dispose ones,
  // then delivers listener callbacks. Runs by itself on the next event-loop turn after a change.
  void flush();

  bool tearingDown() const { return _tearingDown; }
  // Throws StateError once the scope is ending: no provider may be created then.
  void checkCreationAllowed() const;

 private:
  void markCheck(Node& node);
  void schedule();
  void rebuild(Node& node);
  void dispose(Node& node);
  void disposeTree(Node& node);
  void runDisposers(Node& node);

  std::map<const void*, std::shared_ptr<const void>> _overrides;
  std::map<const void*, std::shared_ptr<Node>> _singles;
  std::map<const void*, std::unique_ptr<FamilyTableBase>> _families;
  std::deque<std::weak_ptr<Node>> _pending;
  std::vector<std::weak_ptr<Node>> _disposalCandidates;
  std::deque<std::function<void()>> _callbacks;
  QObject _dispatcher;  // lives in the scope's (GUI) thread; every call must come from there
  int _buildDepth = 0;
  bool _flushScheduled = false;
  bool _flushing = false;
  bool _delivering = false;
  bool _tearingDown = false;
};

}  // namespace detail
}  // namespace velmo::state
