/*
 * Gives the media tests an attachment input they can script, plus helpers that turn errors into
 * text for easy comparison. A stream hands out queued chunks first; with none left, its next()
 * waits until the test gives a chunk or the stream is closed. Counters and planned failures sit on
 * the input and not on the stream, so they can still be read after the stream is gone.
 */
#pragma once

// Doubles and helpers of the media data tests.

#include "features/chats/data/media/attachment_import_errors.h"
#include "features/chats/data/media/attachment_inputs.h"
#include "support/test_support.h"

#include <QFile>
#include <QString>

#include <deque>
#include <exception>

namespace velmo::chats::media_test {

// The message of the error a task fails with ("no error" when it succeeds).
template <typename T>
QString failureOf(QCoro::Task<T> task) {
  // Catches everything, so that a failure of any type comes back as a message to compare.
  try {
    test::await(std::move(task));
  } catch (...) {
    return errorMessageOf(std::current_exception());
  }
  return QStringLiteral("no error");
}

inline std::exception_ptr errorOf(const QString& message) {
  return std::make_exception_ptr(FileSystemError(message));
}

// Keeps the order of the failures, so a test can check the sequence as well as the texts; no
// failures give an empty string.
inline QString messagesOf(const CleanupFailures& failures) {
  QStringList messages;
  for (const std::exception_ptr& failure : failures) messages << errorMessageOf(failure);
  return messages.join(QLatin1Char(','));
}

// Returns the path so that a call can stand inside another expression, and an empty string if
// opening or writing fails. The file is closed on return, so its content is complete for the
// caller.
inline QString writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

// An input whose chunks the test hands out. A stream's `next` waits until the test gives a chunk
// or ends the stream, unless the chunks were queued up front.
class FakeInput final : public AttachmentInput {
 public:
  // Keeps a plain pointer to its input, which must therefore outlive the stream.
  struct Stream final : AttachmentByteStream {
    FakeInput* input;
    explicit Stream(FakeInput* owner) : input(owner) {}
    QCoro::Task<std::optional<QByteArray>> next() override {
      // Counts the request before anything else, so calls after the end or after close() are
      // included.
      ++input->chunksAsked;
      if (closed) co_return std::nullopt;
      if (!input->queued.empty()) {
        std::optional<QByteArray> chunk = input->queued.front();
        input->queued.pop_front();
        co_return chunk;
      }
      async::SharedPromise<std::optional<QByteArray>> answer;
      const async::SharedFuture<std::optional<QByteArray>> future = answer.future();
      // This copy shares its state with `answer`, so completing it from give() or close() wakes
      // the future awaited below.
      waiting = answer;
      co_return co_await future;
    }
    QCoro::Task<void> close() override {
      closed = true;
      ++input->closes;
      // Ends a read that is still waiting, as if the stream had run out; otherwise its coroutine
      // would stay suspended.
      if (waiting && !waiting->isCompleted()) waiting->setValue(std::nullopt);
      if (input->closeFailure) throw FileSystemError(*input->closeFailure);
      co_return;
    }
    bool closed = false;
    std::optional<async::SharedPromise<std::optional<QByteArray>>> waiting;
  };

  FakeInput(QString name, std::optional<qint64> length) : _name(std::move(name)), _length(length) {}
  QString name() const override { return _name; }
  QCoro::Task<AttachmentInputMetadata> metadata() override { co_return meta; }
  QCoro::Task<std::optional<qint64>> length() override { co_return _length; }
  std::unique_ptr<AttachmentByteStream> openRead(AttachmentImportCancellation, qint64 byteLimit) override {
    ++opened;
    limitAsked = byteLimit;
    auto stream = std::make_unique<Stream>(this);
    // The caller owns the stream and this only points to the latest one, so give() may be used
    // only while that stream exists.
    current = stream.get();
    return stream;
  }
  QCoro::Task<void> release() override {
    ++releases;
    if (releaseFailure) throw FileSystemError(*releaseFailure);
    co_return;
  }

  // Queues whole chunks (a nullopt ends the stream).
  void queue(std::initializer_list<std::optional<QByteArray>> chunks) { queued.insert(queued.end(), chunks); }
  // Answers the stream's pending `next`.
  void give(std::optional<QByteArray> chunk) {
    // Does nothing unless a read is waiting: a chunk given too early is dropped, not queued.
    if (current && current->waiting && !current->waiting->isCompleted()) current->waiting->setValue(std::move(chunk));
  }

  AttachmentInputMetadata meta;
  // Belongs to the input, so a second stream goes on with whatever the first one left.
  std::deque<std::optional<QByteArray>> queued;
  std::optional<QString> releaseFailure;
  std::optional<QString> closeFailure;
  Stream* current = nullptr;
  int opened = 0;
  int chunksAsked = 0;
  int closes = 0;
  int releases = 0;
  qint64 limitAsked = 0;

 private:
  QString _name;
  std::optional<qint64> _length;
};

}  // namespace velmo::chats::media_test
