#pragma once

#include "core/async/shared_future.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace velmo::platform {

// One group of file types that an open dialog offers as a filter. The facets describe the same
// group for platforms that filter by different means; a desktop dialog reads the MIME types and
// the extensions.
struct FileTypeGroup {
  QString label{};                      // may be empty
  QStringList mimeTypes{};              // "image/*", "video/mp4"
  QStringList uniformTypeIdentifiers{};  // "public.image"
  QStringList extensions{};             // without the dot: "png"

  friend bool operator==(const FileTypeGroup&, const FileTypeGroup&) = default;
};

// The platform's file dialogs. They never block: each call returns at once and its task completes
// when the user has chosen or cancelled.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Lets the user choose any number of existing files, restricted to `groups` when any are given.
  // The chosen local paths in the dialog's order; none when the user cancelled.
  virtual QCoro::Task<std::optional<QStringList>> openFiles(QList<FileTypeGroup> groups) = 0;
  // Asks where to save a file, proposing `suggestedName`. The chosen local path (an existing file
  // there is to be replaced); none when the user cancelled.
  virtual QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) = 0;
};

// Dialogs that the test answers. Each call is recorded and waits until the test answers it (the
// oldest unanswered request of that kind first); a test must answer every request it caused.
class FakeFileDialogs final : public FileDialogs {
 public:
  struct Request {
    enum class Kind { open, save };
    Kind kind = Kind::open;
    QList<FileTypeGroup> groups{};
    QString suggestedName{};
  };

  QCoro::Task<std::optional<QStringList>> openFiles(QList<FileTypeGroup> groups) override;
  QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) override;

  // Every request so far, answered or not, in the order they were made.
  const std::vector<Request>& requests() const { return _requests; }
  qsizetype pendingOpens() const { return qsizetype(_opens.size()); }
  qsizetype pendingSaves() const { return qsizetype(_saves.size()); }

  // Each answers the oldest pending request of its kind (StateError when there is none).
  void answerOpen(std::optional<QStringList> paths);
  void answerSave(std::optional<QString> path);
  void failOpen(std::exception_ptr error);
  void failSave(std::exception_ptr error);

 private:
  std::vector<Request> _requests;
  std::deque<async::SharedPromise<std::optional<QStringList>>> _opens;
  std::deque<async::SharedPromise<std::optional<QString>>> _saves;
};

}  // namespace velmo::platform
