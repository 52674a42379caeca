#pragma once

#include "core/session/client_session.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_composition.h"
#include "features/chats/application/chat_timeline_state.h"
#include "features/chats/presentation/composer/attach/composer_attachment_actions.h"
#include "features/chats/presentation/composer/composer_controller.h"
#include "features/chats/presentation/composer/outgoing_message_transition_coordinator.h"
#include "features/chats/presentation/editor/emoji/composer_emoji_session.h"
#include "features/chats/presentation/editor/surface/message_editor_model.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace velmo::services {
class MessageComposerDismissal;
}

namespace velmo::platform {
class AppLifecycle;
}

namespace velmo::chats {

// The composer at the foot of an open conversation (QML face of ComposerController for one chat
// id). A new chat id gives a new controller; the one before is disposed.
class MessageComposerModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
  Q_PROPERTY(QObject* dismissal READ dismissal WRITE setDismissal NOTIFY dismissalChanged)
  Q_PROPERTY(velmo::chats::OutgoingMessageTransitionCoordinator* coordinator READ coordinator WRITE setCoordinator
                 NOTIFY coordinatorChanged)
  Q_PROPERTY(velmo::chats::editor::MessageEditorModel* editor READ editor WRITE setEditor NOTIFY editorChanged)
  // The editor item, whose rectangle a flight starts from.
  Q_PROPERTY(QQuickItem* editorItem READ editorItem WRITE setEditorItem NOTIFY editorItemChanged)
  // The scene's AttachmentPreviewOpener: picked and pasted attachments are previewed through it,
  // over the editor, unless the application provides another opener.
  Q_PROPERTY(QObject* previewOpener MEMBER _previewOpener NOTIFY previewOpenerChanged)
  // On phones: the scene's MobileAttachmentSheetOpener.
  Q_PROPERTY(QObject* sheetOpener MEMBER _sheetOpener NOTIFY sheetOpenerChanged)
  Q_PROPERTY(bool desktop READ desktop WRITE setDesktop NOTIFY desktopChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
  Q_PROPERTY(bool editing READ editing NOTIFY stateChanged)
  Q_PROPERTY(bool submitting READ submitting NOTIFY stateChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
  Q_PROPERTY(bool showsRecord READ showsRecord NOTIFY stateChanged)
  // "none", "reply" or "edit".
  Q_PROPERTY(QString context READ context NOTIFY stateChanged)
  Q_PROPERTY(QString replyAuthor READ replyAuthor NOTIFY stateChanged)
  Q_PROPERTY(QString contextPreview READ contextPreview NOTIFY stateChanged)
  // "", "draftSize", "messageLength", "pasteRejected", "formattingRemoved", "offline", "saveFailed".
  Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)
  // The voice session: whether one is active (the voice panel replaces the text input), its
  // recording controller, held or locked, the progress of the held press towards cancelling and
  // locking, and the finished recording under review (its bytes and waveform).
  Q_PROPERTY(bool voiceActive READ voiceActive NOTIFY stateChanged)
  Q_PROPERTY(bool recording READ recording NOTIFY stateChanged)
  Q_PROPERTY(bool recordTapEnabled READ recordTapEnabled NOTIFY stateChanged)
  Q_PROPERTY(bool recordHoldEnabled READ recordHoldEnabled NOTIFY stateChanged)
  Q_PROPERTY(bool canSendVoice READ canSendVoice NOTIFY stateChanged)
  Q_PROPERTY(QObject* voiceController READ voiceController NOTIFY stateChanged)
  Q_PROPERTY(bool voiceLocked READ voiceLocked NOTIFY stateChanged)
  Q_PROPERTY(double voiceCancelProgress READ voiceCancelProgress NOTIFY stateChanged)
  Q_PROPERTY(double voiceLockProgress READ voiceLockProgress NOTIFY stateChanged)
  Q_PROPERTY(bool hasVoiceDraft READ hasVoiceDraft NOTIFY stateChanged)
  Q_PROPERTY(QByteArray voiceDraftBytes READ voiceDraftBytes NOTIFY stateChanged)
  Q_PROPERTY(QList<double> voiceDraftSamples READ voiceDraftSamples NOTIFY stateChanged)
  // Attaching is possible now: the timeline has loaded, no message is edited, no submission runs,
  // no attachment run is open and no voice session is active.
  Q_PROPERTY(bool canAttach READ canAttach NOTIFY stateChanged)
  // The emoji state over this chat's editor (one per chat id, like the controller); null without one.
  Q_PROPERTY(velmo::chats::ComposerEmojiSession* emojiSession READ emojiSession NOTIFY emojiSessionChanged)

 public:
  explicit MessageComposerModel(QObject* parent = nullptr);
  ~MessageComposerModel() override;

  void classBegin() override {}
  void componentComplete() override;

  QString chatId() const { return _chatId; }
  void setChatId(const QString& chatId);
  QObject* dismissal() const;
  void setDismissal(QObject* dismissal);
  OutgoingMessageTransitionCoordinator* coordinator() const { return _coordinator; }
  void setCoordinator(OutgoingMessageTransitionCoordinator* coordinator);
  editor::MessageEditorModel* editor() const { return _editor; }
  void setEditor(editor::MessageEditorModel* editor);
  QQuickItem* editorItem() const { return _editorItem; }
  void setEditorItem(QQuickItem* item);
  bool desktop() const { return _desktop; }
  void setDesktop(bool desktop);

  bool loaded() const { return _controller && _controller->loaded(); }
  bool editing() const { return _controller && _controller->editing(); }
  bool submitting() const { return _controller && _controller->submitting(); }
  bool canSend() const { return _controller && _controller->canSend(); }
  bool showsRecord() const { return !_controller || _controller->showsRecord(); }
  QString context() const;
  QString replyAuthor() const;
  QString contextPreview() const;
  QString notice() const;
  ComposerController* controller() const { return _controller.get(); }

  bool voiceActive() const { return _controller && _controller->voiceActive(); }
  bool recording() const { return _controller && _controller->recording(); }
  bool recordTapEnabled() const { return _controller && _controller->recordTapEnabled(); }
  bool recordHoldEnabled() const { return _controller && _controller->recordHoldEnabled(); }
  bool canSendVoice() const { return _controller && _controller->canSendVoice(); }
  QObject* voiceController() const;
  bool voiceLocked() const;
  double voiceCancelProgress() const;
  double voiceLockProgress() const;
  bool hasVoiceDraft() const { return _controller && _controller->hasReviewDraft(); }
  QByteArray voiceDraftBytes() const;
  QList<double> voiceDraftSamples() const;
  ComposerEmojiSession* emojiSession() const { return _emojiSession.get(); }
  bool canAttach() const;
  ComposerAttachmentActions* attachments() const { return _attachments.get(); }

  Q_INVOKABLE void send();
  Q_INVOKABLE void cancelContext();

  // The record button: a tap records (locked) or sends; a long press records while held, its
  // moves slide towards cancelling or locking, and its end finishes or keeps recording.
  Q_INVOKABLE void recordOrSend();
  Q_INVOKABLE void holdVoice();
  Q_INVOKABLE void moveVoice(QPointF offset);
  Q_INVOKABLE void releaseVoice();
  Q_INVOKABLE void cancelVoiceGesture();
  // The voice panel: the delete button, and the listen button of a locked recording.
  Q_INVOKABLE void cancelVoice();
  Q_INVOKABLE void reviewVoice();
  // The send button during a voice session.
  Q_INVOKABLE void sendVoice();
  // A link activated in the editor: opened through the external links, or the snack bar
  // "Couldn't open the link. You can copy it instead." when it is no link or does not open.
  Q_INVOKABLE void openEditorLink(const QString& link);
  // The attach button: a click picks any files; its menu picks from "visual", "files", "music" or
  // "clipboard". Nothing unless attaching is possible now.
  Q_INVOKABLE void attach();
  Q_INVOKABLE void attachFrom(const QString& source);

 signals:
  void chatIdChanged();
  void dismissalChanged();
  void coordinatorChanged();
  void editorChanged();
  void editorItemChanged();
  void previewOpenerChanged();
  void sheetOpenerChanged();
  void desktopChanged();
  void stateChanged();
  // The editor should take the focus (and on a phone the keyboard).
  void focusRequested();
  void emojiSessionChanged();
  // A voice session starts: the editor gives up the focus.
  void editorReleaseRequested();
  // The voice session ended (sent, cancelled, failed): its panel has gone, and with it any control
  // of it that held the keyboard.
  void voiceEnded();
  // "Recording too short…" and the voice note's failed send, for the snack bar.
  void shortVoiceNotice();
  void voiceSendFailed();
  // Picking or previewing attachments failed (`sizeLimit`: a file over the size limit), or they
  // cannot join an edited message.
  void attachmentFailed(bool sizeLimit);

 private:
  void rebuild();
  void attachDismissal();
  void detachDismissal();
  void bindEditor();
  void watchLifecycle();
  void createAttachments();
  bool shown() const;
  std::optional<QRectF> editorRect() const;

  QString _chatId;
  QPointer<services::MessageComposerDismissal> _dismissal;
  quint64 _dismissalHandle = 0;
  QPointer<OutgoingMessageTransitionCoordinator> _coordinator;
  QPointer<editor::MessageEditorModel> _editor;
  QPointer<QQuickItem> _editorItem;
  QPointer<QObject> _previewOpener;
  QPointer<QObject> _sheetOpener;
  bool _desktop = true;
  bool _complete = false;
  // The voice panel showed at the last change.
  bool _voiceShown = false;
  state::ProviderScope* _scope = nullptr;
  // Lives as long as the composer: a chat change cancels its run, the composer's end disposes it.
  std::unique_ptr<ComposerAttachmentActions> _attachments;
  std::unique_ptr<ComposerController> _controller;
  // Over the controller's input: goes before it.
  std::unique_ptr<ComposerEmojiSession> _emojiSession;
  state::Subscription<ChatComposition> _compositions;
  state::Subscription<ChatTimelineState> _timeline;
  // A sign-out or a new sign-in makes an open attachment run stale.
  state::Subscription<ClientSessionPtr> _session;
  QPointer<platform::AppLifecycle> _lifecycle;
};

}  // namespace velmo::chats
