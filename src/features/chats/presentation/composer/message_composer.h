#pragma once

#include "core/async/lifetime.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_timeline_state.h"
#include "features/chats/application/timeline_sender.h"
#include "features/chats/presentation/composer/outgoing_message_transition_coordinator.h"
#include "features/chats/presentation/editor/composer_emoji_session.h"
#include "features/chats/presentation/editor/message_editor_model.h"
#include "features/chats/presentation/editor/message_input_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace velmo::services {
class MessageComposerDismissal;
}

namespace velmo::chats {



// Layout rules of the composer, by the room the conversation column gives it.
struct ComposerLayout {
  static constexpr double kMaxHeight = 360;
  static constexpr double kRoomyHeight = 240;   // from here on 32 px stay free above the composer
  static constexpr double kNoticeBelowFrom = 120;
  static constexpr double kMaxDockHeight = 320;

  struct Margins {
    double horizontal = 0;
    double vertical = 0;
    bool operator==(const Margins&) const = default;
  };
  // None on the desktop; on a phone 12 at the sides, and 8 above and below (4 when very short).
  static Margins panelMargins(bool desktop, double available);
  // The height the composer's content may take.
  static double heightLimit(bool desktop, double available, double safeAreaBottom);
  // The notice goes above the input row when the content has very little height.
  static bool noticeAbove(double contentLimit) { return contentLimit < kNoticeBelowFrom; }
  // Attach and emoji buttons move under the editor only on a phone with large text and room.
  static bool stacked(bool desktop, double textScale, double contentLimit);
  static double maxTextHeight(double contentLimit, bool stacked);
  // The editor shows at least one line and grows to four (or the limit, if smaller).
  static double editorHeight(double lineHeight, double contentHeight, double limit);
  // The mobile emoji dock: what the available height leaves, less a reply or edit bar.
  static double dockHeight(bool open, double available, bool hasContext, double textScale);
};

// The QML face of ComposerLayout.
class ComposerRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit ComposerRules(QObject* parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE double heightLimit(bool desktop, double available, double safeAreaBottom) const {
    return ComposerLayout::heightLimit(desktop, available, safeAreaBottom);
  }
  Q_INVOKABLE double horizontalMargin(bool desktop, double available) const {
    return ComposerLayout::panelMargins(desktop, available).horizontal;
  }
  Q_INVOKABLE double verticalMargin(bool desktop, double available) const {
    return ComposerLayout::panelMargins(desktop, available).vertical;
  }
  Q_INVOKABLE bool noticeAbove(double contentLimit) const { return ComposerLayout::noticeAbove(contentLimit); }
  Q_INVOKABLE bool stacked(bool desktop, double textScale, double contentLimit) const {
    return ComposerLayout::stacked(desktop, textScale, contentLimit);
  }
  Q_INVOKABLE double maxTextHeight(double contentLimit, bool stacked) const {
    return ComposerLayout::maxTextHeight(contentLimit, stacked);
  }
  Q_INVOKABLE double editorHeight(double lineHeight, double contentHeight, double limit) const {
    return ComposerLayout::editorHeight(lineHeight, contentHeight, limit);
  }
};

// The inline notice under (or above) the input row: the first that applies.
enum class ComposerNotice { none, draftSizeExceeded, messageLengthExceeded, pasteRejected, formattingRemoved, offline, saveFailed };

// The four notice flags of the input controller, compared as one value.
struct ComposerInputNotice {
  bool draftSizeExceeded = false;
  bool messageLengthExceeded = false;
  bool pasteRejected = false;
  bool formattingRemoved = false;
  static ComposerInputNotice of(const editor::MessageInputController& input);
  bool operator==(const ComposerInputNotice&) const = default;
};

ComposerNotice composerNotice(const ComposerInputNotice& input, const std::optional<ChatFailure>& sendFailure);

// What a composer needs of its chat: the composition and the timeline of one chat id.
class ComposerChat {
 public:
  virtual ~ComposerChat() = default;
  virtual ChatComposition composition() const = 0;
  virtual ChatTimelineState timeline() const = 0;
  virtual void updateFormatted(const FormattedMessageText& text) = 0;
  virtual void cancelContext() = 0;
  virtual void clearSendFailure() = 0;
  virtual QCoro::Task<bool> sendDraft(ChatTimelineSender::LocalMessageCallback onLocalMessage) = 0;
  // The session the chat belongs to; a send compares it before starting a flight.
  virtual const void* session() const = 0;
};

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
  ComposerEmojiSession* emojiSession() const { return _emojiSession.get(); }

  Q_INVOKABLE void send();
  Q_INVOKABLE void cancelContext();
  // A link activated in the editor: opened through the external links, or the snack bar
  // "Couldn't open the link. You can copy it instead." when it is no link or does not open.
  Q_INVOKABLE void openEditorLink(const QString& link);

 signals:
  void chatIdChanged();
  void dismissalChanged();
  void coordinatorChanged();
  void editorChanged();
  void editorItemChanged();
  void desktopChanged();
  void stateChanged();
  // The editor should take the focus (and on a phone the keyboard).
  void focusRequested();
  void emojiSessionChanged();

 private:
  void rebuild();
  void attachDismissal();
  void detachDismissal();
  void bindEditor();
  std::optional<QRectF> editorRect() const;

  QString _chatId;
  QPointer<services::MessageComposerDismissal> _dismissal;
  quint64 _dismissalHandle = 0;
  QPointer<OutgoingMessageTransitionCoordinator> _coordinator;
  QPointer<editor::MessageEditorModel> _editor;
  QPointer<QQuickItem> _editorItem;
  bool _desktop = true;
  bool _complete = false;
  state::ProviderScope* _scope = nullptr;
  std::unique_ptr<ComposerController> _controller;
  // Over the controller's input: goes before it.
  std::unique_ptr<ComposerEmojiSession> _emojiSession;
  state::Subscription<ChatComposition> _compositions;
  state::Subscription<ChatTimelineState> _timeline;
};

}  // namespace velmo::chats
