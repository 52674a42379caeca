/*
 * Keeps attachment bytes in the vault, reads them back and exports them to a file the user picks,
 * while the asset index tracks which stored ids may be deleted. A store reserves ids in the index,
 * writes the records, then hands the ids to the new attachment object; confirming, releasing and
 * collecting go straight to the index. The coroutines copy the shared pointers they need into
 * locals before they first suspend, so a running operation does not depend on the repository
 * staying alive.
 */
#include "features/chats/data/media/local_attachment_repository.h"

#include "core/async/worker.h"
#include "core/errors/errors.h"

#include <QSaveFile>

#include <exception>
#include <optional>
#include <utility>

namespace velmo::chats {
namespace {

// Both ends are inclusive: 1 and 26,214,400 bytes pass, 0 and 26,214,401 throw. Storing and
// reading share this check.
void validateSize(qint64 size) {
  if (size < 1 || size > LocalAttachmentRepository::kMaxAssetBytes) {
    throw FormatError(QStringLiteral("Attachment must be between 1 byte and 25 MiB"));
  }
}

// A free coroutine with by-value parameters, so its frame owns the vault handle and the attachment
// across suspensions. The id is checked before the vault is awaited, so a malformed attachment
// fails without waiting for it.
QCoro::Task<QByteArray> readAsset(storage::PendingVault pendingVault, MessageAttachmentPtr attachment) {
  if (!attachment || !attachment->localId() || !isAssetId(*attachment->localId())) {
    throw FormatError(QStringLiteral("Invalid local attachment"));
  }
  const std::shared_ptr<storage::LocalVault> vault = co_await pendingVault.get();
  std::optional<QByteArray> bytes = co_await vault->read(assetRecordName(*attachment->localId()));
  if (!bytes) throw FileSystemError(QStringLiteral("Attachment is unavailable"));
  validateSize(bytes->size());
  co_return std::move(*bytes);
}

// Replaces whatever is at `path` by the bytes, whole or not at all.
void writeReplacing(const QString& path, const QByteArray& bytes) {
  // QSaveFile writes to a temporary file and replaces the target only in commit(); when an earlier
  // step fails, its destructor drops the temporary file and the old file stays.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw FileSystemError(QStringLiteral("Could not write file"), path);
  }
}

}  // namespace

// `vault` is copied, not moved, into _vault because the index initialiser still needs it
// afterwards.
LocalAttachmentRepository::LocalAttachmentRepository(storage::PendingVault vault, std::shared_ptr<const Clock> clock,
                                                     std::shared_ptr<platform::FileDialogs> dialogs)
    : _vault(vault), _dialogs(std::move(dialogs)), _index(std::make_shared<LocalAssetIndex>(vault, std::move(clock))) {}

QString LocalAttachmentRepository::safeName(const QString& name) {
  QString safe = name;
  // One character for one character: "a/b\c" becomes "a_b_c".
  for (QChar& c : safe) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) c = QLatin1Char('_');
  }
  return safe;
}

QCoro::Task<MessageAttachmentPtr> LocalAttachmentRepository::store(AttachmentDraft draft) {
  validateSize(draft.bytes.size());
  // Everything the steps need, taken before the first suspension: the repository may be
  // replaced (another account) while a store runs, and the store still finishes.
  const std::shared_ptr<LocalAssetIndex> index = _index;
  const storage::PendingVault pendingVault = _vault;
  const QString assetId = newAssetId();
  std::optional<QString> thumbnailId;
  // An empty thumbnail counts as none, so no id is reserved for it and the attachment gets no
  // thumbnailId.
  if (draft.thumbnail && !draft.thumbnail->isEmpty()) thumbnailId = newAssetId();
  QStringList ids{assetId};
  if (thumbnailId) ids.append(*thumbnailId);

  // C++ forbids co_await inside a catch handler, so the error is kept here and the clean-up runs
  // after the block.
  std::exception_ptr failure;
  try {
    // Must come before the write: the index has to name an asset before its record exists, and the
    // pending mark covers the ids until retain.
    co_await index->reserve(ids);
    const std::shared_ptr<storage::LocalVault> vault = co_await pendingVault.get();
    // The asset and its thumbnail wait for the device together.
    QList<storage::LocalVault::RecordWrite> records{{assetRecordName(assetId), draft.bytes}};
    if (thumbnailId) records.append({assetRecordName(*thumbnailId), *draft.thumbnail});
    co_await vault->writeSeries(std::move(records));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      // Discards both ids whichever step failed, as the series may have stopped after some records
      // were written.
      co_await index->discard(ids);
    } catch (...) {
      ErrorReporter::report(std::current_exception(), QStringLiteral("attachment store clean-up"));
    }
    std::rethrow_exception(failure);
  }

  MessageAttachment::Fields fields;
  fields.kind = draft.kind;
  fields.name = safeName(draft.name);
  fields.localId = assetId;
  fields.mimeType = draft.mimeType;
  fields.sizeBytes = draft.bytes.size();
  fields.durationSeconds = draft.durationSeconds;
  fields.waveform = draft.waveform;
  fields.width = draft.width;
  fields.height = draft.height;
  fields.thumbnailId = thumbnailId;
  MessageAttachmentPtr attachment = MessageAttachment::create(std::move(fields));
  // Ends the pending state only once the object that is to own the ids exists. The index holds it
  // weakly, so the caller has to keep the returned pointer for the ownership to last.
  index->retain(ids, attachment);
  co_return attachment;
}

QCoro::Task<QByteArray> LocalAttachmentRepository::read(MessageAttachmentPtr attachment) {
  return readAsset(_vault, std::move(attachment));
}

QCoro::Task<void> LocalAttachmentRepository::exportAttachment(MessageAttachmentPtr attachment,
                                                              AttachmentExportOrigin origin) {
  Q_UNUSED(origin);  // the save dialog needs no anchor
  const std::shared_ptr<platform::FileDialogs> dialogs = _dialogs;
  const storage::PendingVault vault = _vault;
  const QString suggested = attachment ? safeName(attachment->name()) : QString();
  const std::optional<QString> path = co_await dialogs->saveFile(suggested);
  // Cancelling returns before the vault is touched, so an unreadable attachment raises its error
  // only after a path was chosen.
  if (!path) co_return;
  QByteArray bytes = co_await readAsset(vault, attachment);
  // The closure owns the path and the bytes, so the worker refers to nothing in this coroutine's
  // frame.
  auto write = [target = *path, bytes = std::move(bytes)] { writeReplacing(target, bytes); };
  co_await async::runInWorker(std::move(write));
}

void LocalAttachmentRepository::confirmStored(const MessageAttachmentPtr& attachment) {
  if (attachment) _index->confirm(assetIdsOf(*attachment));
}

QCoro::Task<void> LocalAttachmentRepository::releaseUnsent(MessageAttachmentPtr attachment) {
  if (!attachment) co_return;
  const std::shared_ptr<LocalAssetIndex> index = _index;
  // Taken in its own statement because the next one moves `attachment` away, and the order in
  // which arguments are evaluated is not fixed. The very same object that store returned must be
  // passed, since ownership goes by object and not by equal ids.
  QStringList ids = assetIdsOf(*attachment);
  co_await index->releaseOwned(std::move(ids), std::move(attachment));
}

QCoro::Task<void> LocalAttachmentRepository::collectUnused(QSet<QString> referencedAssetIds) {
  const std::shared_ptr<LocalAssetIndex> index = _index;
  co_await index->collectUnused(std::move(referencedAssetIds));
}

}  // namespace velmo::chats
