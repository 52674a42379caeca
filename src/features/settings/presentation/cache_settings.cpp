/*
 * Reports how much the caches hold and lets the user change their limit and retention or clear
 * them. CacheSettingsController owns the state, awaits the cache registry's work in coroutines and
 * publishes each step through update. CacheSettingsModel copies that state and the policy into its
 * own fields for QML and sends the user's choices back to the controller. A build can be replaced
 * while a coroutine is suspended, so each one checks its build token before it writes state again.
 * The busy flag turns away a refresh, policy change or clear while a save or clear is running.
 */
#include "features/settings/presentation/cache_settings.h"

#include "core/async/yield.h"
#include "core/services/qml_scope.h"
#include "core/services/snack_bars.h"
#include "l10n/localization.h"

#include <QLocale>
#include <QQmlEngine>
#include <QVariantMap>

#include <cmath>
#include <exception>
#include <utility>

namespace velmo::settings {

namespace {

using l10n::LocalizedText;
using state::BuildToken;
using state::LiveBuild;

LocalizedText pair(const char16_t* en, const char16_t* ru) {
  return LocalizedText{QString::fromUtf16(en), QString::fromUtf16(ru)};
}

constexpr qint64 kKilobyte = 1024;
constexpr qint64 kMegabyte = kKilobyte * 1024;
constexpr qint64 kGigabyte = kMegabyte * 1024;

// The order here is the order in which options lists the choices; the same holds for the
// retentions below.
const cache::CacheLimit kLimits[] = {cache::CacheLimit::small, cache::CacheLimit::medium, cache::CacheLimit::large,
                                     cache::CacheLimit::extraLarge, cache::CacheLimit::unlimited};
const cache::CacheRetention kRetentions[] = {cache::CacheRetention::day, cache::CacheRetention::week,
                                             cache::CacheRetention::month, cache::CacheRetention::forever};

const LocalizedText kCacheCleared{QStringLiteral("Cache cleared"), QStringLiteral("Кэш очищен")};

}  // namespace

// ---- labels -----------------------------------------------------------------------------------

QString cacheSizeText(qint64 bytes, bool russian) {
  // Set explicitly: nothing in the application changes the default locale.
  const QLocale locale(russian ? QLocale::Russian : QLocale::English,
                       russian ? QLocale::Russia : QLocale::UnitedStates);
  struct Unit {
    qint64 size;
    const char16_t* en;
    const char16_t* ru;
  };
  // The largest unit the size reaches is used, in steps of 1024; below 1024 the divisor is 1, so
  // bytes stay whole.
  const Unit unit = bytes >= kGigabyte   ? Unit{kGigabyte, u"GB", u"ГБ"}
                    : bytes >= kMegabyte ? Unit{kMegabyte, u"MB", u"МБ"}
                    : bytes < kKilobyte  ? Unit{1, u"B", u"Б"}
                                         : Unit{kKilobyte, u"KB", u"КБ"};
  // Rounding to tenths comes before the test for a whole number, so a value that rounds to one
  // loses its decimal: 1536 bytes give 15 tenths and "1.5 KB", 1075 give 10 tenths and "1 KB". The
  // locale supplies the decimal separator, a comma in Russian.
  const double tenths = std::round(double(bytes) / double(unit.size) * 10.0);
  const QString number = std::fmod(tenths, 10.0) == 0.0 ? locale.toString(qint64(tenths / 10.0))
                                                       : locale.toString(tenths / 10.0, 'f', 1);
  return number + QLatin1Char(' ') + QString::fromUtf16(russian ? unit.ru : unit.en);
}

LocalizedText cacheSizeLabel(qint64 bytes) { return LocalizedText{cacheSizeText(bytes, false), cacheSizeText(bytes, true)}; }

LocalizedText cacheLimitLabel(cache::CacheLimit limit) {
  const std::optional<qint64> bytes = cache::cacheLimitBytes(limit);
  // A limit without a byte count is the unlimited one.
  return bytes ? cacheSizeLabel(*bytes) : pair(u"No limit", u"Без ограничений");
}

LocalizedText cacheRetentionLabel(cache::CacheRetention retention) {
  // There is no default case, so a compiler can warn when an enumerator is added without a label;
  // forever leaves the switch for the return below it.
  switch (retention) {
    case cache::CacheRetention::day: return pair(u"1 day", u"1 день");
    case cache::CacheRetention::week: return pair(u"1 week", u"1 неделю");
    case cache::CacheRetention::month: return pair(u"1 month", u"1 месяц");
    case cache::CacheRetention::forever: break;
  }
  return pair(u"Forever", u"Всегда");
}

// ---- controller -------------------------------------------------------------------------------

CacheSettingsController::State CacheSettingsController::build(state::Ref& ref) {
  // The returned id is dropped: the watch only ties this build to the account. Selecting the id
  // leaves other details of the session out of it, and no session counts as an empty id.
  ref.watch(sessionControllerProvider,
            [](const ClientSessionPtr& session) { return session ? session->accountId() : QString(); });
  const std::shared_ptr<cache::CacheRegistry> registry = ref.watch(cache::cacheRegistryProvider);
  // Set before the connection and measure below, since both read _registry.
  _registry = registry;
  // The registry is both sender and context object, so the connection would not end with this
  // controller by itself. The lambda captures this, which is why onDispose has to disconnect it.
  const QMetaObject::Connection changes =
      QObject::connect(registry.get(), &cache::CacheRegistry::changed, registry.get(),
                       whileCurrent([this](const cache::CacheUsage&) {
                         update([this](CacheSettingsState& next) { next.usage = _registry->usage(); });
                       }));
  ref.onDispose([changes] { QObject::disconnect(changes); });
  // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
  // Passing true makes it yield before it touches the state, which does not exist until this build
  // has returned it.
  measure(true);
  return CacheSettingsState{registry->usage(), std::nullopt, true, false, false};
}

void CacheSettingsController::update(const std::function<void(CacheSettingsState&)>& change) {
  // Changes are made on a copy and published in one setState, so several fields set together reach
  // listeners as one new state.
  CacheSettingsState next = state();
  change(next);
  setState(next);
}

QCoro::Task<void> CacheSettingsController::measure(bool yieldFirst) {
  // Token and registry are taken before the first suspension. A later build may replace _registry,
  // and the local pointer keeps this run on the registry it began with.
  const BuildToken token = buildToken();
  const std::shared_ptr<cache::CacheRegistry> registry = _registry;
  if (yieldFirst) {
    co_await async::yieldOnce();
    if (!token.isCurrent()) co_return;
  }
  std::exception_ptr failure;
  qint64 bytes = 0;
  try {
    QCoro::Task<void> refreshing = registry->refresh();
    co_await std::move(refreshing);
    if (!token.isCurrent()) co_return;
    QCoro::Task<qint64> measuring = registry->measureLocalData();
    bytes = co_await std::move(measuring);
  } catch (...) {
    // An error from either call lands here. If refresh throws, the local data is not measured, and
    // since only success writes localDataBytes, the earlier figure stays.
    failure = std::current_exception();
  }
  const LiveBuild live = token.lock();
  if (!live) co_return;
  update([&](CacheSettingsState& next) {
    next.usage = registry->usage();
    // Loading ends on failure as well, or the page would wait forever.
    next.loading = false;
    if (failure) next.failed = true;
    else next.localDataBytes = bytes;
  });
}

QCoro::Task<void> CacheSettingsController::refresh() {
  if (state().busy) co_return;
  update([](CacheSettingsState& next) {
    next.loading = true;
    next.failed = false;
  });
  // The state already exists here, so no yield is needed before measuring.
  QCoro::Task<void> measuring = measure(false);
  co_await std::move(measuring);
}

// Works in two stages, first saving the policy and then applying it to the registry; a failure in
// either one sets failed.
QCoro::Task<void> CacheSettingsController::setPolicy(cache::CachePolicy policy) {
  if (state().busy) co_return;
  const BuildToken token = buildToken();
  const std::shared_ptr<cache::CacheRegistry> registry = _registry;
  const std::shared_ptr<cache::CachePolicyController> policies =
      ref().read(cache::cachePolicyControllerProvider.controller());
  // Busy is set before the first co_await, so a second call that arrives during the save returns
  // at the top.
  update([](CacheSettingsState& next) {
    next.busy = true;
    next.failed = false;
  });
  bool saved = false;
  try {
    QCoro::Task<bool> saving = policies->save(policy);
    saved = co_await std::move(saving);
  } catch (...) {
    // The save can fail by returning false or by throwing; both count as not saved.
    saved = false;
  }
  // When the build was replaced during the save, the policy is not applied to the old registry,
  // and busy is left alone because the new build has its own state.
  if (!token.isCurrent()) co_return;
  if (saved) {
    bool applied = true;
    try {
      QCoro::Task<void> applying = registry->applyPolicy(policy);
      co_await std::move(applying);
    } catch (...) {
      applied = false;
    }
    saved = applied;
  }
  const LiveBuild live = token.lock();
  if (!live) co_return;
  update([&](CacheSettingsState& next) {
    next.busy = false;
    // Usage is read again even after a failure, as the registry's figures may have moved in the
    // meantime.
    next.usage = registry->usage();
    if (!saved) next.failed = true;
  });
}

// Returns true only when the registry cleared without an exception and this build is still
// current. A busy controller or a replaced build gives false, so the caller announces nothing.
QCoro::Task<bool> CacheSettingsController::clear() {
  if (state().busy) co_return false;
  const BuildToken token = buildToken();
  const std::shared_ptr<cache::CacheRegistry> registry = _registry;
  update([](CacheSettingsState& next) {
    next.busy = true;
    next.failed = false;
  });
  bool cleared = true;
  try {
    QCoro::Task<void> clearing = registry->clear();
    co_await std::move(clearing);
  } catch (...) {
    cleared = false;
  }
  const LiveBuild live = token.lock();
  if (!live) co_return false;
  update([&](CacheSettingsState& next) {
    next.busy = false;
    next.usage = registry->usage();
    if (!cleared) next.failed = true;
  });
  co_return cleared;
}

// ---- MediaFileCacheHold -----------------------------------------------------------------------

void MediaFileCacheHold::componentComplete() {
  state::ProviderScope* scope = services::providerScopeOrWarn(this, "MediaFileCacheHold:");
  if (!scope) return;
  // The callback is empty because the subscription itself is what matters: storing it in _files
  // keeps it for as long as this object holds it.
  _files = scope->subscribe(cache::mediaFileCacheHookProvider, [](const std::shared_ptr<cache::ManagedFileCache>&) {});
}

// ---- CacheSettingsModel -----------------------------------------------------------------------

void CacheSettingsModel::componentComplete() {
  _scope = services::providerScopeOrWarn(this, "CacheSettingsModel:");
  // Without a scope the model keeps its default values, and the methods that need the scope test
  // it again.
  if (!_scope) return;
  _stateSubscription = _scope->subscribe(cacheSettingsControllerProvider, [this](const CacheSettingsState& next) {
    _state = next;
    emit changed();
  });
  _policySubscription = _scope->subscribe(cache::effectiveCachePolicyProvider, [this](const cache::CachePolicy& next) {
    _policy = next;
    emit changed();
  });
  _policyStateSubscription = _scope->subscribe(cache::cachePolicyControllerProvider,
                                               [this](const state::AsyncValue<cache::CachePolicy>& next) {
                                                 _policyState = next;
                                                 emit changed();
                                               });
  // The first values are fetched only after all three subscriptions are in place, and a single
  // changed then covers them all.
  _state = _stateSubscription.read();
  _policy = _policySubscription.read();
  _policyState = _policyStateSubscription.read();
  emit changed();
}

void CacheSettingsModel::setPage(QQuickItem* page) {
  if (_page == page) return;
  _page = page;
  emit pageChanged();
}

LocalizedText CacheSettingsModel::availableSize() const {
  const cache::CacheUsage& usage = _state.usage;
  // Protected files cannot be freed, so they are taken off: 5 MB of files with 2 MB protected give
  // "3 MB". With no files the label is empty, not "0 B".
  return usage.fileBytes > 0 ? cacheSizeLabel(usage.fileBytes - usage.protectedFileBytes) : LocalizedText{};
}

LocalizedText CacheSettingsModel::memoryOnlySize() const {
  const cache::CacheUsage& usage = _state.usage;
  // Memory use is given only when there are no cached files at all.
  return usage.fileBytes == 0 && usage.memoryBytes > 0 ? cacheSizeLabel(usage.memoryBytes) : LocalizedText{};
}

LocalizedText CacheSettingsModel::inUseSize() const {
  const cache::CacheUsage& usage = _state.usage;
  return usage.protectedFileBytes > 0 ? cacheSizeLabel(usage.protectedFileBytes) : LocalizedText{};
}

QString CacheSettingsModel::error() const {
  // A policy error takes precedence over a general failure, so only one kind is reported at a
  // time.
  if (_policyState.hasError()) return QStringLiteral("policy");
  if (_state.failed) return QStringLiteral("general");
  return {};
}

bool CacheSettingsModel::policyEnabled() const {
  return !_state.busy && !_state.loading && !_policyState.isLoading() && !_policyState.hasError();
}

// Each entry carries the name that choose accepts back, a key made of prefix and name, and a label
// in both languages. An unknown kind gives an empty list.
QVariantList CacheSettingsModel::options(const QString& kind) const {
  QVariantList result;
  auto add = [&](const QString& prefix, const QString& name, const LocalizedText& label) {
    result.append(QVariantMap{{QStringLiteral("name"), name},
                              {QStringLiteral("key"), prefix + name},
                              {QStringLiteral("label"), QVariant::fromValue(label)}});
  };
  if (kind == QLatin1String("limit")) {
    for (const cache::CacheLimit limit : kLimits)
      add(QStringLiteral("cache-limit-"), cache::cacheLimitName(limit), cacheLimitLabel(limit));
  } else if (kind == QLatin1String("retention")) {
    for (const cache::CacheRetention retention : kRetentions)
      add(QStringLiteral("cache-retention-"), cache::cacheRetentionName(retention), cacheRetentionLabel(retention));
  }
  return result;
}

void CacheSettingsModel::choose(const QString& kind, const QString& name) {
  if (!_scope) return;
  // The policy in force now, not the one the dialog opened with.
  cache::CachePolicy policy = _scope->read(cache::effectiveCachePolicyProvider);
  if (kind == QLatin1String("limit")) {
    const std::optional<cache::CacheLimit> limit = cache::cacheLimitFromName(name);
    // An unknown name ends the call before anything is saved; otherwise only this one field
    // changes and the retention keeps its current value.
    if (!limit) return;
    policy.limit = *limit;
  } else if (kind == QLatin1String("retention")) {
    const std::optional<cache::CacheRetention> retention = cache::cacheRetentionFromName(name);
    if (!retention) return;
    policy.retention = *retention;
  } else {
    return;
  }
  // The task is not awaited: setPolicy catches failures of the save and reports them through the
  // state this model follows.
  _scope->read(cacheSettingsControllerProvider.controller())->setPolicy(policy);
}

void CacheSettingsModel::refresh() {
  if (_scope) _scope->read(cacheSettingsControllerProvider.controller())->refresh();
}

void CacheSettingsModel::retry() {
  if (!_scope) return;
  // The refresh alone would not clear a policy error, because that sits in the policy provider;
  // invalidating it makes the provider start over.
  _scope->invalidate(cache::cachePolicyControllerProvider);
  _scope->read(cacheSettingsControllerProvider.controller())->refresh();
}

QString CacheSettingsModel::accountId() const {
  const ClientSessionPtr session = _scope ? _scope->read(sessionControllerProvider) : nullptr;
  return session ? session->accountId() : QString();
}

// Must run when the confirmation opens, before confirmClear: it notes whose cache the user is
// being asked about.
void CacheSettingsModel::beginClear() { _clearingAccount = accountId(); }

void CacheSettingsModel::confirmClear() { runConfirmedClear(); }

QCoro::Task<void> CacheSettingsModel::runConfirmedClear() {
  // Taking the note out makes it good for one confirmation; a second confirmClear without a new
  // beginClear finds nothing and stops.
  const std::optional<QString> noted = std::exchange(_clearingAccount, std::nullopt);
  // Another account signed in while the confirmation was open: its cache is not what was asked.
  if (!_scope || !noted || *noted != accountId()) co_return;
  // The model may be destroyed while the clear is awaited. The token outlives it and is tested
  // first below, before _page or any other member is read.
  const async::LifetimeToken alive = _lifetime.token();
  QCoro::Task<bool> clearing = _scope->read(cacheSettingsControllerProvider.controller())->clear();
  const bool cleared = co_await std::move(clearing);
  if (!alive || !cleared || !_page) co_return;
  const l10n::Localization* localization = l10n::Localization::of(qmlEngine(this));
  // Without a localization for this engine the English text is shown.
  services::showSnackBar(_page, localization ? localization->catalogue().text(kCacheCleared) : kCacheCleared.en);
}

}  // namespace velmo::settings

#include "moc_cache_settings.cpp"
