#pragma once

#include "core/async/lifetime.h"
#include "core/async/timers.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_message_search_controller.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace velmo::chats {

// The in-chat search of one open conversation and the route parameter that opens it. Owns the
// search field's debounce (180 ms); results, counts and paging come from the chat's
// ChatMessageSearchController.
class ConversationSearchModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
  Q_PROPERTY(QVariant searchParameter READ searchParameter WRITE setSearchParameter NOTIFY searchParameterChanged)
  Q_PROPERTY(QQuickItem* page READ page WRITE setPage NOTIFY pageChanged)
  Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  // "none", "progress", "failed" or "results".
  Q_PROPERTY(QString panel READ panel NOTIFY stateChanged)
  Q_PROPERTY(QVariantList results READ results NOTIFY stateChanged)
  Q_PROPERTY(int totalMatches READ totalMatches NOTIFY stateChanged)
  Q_PROPERTY(int activeIndex READ activeIndex NOTIFY stateChanged)
  Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY stateChanged)
  Q_PROPERTY(bool hasNext READ hasNext NOTIFY stateChanged)
  Q_PROPERTY(bool canLoadMore READ canLoadMore NOTIFY stateChanged)
  Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY stateChanged)

 public:
  static constexpr qint64 kDebounceMs = 180;

  explicit ConversationSearchModel(QObject* parent = nullptr);
  ~ConversationSearchModel() override;

  QString chatId() const { return _chatId; }
  void setChatId(const QString& chatId);
  QVariant searchParameter() const { return _searchParameter; }
  void setSearchParameter(const QVariant& value);
  QQuickItem* page() const { return _page; }
  void setPage(QQuickItem* page);
  bool searching() const { return _searching; }
  QString text() const { return _text; }
  QString panel() const;
  QVariantList results() const;
  int totalMatches() const { return _state.totalMatches; }
  int activeIndex() const { return _state.activeIndex; }
  bool hasPrevious() const { return _state.activeIndex >= 1; }
  bool hasNext() const { return _state.activeIndex + 1 < _state.totalMatches; }
  bool canLoadMore() const { return _state.nextBeforeId.has_value(); }
  bool loadingMore() const { return _state.loadingMore; }

  Q_INVOKABLE void toggleSearch();
  // The field's text changed.
  Q_INVOKABLE void setSearch(const QString& text);
  // Searches the field's text again (after a failure).
  Q_INVOKABLE void retry();
  Q_INVOKABLE void loadMore();
  Q_INVOKABLE void selectResult(int index);
  Q_INVOKABLE void nextResult();
  Q_INVOKABLE void previousResult();

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void chatIdChanged();
  void searchParameterChanged();
  void pageChanged();
  void searchingChanged();
  void textChanged();
  void stateChanged();
  // The field should take the focus (after the bar opened).
  void focusRequested();
  // The field should be emptied (closing clears it).
  void clearRequested();
  // The history should jump to the message / return to where the reader was.
  void openMessageRequested(const QString& messageId);
  void returnToPositionRequested();

 private:
  void _subscribe();
  void _applyRoute();
  void _close();
  void _runSearch(const QString& query);
  ChatMessageSearchController* _controller() const;
  static QCoro::Task<void> _follow(QPointer<ConversationSearchModel> self, async::LifetimeToken alive,
                                   QCoro::Task<std::optional<MessageSearchResult>> step);

  QString _chatId;
  QVariant _searchParameter;
  QPointer<QQuickItem> _page;
  bool _searching = false;
  bool _searchRouteHandled = false;
  bool _complete = false;
  QString _text;
  ChatMessageSearchState _state;
  state::ProviderScope* _scope = nullptr;
  std::shared_ptr<async::TimerService> _timers;
  async::TimerHandle _debounce;
  state::Subscription<ChatMessageSearchState> _subscription;
  async::LifetimeGuard _lifetime;
};

}  // namespace velmo::chats
