#pragma once

#include "core/async/shared_future.h"
#include "features/chats/data/media/attachment_import_errors.h"
#include "features/chats/data/media/attachment_inputs.h"
#include "features/chats/domain/prepared_attachment.h"

#include <QByteArray>
#include <QCoroTask>

#include <functional>
#include <memory>

namespace velmo::chats {

// The bounds an importer is built with. The import itself enforces the size per file only; the
// senders apply the batch bounds to their own batches.
struct AttachmentImportLimits {
  int filesPerBatch = 10;
  qint64 bytesPerFile = 26'214'400;   // 25 MiB
  qint64 bytesPerBatch = 52'428'800;  // 50 MiB
};

// Describes read bytes as a draft (bound to MediaMetadataReader::describeInput).
using DescribeAttachment =
    std::function<QCoro::Task<AttachmentDraft>(QString name, QByteArray bytes, AttachmentInputMetadata metadata)>;
// Takes one described draft (the staging area of a preparation session stores it).
using StoreAttachmentDraft = std::function<QCoro::Task<void>(AttachmentDraft draft)>;
// One pick or clipboard read.
using ReadAttachmentSelection = std::function<QCoro::Task<AttachmentSelection>()>;

namespace detail {
struct StreamReaderState;
struct PreparationQueueState;
}  // namespace detail

// Collects the failure of an import and the clean-up failures met on the way, and throws them as
// one AttachmentImportException.
class AttachmentImportErrors {
 public:
  void recordFailure(std::exception_ptr error);
  // Adds the clean-up failures the error carries (an import exception's own list; else itself).
  void recordCleanupFailure(std::exception_ptr error);
  bool hasFailure() const { return bool(_failure); }
  // Cancelled: throws only the clean-up failures (kind `cleanup`), or returns quietly without any.
  // Otherwise the failure as an import exception (kind `read` unless it is one already) with
  // every clean-up failure attached, or only the clean-up failures, or nothing.
  void throwIfFailed(bool cancelled) const;

 private:
  std::exception_ptr _failure;
  CleanupFailures _cleanupFailures;
};

// Reads one input once, as a stream counted chunk by chunk: more than `byteLimit` bytes fail with
// AttachmentImportException of kind `limit` ("Attachment exceeds its byte limit"), none with
// "Attachment must not be empty". A cancellation closes the stream at once.
class AttachmentStreamReader {
 public:
  AttachmentStreamReader(const AttachmentInputPtr& input, qint64 byteLimit, AttachmentImportCancellation cancellation);
  AttachmentStreamReader(const AttachmentStreamReader&) = delete;
  AttachmentStreamReader& operator=(const AttachmentStreamReader&) = delete;
  ~AttachmentStreamReader();

  QCoro::Task<QByteArray> read();

 private:
  std::shared_ptr<detail::StreamReaderState> _state;
};

// Turns selections into drafts: for every input in order it checks the known size, reads the
// bytes, settles a safe name, describes them and hands the draft on. The first failure stops the
// selection; the selection is released whatever happened.
class AttachmentImporter {
 public:
  AttachmentImporter(AttachmentImportLimits limits, DescribeAttachment describe);

  const AttachmentImportLimits& limits() const { return _limits; }
  // Completes when every input is stored, or quietly when the import was cancelled and nothing
  // failed to clean up. Fails with AttachmentImportException (see AttachmentImportErrors).
  QCoro::Task<void> importPreparedSelection(AttachmentSelection selection, AttachmentImportCancellation cancellation,
                                            StoreAttachmentDraft store) const;

  // Every slash, backslash and control character U+0000..U+001F becomes "_"; empty gives
  // "attachment".
  static QString safeAttachmentName(const QString& name);

 private:
  AttachmentImportLimits _limits;
  DescribeAttachment _describe;
};

// The import queue of one preparation session: every pick or clipboard read starts at once, and
// the selections are imported one after another in the order of the requests. A failed job never
// stops the next. The change callback runs on every change of the pending count.
class AttachmentPreparationImporter {
 public:
  AttachmentPreparationImporter(std::shared_ptr<const AttachmentImporter> importer, std::function<void()> onChange,
                                StoreAttachmentDraft store);

  // Whether the selection held anything; false for a read that failed after a cancellation
  // (unless clean-up failed); the read's own error otherwise.
  QCoro::Task<bool> capture(ReadAttachmentSelection read);
  // Every running and later import stops at its next check, quietly.
  void cancel();
  const AttachmentImportCancellation& cancellation() const;
  // Jobs queued or running.
  int pending() const;
  // How many files the pick or paste imported last left out (AttachmentSelection::leftOut).
  qsizetype leftOut() const;
  // Completes when every job queued so far has finished; never fails.
  async::SharedFuture<void> tail() const;

 private:
  std::shared_ptr<detail::PreparationQueueState> _state;
};

}  // namespace velmo::chats
