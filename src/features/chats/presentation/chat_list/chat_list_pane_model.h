#pragma once

#include "core/async/timers.h"
#include "core/session/client_session.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_catalog_controller.h"
#include "features/chats/domain/draft_repository.h"
#include "features/chats/presentation/chat_list/chat_list_rows_model.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>

namespace velmo::l10n {
class AppLocalizations;
}

namespace velmo::chats {

// What a row shows of a chat, in the language of `catalogue` and with `draft` (empty: none):
// id, name, initials, imageSource, saved, time, timeHighlighted, preview, draft ("Draft: …" or
// ""), previewIcon (an icon name or ""), previewMedia (the attachments shown as miniatures before
// the preview: none with a draft or without pictures and videos), statusIcon and statusLabel ("" for an incoming latest
// message), unread, indicator ("badge", "dot", "muted", "pinned" or ""), accessibleLabel, and
// summary (the chat as the actions menu reads it).
QVariantMap chatRowPresentation(const ChatSummary& summary, const QString& draft, const QString& rowTime,
                                const l10n::AppLocalizations& catalogue);

// The chat list pane's state: the catalog's view settings (query, filter, archive), the header's
// counts, the loading and failure states, and the animated rows of the visible chats. Every
// change of the catalog state synchronises the rows; a change of scope (archive, filter, query)
// or of session replaces them without animation.
class ChatListPaneModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(velmo::chats::ChatListRowsModel* rows READ rows NOTIFY rowsChanged)
  // Inputs from the view: the platform, the text scale, the motion setting and the item whose
  // window draws the frames.
  Q_PROPERTY(bool desktop READ desktop WRITE setDesktop NOTIFY rowExtentChanged)
  Q_PROPERTY(qreal textScale READ textScale WRITE setTextScale NOTIFY rowExtentChanged)
  Q_PROPERTY(bool animationsDisabled READ animationsDisabled WRITE setAnimationsDisabled NOTIFY animationsDisabledChanged)
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(int rowExtent READ rowExtent NOTIFY rowExtentChanged)

  Q_PROPERTY(QString query READ query NOTIFY stateChanged)
  // "all", "unread" or "work".
  Q_PROPERTY(QString filter READ filter NOTIFY stateChanged)
  Q_PROPERTY(bool archive READ archive NOTIFY stateChanged)
  Q_PROPERTY(int unreadCount READ unreadCount NOTIFY stateChanged)
  // The unread count with the digit grouping of the catalogue's language.
  Q_PROPERTY(QString unreadCountText READ unreadCountText NOTIFY stateChanged)
  Q_PROPERTY(int archivedCount READ archivedCount NOTIFY stateChanged)
  // The catalog knows at least one chat, archived or not.
  Q_PROPERTY(bool hasChats READ hasChats NOTIFY stateChanged)
  Q_PROPERTY(int visibleCount READ visibleCount NOTIFY stateChanged)
  // A first load runs, or failed, with no chat known.
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
  // A refresh or an action failed while chats are shown.
  Q_PROPERTY(bool refreshFailed READ refreshFailed NOTIFY stateChanged)
  // "-", the archive flag, "-" and the filter: where this view keeps its scroll offset.
  Q_PROPERTY(QString storageSuffix READ storageSuffix NOTIFY stateChanged)
  // The chats on which an action runs now: their swipe rows take no drag or tap.
  Q_PROPERTY(QStringList busyChatIds READ busyChatIds NOTIFY stateChanged)

 public:
  explicit ChatListPaneModel(QObject* parent = nullptr);
  ~ChatListPaneModel() override;

  ChatListRowsModel* rows() const { return _rows.get(); }
  bool desktop() const { return _desktop; }
  void setDesktop(bool desktop);
  qreal textScale() const { return _textScale; }
  void setTextScale(qreal scale);
  bool animationsDisabled() const { return _animationsDisabled; }
  void setAnimationsDisabled(bool disabled);
  QQuickItem* view() const { return _view; }
  void setView(QQuickItem* view);
  int rowExtent() const;

  QString query() const { return _state.query; }
  QString filter() const { return enumName(_state.filter); }
  bool archive() const { return _state.archive; }
  int unreadCount() const { return _state.unreadCount(); }
  QString unreadCountText() const;
  int archivedCount() const { return _state.archivedCount(); }
  bool hasChats() const { return !_state.chats().isEmpty(); }
  int visibleCount() const { return int(_visible.size()); }
  bool loading() const;
  bool failed() const;
  bool refreshFailed() const;
  QString storageSuffix() const;
  QStringList busyChatIds() const;

  Q_INVOKABLE void setQuery(const QString& text);
  Q_INVOKABLE void setFilter(const QString& name);
  Q_INVOKABLE void toggleArchive();
  // Query "", filter all, archive view off.
  Q_INVOKABLE void resetSearch();
  Q_INVOKABLE void refresh();
  // The scroll offset remembered for a view of this session (0 when none).
  Q_INVOKABLE qreal scrollOffset(const QString& suffix) const { return _scrollOffsets.value(suffix, 0); }
  Q_INVOKABLE void rememberScrollOffset(const QString& suffix, qreal offset) { _scrollOffsets.insert(suffix, offset); }
  // A row's presentation as the row shows it now ({} for an unknown chat).
  Q_INVOKABLE QVariantMap rowData(const QString& chatId) const;

  // The rows of one filter's page of the mobile folder pager: the current view (archive, query)
  // under that filter, animated like the main rows within its own scope. Made on first request.
  Q_INVOKABLE velmo::chats::ChatListRowsModel* pageRows(const QString& filter);
  // Where that page keeps its scroll offset: "-", the archive flag, "-" and the filter.
  Q_INVOKABLE QString pageStorageSuffix(const QString& filter) const;

  // Swipe rows: every open row closes (a vertical scroll, a menu, opening a chat).
  Q_INVOKABLE void closeSwipeRows();
  // Closes the swipe row of `chatId` when it is the open one; true when it was.
  Q_INVOKABLE bool closeSwipeRow(const QString& chatId);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void rowsChanged();
  void rowExtentChanged();
  void animationsDisabledChanged();
  void viewChanged();
  void stateChanged();
  // A new session: remembered offsets are gone.
  void sessionChanged();

 private:
  ChatCatalogController* _controller() const;
  const l10n::AppLocalizations& _catalogue() const;
  QVariantMap _present(const ChatSummary& summary) const;
  void _applyState(const ChatCatalogState& state);
  void _applyDrafts(const DraftMap& drafts);
  void _frame(std::function<void()> callback);
  std::unique_ptr<ChatListRowsModel> _makeRows();
  void _syncPage(const QString& filter);
  void _forEachRows(const std::function<void(ChatListRowsModel&)>& apply);

  state::ProviderScope* _scope = nullptr;
  std::shared_ptr<async::TimerService> _timers;
  // Declared after the timers it runs on, so it goes first.
  std::unique_ptr<ChatListRowsModel> _rows;
  // The folder pager's pages by filter name, with the chats each shows now.
  struct PageRows {
    std::unique_ptr<ChatListRowsModel> rows;
    QList<ChatSummaryPtr> visible;
    quint64 revision = 0;
  };
  std::map<QString, PageRows> _pages;
  state::Subscription<ChatCatalogState> _catalog;
  state::Subscription<DraftMap> _drafts;
  state::Subscription<ClientSessionPtr> _session;
  ChatCatalogState _state;
  QList<ChatSummaryPtr> _visible;
  QHash<QString, QString> _draftTexts;
  QHash<QString, qreal> _scrollOffsets;
  quint64 _revision = 0;
  quintptr _bucket = 1;
  async::TimerHandle _frameFallback;
  QPointer<QQuickItem> _view;
  QPointer<QObject> _localization;
  bool _desktop = true;
  qreal _textScale = 1;
  bool _animationsDisabled = false;
};

}  // namespace velmo::chats
