/*
 * Follows one chat in the chat list and gathers what its profile page shows. Each new list state
 * and each new chat id goes through takeCatalog, which finds the summary and lets subscribeDetails
 * swap the subscription that fits the chat's kind. Subscriptions start only in componentComplete,
 * when the provider scope is known. Mute and copy run as detached coroutines that report back
 * through signals, if the model still exists.
 */
#include "features/chats/presentation/profile/profile_model.h"

#include "core/errors/errors.h"
#include "core/navigation/velmo_routes.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/common/chat_labels.h"
#include "features/chats/presentation/common/chat_summary_variant.h"
#include "l10n/localization.h"

#include <QCoroTask>
#include <QQmlEngine>
#include <QQuickItem>

namespace velmo::chats {
namespace {

QCoro::Task<void> setMuted(std::shared_ptr<ChatCatalogController> catalog, QString chatId, bool muted,
                           async::LifetimeToken alive, QPointer<ProfileModel> model) {
  // Stays false both when the catalogue refuses and when the call throws, so either way ends in
  // muteFailed.
  bool updated = false;
  try {
    updated = co_await catalog->setMuted(std::move(chatId), muted);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("profile mute"));
  }
  // The model may have been destroyed during the wait, so the token and the guarded pointer are
  // checked before it is touched.
  if (!updated && alive && model) emit model->muteFailed();
}

QCoro::Task<void> copyText(std::shared_ptr<platform::Clipboard> clipboard, QString text, async::LifetimeToken alive,
                           QPointer<ProfileModel> model) {
  try {
    co_await clipboard->setText(std::move(text));
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("profile copy"));
    // A failed copy is only reported; leaving here keeps usernameCopied for text that reached the
    // clipboard.
    co_return;
  }
  if (alive && model) emit model->usernameCopied();
}

}  // namespace

// Depends on nothing but its arguments. A chat that is neither a group nor direct gets neither
// section.
ProfileSections profileSections(ChatKind kind, bool groupDetailsExist) {
  return ProfileSections{.manageGroup = kind == ChatKind::group && groupDetailsExist,
                         .groupsInCommon = kind == ChatKind::direct};
}

QString profileAboutText(const QString& chatId) {
  if (chatId == QLatin1String("irva")) {
    return QStringLiteral("Собирать впечатления,\nа не уведомления. \U0001F33F");
  }
  return QStringLiteral("Место для разговоров и общих идей.");
}

ProfileModel::ProfileModel(QObject* parent) : QObject(parent) {}

// Ends the tokens held by waiting coroutines before the members are destroyed; a QPointer is
// cleared only later, in the QObject destructor.
ProfileModel::~ProfileModel() { _lifetime.invalidate(); }

void ProfileModel::setChatId(const QString& chatId) {
  if (chatId == _chatId) return;
  _chatId = chatId;
  emit chatIdChanged();
  // Before completion the id is only stored, and componentComplete picks it up. Afterwards the
  // last known list is searched again at once, without waiting for a new state. Handlers of
  // chatIdChanged still see the former summary; summaryChanged follows.
  if (_complete) takeCatalog(_catalog);
}

void ProfileModel::componentComplete() {
  _complete = true;
  _scope = services::providerScopeOrWarn(this, "ProfileModel");
  if (!_scope) return;
  if (QQmlEngine* engine = qmlEngine(this)) {
    // The display name depends on the language's catalogue but has no signal of its own, so a
    // language change is announced as a summary change.
    connect(l10n::Localization::of(engine), &l10n::Localization::languageChanged, this, &ProfileModel::summaryChanged);
  }
  try {
    _catalogSubscription = _scope->subscribe(
        chatCatalogProvider, [this](const ChatCatalogState&, const ChatCatalogState& next) { takeCatalog(next); });
    // The callback handles later states; this read takes the one present now.
    takeCatalog(_catalogSubscription.read());
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("profile"));
  }
}

// The order matters: subscribeDetails reads the summary's kind, and summaryChanged comes last so
// that its handlers find details belonging to the same chat.
void ProfileModel::takeCatalog(const ChatCatalogState& state) {
  _catalog = state;
  _summary = _chatId.isEmpty() ? nullptr : _catalog.find(_chatId);
  subscribeDetails();
  emit summaryChanged();
}

// The group's details for a group, the groups in common for a person; each only while the chat
// is of that kind, and made again for another chat.
void ProfileModel::subscribeDetails() {
  // Kind and chat id together form the key of the current subscription. List updates that keep
  // both, such as a mute, return here and leave loaded details alone. If a chat is first missing
  // and then appears as a group, the kind goes from none to group and the subscription is made.
  const std::optional<ChatKind> kind = _summary ? std::optional<ChatKind>(_summary->kind()) : std::nullopt;
  if (kind == _detailsKind && _chatId == _detailsChatId) return;
  // The key is stored before subscribing, so an attempt that throws is not repeated on every list
  // update, only after the kind or the chat changes.
  _detailsKind = kind;
  _detailsChatId = _chatId;
  // The former subscriptions go before the values are cleared, so nothing of the previous chat can
  // be written into the new one's details.
  _groupSubscription.reset();
  _sharedGroupsSubscription.reset();
  _group = {};
  _sharedGroups = {};
  try {
    if (kind == ChatKind::group) {
      _groupSubscription = _scope->subscribe(
          groupDetailsProvider(_chatId),
          [this](const state::AsyncValue<ChatGroupPtr>&, const state::AsyncValue<ChatGroupPtr>& next) {
            _group = next;
            emit groupChanged();
          });
      _group = _groupSubscription.read();
    } else if (kind == ChatKind::direct) {
      _sharedGroupsSubscription = _scope->subscribe(
          sharedLocalGroupsProvider(_chatId),
          [this](const state::AsyncValue<QList<ChatGroupPtr>>&, const state::AsyncValue<QList<ChatGroupPtr>>& next) {
            _sharedGroups = next;
            emit sharedGroupsChanged();
          });
      _sharedGroups = _sharedGroupsSubscription.read();
    }
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("profile details"));
  }
  // Both are signalled whatever the kind, since the values of the former chat were cleared even
  // where no new subscription was made.
  emit groupChanged();
  emit sharedGroupsChanged();
}

QVariantMap ProfileModel::summary() const {
  if (!_summary) return {};
  QVariantMap map = summaryToVariant(_summary);
  // A chat without a user name gives an empty string, so the key exists for each chat found.
  map.insert(QStringLiteral("username"), _summary->username().value_or(QString()));
  map.insert(QStringLiteral("muted"), _summary->muted());
  return map;
}

QString ProfileModel::displayName() const {
  if (!_summary) return {};
  QQmlEngine* engine = qmlEngine(this);
  // Without an engine there is no language to choose, so the stored name is used as it is.
  if (!engine) return _summary->name();
  return ChatLabels::displayName(*_summary, l10n::Localization::of(engine)->catalogue());
}

bool ProfileModel::catalogLoading() const {
  // Counts as loading until the subscription exists. A refresh that still holds an earlier list
  // does not, so the page need not fall back to its loading state.
  return !_catalogSubscription.active() || (_catalog.catalog.isLoading() && !_catalog.catalog.hasValue());
}

bool ProfileModel::catalogFailed() const { return _catalog.catalog.hasError(); }

ProfileSections ProfileModel::sections() const {
  if (!_summary) return {};
  // Details that are loading, failed or loaded as null all count as no group, which hides the
  // manage section.
  const bool groupExists = _group.isData() && _group.value() != nullptr;
  return profileSections(_summary->kind(), groupExists);
}

bool ProfileModel::groupFailed() const { return _summary && _summary->kind() == ChatKind::group && _group.hasError(); }

QVariantList ProfileModel::sharedGroups() const {
  QVariantList list;
  // Loading and failure both give an empty list; sharedGroupsLoading and sharedGroupsFailed tell
  // them apart from having no groups in common.
  if (!_sharedGroups.isData()) return list;
  for (const ChatGroupPtr& group : _sharedGroups.value()) {
    if (group) list << QVariantMap{{QStringLiteral("chatId"), group->chatId()}, {QStringLiteral("title"), group->title()}};
  }
  return list;
}

void ProfileModel::toggleMute() {
  if (!_scope || !_summary) return;
  // Asks for the opposite of the listed state: an unmuted chat sends true. The summary is not
  // changed here; the new value arrives through the catalogue subscription.
  setMuted(_scope->read(chatCatalogProvider.controller()), _summary->id(), !_summary->muted(), _lifetime.token(),
           QPointer<ProfileModel>(this));
}

void ProfileModel::copyUsername() {
  if (!_scope || !_summary || !_summary->username()) return;
  copyText(_scope->read(platform::clipboardProvider), *_summary->username(), _lifetime.token(),
           QPointer<ProfileModel>(this));
}

void ProfileModel::reloadSharedGroups() {
  // Only a direct chat has this subscription, so for other kinds there is nothing to reload.
  if (_scope && _detailsKind == ChatKind::direct) _scope->invalidate(sharedLocalGroupsProvider(_chatId));
}

void ProfileModel::refreshCatalog() {
  // Never throws: a failure lands in the catalog's state.
  if (_scope) _scope->read(chatCatalogProvider.controller())->refresh();
}

void ProfileModel::searchConversation(QQuickItem* from) const {
  const navigation::ScreenContext context = services::screenContextFor(from);
  // Leaves for the chat's own route with the search flag in its query. Without a navigation for
  // the item's screen nothing happens.
  if (context.navigation) context.navigation->go(navigation::VelmoRoutes::chat(_chatId) + QStringLiteral("?search=1"));
}

void ProfileModel::openChat(QQuickItem* from, const QString& chatId) const {
  const navigation::ScreenContext context = services::screenContextFor(from);
  // Uses the id passed in, such as one from sharedGroups, and not the profile's own chat.
  if (context.navigation) context.navigation->go(navigation::VelmoRoutes::chat(chatId));
}

void ProfileModel::closePage(QQuickItem* from) const {
  const navigation::ScreenContext context = services::screenContextFor(from);
  if (!context.navigation) return;
  if (context.navigation->canPop()) {
    context.navigation->pop();
  } else {
    context.navigation->go(navigation::VelmoRoutes::chat(_chatId));
  }
}

}  // namespace velmo::chats

#include "moc_profile_model.cpp"
