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

// The fields of a mail link that only fill in the new message's text and its copies.
bool isMessageField(const QString& encodedKey) {
  const QString key = QUrl::fromPercentEncoding(encodedKey.toUtf8()).toLower();
  return key == u"subject" || key == u"body" || key == u"cc" || key == u"bcc";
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

QUrl linkForOpening(const QUrl& link) {
  if (link.scheme().toLower() != u"mailto" || !link.hasQuery()) return link;
  QStringList kept;
  // Split the encoded query: an encoded "&" or "=" stays inside its field.
  const QStringList fields = link.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts);
  for (const QString& field : fields) {
    const qsizetype equals = field.indexOf(QLatin1Char('='));
    if (equals > 0 && isMessageField(field.left(equals))) kept.append(field);
  }
  QUrl opened = link;
  if (kept.isEmpty()) {
    opened.setQuery(QString());
  } else {
    opened.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
  }
  return opened;
}

std::shared_ptr<ExternalLinks> createPlatformExternalLinks(platform::PlatformExternalLinks::Launcher launcher) {
  // The link is checked in the form it leaves the application in.
  auto check = [](const QUrl& link) { return parseExternalLink(link.toString(QUrl::FullyEncoded)).has_value(); };
  auto launch = [launcher = std::move(launcher)](const QUrl& link) { return launcher(linkForOpening(link)); };
  return std::make_shared<platform::PlatformExternalLinks>(check, std::move(launch));
}

}  // namespace velmo::navigation
