#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace velmo::services {

struct FontLicense {
  QString packageName;
  QString text;
  friend bool operator==(const FontLicense&, const FontLicense&) = default;
};

// The application's licence list (Qt has no registry of its own). Sources are lazy: nothing is
// read until the list is asked for. Process-wide; use from the GUI thread.
class FontLicenseRegistry {
 public:
  using Source = std::function<QList<FontLicense>()>;

  static void addSource(Source source);
  // Every source's entries, sources in the order they were added.
  static QList<FontLicense> licenses();
  // Forgets every source (tests).
  static void clear();
};

// The bundled fonts and the resources of their licence texts, in the order the list shows them.
struct FontLicenseAsset {
  QString packageName;
  QString resource;
};
const QList<FontLicenseAsset>& fontLicenseAssets();

// Registers one lazy source that reads the licence of each bundled font, in the order of
// fontLicenseAssets(). A font whose licence text is not among the resources is left out (Inter's
// and Roboto Mono's are both bundled).
void registerFontLicenses();

// The source's work: the entries of `assets` whose resource exists, read now.
QList<FontLicense> readFontLicenses(const QList<FontLicenseAsset>& assets);

}  // namespace velmo::services
