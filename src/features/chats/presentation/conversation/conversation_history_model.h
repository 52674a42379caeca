#pragma once

#include "core/state/provider_scope.h"
#include "features/chats/application/chat_read_position_controller.h"
#include "features/chats/application/chat_timeline_controller.h"
#include "features/chats/presentation/conversation/conversation_history_controller.h"
#include "features/chats/presentation/conversation/history_list_viewport.h"
#include "features/chats/presentation/conversation/history_projection.h"
#include "features/chats/presentation/conversation/history_scroll_memory.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::platform {
class AppLifecycle;
}

namespace velmo::chats {

// Lets qmllint see the list model's base type.
struct HistoryItemModelForeign {
  Q_GADGET
  QML_FOREIGN(QAbstractItemModel)
  QML_ANONYMOUS
};

// The reversed history of one open chat: the rows (newest first, index 0 at the bottom of a
// ListView laid out bottom to top), the states around them (first load, failure, empty chat,
// older page loading or failed) and the floating buttons; its decisions are a
// ConversationHistoryController over the ListView set as `view`.
class ConversationHistoryModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
  Q_PROPERTY(QVariant jumpMessageId READ jumpMessageId WRITE setJumpMessageId NOTIFY jumpMessageIdChanged)
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  // "loading", "failed", "empty" or "list".
  Q_PROPERTY(QString status READ status NOTIFY stateChanged)
  Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY stateChanged)
  Q_PROPERTY(bool olderFailed READ olderFailed NOTIFY stateChanged)
  Q_PROPERTY(bool hasSavedPosition READ hasSavedPosition NOTIFY stateChanged)
  Q_PROPERTY(bool showLatest READ showLatest NOTIFY stateChanged)
  // While another chat's rows make way for this one's: rows leave at once, without their fade.
  Q_PROPERTY(bool replacingChat READ replacingChat NOTIFY stateChanged)
  // The selection mode: at least one message is selected (albums then show every member).
  Q_PROPERTY(bool selecting READ selecting NOTIFY stateChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY stateChanged)
  // A forward or delete over the selection runs; what the selection toolbar allows.
  Q_PROPERTY(bool selectionBusy READ selectionBusy NOTIFY stateChanged)
  Q_PROPERTY(bool canCopySelection READ canCopySelection NOTIFY stateChanged)
  Q_PROPERTY(bool canForwardSelection READ canForwardSelection NOTIFY stateChanged)
  Q_PROPERTY(bool canDeleteSelection READ canDeleteSelection NOTIFY stateChanged)

 public:
  enum Role {
    MessageIdRole = Qt::UserRole + 1,
    TextRole,
    TimeRole,
    OutgoingRole,
    SenderNameRole,
    ShowDatePillRole,
    DateLabelRole,
    GroupedWithOlderRole,
    GroupedWithNewerRole,
    ShowUnreadDividerRole,
    UnreadCountRole,
    HighlightedRole,
    InsertDurationRole,
    AlbumCountRole,
    SelectedRole,
    // A MessageTileRef (the message and the album the row shows) and whether any of them is busy.
    MessageRole,
    BusyRole,
  };

  explicit ConversationHistoryModel(QObject* parent = nullptr);
  ~ConversationHistoryModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QString chatId() const { return _chatId; }
  void setChatId(const QString& chatId);
  QVariant jumpMessageId() const { return _jumpMessageId; }
  void setJumpMessageId(const QVariant& value);
  QQuickItem* view() const { return _view; }
  void setView(QQuickItem* view);
  bool replacingChat() const { return _replacingChat; }
  QString status() const;
  bool loadingOlder() const { return _state.loadingOlder; }
  bool olderFailed() const { return _state.loaded && _state.failure && _state.nextBeforeId; }
  bool hasSavedPosition() const;
  bool showLatest() const;
  bool selecting() const { return _controller && _controller->selecting(); }
  int selectedCount() const { return _controller ? int(_controller->selectedIds().size()) : 0; }
  bool selectionBusy() const { return _controller && _controller->selectionBusy(); }
  bool canCopySelection() const { return !selectionBusy() && selectionAbilities().copy; }
  bool canForwardSelection() const { return !selectionBusy() && selectionAbilities().forward; }
  bool canDeleteSelection() const { return !selectionBusy() && selectionAbilities().remove; }

  Q_INVOKABLE void refresh();
  Q_INVOKABLE void retryOlder();
  Q_INVOKABLE void openMessage(const QString& messageId);
  // A header's source: a message of this chat is jumped to; another chat opens at the message.
  Q_INVOKABLE void openSource(const QString& chatId, const QString& messageId);
  Q_INVOKABLE void returnToPosition();
  Q_INVOKABLE void goToLatest();
  Q_INVOKABLE void toggleSelection(const QString& messageId);
  // Empties the selection (unless a run over it is busy); false when there was none, so a key
  // binding lets Escape pass on to close the search.
  Q_INVOKABLE bool clearSelection();
  // The selection toolbar's commands (copy oldest first with spoilers masked; forward and delete
  // after their dialog, keeping the messages that failed selected).
  Q_INVOKABLE void copySelection();
  Q_INVOKABLE void forwardSelection();
  Q_INVOKABLE void deleteSelection();
  // Folds scroll and layout changes into one update after the frame.
  Q_INVOKABLE void scheduleScrollUpdate();
  // The reader started moving the list: their position wins over a remembered one still being put
  // back.
  Q_INVOKABLE void readerMoved();
  // The row index of a message id, or -1.
  Q_INVOKABLE int indexOf(const QString& messageId) const;

  void classBegin() override {}
  void componentComplete() override;

  ConversationHistoryController* controller() const { return _controller.get(); }
  const QList<ChatMessagePtr>& rows() const { return _rows; }
  const ChatTimelineState& timelineState() const { return _state; }

 signals:
  void chatIdChanged();
  void jumpMessageIdChanged();
  void viewChanged();
  void stateChanged();
  // The list should move to its newest end.
  void latestRequested();
  // "This fragment is no longer available. Select it again."
  void fragmentUnavailable();
  // Copies of just-sent bubbles still in flight should end (a jump, a return, a rebuilt timeline,
  // the application leaving the foreground).
  void flightsEndRequested();
  // A plain snack bar of the selection's commands, in both languages.
  void snackBarRequested(const QString& en, const QString& ru);

 private:
  void _start();
  void _applyTimeline(const ChatTimelineState& previous, const ChatTimelineState& next);
  // `otherChat`: the rows shown are another chat's, which this chat's first page replaces.
  void _rebuildRows(bool contextChanged, bool otherChat = false);
  void _replaceOtherChatRows(const QList<ChatMessagePtr>& next);
  // What a row shows of its own message: the message and its album. Rows whose content is the same
  // after a rebuild only re-read the roles that follow their neighbours and the view's state.
  struct RowContent {
    ChatMessagePtr message;
    QList<ChatMessagePtr> album;
  };
  void _emitRowChanges(const QHash<QString, RowContent>& before);
  SelectionAbilities selectionAbilities() const;
  std::shared_ptr<MessageActionTile> selectionHost();

  QString _chatId;
  QVariant _jumpMessageId;
  QPointer<QQuickItem> _view;
  bool _complete = false;
  state::ProviderScope* _scope = nullptr;
  ChatTimelineState _state;
  HistoryProjection _projection;
  QList<ChatMessagePtr> _rows;
  QHash<QString, int> _indexById;
  QHash<QString, int> _insertDurations;
  std::unique_ptr<class ChatDateTexts> _texts;
  std::optional<QString> _contextMessageId;
  // Another chat's rows stay (hidden, the history shows its loading state) until this chat's first
  // page is in: the list then binds the rows it made to the new messages instead of dropping them
  // and making new ones.
  bool _keepRowsUntilLoaded = false;
  bool _replacingChat = false;
  std::optional<QString> _shownHighlight;
  bool _shownSelectionMode = false;
  QStringList _shownSelection;
  std::unique_ptr<HistoryListViewport> _viewport;
  std::unique_ptr<HistoryTimeline> _timeline;
  std::unique_ptr<ConversationHistoryController> _controller;
  state::Subscription<ChatTimelineState> _timelineSubscription;
  state::Subscription<ChatReadPositionState> _readSubscription;
  std::shared_ptr<platform::AppLifecycle> _lifecycle;
  QMetaObject::Connection _lifecycleConnection;
  bool _scrollUpdateScheduled = false;
  HistoryScrollMemory _scrollMemory{*this};
};

}  // namespace velmo::chats
