/*
 * Answers library questions with a refusal or an empty result, and passes a cancellation on to
 * whatever imports the list holds, both on request and on destruction.
 */
#include "features/chats/application/media/mobile/media_library.h"

namespace velmo::chats {

PlatformMediaLibrary::~PlatformMediaLibrary() { cancelImports(); }

QCoro::Task<bool> PlatformMediaLibrary::requestAccess() { co_return false; }

QCoro::Task<QList<LibraryMedia>> PlatformMediaLibrary::loadPage(int) { co_return QList<LibraryMedia>(); }

QCoro::Task<QByteArray> PlatformMediaLibrary::loadThumbnail(LibraryMedia) { co_return QByteArray(); }

void PlatformMediaLibrary::cancelImports() {
  for (const AttachmentImportCancellation& cancellation : _pendingImports) cancellation.cancel();
}

}  // namespace velmo::chats
