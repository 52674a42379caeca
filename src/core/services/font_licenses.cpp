/*
 * Collects licence texts from registered source functions and supplies the source for the bundled
 * fonts. Registering stores only a function; the resource files are opened when the list is
 * requested, and again on each later request because nothing is cached.
 */
#include "core/services/font_licenses.h"

#include "core/theme/fonts.h"

#include <QFile>

#include <vector>

namespace velmo::services {

namespace {

std::vector<FontLicenseRegistry::Source>& sources() {
  // Built on first use, so a source can be added even during static initialisation.
  static std::vector<FontLicenseRegistry::Source> list;
  return list;
}

}  // namespace

void FontLicenseRegistry::addSource(Source source) { sources().push_back(std::move(source)); }

QList<FontLicense> FontLicenseRegistry::licenses() {
  QList<FontLicense> all;
  for (const Source& source : sources()) all.append(source());
  return all;
}

void FontLicenseRegistry::clear() { sources().clear(); }

const QList<FontLicenseAsset>& fontLicenseAssets() {
  static const QList<FontLicenseAsset> assets{
      {QStringLiteral("Inter"), QString::fromLatin1(theme::kInterLicenceResource)},
      {QStringLiteral("Roboto Mono"), QString::fromLatin1(theme::kRobotoMonoLicenceResource)},
  };
  return assets;
}

QList<FontLicense> readFontLicenses(const QList<FontLicenseAsset>& assets) {
  QList<FontLicense> licenses;
  for (const FontLicenseAsset& asset : assets) {
    QFile file(asset.resource);
    if (!file.open(QIODevice::ReadOnly)) continue;
    licenses.append(FontLicense{asset.packageName, QString::fromUtf8(file.readAll())});
  }
  return licenses;
}

void registerFontLicenses() {
  // Calling this twice would list each font twice, since sources are not checked for duplicates.
  FontLicenseRegistry::addSource([] { return readFontLicenses(fontLicenseAssets()); });
}

}  // namespace velmo::services
