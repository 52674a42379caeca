#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::chats {

// What the platform offers for reading documents behind content URIs: their length and chunked
// read streams. Called on the storage-access worker's thread only, one call at a time; calls
// may block. Failures are thrown.
class SafPlatformDocuments {
 public:
  virtual ~SafPlatformDocuments() = default;
  // The document's length when the platform knows it.
  virtual std::optional<qint64> length(const QString& uri) = 0;
  // Starts a read stream of chunks of at most `bufferSize` bytes; returns its session id.
  virtual QString openStream(const QString& uri, int bufferSize) = 0;
  // The next chunk of the stream; an empty chunk once the document has been read to its end.
  virtual QByteArray readChunk(const QString& sessionId) = 0;
  virtual void closeStream(const QString& sessionId) = 0;
};

// The desktop build has no storage-access framework: every content URI is refused.
class UnavailableSafPlatformDocuments final : public SafPlatformDocuments {
 public:
  std::optional<qint64> length(const QString& uri) override;
  QString openStream(const QString& uri, int bufferSize) override;
  QByteArray readChunk(const QString& sessionId) override;
  void closeStream(const QString& sessionId) override;
};

}  // namespace velmo::chats
