#pragma once

#include "features/chats/data/media/attachment_import_errors.h"
#include "features/chats/domain/chat_message.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace velmo::chats {

// One item of the device's photo and video library. Only a mobile build fills more than this.
struct LibraryMedia {
  QString id;  // identifies the item within the library
  MessageAttachmentKind kind = MessageAttachmentKind::image;
  std::optional<double> durationSeconds = std::nullopt;  // a video's length, when the library knows it
  friend bool operator==(const LibraryMedia&, const LibraryMedia&) = default;
};

// The device library as the mobile attachment sheet pages it. A page of `pageSize` items or more
// means that more may follow.
class MediaLibrary {
 public:
  static constexpr int pageSize = 48;
  virtual ~MediaLibrary() = default;
  // Whether the application may read the library.
  virtual QCoro::Task<bool> requestAccess() = 0;
  // The page at `pageIndex` (0 first).
  virtual QCoro::Task<QList<LibraryMedia>> loadPage(int pageIndex) = 0;
  // The encoded bytes of a small picture of the item for the grid; empty when there is none.
  virtual QCoro::Task<QByteArray> loadThumbnail(LibraryMedia item) = 0;
  // Signals the cancellation of every pending library import.
  virtual void cancelImports() = 0;
};

// The library of this build. The desktop has no device library: access is denied, every page
// is empty and no item has a thumbnail; no library import is ever pending.
class PlatformMediaLibrary final : public MediaLibrary {
 public:
  ~PlatformMediaLibrary() override;
  QCoro::Task<bool> requestAccess() override;
  QCoro::Task<QList<LibraryMedia>> loadPage(int pageIndex) override;
  QCoro::Task<QByteArray> loadThumbnail(LibraryMedia item) override;
  void cancelImports() override;

 private:
  QList<AttachmentImportCancellation> _pendingImports;
};

}  // namespace velmo::chats
