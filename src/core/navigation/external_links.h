#pragma once

#include "core/platform/external_links.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace velmo::navigation {

// The link that a text denotes, or none. Only web links (http, https, with a host and without
// user information) and mail and phone links (mailto, tel, with a path and no authority) count;
// surrounding white space is ignored and any control character refuses the text. Every place
// that accepts a link from a user or a message goes through this.
std::optional<QUrl> parseExternalLink(const QString& text);

// The service that opens links in an external application.
using ExternalLinks = platform::ExternalLinks;

// The application's link opener: the platform's launcher behind parseExternalLink, so a link
// that is not one gives false without reaching the platform.
std::shared_ptr<ExternalLinks> createPlatformExternalLinks(
    platform::PlatformExternalLinks::Launcher launcher = &platform::PlatformExternalLinks::launchWithDesktop);

}  // namespace velmo::navigation
