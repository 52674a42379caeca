#pragma once

#include "features/chats/application/media/staging/attachment_preparation_session.h"
#include "features/chats/presentation/composer/attach/composer_attachment_environment.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace velmo::chats {

// The composer's attach commands as picking runs. A run opens a preparation session, fills it
// from the file dialog, the clipboard or (on phones) the attachment sheet, opens the preview when
// something was staged, and closes the session afterwards, discarding what was not sent. At most
// one run is open at a time.
//
// A run is current while the actions are not disposed, the composer is mounted, the run's session
// is not cancelled, the composer still shows the run's chat and the very session object that was
// signed in when the run began is still signed in; a run that is no longer current drops its
// results without showing anything.
class ComposerAttachmentActions final : public QObject {
  Q_OBJECT

 public:
  struct Callbacks {
    std::function<QString()> chatId;
    std::function<bool()> mounted;
    // False while a voice session is active or a submission runs.
    std::function<bool()> mayStart;
    // Desktop platforms pick through the file dialog and the clipboard, phones through the sheet.
    std::function<bool()> desktop;
    // "Couldn't read or save the attachment. Check access and try again.", or, for a file over
    // the size limit (`sizeLimit`), the limit itself.
    std::function<void(bool sizeLimit)> showFailure;
    // What the preview opens over.
    QPointer<QObject> context;
  };

  ComposerAttachmentActions(std::shared_ptr<ComposerAttachmentEnvironment> environment, Callbacks callbacks,
                            AttachmentPreviewOpener openPreview, MobileAttachmentChooser chooseMobile = {},
                            QObject* parent = nullptr);
  ~ComposerAttachmentActions() override;

  // One picking run from `source`; nothing while disposed, while a run is open or when attaching
  // may not start now.
  QCoro::Task<void> choose(AttachmentSource source = AttachmentSource::files);
  // The editor's paste hook: true when the clipboard was taken as attachments (or the paste is
  // swallowed), false when the editor should paste the clipboard's text.
  QCoro::Task<bool> paste();
  // Cancels the open run's session (the composer's chat changed).
  void cancel();
  // Cancels the open run's session when the run is no longer current (the composer left the
  // screen, or the signed-in session changed), so that its sheet or preview dismisses itself.
  void cancelIfStale();
  // Final: cancels the open run and tells nobody anything any more.
  void dispose();

  bool isRunOpen() const;
  bool isDisposed() const;

  struct State;
  struct Selection;

 signals:
  // A run began or ended.
  void changed();

 private:
  std::shared_ptr<State> _state;
};

}  // namespace velmo::chats
