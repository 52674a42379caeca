#pragma once

#include <memory>
#include <utility>

namespace velmo::state {

namespace detail {
class ScopeCore;
}

// A replacement of one provider (or of a whole family) for a whole scope. Made by the
// definitions' overrideWith/overrideWithValue.
class Override {
 public:
  Override(const void* target, std::shared_ptr<const void> build) : _target(target), _build(std::move(build)) {}

 private:
  friend class detail::ScopeCore;
  const void* _target;
  std::shared_ptr<const void> _build;
};

}  // namespace velmo::state
