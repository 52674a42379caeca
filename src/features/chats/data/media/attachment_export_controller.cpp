#include "features/chats/data/media/attachment_export_controller.h"

#include "core/async/shared_future.h"
#include "core/errors/errors.h"

#include <QHash>

#include <exception>

namespace velmo::chats {

namespace detail {
struct RunningExports {
  QHash<QString, async::SharedFuture<void>> byAssetId;
};
}  // namespace detail

namespace {

// Runs one export to its end, then forgets it (only if it is still the remembered one) and
// completes the shared future with its outcome.
QCoro::Task<void> runExport(std::shared_ptr<AttachmentRepository> repository,
                            std::shared_ptr<detail::RunningExports> running, QString assetId,
                            MessageAttachmentPtr attachment, AttachmentExportOrigin origin,
                            async::SharedPromise<void> done) {
  std::exception_ptr failure;
  try {
    co_await repository->exportAttachment(std::move(attachment), origin);
  } catch (...) {
    failure = std::current_exception();
  }
  const auto entry = running->byAssetId.constFind(assetId);
  if (entry != running->byAssetId.cend() && *entry == done.future()) running->byAssetId.erase(entry);
  if (failure) {
    done.setException(failure);
  } else {
    done.setValue();
  }
}

}  // namespace

AttachmentExportController::AttachmentExportController(std::shared_ptr<AttachmentRepository> repository)
    : _repository(std::move(repository)), _running(std::make_shared<detail::RunningExports>()) {}

QCoro::Task<void> AttachmentExportController::exportAttachment(MessageAttachmentPtr attachment,
                                                               AttachmentExportOrigin origin) {
  if (!attachment || !attachment->localId()) throw StateError(QStringLiteral("Attachment is unavailable"));
  const QString assetId = *attachment->localId();
  const auto existing = _running->byAssetId.constFind(assetId);
  if (existing != _running->byAssetId.cend()) {
    const async::SharedFuture<void> shared = *existing;
    co_await shared;
    co_return;
  }
  // Remembered before the export starts, so that an export that ends at once is forgotten too.
  async::SharedPromise<void> done;
  const async::SharedFuture<void> future = done.future();
  _running->byAssetId.insert(assetId, future);
  runExport(_repository, _running, assetId, std::move(attachment), origin, std::move(done));
  co_await future;
}

}  // namespace velmo::chats
