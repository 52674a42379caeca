/*
 * Presents one chat's loaded messages to QML as categories, attachments and links. Each state,
 * from the provider or an empty one on a change of chat, goes through take(), which stores it, has
 * project() refresh the caches and then emits contentsChanged. The getters build their values from
 * those caches on every read. Properties set before componentComplete() only change fields and
 * emit signals, because the subscription needs the scope found there.
 */
#include "features/chats/presentation/profile/shared_media_model.h"

#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/common/chat_labels.h"
#include "features/chats/presentation/common/chat_navigation.h"
#include "features/chats/presentation/common/message_links.h"
#include "features/chats/presentation/media/gallery/media_gallery_context.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/rules/media_labels.h"
#include "features/chats/presentation/message_views/message_tile_model.h"
#include "l10n/app_localizations.h"
#include "l10n/localization.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QQmlEngine>

namespace velmo::chats {
namespace {

// Two lists are the same list object when they share their data (an empty list shares none).
bool sameList(const std::optional<QList<ChatMessagePtr>>& cached, const QList<ChatMessagePtr>& items) {
  // Comparing size and data address costs the same for a list of any length. Equal messages in
  // separate storage count as another list, which costs a rebuild but never shows stale entries.
  return cached && cached->size() == items.size() && cached->constData() == items.constData();
}

}  // namespace

SharedMediaModel::SharedMediaModel(QObject* parent) : QObject(parent) {}

SharedMediaModel::~SharedMediaModel() = default;

void SharedMediaModel::setChatId(const QString& chatId) {
  if (chatId == _chatId) return;
  _chatId = chatId;
  emit chatIdChanged();
  // The selection is set directly, because selectCategory() would first project the former chat's
  // messages for the new category. subscribe() then clears the state and projects with this
  // selection.
  if (_selected != _start) {
    _selected = _start;
    emit categoryChanged();
  }
  subscribe();
}

void SharedMediaModel::setStartCategory(const QString& name) {
  const std::optional<SharedMediaCategory> category = sharedMediaCategoryFromName(name);
  if (!category || *category == _start) return;
  _start = *category;
  emit startCategoryChanged();
  // Moves the browser to the new start as well; this does nothing when that category is already
  // selected.
  selectCategory(name);
}

void SharedMediaModel::selectCategory(const QString& name) {
  const std::optional<SharedMediaCategory> category = sharedMediaCategoryFromName(name);
  if (!category || *category == _selected) return;
  _selected = *category;
  emit categoryChanged();
  // The caches have to be rebuilt before contentsChanged, since bindings read the getters as soon
  // as it is emitted.
  project();
  emit contentsChanged();
}

// QML calls this after the initial properties are set, so the chat and the start category are
// known and a single subscription is made for them.
void SharedMediaModel::componentComplete() {
  _complete = true;
  _scope = services::providerScopeOrWarn(this, "SharedMediaModel");
  // The caches hold no translated text, so a change of language needs only the signal: labels are
  // looked up again when the getters are read.
  if (QQmlEngine* engine = qmlEngine(this)) {
    _language = connect(l10n::Localization::of(engine), &l10n::Localization::languageChanged, this,
                        &SharedMediaModel::contentsChanged);
  }
  subscribe();
}

void SharedMediaModel::subscribe() {
  if (!_complete) return;
  // The former chat's subscription is let go before the state is cleared. The empty state then
  // stands when there is no scope or no chat, or when subscribing throws.
  _media.reset();
  take(SharedMediaState{});
  if (!_scope || _chatId.isEmpty()) return;
  try {
    _media = _scope->subscribe(sharedMediaProvider(_chatId), [this](const SharedMediaState&, const SharedMediaState& next) {
      take(next);
    });
    // The callback serves later changes; the state that the provider already holds is fetched
    // here, so a chat loaded earlier shows at once.
    take(_media.read());
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("shared media"));
  }
}

void SharedMediaModel::take(const SharedMediaState& state) {
  // project() reads _state, so the new state must be stored first.
  _state = state;
  project();
  emit contentsChanged();
}

void SharedMediaModel::project() {
  // Counts depend on the messages alone, entries also on the selection. Going from media to files
  // therefore rebuilds the entries and keeps the counts. Before the first projection no list is
  // held, so both are built.
  if (!sameList(_countedFrom, _state.items)) {
    _counts = countSharedMedia(_state.items);
    _countedFrom = _state.items;
  }
  if (!sameList(_projectedFrom, _state.items) || _projectedCategory != _selected) {
    _entries = _selected == SharedMediaCategory::links ? QList<ChatMessagePtr>{}
                                                       : sharedMediaMessages(_state.items, _selected);
    // Links are gathered whatever the selection is; links() hides them until their category is
    // selected.
    _links = sharedMediaLinks(_state.items);
    _projectedFrom = _state.items;
    _projectedCategory = _selected;
  }
}

const l10n::AppLocalizations* SharedMediaModel::catalogue() const {
  // Without a QML engine there is no catalogue, and the getters give empty labels instead of
  // failing.
  QQmlEngine* engine = qmlEngine(this);
  return engine ? &l10n::Localization::of(engine)->catalogue() : nullptr;
}

QString SharedMediaModel::categoryLabel() const {
  const l10n::AppLocalizations* texts = catalogue();
  return texts ? sharedMediaCategoryLabel(_selected, *texts) : QString();
}

QVariantList SharedMediaModel::categories() const {
  const l10n::AppLocalizations* texts = catalogue();
  QVariantList list;
  for (std::size_t i = 0; i < kSharedMediaCategories.size(); ++i) {
    // The position in kSharedMediaCategories is also the index into _counts, so both must be read
    // with the same i.
    const SharedMediaCategory category = kSharedMediaCategories[i];
    list << QVariantMap{
        {QStringLiteral("name"), sharedMediaCategoryName(category)},
        {QStringLiteral("label"), texts ? sharedMediaCategoryLabel(category, *texts) : QString()},
        {QStringLiteral("icon"), icons::valueName(sharedMediaCategoryIcon(category))},
        {QStringLiteral("countText"), sharedMediaCountText(_counts[i], _state)},
        {QStringLiteral("countTooltip"), texts ? sharedMediaCountTooltip(category, _state, *texts) : QString()}};
  }
  return list;
}

QVariantList SharedMediaModel::attachments() const {
  const l10n::AppLocalizations* texts = catalogue();
  QVariantList list;
  for (const ChatMessagePtr& message : _entries) {
    // No null test is needed: _entries comes from sharedMediaMessages, which keeps only messages
    // with an attachment.
    const MessageAttachmentPtr& attachment = message->attachment();
    const MessageAttachmentKind kind = effectiveKind(*attachment);
    const QString kindLabel = texts ? ChatLabels::kindLabel(kind, *texts) : QString();
    // An attachment without a name shows its kind's label instead, and an unknown size is passed
    // on as 0.
    list << QVariantMap{{QStringLiteral("messageId"), message->id()},
                        {QStringLiteral("attachment"), QVariant::fromValue(attachment)},
                        {QStringLiteral("kind"), enumName(kind)},
                        {QStringLiteral("name"), attachment->name().isEmpty() ? kindLabel : attachment->name()},
                        {QStringLiteral("kindLabel"), kindLabel},
                        {QStringLiteral("sizeText"), media::mediaSizeLabel(attachment->sizeBytes().value_or(0))}};
  }
  return list;
}

QVariant SharedMediaModel::galleryOpening(int index) const {
  // With links selected _entries is empty, so every index ends here.
  if (index < 0 || index >= _entries.size()) return {};
  // "Show in conversation" opens the chat at the page's message from the page that shows these
  // views, as a search result does; once the views have gone it does nothing.
  const QPointer<QQuickItem> view = qobject_cast<QQuickItem*>(parent());
  const media::MediaGalleryOpenSource openSource = [view](const QString& chatId, const QString& messageId) {
    if (view) openChatAtMessage(view, chatId, messageId);
  };
  // The media category holds pictures and videos only, so its entries are the gallery's pages.
  auto opening = std::make_shared<media::MediaGalleryOpening>(
      media::mediaGalleryFromMessages(_entries, _entries[index]->id(), openSource));
  if (opening->attachments.isEmpty()) return {};
  return QVariant::fromValue(media::MediaGalleryOpeningPtr(std::move(opening)));
}

QStringList SharedMediaModel::links() const { return _selected == SharedMediaCategory::links ? _links : QStringList{}; }

bool SharedMediaModel::showsEmpty() const {
  const bool nothing = _selected == SharedMediaCategory::links ? _links.isEmpty() : _entries.isEmpty();
  // Given no entries, this is true once loaded, even while an older page loads, and after a failed
  // first load. It is false before anything has started and while the first load runs, including a
  // retry after a failure.
  return nothing && !(!_state.loaded && _state.loading) && (_state.loaded || _state.failed);
}

void SharedMediaModel::loadMore() {
  // A load already under way blocks another, so repeated calls from the view do not ask for the
  // same page twice.
  if (!_scope || _chatId.isEmpty() || _state.loading) return;
  // Never throws: a failure lands in the state.
  _scope->read(sharedMediaProvider(_chatId).controller())->loadMore();
}

void SharedMediaModel::openLink(QQuickItem* from, const QString& link) const { openMessageLink(from, link); }

}  // namespace velmo::chats

#include "moc_shared_media_model.cpp"
