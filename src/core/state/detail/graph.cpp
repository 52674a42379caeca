#include "core/state/detail/graph.h"

#include "core/errors/errors.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace velmo::state::detail {
namespace {

// A flush that is still finding work after this many steps is caught in providers that keep
// invalidating each other; the rest waits for the next event-loop turn so the loop never freezes.
constexpr int kFlushStepLimit = 100000;

void reportCurrent(const char* context) {
  ErrorReporter::report(std::current_exception(), QString::fromLatin1(context));
}

}  // namespace

void Edge::detach() {
  Node* source = _source;
  if (!source) return;
  _source = nullptr;
  auto& subscribers = source->_subscribers;
  auto it = std::find_if(subscribers.begin(), subscribers.end(),
                         [this](const std::shared_ptr<Edge>& edge) { return edge.get() == this; });
  if (it == subscribers.end()) return;
  // Keep this edge alive until we are done: the source's list may hold the last reference.
  std::shared_ptr<Edge> keep = std::move(*it);
  subscribers.erase(it);
  if (source->_scope && !source->hasSubscribers()) source->_scope->considerDisposal(*source);
}

void Node::notify(int channel, const void* previous, const void* next) {
  ScopeCore* scope = _scope;
  if (!scope) return;
  // A snapshot: edges may be added or detached while we walk them.
  const auto subscribers = _subscribers;
  for (const auto& edge : subscribers) {
    if (!edge->active() || edge->channel() != channel) continue;
    try {
      edge->changed(previous, next);
    } catch (...) {
      reportCurrent("provider subscriber");
    }
  }
  scope->deliver();
}

ScopeCore::ScopeCore(std::vector<Override> overrides) {
  for (auto& item : overrides) {
    if (!_overrides.emplace(item._target, std::move(item._build)).second) {
      throw ArgumentError(QStringLiteral("A provider is overridden twice"), QStringLiteral("overrides"));
    }
  }
}

ScopeCore::~ScopeCore() {
  // Every build token of the scope reads stale from here on (BuildToken checks tearingDown()),
  // before any disposer runs and before any node or controller is destroyed.
  _tearingDown = true;
  _callbacks.clear();
  _pending.clear();
  _disposalCandidates.clear();
  std::vector<std::shared_ptr<Node>> all;
  for (const auto& [id, node] : _singles) all.push_back(node);
  for (const auto& [id, table] : _families) {
    for (auto& node : table->nodes()) all.push_back(std::move(node));
  }
  // Dependants go before what they depend on, so a disposer still finds its sources mounted.
  for (const auto& node : all) disposeTree(*node);
  _callbacks.clear();
  _singles.clear();
  _families.clear();
}

const void* ScopeCore::overrideFor(const void* target) const {
  auto it = _overrides.find(target);
  return it == _overrides.end() ? nullptr : it->second.get();
}

std::shared_ptr<Node> ScopeCore::findSingle(const void* definition) const {
  auto it = _singles.find(definition);
  return it == _singles.end() ? nullptr : it->second;
}

void ScopeCore::insertSingle(const void* definition, const std::shared_ptr<Node>& node) {
  checkCreationAllowed();
  _singles.emplace(definition, node);
  Node* raw = node.get();
  node->_forget = [this, definition, raw] {
    auto it = _singles.find(definition);
    if (it != _singles.end() && it->second.get() == raw) _singles.erase(it);
  };
}

FamilyTableBase* ScopeCore::findFamily(const void* family) const {
  auto it = _families.find(family);
  return it == _families.end() ? nullptr : it->second.get();
}

void ScopeCore::checkCreationAllowed() const {
  if (_tearingDown) throw StateError(QStringLiteral("The provider scope is being disposed"));
}

void ScopeCore::ensureFresh(Node& node) {
  Q_ASSERT_X(QThread::currentThread() == _dispatcher.thread(), "ProviderScope", "used off its thread");
  if (node._building) throw StateError(QStringLiteral("A provider depends on itself"));
  if (!node.mounted() || node._status == Node::Status::clean || _tearingDown) return;
  if (node._created) {
    // Pull every dependency first, so that this node is rebuilt once, after all of them.
    const auto dependencies = node._dependencies;
    for (const auto& edge : dependencies) {
      if (edge->kind() == Edge::Kind::watch && edge->active()) ensureFresh(*edge->source());
    }
  }
  if (node._status == Node::Status::dirty) {
    rebuild(node);
  } else {
    node._status = Node::Status::clean;
  }
}

void ScopeCore::connect(Node& source, Node* owner, const std::shared_ptr<Edge>& edge) {
  edge->_source = &source;
  edge->_owner = owner;
  source._subscribers.push_back(edge);
  if (owner) owner->_dependencies.push_back(edge);
}

void ScopeCore::invalidate(Node& node) { markDirty(node); }

void ScopeCore::markDirty(Node& node) {
  Q_ASSERT_X(QThread::currentThread() == _dispatcher.thread(), "ProviderScope", "used off its thread");
  if (!node.mounted() || _tearingDown || node._status == Node::Status::dirty) return;
  const bool wasClean = node._status == Node::Status::clean;
  node._status = Node::Status::dirty;
  _pending.push_back(node.weak_from_this());
  // A clean node's dependants are clean too; they may now be stale and must pull before use.
  if (wasClean) {
    for (const auto& edge : node._subscribers) {
      if (edge->kind() == Edge::Kind::watch && edge->active() && edge->owner()) markCheck(*edge->owner());
    }
  }
  schedule();
}

void ScopeCore::markCheck(Node& node) {
  if (node._status != Node::Status::clean) return;
  node._status = Node::Status::check;
  for (const auto& edge : node._subscribers) {
    if (edge->kind() == Edge::Kind::watch && edge->active() && edge->owner()) markCheck(*edge->owner());
  }
}

void ScopeCore::considerDisposal(Node& node) {
  if (_tearingDown || !node.mounted() || node.lifetime() != Lifetime::autoDispose || node.hasSubscribers()) return;
  _disposalCandidates.push_back(node.weak_from_this());
  schedule();
}

void ScopeCore::addDisposer(Node& node, std::function<void()> disposer) {
  node._disposers.push_back(std::move(disposer));
}

void ScopeCore::enqueue(std::function<void()> callback) {
  if (_tearingDown) return;
  _callbacks.push_back(std::move(callback));
}

void ScopeCore::deliver() {
  if (_delivering || _buildDepth > 0) return;
  _delivering = true;
  while (!_callbacks.empty()) {
    auto callback = std::move(_callbacks.front());
    _callbacks.pop_front();
    try {
      callback();
    } catch (...) {
      reportCurrent("provider listener");
    }
  }
  _delivering = false;
}

void ScopeCore::schedule() {
  if (_flushScheduled || _tearingDown) return;
  _flushScheduled = true;
  QMetaObject::invokeMethod(
      &_dispatcher,
      [this] {
        _flushScheduled = false;
        flush();
      },
      Qt::QueuedConnection);
}

void ScopeCore::flush() {
  if (_tearingDown || _flushing) return;
  if (_buildDepth > 0) {
    schedule();
    return;
  }
  _flushing = true;
  int steps = 0;
  while (!_pending.empty() || !_disposalCandidates.empty()) {
    while (!_pending.empty()) {
      if (++steps > kFlushStepLimit) {
        ErrorReporter::report(StateError(QStringLiteral("Providers keep invalidating each other")),
                              QStringLiteral("provider flush"));
        break;
      }
      auto node = _pending.front().lock();
      _pending.pop_front();
      if (!node || !node->mounted() || node->_status == Node::Status::clean) continue;
      if (node->lifetime() == Lifetime::autoDispose && !node->hasSubscribers()) {
        // Nobody needs it any more: dispose instead of rebuilding.
        considerDisposal(*node);
        continue;
      }
      try {
        ensureFresh(*node);
      } catch (...) {
        reportCurrent("provider flush");
      }
    }
    if (steps > kFlushStepLimit) {
      schedule();
      break;
    }
    auto candidates = std::move(_disposalCandidates);
    _disposalCandidates.clear();
    for (const auto& weak : candidates) {
      auto node = weak.lock();
      if (node && node->mounted() && node->lifetime() == Lifetime::autoDispose && !node->hasSubscribers() &&
          !node->_building) {
        dispose(*node);
      }
    }
  }
  _flushing = false;
  deliver();
}

void ScopeCore::rebuild(Node& node) {
  auto keep = node.shared_from_this();
  node._building = true;
  ++_buildDepth;
  // The previous build's tokens are stale before its disposers run: whatever a disposer sets off
  // (a cancelled request resuming its coroutine) finds its build over.
  ++node._generation;
  runDisposers(node);
  auto previous = std::move(node._dependencies);
  node._dependencies.clear();
  for (const auto& edge : previous) edge->detach();
  node._status = Node::Status::clean;
  try {
    node.build();
  } catch (...) {
    reportCurrent("provider build");
  }
  node._created = true;
  node._building = false;
  --_buildDepth;
  deliver();
}

void ScopeCore::runDisposers(Node& node) {
  auto disposers = std::move(node._disposers);
  node._disposers.clear();
  for (auto& disposer : disposers) {
    try {
      disposer();
    } catch (...) {
      reportCurrent("provider disposal");
    }
  }
}

void ScopeCore::dispose(Node& node) {
  if (!node.mounted()) return;
  auto keep = node.shared_from_this();
  ++node._generation;  // stale before the disposers run, as on a rebuild
  const bool wasBuilding = node._building;
  node._building = true;  // a disposer must not rebuild the node it is disposing
  ++_buildDepth;
  runDisposers(node);
  --_buildDepth;
  node._building = wasBuilding;
  auto dependencies = std::move(node._dependencies);
  node._dependencies.clear();
  for (const auto& edge : dependencies) edge->detach();
  auto subscribers = std::move(node._subscribers);
  node._subscribers.clear();
  for (const auto& edge : subscribers) edge->_source = nullptr;
  node._scope = nullptr;
  ++node._generation;
  if (node._forget) {
    auto forget = std::move(node._forget);
    node._forget = nullptr;
    forget();
  }
  try {
    node.released();
  } catch (...) {
    reportCurrent("provider disposal");
  }
  if (!_tearingDown) deliver();
}

void ScopeCore::disposeTree(Node& node) {
  if (!node.mounted() || node._visiting) return;
  node._visiting = true;
  const auto subscribers = node._subscribers;
  for (const auto& edge : subscribers) {
    if (edge->active() && edge->owner()) disposeTree(*edge->owner());
  }
  node._visiting = false;
  dispose(node);
}

}  // namespace velmo::state::detail
