/*
 * Drives an emoji picker by loading the catalogue in a worker, merging the stored recent list with
 * early picks, and filling one list model per category plus one for search results. Loading starts
 * once, from QML completion or an explicit start, and resumes in a coroutine that checks the model
 * still exists after each wait. Categories and pages run in parallel, with the recent page first,
 * and later code depends on that order. A language change refills the models, while a pick updates
 * the recent list, stores it and is then reported.
 */
#include "features/chats/presentation/editor/emoji/emoji_picker_model.h"

#include "core/async/worker.h"
#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"
#include "core/text/text.h"
#include "features/chats/presentation/editor/emoji/emoji_layout.h"

namespace velmo::chats {

namespace {

// Each row holds the English name, the Russian name and the icon's file name, in that order;
// categoryName() and categoryIcon() read them by position.
const std::pair<EmojiCategory, std::array<const char16_t*, 3>> categoryTexts[] = {
    {EmojiCategory::recent, {u"Recent", u"Недавние", u"emoji-recent"}},
    {EmojiCategory::smileys, {u"Smileys and people", u"Смайлы и люди", u"emoji-smileys"}},
    {EmojiCategory::animals, {u"Animals and nature", u"Животные и природа", u"emoji-animals"}},
    {EmojiCategory::foods, {u"Food and drink", u"Еда и напитки", u"emoji-foods"}},
    {EmojiCategory::activities, {u"Activities", u"Занятия", u"emoji-activities"}},
    {EmojiCategory::travel, {u"Travel and places", u"Путешествия и места", u"emoji-travel"}},
    {EmojiCategory::objects, {u"Objects", u"Предметы", u"emoji-objects"}},
    {EmojiCategory::symbols, {u"Symbols", u"Символы", u"emoji-symbols"}},
    {EmojiCategory::flags, {u"Flags", u"Флаги", u"emoji-flags"}},
};

const std::array<const char16_t*, 3>* textsOf(const QString& key) {
  const std::optional<EmojiCategory> category = emojiCategoryFromKey(key);
  for (const auto& [value, texts] : categoryTexts) {
    // An unknown key leaves `category` empty, which equals no value in the table, so the result is
    // null.
    if (category == value) return &texts;
  }
  return nullptr;
}

// Stores the list without touching the model, which may be gone by the time the write ends.
QCoro::Task<void> storeRecentEmoji(std::shared_ptr<platform::Preferences> preferences, QString value) {
  // storeRecent() does not wait for this task, so a failed write has to be reported here. The
  // arguments are taken by value because the coroutine outlives the call that started it.
  try {
    co_await preferences->setString(QString::fromUtf16(recentEmojiPreferenceKey), std::move(value));
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("recent emoji"));
  }
}

}  // namespace

void EmojiListModel::reset(std::shared_ptr<const EmojiCatalogue> catalogue, QStringList emoji, bool russian) {
  // Compared before the list is replaced. The signal waits until the reset has ended, so its
  // handlers read the new count.
  const bool countChanges = emoji.size() != _emoji.size();
  beginResetModel();
  _catalogue = std::move(catalogue);
  _emoji = std::move(emoji);
  _russian = russian;
  endResetModel();
  if (countChanges) emit countChanged();
}

// The list is flat, so a valid parent, which would be a row, has no children.
int EmojiListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_emoji.size()); }

QVariant EmojiListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _emoji.size()) return {};
  const QString& emoji = _emoji[index.row()];
  switch (role) {
    case EmojiRole:
      return emoji;
    case NameRole: {
      const QString name = _catalogue ? _catalogue->nameOf(emoji, _russian) : QString();
      // Falls back to the emoji itself, so the accessible name is not empty when the catalogue
      // lacks a name.
      return name.isEmpty() ? emoji : name;
    }
    case HasVariantsRole: {
      const EmojiEntry* entry = _catalogue ? _catalogue->find(emoji) : nullptr;
      // find() also returns an entry for a toned variant, so the text comparison limits this to
      // base emoji.
      return entry && entry->text == emoji && !entry->variants.isEmpty();
    }
    default:
      return {};
  }
}

QHash<int, QByteArray> EmojiListModel::roleNames() const {
  return {{EmojiRole, "emoji"}, {NameRole, "name"}, {HasVariantsRole, "hasVariants"}};
}

EmojiPickerModel::EmojiPickerModel(QObject* parent) : QObject(parent), _searchResults(new EmojiListModel(this)) {}

EmojiPickerModel::~EmojiPickerModel() = default;

// Names are read through the language held by each list model, and search matches depend on it
// too, so both are rebuilt. Before loading ends, fillPages() does nothing and the search gives an
// empty list.
void EmojiPickerModel::setRussian(bool russian) {
  if (russian == _russian) return;
  _russian = russian;
  emit russianChanged();
  fillPages();
  runSearch();
}

QStringList EmojiPickerModel::categories() const {
  QStringList keys;
  for (EmojiCategory category : _categories) keys << emojiCategoryKey(category);
  return keys;
}

void EmojiPickerModel::setCurrentCategory(int index) {
  // While loading there are no categories, so every index is refused.
  if (index < 0 || index >= _categories.size() || index == _currentCategory) return;
  _currentCategory = index;
  emit currentCategoryChanged();
}

void EmojiPickerModel::setSearchText(const QString& text) {
  const QString bounded = text.left(text::floorBoundary(text, maxEmojiQueryLength));
  // Compared after the cut, so typing past the limit causes neither a signal nor a new search.
  if (bounded == _searchText) return;
  _searchText = bounded;
  emit searchTextChanged();
  runSearch();
}

EmojiListModel* EmojiPickerModel::page(int index) const {
  return index >= 0 && index < _pages.size() ? _pages[index] : nullptr;
}

QVariantMap EmojiPickerModel::categoryName(const QString& key) const {
  const auto* texts = textsOf(key);
  if (!texts) return {};
  return {{QStringLiteral("en"), QString::fromUtf16((*texts)[0])}, {QStringLiteral("ru"), QString::fromUtf16((*texts)[1])}};
}

QUrl EmojiPickerModel::categoryIcon(const QString& key) const {
  const auto* texts = textsOf(key);
  if (!texts) return {};
  return QUrl(QStringLiteral("qrc:/velmo/emoji/icons/") + QString::fromUtf16((*texts)[2]) + QStringLiteral(".svg"));
}

QVariantList EmojiPickerModel::variantsOf(const QString& emoji) const {
  QVariantList list;
  // Works for a toned emoji as well: find() leads to its base, so the same list comes back.
  const EmojiEntry* entry = _catalogue ? _catalogue->find(emoji) : nullptr;
  if (!entry || entry->variants.isEmpty()) return list;
  list << QVariantMap{{QStringLiteral("emoji"), entry->text}, {QStringLiteral("name"), entry->name(_russian)}};
  for (const EmojiVariant& variant : entry->variants) {
    list << QVariantMap{{QStringLiteral("emoji"), variant.text}, {QStringLiteral("name"), variant.name(_russian)}};
  }
  return list;
}

int EmojiPickerModel::columnsFor(qreal width) const { return emojiGridColumns(width); }

qreal EmojiPickerModel::glyphSizeFor(qreal width) const { return emojiGlyphSize(width); }

void EmojiPickerModel::pick(const QString& emoji) {
  if (emoji.isEmpty()) return;
  // Only the base goes into the recent list, while `picked` carries the chosen tone: picking 👍🏽
  // records 👍 and reports 👍🏽.
  const QString base = _catalogue ? _catalogue->withoutSkinTone(emoji) : emoji;
  const QStringList next = recordRecentEmoji(_recent, base);
  // Picking the emoji already at the front leaves the list unchanged, which avoids a page reset
  // and a write, but the pick is still reported.
  if (next != _recent) {
    _recent = next;
    // The first page is the recent one, as load() puts that category first. There are no pages yet
    // if the pick comes before loading ends.
    if (!_pages.isEmpty()) _pages.front()->reset(_catalogue, _recent, _russian);
    emit recentChanged();
    storeRecent();
  }
  emit picked(emoji);
}

void EmojiPickerModel::storeRecent() {
  if (!_preferences) return;
  storeRecentEmoji(_preferences, encodeRecentEmoji(_recent));
}

void EmojiPickerModel::componentComplete() {
  std::shared_ptr<platform::Preferences> preferences;
  // Without a provider scope the preferences stay null and the picker still loads.
  if (state::ProviderScope* scope = services::providerScopeOrWarn(this, "emoji picker")) {
    preferences = scope->read(platform::preferencesProvider);
  }
  start(std::move(preferences));
}

void EmojiPickerModel::start(std::shared_ptr<platform::Preferences> preferences) {
  // load() appends to the page list, so a second run would leave pages that no longer line up with
  // the categories.
  if (_started) return;
  _started = true;
  _preferences = std::move(preferences);
  load();
}

QCoro::Task<void> EmojiPickerModel::load() {
  // The model can be destroyed while the coroutine is suspended. This guard lives in the
  // coroutine's own frame and must be checked after each wait before any member is touched.
  const QPointer<EmojiPickerModel> self(this);
  std::shared_ptr<const EmojiCatalogue> catalogue;
  try {
    // The job captures nothing, so it does not depend on the model's lifetime while it runs in the
    // worker.
    auto job = [] { return EmojiCatalogue::bundled(); };
    catalogue = co_await async::runInWorker(std::move(job));
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("emoji picker"));
    // The catalogue stays null here, so loading() remains true and page() keeps returning null.
    co_return;
  }
  if (!self) co_return;
  QStringList recent;
  // The local copy keeps the preferences alive during the read even if the model goes away.
  if (std::shared_ptr<platform::Preferences> preferences = _preferences) {
    try {
      const std::optional<QString> stored =
          co_await preferences->getString(QString::fromUtf16(recentEmojiPreferenceKey));
      if (stored) recent = decodeRecentEmoji(*stored);
    } catch (const std::exception& error) {
      // The picker still works; it starts with an empty recent list.
      ErrorReporter::report(error, QStringLiteral("recent emoji"));
    }
    if (!self) co_return;
  }
  // A pick made while the list was read comes first.
  for (auto it = _recent.crbegin(); it != _recent.crend(); ++it) recent = recordRecentEmoji(recent, *it);
  // The merge above goes from the oldest early pick to the newest, as each one is put in front.
  // Early picks [b, a] and a stored [c, a] become [a, c], then [b, a, c].
  _recent = recent;
  _catalogue = std::move(catalogue);
  _categories = {EmojiCategory::recent};
  _categories << _catalogue->categories();
  // One page per category at the same index, which fillPages() and page() rely on. The model is
  // their parent and deletes them.
  for (int i = 0; i < _categories.size(); ++i) _pages << new EmojiListModel(this);
  fillPages();
  // The picker opens on the smileys, or on the first category when there are none.
  const qsizetype smileys = _categories.indexOf(EmojiCategory::smileys);
  _currentCategory = smileys >= 0 ? int(smileys) : 0;
  // The signals come only after the pages, categories and current index are set, so a handler that
  // reads any of them sees the finished state.
  emit recentChanged();
  emit loadedChanged();
  emit currentCategoryChanged();
  // Answers a query that was typed while the catalogue was still loading.
  runSearch();
}

void EmojiPickerModel::fillPages() {
  if (!_catalogue) return;
  for (int i = 0; i < _categories.size(); ++i) {
    QStringList emoji;
    if (_categories[i] == EmojiCategory::recent) {
      emoji = _recent;
    } else {
      for (int index : _catalogue->indexesOf(_categories[i])) emoji << _catalogue->entries()[size_t(index)].text;
    }
    _pages[i]->reset(_catalogue, std::move(emoji), _russian);
  }
}

void EmojiPickerModel::runSearch() {
  QStringList found;
  if (_catalogue) {
    // An empty query finds nothing, so clearing the search text also empties the results.
    for (int index : _catalogue->search(_searchText, _russian)) found << _catalogue->entries()[size_t(index)].text;
  }
  _searchResults->reset(_catalogue, std::move(found), _russian);
}

}  // namespace velmo::chats

#include "moc_emoji_picker_model.cpp"
