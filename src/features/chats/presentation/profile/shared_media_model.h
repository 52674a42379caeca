#pragma once

#include "core/state/provider_scope.h"
#include "features/chats/application/shared_media_controller.h"
#include "features/chats/presentation/profile/shared_media_categories.h"

#include <QMetaObject>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace velmo::l10n {
class AppLocalizations;
}

namespace velmo::chats {

// What the shared-media views of a profile show of one chat: the categories with their counts
// (the desktop list) and the entries of the selected category (the browser), with the paging of
// the chat's SharedMediaController. Counts and entries are caches of the loaded messages, made
// again only when another list of messages arrives or another category is selected.
class SharedMediaModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
  // The category the browser starts at (and returns to for another chat or start), by name.
  Q_PROPERTY(QString startCategory READ startCategory WRITE setStartCategory NOTIFY startCategoryChanged)
  Q_PROPERTY(QString category READ category NOTIFY categoryChanged)
  Q_PROPERTY(QString categoryLabel READ categoryLabel NOTIFY contentsChanged)
  // One entry per category: name, label, icon, countText, countTooltip.
  Q_PROPERTY(QVariantList categories READ categories NOTIFY contentsChanged)
  // The selected category's attachments (none for links): messageId, attachment (the value the
  // attachment view shows), kind, name, kindLabel, sizeText.
  Q_PROPERTY(QVariantList attachments READ attachments NOTIFY contentsChanged)
  Q_PROPERTY(QStringList links READ links NOTIFY contentsChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY contentsChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY contentsChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY contentsChanged)
  // Older messages exist (the next load goes further back).
  Q_PROPERTY(bool hasMore READ hasMore NOTIFY contentsChanged)
  // The selected category has no entry and the first load is not running.
  Q_PROPERTY(bool showsEmpty READ showsEmpty NOTIFY contentsChanged)

 public:
  explicit SharedMediaModel(QObject* parent = nullptr);
  ~SharedMediaModel() override;

  const QString& chatId() const { return _chatId; }
  void setChatId(const QString& chatId);
  QString startCategory() const { return sharedMediaCategoryName(_start); }
  void setStartCategory(const QString& name);
  QString category() const { return sharedMediaCategoryName(_selected); }
  QString categoryLabel() const;
  QVariantList categories() const;
  QVariantList attachments() const;
  QStringList links() const;
  bool loaded() const { return _state.loaded; }
  bool loading() const { return _state.loading; }
  bool failed() const { return _state.failed; }
  bool hasMore() const { return _state.nextBeforeId.has_value(); }
  bool showsEmpty() const;

  // Selects a category by name; an unknown name changes nothing.
  Q_INVOKABLE void selectCategory(const QString& name);
  // The next older page, or the failed load again.
  Q_INVOKABLE void loadMore();
  // Opens a link of the list from the page that shows `from`.
  Q_INVOKABLE void openLink(QQuickItem* from, const QString& link) const;
  // What the gallery opens with for the entry at `index` of the selected category: every entry of
  // the category as its pages, starting at that one, each with its message's caption, author and
  // time, and "Show in conversation" opening the chat at that message. Null for an index outside
  // the entries.
  Q_INVOKABLE QVariant galleryOpening(int index) const;

  // For tests and C++ hosts: the state the views are showing.
  const SharedMediaState& state() const { return _state; }
  // The messages behind the selected category's attachments, in the order shown.
  const QList<ChatMessagePtr>& entries() const { return _entries; }

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void chatIdChanged();
  void startCategoryChanged();
  void categoryChanged();
  void contentsChanged();

 private:
  void subscribe();
  void take(const SharedMediaState& state);
  void project();
  const l10n::AppLocalizations* catalogue() const;

  QString _chatId;
  SharedMediaCategory _start = SharedMediaCategory::media;
  SharedMediaCategory _selected = SharedMediaCategory::media;
  SharedMediaState _state;
  bool _complete = false;
  state::ProviderScope* _scope = nullptr;
  state::Subscription<SharedMediaState> _media;
  QMetaObject::Connection _language;
  // The message lists that the caches were made from, held so that their shared data (which
  // tells one list object from another) cannot be reused by another list.
  std::optional<QList<ChatMessagePtr>> _countedFrom;
  std::optional<QList<ChatMessagePtr>> _projectedFrom;
  SharedMediaCategory _projectedCategory = SharedMediaCategory::media;
  SharedMediaCounts _counts{};
  QList<ChatMessagePtr> _entries;
  QStringList _links;
};

}  // namespace velmo::chats
