#pragma once

#include "core/async/shared_future.h"
#include "core/time/date_time.h"
#include "features/chats/application/media/staging/attachment_staging_area.h"
#include "features/chats/application/media/staging/staged_attachment_list_model.h"
#include "features/chats/data/media/attachment_importer.h"
#include "features/chats/data/media/attachment_sources.h"
#include "features/chats/domain/attachment_repository.h"

#include <QCoroTask>
#include <QObject>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

namespace velmo::chats {

// One attachment run: the user's picks and pastes are imported one after another, stored and
// staged in an order the user can change; a send runs while every change is refused; closing
// releases the assets of everything that was not sent.
//
// `changed` follows the number of pending imports, the staged items (staged, moved, removed, the
// file mode set) and the cancellation; it is not emitted when a send starts or ends, when the
// close empties the list, or after dispose. The session may be destroyed at any time: it then
// disposes itself, and what is still running finishes without it.
class AttachmentPreparationSession final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool cancelled READ isCancelled NOTIFY changed)
  Q_PROPERTY(int pendingImports READ pendingImports NOTIFY changed)
  Q_PROPERTY(int leftOutInputs READ leftOutInputs NOTIFY changed)
  Q_PROPERTY(QAbstractListModel* stagedItems READ stagedItems CONSTANT)

 public:
  using SendAction = std::function<QCoro::Task<void>()>;

  AttachmentPreparationSession(std::shared_ptr<AttachmentRepository> repository,
                               std::shared_ptr<AttachmentPicker> picker, std::shared_ptr<AttachmentClipboard> clipboard,
                               std::shared_ptr<const AttachmentImporter> importer, std::shared_ptr<const Clock> clock,
                               std::function<void()> onClosed, QObject* parent = nullptr);
  ~AttachmentPreparationSession() override;

  // Picks files (or reads the clipboard) and imports them behind the imports still pending.
  // False at once, without a dialog or a clipboard read, while cancelled or sending; otherwise,
  // once that pick's import has finished, whether the pick held anything. Import failures are
  // thrown (AttachmentImportException); items staged before the failure remain.
  QCoro::Task<bool> chooseFiles(AttachmentPickFilter filter = AttachmentPickFilter::all);
  QCoro::Task<bool> appendClipboard();

  // The staged items in send order.
  QList<StagedAttachment> items() const { return _staging.items(); }
  // Each ignored once cancelled or while a send runs.
  void move(int from, int to);
  QCoro::Task<void> remove(QString id);
  void setFileMode(bool value);

  // Runs the send action and waits for it, holding it as the running send; passes its failure
  // on and leaves the items as they are. StateError "Attachment preview is unavailable for
  // sending" while cancelled, sending or importing.
  QCoro::Task<void> runSend(SendAction action);

  // Stops the imports and the staging once (items already staged stay until the close).
  void cancel();
  // Cancels, waits for the queued imports and the running send, then releases every item that
  // was not sent, and finally calls the on-closed callback (also when it failed). Every call
  // returns the first call's future; a release failure is its error (AttachmentImportException of
  // kind `cleanup`).
  async::SharedFuture<void> close();
  // Silences the session and closes it when nobody did; a failure of that close is reported.
  void dispose();

  bool isCancelled() const { return _cancelled; }
  bool isDisposed() const { return _disposed; }
  bool isSending() const { return _send.isValid(); }
  int pendingImports() const { return _imports.pending(); }
  // How many files the last imported pick or paste left out: one takes at most
  // kMaxSelectionInputs, and the user is told about the rest.
  int leftOutInputs() const { return int(std::min<qsizetype>(_imports.leftOut(), INT_MAX)); }
  // Completes when every import queued so far has finished; never fails.
  async::SharedFuture<void> importTail() const { return _imports.tail(); }
  // The running send (invalid when none).
  async::SharedFuture<void> sendFuture() const { return _send; }
  const std::shared_ptr<AttachmentRepository>& repository() const { return _repository; }
  StagedAttachmentListModel* stagedItems() const { return _model; }

 signals:
  void changed();

 private:
  bool refusesChanges() const { return _cancelled || _send.isValid(); }
  QCoro::Task<bool> capture(ReadAttachmentSelection read);
  void notify();

  std::shared_ptr<AttachmentRepository> _repository;
  std::shared_ptr<AttachmentPicker> _picker;
  std::shared_ptr<AttachmentClipboard> _clipboard;
  std::function<void()> _onClosed;
  StagedAttachmentListModel* _model;
  AttachmentStagingArea _staging;
  AttachmentPreparationImporter _imports;
  bool _cancelled = false;
  bool _disposed = false;
  async::SharedFuture<void> _send;
  async::SharedFuture<void> _closed;
};

}  // namespace velmo::chats
