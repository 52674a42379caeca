/*
 * Loads the device library page by page and keeps the items with their loading and failure flags.
 * requestAccess() and loadMore() share one frame: begin() claims the single loading slot, the
 * awaited library call delivers a page, fail() records an error and finish() frees the slot and
 * signals. Both coroutines hold a QPointer to the controller and their own share of the library,
 * since the controller may be gone when an await resumes.
 */
#include "features/chats/presentation/composer/attach/mobile_media_library_controller.h"

#include "features/chats/application/media/staging/attachment_import_failure_report.h"

#include <QPointer>

namespace velmo::chats {

MobileMediaLibraryController::MobileMediaLibraryController(std::shared_ptr<MediaLibrary> library,
                                                           std::function<bool()> isActive, QObject* parent)
    : QObject(parent), _library(std::move(library)), _isActive(std::move(isActive)) {}

void MobileMediaLibraryController::dispose() { _disposed = true; }

bool MobileMediaLibraryController::begin() {
  if (_loading || !canReceive()) return false;
  _loading = true;
  _failed = false;
  emit changed();
  return true;
}

void MobileMediaLibraryController::fail(const std::exception_ptr& error) {
  reportAttachmentImportCleanup(error);
  if (canReceive()) _failed = true;
}

void MobileMediaLibraryController::finish() {
  if (!canReceive()) return;
  _loading = false;
  emit changed();
}

QCoro::Task<void> MobileMediaLibraryController::requestAccess() {
  if (!begin()) co_return;
  const QPointer<MobileMediaLibraryController> self(this);
  const std::shared_ptr<MediaLibrary> library = _library;
  try {
    const bool granted = co_await library->requestAccess();
    if (!self || !self->canReceive()) {
      if (self) self->finish();
      co_return;
    }
    QList<LibraryMedia> page;
    if (granted) page = co_await library->loadPage(0);
    if (!self) co_return;
    if (self->canReceive()) {
      self->_accessGranted = granted;
      // Without access the page is empty, so _hasMore turns false and loadMore() returns at once.
      self->_hasMore = page.size() >= MediaLibrary::pageSize;
      self->_items = std::move(page);
      self->_pageIndex = 1;
    }
  } catch (...) {
    if (!self) co_return;
    self->fail(std::current_exception());
  }
  self->finish();
}

QCoro::Task<void> MobileMediaLibraryController::loadMore() {
  if (!_hasMore || !begin()) co_return;
  const QPointer<MobileMediaLibraryController> self(this);
  const std::shared_ptr<MediaLibrary> library = _library;
  try {
    // The index moves on only after a page has arrived, so when page 2 fails, the next call asks
    // for page 2 again.
    QList<LibraryMedia> page = co_await library->loadPage(_pageIndex);
    if (!self) co_return;
    if (self->canReceive()) {
      self->_hasMore = page.size() >= MediaLibrary::pageSize;
      self->_items.append(page);
      ++self->_pageIndex;
    }
  } catch (...) {
    if (!self) co_return;
    self->fail(std::current_exception());
  }
  self->finish();
}

}  // namespace velmo::chats

#include "moc_mobile_media_library_controller.cpp"
