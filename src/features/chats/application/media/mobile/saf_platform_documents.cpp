/*
 * Refuses each document operation with the same StateError, so a caller on this platform gets a
 * failure instead of an empty result.
 */
#include "features/chats/application/media/mobile/saf_platform_documents.h"

#include "core/errors/errors.h"

namespace velmo::chats {

namespace {
// Being noreturn lets the overrides that promise a value end without a return statement.
[[noreturn]] void refuseContentUri() {
  throw StateError(QStringLiteral("Content URIs cannot be read on this platform"));
}
}  // namespace

std::optional<qint64> UnavailableSafPlatformDocuments::length(const QString&) { refuseContentUri(); }
QString UnavailableSafPlatformDocuments::openStream(const QString&, int) { refuseContentUri(); }
QByteArray UnavailableSafPlatformDocuments::readChunk(const QString&) { refuseContentUri(); }
void UnavailableSafPlatformDocuments::closeStream(const QString&) { refuseContentUri(); }

}  // namespace velmo::chats
