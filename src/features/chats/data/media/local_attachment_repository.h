#pragma once

#include "core/platform/file_dialogs.h"
#include "core/storage/storage_providers.h"
#include "core/time/date_time.h"
#include "features/chats/data/media/local_asset_index.h"
#include "features/chats/domain/attachment_repository.h"

#include <memory>

namespace velmo::chats {

// The attachment store of one account: each attachment's bytes, and its thumbnail's, are one
// vault record "asset:<id>"; LocalAssetIndex decides when they may go.
class LocalAttachmentRepository final : public AttachmentRepository {
 public:
  static constexpr qint64 kMaxAssetBytes = 26'214'400;  // 25 MiB

  LocalAttachmentRepository(storage::PendingVault vault, std::shared_ptr<const Clock> clock,
                            std::shared_ptr<platform::FileDialogs> dialogs);

  // FormatError "Attachment must be between 1 byte and 25 MiB" before anything is reserved.
  // A failed write discards what was reserved (a failure of that clean-up is reported, not
  // thrown) and passes the write's error on.
  QCoro::Task<MessageAttachmentPtr> store(AttachmentDraft draft) override;
  // FormatError "Invalid local attachment" for a missing or malformed localId; FileSystemError
  // "Attachment is unavailable" when no record exists; the size error for a record outside
  // 1..25 MiB; vault failures as the vault reports them.
  QCoro::Task<QByteArray> read(MessageAttachmentPtr attachment) override;
  // The save dialog with the attachment's safe name; nothing when cancelled; otherwise the bytes
  // replace whatever is at the chosen path.
  QCoro::Task<void> exportAttachment(MessageAttachmentPtr attachment, AttachmentExportOrigin origin) override;
  void confirmStored(const MessageAttachmentPtr& attachment) override;
  QCoro::Task<void> releaseUnsent(MessageAttachmentPtr attachment) override;
  QCoro::Task<void> collectUnused(QSet<QString> referencedAssetIds) override;

  // The name with every slash, backslash and control character U+0000..U+001F replaced by "_";
  // its length never changes.
  static QString safeName(const QString& name);

 private:
  storage::PendingVault _vault;
  std::shared_ptr<platform::FileDialogs> _dialogs;
  std::shared_ptr<LocalAssetIndex> _index;
};

}  // namespace velmo::chats
