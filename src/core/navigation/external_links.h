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

// A checked link in the form it leaves the application: a mail link keeps only the subject, body,
// cc and bcc fields of its query (keys compared without regard to case once decoded, each kept
// field exactly as written); every other field goes, since some mail clients act on fields such
// as "attach" that name a local file. Other links are returned as they are.
QUrl linkForOpening(const QUrl& link);

// The service that opens links in an external application.
using ExternalLinks = platform::ExternalLinks;

// The application's link opener: the platform's launcher behind parseExternalLink, so a link
// that is not one gives false without reaching the platform; what reaches it is linkForOpening.
std::shared_ptr<ExternalLinks> createPlatformExternalLinks(
    platform::PlatformExternalLinks::Launcher launcher = &platform::PlatformExternalLinks::launchWithDesktop);

}  // namespace velmo::navigation
