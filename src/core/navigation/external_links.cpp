#include "core/navigation/external_links.h"

#include "core/text/text.h"

namespace velmo::navigation {

namespace {

bool hasControlCharacter(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 32 || c.unicode() == 127) return true;
  }
  return false;
}

// Whether "//" follows the scheme, i.e. the link has an authority part, even an empty one
// ("mailto:///x"); QUrl alone cannot tell an empty authority from none.
bool hasAuthority(const QString& text, const QString& scheme) {
  return text.mid(scheme.size() + 1).startsWith(QStringLiteral("//"));
}

}  // namespace

std::optional<QUrl> parseExternalLink(const QString& text) {
  const QString trimmed = velmo::text::trimmed(text);
  if (trimmed.isEmpty()) return std::nullopt;
  if (hasControlCharacter(trimmed)) return std::nullopt;
  const QUrl url(trimmed, QUrl::TolerantMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme == u"http" || scheme == u"https") {
    // "http://@host" carries an empty user information, which is as harmless as none.
    if (url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
    return url;
  }
  if (scheme == u"mailto" || scheme == u"tel") {
    if (url.path().isEmpty() || hasAuthority(trimmed, scheme)) return std::nullopt;
    return url;
  }
  return std::nullopt;
}

std::shared_ptr<ExternalLinks> createPlatformExternalLinks(platform::PlatformExternalLinks::Launcher launcher) {
  // The link is checked in the form it leaves the application in.
  auto check = [](const QUrl& link) { return parseExternalLink(link.toString(QUrl::FullyEncoded)).has_value(); };
  return std::make_shared<platform::PlatformExternalLinks>(check, std::move(launcher));
}

}  // namespace velmo::navigation
