/*
 * Builds attachments in memory and fakes the attachment store and the clipboard, so preview tests
 * need no files or platform calls. Tests steer the fakes through their public fields, set before
 * the call they should affect, and the store logs its reads for checking afterwards.
 */
#pragma once

// Staged items of given kinds and sizes, and a plain-text clipboard, for the preview's tests.

#include "core/errors/errors.h"
#include "core/platform/clipboard.h"
#include "features/chats/domain/attachment_repository.h"
#include "features/chats/domain/prepared_attachment.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>

#include <optional>

namespace velmo::chats::media::preview_test {

// Pass std::nullopt as width or height for an item whose dimensions are unknown.
inline StagedAttachment staged(const QString& id, MessageAttachmentKind kind, std::optional<int> width = 100,
                               std::optional<int> height = 100, bool asFile = false) {
  MessageAttachment::Fields fields;
  fields.kind = kind;
  fields.name = id + QStringLiteral(".bin");
  // The local id comes from the length of id, zero-padded to 24 hex digits: "i0" and "i7" both end
  // in 2, "i10" in 3. Tell items apart by their staged id, not by this one.
  fields.localId = QStringLiteral("%1").arg(id.size(), 24, 16, QLatin1Char('0'));
  fields.sizeBytes = 1024;
  fields.width = width;
  fields.height = height;
  return StagedAttachment{id, MessageAttachment::create(std::move(fields)), asFile};
}

// A count of 2 gives "i0" and "i1"; use another prefix to keep ids distinct when joining two
// batches.
inline QList<StagedAttachment> images(int count, const QString& prefix = QStringLiteral("i")) {
  QList<StagedAttachment> items;
  for (int i = 0; i < count; ++i) items.append(staged(prefix + QString::number(i), MessageAttachmentKind::image));
  return items;
}

// A stored attachment named "picture" whose local id is "original".
inline MessageAttachmentPtr storedOf(MessageAttachmentKind kind, std::optional<QString> thumbnailId = std::nullopt) {
  MessageAttachment::Fields fields;
  fields.kind = kind;
  fields.name = QStringLiteral("picture");
  fields.localId = QStringLiteral("original");
  fields.thumbnailId = std::move(thumbnailId);
  return MessageAttachment::create(std::move(fields));
}

// Answers reads by local id, failing while `fail` holds; counts every read.
class ReadingStore final : public AttachmentRepository {
 public:
  // Without a co_return this is a plain function, so it throws at the call itself rather than when
  // the task is awaited.
  QCoro::Task<MessageAttachmentPtr> store(AttachmentDraft) override { throw StateError(QStringLiteral("Not here")); }
  QCoro::Task<QByteArray> read(MessageAttachmentPtr attachment) override {
    // Logged before the failure check, so failed reads count too; a missing local id is logged as
    // an empty string.
    reads << attachment->localId().value_or(QString());
    if (fail) throw FileSystemError(QStringLiteral("Attachment is unavailable"));
    // The content names its source, as in "bytes of original", so a test can tell which attachment
    // was read.
    co_return QByteArray("bytes of ") + attachment->localId().value_or(QString()).toUtf8();
  }
  QCoro::Task<void> exportAttachment(MessageAttachmentPtr, AttachmentExportOrigin) override { co_return; }
  void confirmStored(const MessageAttachmentPtr&) override {}
  QCoro::Task<void> releaseUnsent(MessageAttachmentPtr) override { co_return; }
  QCoro::Task<void> collectUnused(QSet<QString>) override { co_return; }

  QStringList reads;
  bool fail = false;
};

// Only the plain text matters to the preview; it can fail like a platform call.
class TextClipboard final : public platform::Clipboard {
 public:
  QCoro::Task<std::optional<QString>> text() override {
    // Checked first, so unsupported wins when both flags are set.
    if (unsupported) throw UnsupportedError(QStringLiteral("No clipboard"));
    if (fail) throw FileSystemError(QStringLiteral("Clipboard busy"));
    co_return value;
  }
  // The setters discard what they are given: text() keeps returning the value field.
  QCoro::Task<void> setText(QString) override { co_return; }
  QCoro::Task<QList<QUrl>> fileUrls() override { co_return QList<QUrl>{}; }
  QCoro::Task<void> setFileUrls(QList<QUrl>) override { co_return; }
  QCoro::Task<std::optional<QImage>> image() override { co_return std::nullopt; }
  QCoro::Task<void> setImage(QImage) override { co_return; }
  QCoro::Task<QStringList> formats() override { co_return QStringList{}; }
  QCoro::Task<std::optional<QByteArray>> data(QString) override { co_return std::nullopt; }
  QCoro::Task<void> setData(QList<platform::ClipboardEntry>) override { co_return; }

  // Left unset, text() yields std::nullopt, which differs from holding an empty string.
  std::optional<QString> value;
  bool fail = false;
  bool unsupported = false;
};

}  // namespace velmo::chats::media::preview_test
