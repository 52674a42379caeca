#pragma once

#include "core/platform/preferences.h"
#include "features/chats/presentation/editor/emoji_catalogue.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QUrl>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats {

// QML needs the base type declared to read a list model's properties.
struct EmojiForeignAbstractItemModel {
  Q_GADGET
  QML_FOREIGN(QAbstractItemModel)
  QML_ANONYMOUS
};

// One page of emoji (a category, the recent list or the search results). Roles: `emoji` (the
// text), `name` (its name in the picker's language, the cell's accessible name) and `hasVariants`
// (it has skin tones).
class EmojiListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the emoji picker")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { EmojiRole = Qt::UserRole + 1, NameRole, HasVariantsRole };

  explicit EmojiListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  void reset(std::shared_ptr<const EmojiCatalogue> catalogue, QStringList emoji, bool russian);
  int count() const { return int(_emoji.size()); }
  const QStringList& emoji() const { return _emoji; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 private:
  std::shared_ptr<const EmojiCatalogue> _catalogue;
  QStringList _emoji;
  bool _russian = false;
};

// The state of one emoji picker: the set (loaded in a worker), its category pages preceded by the
// recent list kept in the preferences, the current category, the search and the skin tones.
// `picked` reports each pick; the view decides nothing else.
class EmojiPickerModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(bool loading READ loading NOTIFY loadedChanged)
  Q_PROPERTY(bool russian READ russian WRITE setRussian NOTIFY russianChanged)
  // Category keys in the picker's order: "recent" first, then the set's categories.
  Q_PROPERTY(QStringList categories READ categories NOTIFY loadedChanged)
  Q_PROPERTY(int currentCategory READ currentCategory WRITE setCurrentCategory NOTIFY currentCategoryChanged)
  // The query, cut to maxSearchLength units (never inside a surrogate pair).
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(int maxSearchLength READ maxSearchLength CONSTANT)
  Q_PROPERTY(velmo::chats::EmojiListModel* searchResults READ searchResults CONSTANT)
  Q_PROPERTY(QStringList recent READ recent NOTIFY recentChanged)

 public:
  explicit EmojiPickerModel(QObject* parent = nullptr);
  ~EmojiPickerModel() override;

  bool loading() const { return !_catalogue; }
  bool russian() const { return _russian; }
  void setRussian(bool russian);
  QStringList categories() const;
  int currentCategory() const { return _currentCategory; }
  void setCurrentCategory(int index);
  QString searchText() const { return _searchText; }
  void setSearchText(const QString& text);
  static int maxSearchLength() { return maxEmojiQueryLength; }
  EmojiListModel* searchResults() const { return _searchResults; }
  const QStringList& recent() const { return _recent; }

  // The page of the category at `index` of `categories`; null while loading or out of range.
  Q_INVOKABLE velmo::chats::EmojiListModel* page(int index) const;
  // The English and Russian name of a category key ({en, ru}).
  Q_INVOKABLE QVariantMap categoryName(const QString& key) const;
  // The icon of a category key (a single-colour SVG of the resources).
  Q_INVOKABLE QUrl categoryIcon(const QString& key) const;
  // The emoji with its skin-tone variants, base first: [{emoji, name}]; empty without variants.
  Q_INVOKABLE QVariantList variantsOf(const QString& emoji) const;
  // Grid rules for an available width.
  Q_INVOKABLE int columnsFor(qreal width) const;
  Q_INVOKABLE qreal glyphSizeFor(qreal width) const;

  // A pick: remembered as recent (without its skin tone), stored, then reported.
  Q_INVOKABLE void pick(const QString& emoji);

  // Loads the set and the recent list kept in `preferences` (none: the recent list lives only as
  // long as the model). QML's componentComplete calls it with the preferences of the provider
  // scope; a model made in C++ calls it itself. Only the first call counts.
  void start(std::shared_ptr<platform::Preferences> preferences);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void loadedChanged();
  void russianChanged();
  void currentCategoryChanged();
  void searchTextChanged();
  void recentChanged();
  void picked(const QString& emoji);

 private:
  QCoro::Task<void> load();
  void fillPages();
  void runSearch();
  void storeRecent();

  std::shared_ptr<const EmojiCatalogue> _catalogue;
  std::shared_ptr<platform::Preferences> _preferences;
  QList<EmojiCategory> _categories;
  QList<EmojiListModel*> _pages;
  EmojiListModel* _searchResults;
  QStringList _recent;
  QString _searchText;
  int _currentCategory = 0;
  bool _russian = false;
  bool _started = false;
};

}  // namespace velmo::chats
