#pragma once

#include "core/async/lifetime.h"
#include "features/chats/presentation/composer/composer_chat.h"
#include "features/chats/presentation/composer/composer_notice.h"
#include "features/chats/presentation/composer/composer_voice_session.h"
#include "features/chats/presentation/editor/editing/message_input_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// The composer of one chat: owns the editor's input controller and the voice session, publishes
// every change of the editor to the chat's composition, applies compositions changed elsewhere
// back to the editor, decides what the input row enables and sends text and voice notes. It never
// clears its editor itself: the chat clears the composition when it is unchanged since the send,
// and the editor follows.
class ComposerController : public QObject {
  Q_OBJECT

 public:
  // Receives the new local message and the editor's rectangle when a send created one.
  using FlightStarter = std::function<void(ChatMessagePtr message, QRectF source)>;
  using EditorRect = std::function<std::optional<QRectF>()>;

  // Without a recording controller the composer records nothing; without a paste callback every
  // paste goes to the editor as text.
  explicit ComposerController(std::unique_ptr<ComposerChat> chat,
                              std::unique_ptr<VoiceRecordingController> recording = nullptr,
                              editor::MessageInputController::ClipboardCallback pasteAttachments = {},
                              QObject* parent = nullptr);
  ~ComposerController() override;

  editor::MessageInputController& input() { return *_input; }
  const FormattedMessageText& published() const { return _published; }
  const ChatComposition& composition() const { return _composition; }
  const ChatTimelineState& timeline() const { return _timeline; }

  // The chat's composition changed (also one that this composer caused).
  void syncComposition(const ChatComposition& composition);
  // The chat's timeline changed.
  void syncTimeline(const ChatTimelineState& timeline);

  bool loaded() const { return _timeline.loaded; }
  bool editing() const { return _composition.editingMessageId.has_value(); }
  bool submitting() const { return _submitting; }
  bool editingAttachment() const;
  bool mayCompose() const { return loaded() && !editing() && !_submitting; }
  // Whether a send would do anything: loaded, idle, and text to send (or an edited attachment).
  bool canSend() const;
  // The record button shows during a recording, and when there is nothing to send, no edit and no
  // voice draft under review.
  bool showsRecord() const;

  // The voice session; null without a recording controller.
  ComposerVoiceSession* voice() const { return _voice.get(); }
  bool voiceActive() const { return _voice && _voice->isActive(); }
  bool hasReviewDraft() const { return _voice && _voice->reviewDraft(); }
  // A recording runs or is paused: a tap on the record button sends it.
  bool recording() const;
  // The record button's tap: allowed while composing is, no recorder operation runs and, during a
  // session, there is something to send.
  bool recordTapEnabled() const;
  // The record button's long press.
  bool recordHoldEnabled() const { return _voice && mayCompose(); }
  // The send button during a voice session.
  bool canSendVoice() const { return voiceActive() && !_submitting && !_disposed && _voice->canSend(); }
  // The record button's tap: sends the voice note during a session, else starts a locked recording.
  void recordOrSend();
  // The record button's long press: starts a recording that lasts while the press is held.
  void holdVoice() { beginVoice(false); }
  // Sends the voice note (finishing the recording first); the session ends and the composition is
  // cleared (when unchanged) once it is sent. A failure keeps the draft for another try.
  QCoro::Task<void> sendVoice();
  // Ends the voice session (chat change, hidden route, the window losing focus, the delete button).
  void cancelVoice();
  ComposerNotice notice() const { return composerNotice(_inputNotice, _timeline.sendFailure); }

  // Enter on the desktop, Ctrl+Enter, the send button.
  QCoro::Task<void> send(EditorRect editorRect, FlightStarter startFlight);
  void cancelContext();
  // Ends the composer: no listener runs and no send publishes anything afterwards.
  void dispose();
  bool isDisposed() const { return _disposed; }

 signals:
  // Anything the input row shows may have changed.
  void changed();
  // A new reply or edit target: the editor should take the focus.
  void contextFocusRequested();
  // A send ended while the composer was shown: the editor takes the keyboard back.
  void submissionFinished();
  // A voice session is about to start: the emoji panel closes and the editor lets go of the keyboard.
  void voiceStarting();
  // The held recording was released under a second: "Recording too short…".
  void shortVoiceNotice();
  // Storing or sending the voice note failed: "Couldn't read or save the attachment…".
  void voiceSendFailed();

 private:
  void publishDraft();
  void beginVoice(bool locked);

  std::unique_ptr<ComposerChat> _chat;
  std::unique_ptr<editor::MessageInputController> _input;
  FormattedMessageText _published;
  ComposerInputNotice _inputNotice;
  ChatComposition _composition;
  ChatTimelineState _timeline;
  std::unique_ptr<ComposerVoiceSession> _voice;
  std::optional<QString> _contextTarget;
  bool _submitting = false;
  bool _disposed = false;
  async::LifetimeGuard _lifetime;
};

}  // namespace velmo::chats
