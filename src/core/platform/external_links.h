#pragma once

#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <functional>

namespace velmo::platform {

// Opens links in an external application (the browser, the mail client, ...), never inside this
// application.
class ExternalLinks {
 public:
  virtual ~ExternalLinks() = default;
  // True when the link was handed to an external application.
  virtual QCoro::Task<bool> open(QUrl link) = 0;
};

// Hands links to the desktop's URL launcher. Every link is checked again before it leaves the
// application; a link that fails the check gives false without reaching the platform.
class PlatformExternalLinks final : public ExternalLinks {
 public:
  // Whether a link may be opened at all.
  using LinkCheck = std::function<bool(const QUrl&)>;
  // Hands a link to the platform and reports whether it was accepted.
  using Launcher = std::function<bool(const QUrl&)>;

  // The desktop's launcher (QDesktopServices::openUrl).
  static bool launchWithDesktop(const QUrl& link);

  explicit PlatformExternalLinks(LinkCheck check, Launcher launcher = &PlatformExternalLinks::launchWithDesktop);

  QCoro::Task<bool> open(QUrl link) override;

 private:
  LinkCheck _check;
  Launcher _launcher;
};

// Records the links it is asked to open; reports success unless told to refuse.
class FakeExternalLinks final : public ExternalLinks {
 public:
  QCoro::Task<bool> open(QUrl link) override;

  const QList<QUrl>& openedLinks() const { return _opened; }
  void setRefusing(bool refusing) { _refusing = refusing; }
  void clear() { _opened.clear(); }

 private:
  QList<QUrl> _opened;
  bool _refusing = false;
};

}  // namespace velmo::platform
