#pragma once

// The decisions of the open history: paging older and newer messages near either end, marking
// the chat read when its newest message is seen at the bottom, following new messages, jumps to
// a message (search results, the route's message, the first unread message) guarded by
// generations, the position saved by the first jump and "Back to position", and the way to the
// latest messages. It also keeps the message selection: the selected ids in the order they were
// picked, pruned whenever the window no longer holds them, and the busy flag and generation of a
// run over the selection. It sees the scroll view only through HistoryViewport and the chat engine
// only through HistoryTimeline, so that tests drive it with fakes.

#include "core/async/lifetime.h"
#include "features/chats/application/chat_timeline_state.h"
#include "features/chats/presentation/message_actions/message_action_engine.h"
#include "features/chats/presentation/message_actions/message_action_scope.h"
#include "features/chats/presentation/message_actions/message_action_texts.h"
#include "features/chats/presentation/message_actions/message_action_tile.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// A row and its distance from the bottom edge of the viewport, to put it back there.
struct HistoryAnchor {
  QString messageId;
  double offsetFromBottom = 0;
};

// Where the reader is, in logical pixels: distances from the newest end (the bottom) and from the
// oldest loaded end (the top).
struct HistoryMetrics {
  double fromNewest = 0;
  double fromOldest = 0;
};

class HistoryViewport {
 public:
  virtual ~HistoryViewport() = default;
  // None while the list has no laid-out extent.
  virtual std::optional<HistoryMetrics> metrics() const = 0;
  // The metrics once the list has taken every change of its model (a page that just came counts),
  // laying it out first where it has not yet.
  virtual std::optional<HistoryMetrics> laidOutMetrics() { return metrics(); }
  // True when the row of that message id overlaps the viewport.
  virtual bool isRowVisible(const QString& rowId) const = 0;
  // The newest visible row and its distance from the bottom edge.
  virtual std::optional<HistoryAnchor> captureAnchor() const = 0;
  // Brings the row into view; stops early once `isCurrent(generation)` fails.
  virtual QCoro::Task<void> scrollToMessage(QString messageId, int generation) = 0;
  // Puts the saved offset back, then the anchor row where it stood.
  virtual QCoro::Task<void> restorePosition(std::optional<HistoryAnchor> anchor, int generation, double fromNewest) = 0;
  // Moves to the newest end (animated unless motion is reduced).
  virtual void scrollToLatest() = 0;
  // Completes after the next frame of the window.
  virtual QCoro::Task<void> afterFrame() = 0;
  // The history is shown (its page is the current one and the view is on stage).
  virtual bool active() const = 0;
};

// The chat engine as the history uses it. Windows are opaque values of the timeline.
class HistoryTimeline {
 public:
  using Window = std::shared_ptr<const void>;
  virtual ~HistoryTimeline() = default;
  virtual ChatTimelineState state() const = 0;
  virtual void loadOlder() = 0;
  virtual void loadNewer() = 0;
  virtual QCoro::Task<bool> loadAround(QString messageId) = 0;
  virtual QCoro::Task<void> refresh() = 0;
  virtual Window captureWindow() = 0;
  virtual bool restoreWindow(const Window& window) = 0;
  virtual void markVisibleThrough(QString messageId) = 0;
};

// The selected messages that the window holds, in window order (newest first).
QList<ChatMessagePtr> selectedMessages(const ChatTimelineState& state, const QStringList& selectedIds);

// What the selection toolbar allows for those messages: each needs every message to have the
// capability (copy: a text; forward: local, sent or read; delete: not being sent).
struct SelectionAbilities {
  bool copy = false;
  bool forward = false;
  bool remove = false;
  static SelectionAbilities of(const QList<ChatMessagePtr>& messages);
  bool operator==(const SelectionAbilities&) const = default;
};

// What copying the selection puts on the clipboard: the texts from the oldest to the newest with
// spoilers masked, an empty line between them.
QString selectionCopyText(const QList<ChatMessagePtr>& newestFirst);

class ConversationHistoryController {
 public:
  // Below these distances a page of that direction loads.
  static constexpr double kOlderPageWithin = 320;
  static constexpr double kNewerPageWithin = 160;
  // The newest message is marked read when the reader is at most this far from the bottom.
  static constexpr double kReadWithin = 24;
  // Beyond this distance from the bottom the reader is "away from the latest messages".
  static constexpr double kAwayBeyond = 120;

  struct Hooks {
    // The id of the row that shows a message (its album's row when folded).
    std::function<QString(const ChatMessagePtr&)> visibleRowFor;
    // Something shown changed: highlight, saved position, away flag, unread divider.
    std::function<void()> changed;
    // "This fragment is no longer available. Select it again."
    std::function<void()> fragmentUnavailable;
    // Copies of just-sent bubbles still flying give way to their bubbles: the history is about to
    // move under them (a jump, a return, a rebuilt timeline) or the application left the
    // foreground.
    std::function<void()> endFlights;
  };

  ConversationHistoryController(HistoryViewport& viewport, HistoryTimeline& timeline, Hooks hooks);
  ~ConversationHistoryController();
  ConversationHistoryController(const ConversationHistoryController&) = delete;
  ConversationHistoryController& operator=(const ConversationHistoryController&) = delete;

  // Inputs.
  void setAppResumed(bool resumed);
  // The route's "message"; a new value jumps once after the next frame.
  void setRouteMessage(const std::optional<QString>& messageId);
  void readPositionChanged(bool loading, const std::optional<QString>& oldestUnreadId, int unreadCount);
  void timelineChanged(const ChatTimelineState& previous, const ChatTimelineState& next);
  // After a scroll, a change of metrics or of the data: page, mark read, publish the away flag.
  void updateScroll();

  // Commands.
  QCoro::Task<void> openMessage(QString messageId);
  QCoro::Task<void> returnToPosition();
  void goToLatest();

  // The selection. Toggling and clearing are ignored while a run over the selection is busy.
  void toggleSelection(const QString& messageId);
  void clearSelection();
  // Drops one id (a message that a run over the selection has handled).
  void deselect(const QString& messageId);
  // A forward or delete over the selection starts: busy, and a new generation that a reset or a
  // newer run makes stale. Finishing a stale run does nothing.
  int beginSelectionRun();
  void finishSelectionRun(int generation);
  bool isSelectionRunCurrent(int generation) const { return generation == _selectionGeneration; }

  // The toolbar's commands over the selected messages of the window. `host` is the history's side
  // (mounted, clipboard, dialogs, snack bars; it shows no tile), `engine` the chat engine. Forward
  // and delete run oldest first; a message that succeeds leaves the selection, one that fails
  // stays and the run shows one failure snack bar; a changed session, chat or conversation
  // version ends the run and clears the selection silently.
  void copySelection(MessageActionTile& host) const;
  QCoro::Task<void> forwardSelection(std::shared_ptr<MessageActionTile> host, std::shared_ptr<MessageActionEngine> engine,
                                     QString chatId);
  QCoro::Task<void> deleteSelection(std::shared_ptr<MessageActionTile> host, std::shared_ptr<MessageActionEngine> engine,
                                    QString chatId);

  // What the view shows.
  const std::optional<QString>& highlightedId() const { return _highlightedId; }
  const std::optional<QString>& unreadAnchorId() const { return _unreadAnchorId; }
  int unreadCount() const { return _unreadCount; }
  bool hasSavedPosition() const { return bool(_savedWindow); }
  bool awayFromLatest() const { return _awayFromLatest; }
  bool jumping() const { return _jumping; }
  bool unreadRestorePending() const { return _unreadRestorePending; }
  int jumpGeneration() const { return _jumpGeneration; }
  bool isCurrent(int generation) const { return generation == _jumpGeneration; }
  const QStringList& selectedIds() const { return _selectedIds; }
  bool selecting() const { return !_selectedIds.isEmpty(); }
  bool selectionBusy() const { return _selectionBusy; }

 private:
  // Loads around `messageId` and scrolls there; `savePosition` keeps where the reader was, for
  // "Back to position".
  static QCoro::Task<void> jump(ConversationHistoryController* self, async::LifetimeToken alive, QString messageId,
                                bool savePosition);
  static QCoro::Task<void> restoreUnread(ConversationHistoryController* self, async::LifetimeToken alive,
                                         QString messageId);
  static QCoro::Task<void> openRouteMessage(ConversationHistoryController* self, async::LifetimeToken alive,
                                            QString messageId);
  static QCoro::Task<void> returnTo(ConversationHistoryController* self, async::LifetimeToken alive);
  static QCoro::Task<void> latest(ConversationHistoryController* self, async::LifetimeToken alive, bool refresh);
  enum class SelectionAction { forward, remove };
  static QCoro::Task<void> runSelection(ConversationHistoryController* self, async::LifetimeToken alive,
                                        std::shared_ptr<MessageActionTile> host,
                                        std::shared_ptr<MessageActionEngine> engine, QList<ChatMessagePtr> oldestFirst,
                                        MessageActionScope scope, SelectionAction action, QString target);
  void markVisibleLatest(const ChatTimelineState& state, const std::optional<HistoryMetrics>& metrics);
  void notify();
  void endFlights();

  HistoryViewport& _viewport;
  HistoryTimeline& _timeline;
  Hooks _hooks;
  bool _appResumed = true;
  bool _awayFromLatest = false;
  bool _jumping = false;
  bool _readPositionCaptured = false;
  bool _unreadRestorePending = false;
  std::optional<QString> _unreadAnchorId;
  int _unreadCount = 0;
  std::optional<QString> _highlightedId;
  std::optional<QString> _lastMarkedMessageId;
  std::optional<QString> _handledMessageId;
  std::optional<QString> _routeMessageId;
  HistoryTimeline::Window _savedWindow;
  std::optional<double> _savedPixels;
  std::optional<HistoryAnchor> _savedAnchor;
  int _jumpGeneration = 0;
  QStringList _selectedIds;
  bool _selectionBusy = false;
  int _selectionGeneration = 0;
  async::LifetimeGuard _lifetime;
};

}  // namespace velmo::chats
