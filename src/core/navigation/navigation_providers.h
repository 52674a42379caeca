#pragma once

#include "core/navigation/external_links.h"
#include "core/state/provider.h"

#include <memory>

namespace velmo::navigation {

// Opens links outside the application; every link passes parseExternalLink first.
inline const state::Provider<std::shared_ptr<ExternalLinks>> externalLinksProvider{
    state::Lifetime::kept, [](state::Ref&) { return createPlatformExternalLinks(); }};

}  // namespace velmo::navigation
