#pragma once

// Doubles of the staging and sending tests: an attachment store in memory, a picker and clipboard
// that the test answers, and inputs whose bytes the test hands out.

#include "core/async/shared_future.h"
#include "features/chats/data/media/attachment_importer.h"
#include "features/chats/data/media/attachment_sources.h"
#include "features/chats/data/media/media_test_support.h"
#include "features/chats/domain/attachment_repository.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

namespace velmo::chats::staging_test {

using media_test::FakeInput;
using media_test::failureOf;

inline QCoro::Task<void> awaitFuture(async::SharedFuture<void> future) { co_await future; }

// The kind a name's extension stands for: .png/.jpg image, .mp4 video, .mp3 audio, .m4a voice,
// anything else a file.
inline MessageAttachmentKind kindOfName(const QString& name) {
  if (name.endsWith(QStringLiteral(".png")) || name.endsWith(QStringLiteral(".jpg"))) return MessageAttachmentKind::image;
  if (name.endsWith(QStringLiteral(".mp4"))) return MessageAttachmentKind::video;
  if (name.endsWith(QStringLiteral(".mp3"))) return MessageAttachmentKind::audio;
  if (name.endsWith(QStringLiteral(".m4a"))) return MessageAttachmentKind::voice;
  return MessageAttachmentKind::file;
}

// Describes by the name alone.
inline QCoro::Task<AttachmentDraft> describeByName(QString name, QByteArray bytes, AttachmentInputMetadata) {
  AttachmentDraft draft;
  draft.kind = kindOfName(name);
  draft.name = std::move(name);
  draft.bytes = std::move(bytes);
  co_return draft;
}

inline std::shared_ptr<const AttachmentImporter> namingImporter() {
  return std::make_shared<const AttachmentImporter>(AttachmentImportLimits{}, describeByName);
}

// A stored attachment as the store would return it: a 24-digit id made from `n`.
inline MessageAttachmentPtr storedAttachment(const QString& name, qint64 size = 1024, int n = 0) {
  MessageAttachment::Fields fields;
  fields.kind = kindOfName(name);
  fields.name = name;
  fields.localId = QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0'));
  fields.sizeBytes = size;
  return MessageAttachment::create(std::move(fields));
}

// Opens when the test says so; every gate ever made can be opened at the end.
class Gates {
 public:
  async::SharedFuture<void> make() {
    _promises.emplace_back();
    return _promises.back().future();
  }
  qsizetype waiting() const {
    qsizetype n = 0;
    for (const auto& promise : _promises) n += promise.isCompleted() ? 0 : 1;
    return n;
  }
  void openAll() {
    for (auto& promise : _promises) {
      if (!promise.isCompleted()) promise.setValue();
    }
  }

 private:
  std::deque<async::SharedPromise<void>> _promises;
};

// An attachment store in memory that records what it was asked. Stores and releases can be held
// back (each waits until the test opens the gates) and made to fail by name.
class FakeAttachmentStore final : public AttachmentRepository {
 public:
  ~FakeAttachmentStore() override { gates.openAll(); }

  QCoro::Task<MessageAttachmentPtr> store(AttachmentDraft draft) override {
    storedNames.append(draft.name);
    if (holdStores || holdStoreNames.contains(draft.name)) {
      const async::SharedFuture<void> gate = gates.make();
      co_await gate;
    }
    if (failStores.contains(draft.name)) throw FileSystemError(QStringLiteral("Disk full"));
    MessageAttachment::Fields fields;
    fields.kind = draft.kind;
    fields.name = draft.name;
    fields.localId = QStringLiteral("%1").arg(++_assets, 24, 16, QLatin1Char('0'));
    fields.sizeBytes = draft.bytes.size();
    fields.mimeType = draft.mimeType;
    auto attachment = MessageAttachment::create(std::move(fields));
    owned.insert(attachment.get());
    co_return attachment;
  }
  QCoro::Task<QByteArray> read(MessageAttachmentPtr) override { throw StateError(QStringLiteral("Not here")); }
  QCoro::Task<void> exportAttachment(MessageAttachmentPtr, AttachmentExportOrigin) override {
    throw StateError(QStringLiteral("Not here"));
  }
  void confirmStored(const MessageAttachmentPtr& attachment) override {
    confirmed.append(attachment);
    owned.remove(attachment.get());
  }
  QCoro::Task<void> releaseUnsent(MessageAttachmentPtr attachment) override {
    releaseCalls.append(attachment);
    if (holdReleases) {
      const async::SharedFuture<void> gate = gates.make();
      co_await gate;
    }
    if (failReleases.contains(attachment->name())) {
      if (failReleasesOnce) failReleases.remove(attachment->name());
      throw FileSystemError(QStringLiteral("Could not delete ") + attachment->name());
    }
    if (owned.remove(attachment.get())) released.append(attachment);
  }
  QCoro::Task<void> collectUnused(QSet<QString>) override { co_return; }

  QStringList namesOf(const QList<MessageAttachmentPtr>& attachments) const {
    QStringList names;
    for (const auto& a : attachments) names << a->name();
    return names;
  }

  QStringList storedNames;                     // every store call, by draft name
  QList<MessageAttachmentPtr> releaseCalls;    // every releaseUnsent call
  QList<MessageAttachmentPtr> released;        // assets actually deleted
  QList<MessageAttachmentPtr> confirmed;
  QSet<const MessageAttachment*> owned;        // stored, neither confirmed nor released
  QSet<QString> failStores;
  QSet<QString> failReleases;
  bool failReleasesOnce = false;
  bool holdStores = false;
  QSet<QString> holdStoreNames;
  bool holdReleases = false;
  Gates gates;

 private:
  int _assets = 0;
};

// A picker and a clipboard in one, answered by the test in call order.
class FakeSources final : public AttachmentPicker, public AttachmentClipboard {
 public:
  QCoro::Task<AttachmentSelection> choose(AttachmentPickFilter filter) override {
    filters.push_back(filter);
    return next(QStringLiteral("pick"));
  }
  QCoro::Task<AttachmentSelection> read() override { return next(QStringLiteral("paste")); }

  // Answers the request `index` (in call order).
  void answer(size_t index, AttachmentSelection selection) { _answers.at(index).setValue(std::move(selection)); }
  // Fails the request `index` with `error`.
  void fail(size_t index, std::exception_ptr error) { _answers.at(index).setException(std::move(error)); }
  size_t requests() const { return _answers.size(); }
  // Answers every open request with nothing chosen, so that no import stays suspended.
  void answerRemaining() {
    for (auto& answer : _answers) {
      if (!answer.isCompleted()) answer.setValue(AttachmentSelection());
    }
  }

  QStringList calls;
  std::vector<AttachmentPickFilter> filters;

 private:
  QCoro::Task<AttachmentSelection> next(QString call) {
    calls << call;
    _answers.emplace_back();
    const async::SharedFuture<AttachmentSelection> answer = _answers.back().future();
    co_return co_await answer;
  }
  std::deque<async::SharedPromise<AttachmentSelection>> _answers;
};

// An input with its bytes queued (the name's own UTF-8, or `bytes`).
inline std::shared_ptr<FakeInput> readyInput(const QString& name, QByteArray bytes = {}) {
  if (bytes.isEmpty()) bytes = name.toUtf8();
  auto input = std::make_shared<FakeInput>(name, bytes.size());
  input->queue({bytes, std::nullopt});
  return input;
}

inline AttachmentSelection selectionOf(QList<AttachmentInputPtr> inputs, int* releases = nullptr) {
  return AttachmentSelection(std::move(inputs), [releases]() -> QCoro::Task<void> {
    if (releases) ++*releases;
    co_return;
  });
}

inline AttachmentSelection readySelection(const QStringList& names) {
  QList<AttachmentInputPtr> inputs;
  for (const QString& name : names) inputs.append(readyInput(name));
  return selectionOf(std::move(inputs));
}

inline QStringList repeated(const QString& name, int count) {
  QStringList names;
  for (int i = 0; i < count; ++i) names << name;
  return names;
}

inline QStringList namesOf(const QList<StagedAttachment>& items) {
  QStringList names;
  for (const StagedAttachment& item : items) names << item.attachment->name();
  return names;
}

inline QStringList idsOf(const QList<StagedAttachment>& items) {
  QStringList ids;
  for (const StagedAttachment& item : items) ids << item.id;
  return ids;
}

}  // namespace velmo::chats::staging_test
