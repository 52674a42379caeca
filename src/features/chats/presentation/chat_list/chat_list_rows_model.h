#pragma once

#include "core/async/lifetime.h"
#include "core/async/timers.h"
#include "features/chats/domain/chat_summary.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <vector>

namespace velmo::chats {

// One row of the animated chat list: a visible chat, or a removed one still shrinking out.
struct ChatListRow {
  ChatSummaryPtr summary;
  bool entering = false;
  bool removing = false;
  bool animate = true;
  // Where the row starts its slide from, relative to its new place (pixels); set by the last
  // synchronisation.
  qreal moveOffset = 0;
};

}  // namespace velmo::chats

// A shared pointer, flags and a number: rows move in memory as plain bytes.
Q_DECLARE_TYPEINFO(velmo::chats::ChatListRow, Q_RELOCATABLE_TYPE);

namespace velmo::chats {

// What the chat list pane hands the list on every change of the catalog: the visible chats in
// display order, the revision of that list (a new list object), and the keys that decide whether
// the change animates: the scope (archive flag, filter and query joined by "-") and the scroll
// storage bucket of the session.
struct ChatListRowsInput {
  QList<ChatSummaryPtr> chats;
  quint64 revision = 0;
  QString scopeKey;
  quintptr storageBucket = 0;
};

// The rows of the animated chat list. A change animates only within one scope and one session:
// new chats grow in, removed chats keep their place while they shrink out (160 ms), chats that
// change position get a move offset (in row extents) to slide from. The model reports changes as
// inserts, removes and moves so that delegates keep their state per chat id; it resets only when
// the rows are replaced without animation (first fill, another scope or session).
class ChatListRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The chat list pane makes its rows.")
  // Raised by every synchronisation; a row starts its move when it changes.
  Q_PROPERTY(int syncGeneration READ syncGeneration NOTIFY synchronised)

 public:
  enum Role {
    ChatIdRole = Qt::UserRole + 1,
    EnteringRole,
    RemovingRole,
    AnimateRole,
    // Where the row starts its slide from, in pixels relative to its new place.
    MoveOffsetRole,
    // What the row shows of its chat (a map from the presenter; empty without one).
    RowRole,
  };

  // Runs `callback` after the next frame has been drawn (a frame is requested).
  using FrameRequester = std::function<void(std::function<void()> callback)>;

  static constexpr qint64 kRemovalMs = 160;

  // `timers` runs the removal timers and must outlive the model. Without a frame requester the
  // next frame is the next turn of `timers` (a zero delay).
  explicit ChatListRowsModel(async::TimerService& timers, QObject* parent = nullptr);
  ~ChatListRowsModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setFrameRequester(FrameRequester requester) { _frameRequester = std::move(requester); }
  // Turns a chat into what its row shows (texts in the screen's language, the draft, ...).
  using Presenter = std::function<QVariantMap(const ChatSummary&)>;
  void setPresenter(Presenter presenter) { _presenter = std::move(presenter); }
  // What the presenter gives has changed: for every row, or for the rows of one chat.
  void refreshPresentation();
  void refreshPresentation(const QString& chatId);
  // The height every row shares; moves are computed from it.
  void setRowExtent(qreal extent) { _rowExtent = extent; }
  qreal rowExtent() const { return _rowExtent; }
  // With animations disabled the removal timers run for zero milliseconds.
  void setAnimationsDisabled(bool disabled) { _animationsDisabled = disabled; }

  // The first call fills the rows; later calls synchronise when the revision differs, animated
  // when the scope key and the storage bucket stay the same.
  void update(const ChatListRowsInput& input);
  // Synchronises with the given chats; `animateAllowed` as decided by update().
  void synchronise(const QList<ChatSummaryPtr>& chats, bool animateAllowed);
  // A row's shrink animation ended (or its timer fired): the row leaves after the next frame
  // unless its chat came back.
  Q_INVOKABLE void finishRemoval(const QString& chatId);

  int syncGeneration() const { return _syncGeneration; }
  const QList<ChatListRow>& rows() const { return _rows; }
  // The row position of a chat id, or -1.
  Q_INVOKABLE int indexOf(const QString& chatId) const { return _rowIndex.value(chatId, -1); }
  // The move offset of a chat id from the last synchronisation, 0 when it has none.
  qreal moveOffset(const QString& chatId) const {
    const int row = indexOf(chatId);
    return row < 0 ? 0 : _rows.at(row).moveOffset;
  }
  bool hasRemovalTimer(const QString& chatId) const { return _removalTimers.count(chatId) > 0; }

 signals:
  void synchronised();

 private:
  // One row as a synchronisation wants it: where it stands now (-1 for a new chat), which of the
  // given chats it shows (-1 for a removed row, which keeps its summary), and its new values.
  struct Target {
    int from = -1;
    int chat = -1;
    bool entering = false;
    bool removing = false;
    qreal moveOffset = 0;
  };

  void _fill(const QList<ChatSummaryPtr>& chats);
  void _replace(const QList<ChatSummaryPtr>& chats, bool animate);
  void _synchroniseAnimated(const QList<ChatSummaryPtr>& given);
  void _applyAnimated(const QList<ChatSummaryPtr>& given, const std::vector<Target>& targets);
  void _rebuildIndex();
  void _requestFrame();
  void _finishPendingRemovals();

  async::TimerService& _timers;
  FrameRequester _frameRequester;
  Presenter _presenter;
  qreal _rowExtent = 80;
  bool _animationsDisabled = false;

  bool _filled = false;
  quint64 _revision = 0;
  QString _scopeKey;
  quintptr _storageBucket = 0;

  QList<ChatListRow> _rows;
  QHash<QString, int> _rowIndex;
  std::map<QString, async::TimerHandle> _removalTimers;
  QSet<QString> _pendingRemovals;
  bool _frameRequested = false;
  async::TimerHandle _frameTimer;
  int _syncGeneration = 0;
  async::LifetimeGuard _lifetime;
};

}  // namespace velmo::chats
