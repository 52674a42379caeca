#pragma once

#include "features/chats/application/media/mobile/mobile_library_preparation.h"
#include "features/chats/presentation/composer/attach/mobile_media_library_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// What the phones' attachment sheet decides: the library grid and its selection in the order of
// selecting, and the imports into the run's session (the selected library items, files, music,
// the clipboard). An import that produced a result completes the sheet: true when something was
// staged, false after a file dialog closed without a choice; an empty clipboard gives no result
// and leaves the sheet open. Once inactive (disposed, completed, cancelled, the library replaced,
// the session cancelled) it starts nothing and drops late results.
class MobileAttachmentPickerController final : public QObject {
  Q_OBJECT

 public:
  MobileAttachmentPickerController(std::shared_ptr<AttachmentPreparationSession> session,
                                   std::shared_ptr<MediaLibrary> library,
                                   MobileLibraryPreparation::ImportLibraryItem importItem = {},
                                   QObject* parent = nullptr);
  ~MobileAttachmentPickerController() override;

  MobileMediaLibraryController* library() const { return _library.get(); }
  QList<LibraryMedia> selected() const { return _selected; }
  // The item's number on its badge (1 first); 0 when not selected.
  int selectionNumber(const QString& libraryId) const;
  bool busy() const { return _importing || _library->loading(); }
  bool failed() const { return _importFailed || _library->failed(); }
  // The failed import broke the size limit (its notice names the limit).
  bool sizeLimitFailed() const { return _importFailed && _sizeLimitFailed; }
  bool shouldDismiss() const { return _sourceChanged || _session->isCancelled(); }
  // The empty grid's text asks for access (rather than saying the library is empty).
  bool showsAccessHint() const { return _library->failed() || !_library->accessGranted(); }
  bool isCompleted() const { return _completed; }

  QCoro::Task<void> requestAccess();
  QCoro::Task<void> loadMore();
  void toggle(const LibraryMedia& item);
  QCoro::Task<std::optional<bool>> importSelected();
  QCoro::Task<std::optional<bool>> chooseFiles();
  QCoro::Task<std::optional<bool>> chooseMusic();
  QCoro::Task<std::optional<bool>> paste();
  void cancel();
  // The device library was replaced (another account): the sheet closes with no value.
  void dismissForSourceChange();
  void dispose();

 signals:
  void changed();

 private:
  using Action = std::function<QCoro::Task<std::optional<bool>>()>;
  bool isActive() const;
  QCoro::Task<std::optional<bool>> runImport(Action action);

  std::shared_ptr<AttachmentPreparationSession> _session;
  AttachmentImportCancellation _cancellation;
  QList<LibraryMedia> _selected;
  std::unique_ptr<MobileMediaLibraryController> _library;
  std::shared_ptr<MobileLibraryPreparation> _preparation;
  bool _importing = false;
  bool _importFailed = false;
  bool _sizeLimitFailed = false;
  bool _completed = false;
  bool _sourceChanged = false;
  bool _disposed = false;
};

}  // namespace velmo::chats
