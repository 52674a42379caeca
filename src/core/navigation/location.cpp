/*
 * Splits an in-app address into a path and an ordered list of query items, and writes it back as
 * text. parse() decodes query keys and values, and toString() encodes them again; the path is kept
 * as written apart from its slashes.
 */
#include "core/navigation/location.h"

#include <QByteArray>
#include <QUrl>

namespace velmo::navigation {

namespace {

// Besides QUrl's unreserved set (-._~), URI components keep these marks unencoded.
const QByteArray kComponentMarks = QByteArrayLiteral("!*'()");

QString canonicalPath(QString path) {
  // Gives equal places one spelling: "chats//" becomes "/chats", and an empty path becomes "/".
  if (!path.startsWith(u'/')) path.prepend(u'/');
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return path;
}

}  // namespace

QString encodeUriComponent(const QString& text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(text, kComponentMarks));
}

QString encodeQueryComponent(const QString& text) { return encodeUriComponent(text); }

QString decodeUriComponent(const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

QString decodeQueryComponent(const QString& text) {
  QString plus = text;
  // Before percent-decoding, so that an encoded plus ("%2B") survives as "+" while a bare one
  // becomes a space.
  plus.replace(u'+', u' ');
  return decodeUriComponent(plus);
}

Location::Location(QString path, QList<QueryItem> query)
    : _path(canonicalPath(std::move(path))), _query(std::move(query)) {}

Location Location::parse(const QString& text) {
  QString rest = text;
  // The fragment goes first, so a "?" inside it does not start a query.
  if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) rest.truncate(hash);
  QString path = rest;
  QList<QueryItem> query;
  if (const qsizetype mark = rest.indexOf(u'?'); mark >= 0) {
    path = rest.left(mark);
    const QString queryText = rest.mid(mark + 1);
    for (const QString& part : queryText.split(u'&', Qt::SkipEmptyParts)) {
      const qsizetype eq = part.indexOf(u'=');
      if (eq < 0) {
        // A key without "=" gets an empty value, so "flag" is written back as "flag=".
        query.append({decodeQueryComponent(part), QString()});
      } else {
        // Only the first "=" separates: "a=b=c" gives the key "a" and the value "b=c".
        query.append({decodeQueryComponent(part.left(eq)), decodeQueryComponent(part.mid(eq + 1))});
      }
    }
  }
  return Location(path, std::move(query));
}

QStringList Location::pathSegments() const { return _path.split(u'/', Qt::SkipEmptyParts); }

std::optional<QString> Location::queryParameter(const QString& name) const {
  for (const auto& [key, value] : _query) {
    // Repeated keys are all kept in the list; the first one wins here.
    if (key == name) return value;
  }
  return std::nullopt;
}

QString Location::toString() const {
  if (_query.isEmpty()) return _path;
  QString out = _path;
  out += u'?';
  bool first = true;
  for (const auto& [key, value] : _query) {
    if (!first) out += u'&';
    first = false;
    out += encodeQueryComponent(key);
    out += u'=';
    out += encodeQueryComponent(value);
  }
  return out;
}

}  // namespace velmo::navigation
