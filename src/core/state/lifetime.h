#pragma once

namespace velmo::state {

// How long a provider instance lives once created.
enum class Lifetime {
  kept,         // until the scope ends
  autoDispose,  // until its last subscriber (watching/listening provider, external subscription) goes
};

}  // namespace velmo::state
