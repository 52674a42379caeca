#pragma once

// What the attachment preview dialog decides: whether the user may edit the staged items, send
// them, or only wait; the grouping and send-as-files choices; the caption's input controller; the
// send plan, built by the first send and sent again unchanged after a failed send ("frozen": only
// Send and Cancel stay); and the one failure notice. The dialog does not own the session: its
// opener closes it after the dialog has gone.

#include "core/async/lifetime.h"
#include "core/platform/clipboard.h"
#include "core/time/date_time.h"
#include "features/chats/application/media/staging/attachment_preparation_session.h"
#include "features/chats/application/media/staging/attachment_send_plan.h"
#include "features/chats/presentation/editor/editing/message_input_controller.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats::media {

class AttachmentPreviewController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the preview dialog")
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool sending READ isSending NOTIFY changed)
  Q_PROPERTY(bool canEdit READ canEdit NOTIFY changed)
  Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
  Q_PROPERTY(bool onlyFiles READ hasOnlyFiles NOTIFY changed)
  Q_PROPERTY(bool group READ group NOTIFY changed)
  Q_PROPERTY(bool sendAsFiles READ sendAsFiles NOTIFY changed)
  Q_PROPERTY(bool failureNotice READ failureNotice NOTIFY changed)
  // The notice is of a file over the size limit.
  Q_PROPERTY(bool sizeLimitNotice READ sizeLimitNotice NOTIFY changed)
  // Files the last pick or paste left out, and how many one takes: the notice that says so.
  Q_PROPERTY(int leftOut READ leftOut NOTIFY changed)
  Q_PROPERTY(int selectionLimit READ selectionLimit CONSTANT)
  Q_PROPERTY(bool shouldDismiss READ shouldDismiss NOTIFY changed)
  Q_PROPERTY(QString captionCounter READ captionCounter NOTIFY changed)

 public:
  using SendCallback = std::function<QCoro::Task<void>(AttachmentSendPlan plan)>;
  // Above this many code points the caption shows its counter.
  static constexpr qsizetype kCounterThreshold = 3500;

  AttachmentPreviewController(AttachmentPreparationSession* session, FormattedMessageText initialCaption,
                              std::optional<MessageQuote> replyTo, SendCallback send,
                              std::shared_ptr<platform::Clipboard> clipboard, std::shared_ptr<const Clock> clock,
                              QObject* parent = nullptr);
  ~AttachmentPreviewController() override;

  editor::MessageInputController* caption() const { return _caption.get(); }
  QList<StagedAttachment> items() const;
  int count() const { return int(items().size()); }

  bool busy() const;
  bool isSending() const { return _sending; }
  bool canEdit() const;
  bool canSend() const;
  bool hasOnlyFiles() const;
  bool group() const { return _group; }
  bool sendAsFiles() const { return _sendAsFiles; }
  bool failureNotice() const { return _failureNotice; }
  bool sizeLimitNotice() const { return _failureNotice && _sizeLimitNotice; }
  int leftOut() const { return _session ? _session->leftOutInputs() : 0; }
  static int selectionLimit() { return int(kMaxSelectionInputs); }
  bool shouldDismiss() const;
  bool hasPlan() const { return _plan.has_value(); }
  // "3501/4000" above 3500 code points, else empty.
  QString captionCounter() const;

  Q_INVOKABLE void move(int from, int to);
  Q_INVOKABLE void toggleGroup(bool value);
  Q_INVOKABLE void toggleFileMode(bool value);

  QCoro::Task<void> remove(QString id);
  QCoro::Task<void> addFiles();
  // The caption's paste hook: true when the clipboard's attachments were taken (or nothing may be
  // pasted), false when the editor should paste the clipboard's text.
  QCoro::Task<bool> paste();
  // Ctrl/Cmd+V with the focus outside the caption: attachments first, else the clipboard's text
  // goes into the caption at its selection.
  QCoro::Task<void> pasteOutsideCaption();
  // True once the plan was sent; the dialog then closes with true.
  QCoro::Task<bool> send();

  // A key press of the dialog outside the caption: Ctrl+V or Cmd+V starts a paste outside the
  // caption and is handled; every other key, a repeat and anything while the caption has the
  // focus is left alone.
  Q_INVOKABLE bool handlePreviewKey(int key, int modifiers, bool autoRepeat, bool captionFocused);

  // For the view: start an operation without waiting for it.
  Q_INVOKABLE void requestRemove(const QString& id);
  Q_INVOKABLE void requestAdd();
  Q_INVOKABLE void requestPasteOutsideCaption();
  Q_INVOKABLE void requestSend();

  // Stops listening and disposes the caption; the session is left alone.
  void dispose();
  bool isDisposed() const { return _disposed; }

 signals:
  void changed();
  // A send requested through `requestSend` succeeded.
  void sent();

 private:
  bool isActive() const;
  void notify();
  void showFailure(const std::exception_ptr& error);
  void clearFailure();
  // A failure met after a wait: shown when the controller still lives, else only reported.
  static void failAfterWait(AttachmentPreviewController* self, const async::LifetimeToken& alive,
                            const std::exception_ptr& failure);
  QCoro::Task<void> runRequestedSend();

  QPointer<AttachmentPreparationSession> _session;
  std::optional<MessageQuote> _replyTo;
  SendCallback _send;
  std::shared_ptr<platform::Clipboard> _clipboard;
  std::shared_ptr<const Clock> _clock;
  std::unique_ptr<editor::MessageInputController> _caption;
  std::optional<AttachmentSendPlan> _plan;
  bool _sending = false;
  bool _failureNotice = false;
  bool _sizeLimitNotice = false;
  bool _group = true;
  bool _sendAsFiles = false;
  bool _dismissed = false;
  bool _disposed = false;
  async::LifetimeGuard _lifetime;
};

}  // namespace velmo::chats::media
