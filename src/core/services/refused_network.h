#pragma once

// The application uses no network. Every QML engine of the application gets a network access
// manager that refuses each request, so that nothing an item is given to show (a text read as
// markup, an image source, a style sheet) can make the process reach out, whatever a future item
// does.

class QQmlEngine;

namespace velmo::services {

// Makes every network request of `engine` fail at once with QNetworkReply::ContentAccessDenied,
// before any connection is tried. Local files and resources are read without a network access
// manager and are not affected. Call before the engine loads anything.
void refuseNetworkAccess(QQmlEngine& engine);

}  // namespace velmo::services
