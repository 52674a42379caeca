#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace velmo::navigation {

// Percent-encoding as URI components: everything but letters, digits and -_.!~*'() is encoded
// from UTF-8, so a slash or a space inside a value stays inside one path segment.
QString encodeUriComponent(const QString& text);
// Query components use the same set; decoding also reads '+' as a space, as forms write it.
QString encodeQueryComponent(const QString& text);
QString decodeUriComponent(const QString& text);
QString decodeQueryComponent(const QString& text);

// A location of the main window: a path (kept percent-encoded, so an encoded slash never splits
// a segment) and the query parameters in their order. The fragment is not part of a location.
class Location {
 public:
  using QueryItem = std::pair<QString, QString>;

  Location() = default;  // "/"
  explicit Location(QString path, QList<QueryItem> query = {});

  // Reads "/path?key=value&...#fragment". The path is made canonical: it starts with "/" and has
  // no trailing "/" (except the root itself); an empty query is dropped.
  static Location parse(const QString& text);

  const QString& path() const { return _path; }
  // The encoded segments of the path, without empty ones ("/" has none).
  QStringList pathSegments() const;
  const QList<QueryItem>& queryItems() const { return _query; }
  // The decoded value of the first parameter of that name.
  std::optional<QString> queryParameter(const QString& name) const;

  // Path and encoded query, e.g. "/chats/a%2Fb?search=1".
  QString toString() const;

  friend bool operator==(const Location& a, const Location& b) = default;

 private:
  QString _path = QStringLiteral("/");
  QList<QueryItem> _query;
};

}  // namespace velmo::navigation
