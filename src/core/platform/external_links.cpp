/*
 * Passes a link to an injected launcher only after validity tests and an injected check accept it,
 * and provides a recording substitute for tests.
 */
#include "core/platform/external_links.h"

#include "core/errors/errors.h"

#include <QDesktopServices>

namespace velmo::platform {

bool PlatformExternalLinks::launchWithDesktop(const QUrl& link) { return QDesktopServices::openUrl(link); }

PlatformExternalLinks::PlatformExternalLinks(LinkCheck check, Launcher launcher)
    : _check(std::move(check)), _launcher(std::move(launcher)) {
  // Calling an empty std::function throws, so a missing one is refused at construction, not at the
  // first open().
  if (!_check) throw ArgumentError(QStringLiteral("A link check is required"), QStringLiteral("check"));
  if (!_launcher) throw ArgumentError(QStringLiteral("A launcher is required"), QStringLiteral("launcher"));
}

QCoro::Task<bool> PlatformExternalLinks::open(QUrl link) {
  if (!link.isValid() || link.isEmpty() || !_check(link)) co_return false;
  co_return _launcher(link);
}

QCoro::Task<bool> FakeExternalLinks::open(QUrl link) {
  _opened.append(link);
  co_return !_refusing;
}

}  // namespace velmo::platform
