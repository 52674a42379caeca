#pragma once

#include "features/chats/application/media/mobile/media_library.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace velmo::chats {

// Pages the device library for the phones' attachment sheet. A page of a full page size or more
// means another may follow. Results that arrive once the owner is inactive or this is disposed
// are dropped.
class MobileMediaLibraryController final : public QObject {
  Q_OBJECT

 public:
  MobileMediaLibraryController(std::shared_ptr<MediaLibrary> library, std::function<bool()> isActive,
                               QObject* parent = nullptr);

  // Asks for access, then loads the first page (none without access).
  QCoro::Task<void> requestAccess();
  // Appends the next page while more may exist.
  QCoro::Task<void> loadMore();
  void dispose();

  QList<LibraryMedia> items() const { return _items; }
  bool accessGranted() const { return _accessGranted; }
  bool loading() const { return _loading; }
  bool failed() const { return _failed; }
  bool hasMore() const { return _hasMore; }
  bool isDisposed() const { return _disposed; }
  const std::shared_ptr<MediaLibrary>& library() const { return _library; }

 signals:
  void changed();

 private:
  bool canReceive() const { return !_disposed && _isActive(); }
  bool begin();
  void fail(const std::exception_ptr& error);
  void finish();

  std::shared_ptr<MediaLibrary> _library;
  std::function<bool()> _isActive;
  QList<LibraryMedia> _items;
  bool _accessGranted = false;
  bool _loading = false;
  bool _failed = false;
  bool _hasMore = true;
  bool _disposed = false;
  int _pageIndex = 0;
};

}  // namespace velmo::chats
