/*
 * Restores a Flickable's scroll offset from the session's store and then writes its movements
 * back. Completion, or a later change of key or flickable, starts a fresh round: old connections
 * go, the stored offset becomes pending, and layout signals retry the restore. While an offset is
 * pending or being applied, saving is off, so positions reached on the way do not overwrite the
 * stored one.
 */
#include "features/settings/presentation/scroll_memory.h"

#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"

#include <algorithm>

namespace velmo::settings {

namespace {

double real(const QObject* object, const char* name) { return object->property(name).toDouble(); }

}  // namespace

ScrollOffsetMemory::~ScrollOffsetMemory() {
  for (const auto& connection : _connections) QObject::disconnect(connection);
}

void ScrollOffsetMemory::setKey(const QString& key) {
  if (key == _key) return;
  _key = key;
  emit keyChanged();
  // Until completion the properties may arrive in either order, so the start waits for
  // componentComplete().
  if (_complete) _start();
}

void ScrollOffsetMemory::setFlickable(QQuickItem* flickable) {
  if (flickable == _flickable) return;
  _flickable = flickable;
  emit flickableChanged();
  if (_complete) _start();
}

void ScrollOffsetMemory::componentComplete() {
  _complete = true;
  _start();
}

void ScrollOffsetMemory::_start() {
  for (const auto& connection : _connections) QObject::disconnect(connection);
  _connections.clear();
  _pending.reset();
  if (!_flickable || _key.isEmpty()) return;
  state::ProviderScope* scope = services::providerScopeOrWarn(this, "ScrollOffsetMemory");
  if (!scope) return;
  _offsets = scope->read(services::scrollOffsetsProvider);
  // The page's route owns the offset; outside a routed page the key alone does.
  _owner = services::screenContextFor(_flickable).route.lock();
  _pending = _offsets->read(_key, _owner);
  _connect("contentYChanged()", "_save()");
  _connect("contentHeightChanged()", "_tryRestore()");
  _connect("heightChanged()", "_tryRestore()");
  _connect("movementStarted()", "_stopRestoring()");
  _tryRestore();
}

// Connects by signature through the meta-object, so no C++ Flickable type is needed; an item
// lacking the signal is skipped.
void ScrollOffsetMemory::_connect(const char* signal, const char* slot) {
  const QMetaObject* source = _flickable->metaObject();
  const int signalIndex = source->indexOfSignal(signal);
  const int slotIndex = metaObject()->indexOfSlot(slot);
  if (signalIndex < 0 || slotIndex < 0) return;
  _connections << QObject::connect(_flickable, source->method(signalIndex), this, metaObject()->method(slotIndex));
}

void ScrollOffsetMemory::_tryRestore() {
  if (!_pending || !_flickable || _flickable->height() <= 0) return;
  const double top = real(_flickable, "originY");
  const double bottom = std::max(top, top + real(_flickable, "contentHeight") - _flickable->height());
  // With top 0, height 400 and 300 pending, a content height of 500 gives bottom 100: the view
  // goes to 100 and 300 stays pending. At 1200 bottom is 800, so it reaches 300 and is done.
  const double target = std::clamp(top + *_pending, top, bottom);
  _restoring = true;
  _flickable->setProperty("contentY", target);
  _restoring = false;
  // Done once the content is tall enough to hold the offset; until then each layout tries again.
  if (top + *_pending <= bottom) _pending.reset();
}

void ScrollOffsetMemory::_save() {
  if (_restoring || _pending || !_flickable || !_offsets) return;
  // Stored relative to originY, matching the addition of top in _tryRestore(), so a shifted origin
  // does not move the restored place.
  _offsets->write(_key, real(_flickable, "contentY") - real(_flickable, "originY"), _owner);
}

void ScrollOffsetMemory::_stopRestoring() {
  // The reader moved first: their position wins over the remembered one.
  _pending.reset();
  // Must follow the reset, because _save() returns early while an offset is pending.
  _save();
}

}  // namespace velmo::settings

#include "moc_scroll_memory.cpp"
