#pragma once

#include "core/async/lifetime.h"
#include "features/chats/presentation/composer/composer_chat.h"
#include "features/chats/presentation/composer/composer_notice.h"
#include "features/chats/presentation/editor/editing/message_input_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// The composer of one chat: owns the editor's input controller, publishes every change of the
// editor to the chat's composition, applies compositions changed elsewhere back to the editor,
// decides what the input row enables and sends. It never clears its editor itself: the chat
// clears the composition when it is unchanged since the send, and the editor follows.
class ComposerController : public QObject {
  Q_OBJECT

 public:
  // Receives the new local message and the editor's rectangle when a send created one.
  using FlightStarter = std::function<void(ChatMessagePtr message, QRectF source)>;
  using EditorRect = std::function<std::optional<QRectF>()>;

  explicit ComposerController(std::unique_ptr<ComposerChat> chat, QObject* parent = nullptr);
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
  // The record button shows when there is nothing to send and no edit.
  bool showsRecord() const;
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

 private:
  void publishDraft();

  std::unique_ptr<ComposerChat> _chat;
  std::unique_ptr<editor::MessageInputController> _input;
  FormattedMessageText _published;
  ComposerInputNotice _inputNotice;
  ChatComposition _composition;
  ChatTimelineState _timeline;
  std::optional<QString> _contextTarget;
  bool _submitting = false;
  bool _disposed = false;
  async::LifetimeGuard _lifetime;
};

}  // namespace velmo::chats
