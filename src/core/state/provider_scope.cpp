/*
 * Creates the scope's core from the overrides, forwards flush() to it and destroys it with the
 * scope.
 */
#include "core/state/provider_scope.h"

namespace velmo::state {

ProviderScope::ProviderScope(std::vector<Override> overrides)
    : _core(std::make_unique<detail::ScopeCore>(std::move(overrides))) {}

ProviderScope::~ProviderScope() = default;

void ProviderScope::flush() { _core->flush(); }

}  // namespace velmo::state
