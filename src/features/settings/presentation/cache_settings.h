#pragma once

// The storage page: its size labels, the controller of its figures and operations, and the view
// models the page binds to.

#include "core/async/lifetime.h"
#include "core/cache/cache_policy.h"
#include "core/cache/cache_providers.h"
#include "core/cache/cache_registry.h"
#include "core/session/client_session.h"
#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/provider_scope.h"
#include "l10n/app_localizations.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace velmo::settings {

// ---- labels -----------------------------------------------------------------------------------

// A byte count for people: GB from 2^30 bytes, MB from 2^20, KB from 1024, else B; at most one
// fraction digit, none when the value rounds to a whole number; the number in the locale of the
// text's language (English: "1,023 B", "1.5 MB"; Russian: "1 023 Б", "1,5 МБ", grouped with a
// no-break space).
QString cacheSizeText(qint64 bytes, bool russian);
l10n::LocalizedText cacheSizeLabel(qint64 bytes);
// "No limit" for a limit without a byte count, else the size of its bytes.
l10n::LocalizedText cacheLimitLabel(cache::CacheLimit limit);
l10n::LocalizedText cacheRetentionLabel(cache::CacheRetention retention);

// ---- controller -------------------------------------------------------------------------------

// What the storage page shows of the caches.
struct CacheSettingsState {
  cache::CacheUsage usage;
  // The byte size of the account's stored messages and attachments; none until first measured.
  std::optional<qint64> localDataBytes;
  bool loading = true;  // a measurement runs
  bool busy = false;    // a policy change or a clearing runs
  bool failed = false;  // the last measurement, policy change or clearing failed
  friend bool operator==(const CacheSettingsState&, const CacheSettingsState&) = default;
};

// The storage page's figures and operations over the cache registry. Rebuilt when the signed-in
// account or the registry changes; each build measures once, right after the current task.
// Results of a measurement or an operation that ends after a rebuild or disposal are dropped.
class CacheSettingsController final : public state::StateController<CacheSettingsState> {
 public:
  // Saves the policy, then applies it to the caches. Ignored while busy.
  QCoro::Task<void> setPolicy(cache::CachePolicy policy);
  // Measures again. Ignored while busy.
  QCoro::Task<void> refresh();
  // Clears the caches; true when they were cleared. False while busy.
  QCoro::Task<bool> clear();

 protected:
  State build(state::Ref& ref) override;

 private:
  QCoro::Task<void> measure(bool yieldFirst);
  void update(const std::function<void(CacheSettingsState&)>& change);

  std::shared_ptr<cache::CacheRegistry> _registry;
};

inline const state::StateProvider<CacheSettingsController> cacheSettingsControllerProvider{
    state::Lifetime::autoDispose};

// ---- view models ------------------------------------------------------------------------------

// Keeps the media file cache open and registered while the routed storage page is shown.
class MediaFileCacheHold : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)

 public:
  using QObject::QObject;
  void classBegin() override {}
  void componentComplete() override;

 private:
  state::Subscription<std::shared_ptr<cache::ManagedFileCache>> _files;
};

// The storage page: the figures, the policy rows, the error card and the flows behind the
// buttons. Sizes come as text pairs, shown in the catalogue's language.
class CacheSettingsModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // The screen item: its window's snack bar host.
  Q_PROPERTY(QQuickItem* page READ page WRITE setPage NOTIFY pageChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(velmo::l10n::LocalizedText diskSize READ diskSize NOTIFY changed)
  // The breakdown under the disk size; empty texts: that row is not shown.
  Q_PROPERTY(bool nothingCached READ nothingCached NOTIFY changed)
  Q_PROPERTY(velmo::l10n::LocalizedText availableSize READ availableSize NOTIFY changed)
  Q_PROPERTY(velmo::l10n::LocalizedText memoryOnlySize READ memoryOnlySize NOTIFY changed)
  Q_PROPERTY(velmo::l10n::LocalizedText inUseSize READ inUseSize NOTIFY changed)
  Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY changed)
  Q_PROPERTY(bool clearEnabled READ clearEnabled NOTIFY changed)
  // "": no error card; "policy" or "general": which one.
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(bool policyEnabled READ policyEnabled NOTIFY changed)
  Q_PROPERTY(QString limit READ limit NOTIFY changed)
  Q_PROPERTY(QString retention READ retention NOTIFY changed)
  Q_PROPERTY(velmo::l10n::LocalizedText limitLabel READ limitLabel NOTIFY changed)
  Q_PROPERTY(velmo::l10n::LocalizedText retentionLabel READ retentionLabel NOTIFY changed)
  Q_PROPERTY(velmo::l10n::LocalizedText memorySize READ memorySize NOTIFY changed)
  Q_PROPERTY(bool localDataKnown READ localDataKnown NOTIFY changed)
  Q_PROPERTY(velmo::l10n::LocalizedText localDataSize READ localDataSize NOTIFY changed)

 public:
  using QObject::QObject;
  void classBegin() override {}
  void componentComplete() override;

  QQuickItem* page() const { return _page; }
  void setPage(QQuickItem* page);

  bool loading() const { return _state.loading; }
  bool busy() const { return _state.busy; }
  l10n::LocalizedText diskSize() const { return cacheSizeLabel(_state.usage.fileBytes); }
  bool nothingCached() const { return _state.usage.fileBytes == 0 && _state.usage.memoryBytes == 0; }
  l10n::LocalizedText availableSize() const;
  l10n::LocalizedText memoryOnlySize() const;
  l10n::LocalizedText inUseSize() const;
  bool refreshEnabled() const { return !_state.loading && !_state.busy; }
  bool clearEnabled() const { return refreshEnabled() && _state.usage.canClear(); }
  QString error() const;
  bool policyEnabled() const;
  QString limit() const { return cache::cacheLimitName(_policy.limit); }
  QString retention() const { return cache::cacheRetentionName(_policy.retention); }
  l10n::LocalizedText limitLabel() const { return cacheLimitLabel(_policy.limit); }
  l10n::LocalizedText retentionLabel() const { return cacheRetentionLabel(_policy.retention); }
  l10n::LocalizedText memorySize() const { return cacheSizeLabel(_state.usage.memoryBytes); }
  bool localDataKnown() const { return _state.localDataBytes.has_value(); }
  l10n::LocalizedText localDataSize() const { return cacheSizeLabel(_state.localDataBytes.value_or(0)); }

  // The options of a choice dialog ("limit" or "retention"), in order: maps of `name`, `key`
  // ("cache-limit-" or "cache-retention-" and the name) and `label` (a text pair).
  Q_INVOKABLE QVariantList options(const QString& kind) const;
  // A choice came back from its dialog: the chosen option with the other field of the policy in
  // force now.
  Q_INVOKABLE void choose(const QString& kind, const QString& name);
  Q_INVOKABLE void refresh();
  // Reads the policy again and measures again.
  Q_INVOKABLE void retry();
  // The clear confirmation opens: notes the signed-in account.
  Q_INVOKABLE void beginClear();
  // It closed with "Clear cache": clears when the same account is still signed in, then shows
  // "Cache cleared".
  Q_INVOKABLE void confirmClear();

  QCoro::Task<void> runConfirmedClear();

 signals:
  void changed();
  void pageChanged();

 private:
  QString accountId() const;

  QPointer<QQuickItem> _page;
  state::ProviderScope* _scope = nullptr;
  state::Subscription<CacheSettingsState> _stateSubscription;
  state::Subscription<cache::CachePolicy> _policySubscription;
  state::Subscription<state::AsyncValue<cache::CachePolicy>> _policyStateSubscription;
  CacheSettingsState _state;
  cache::CachePolicy _policy;
  state::AsyncValue<cache::CachePolicy> _policyState;
  std::optional<QString> _clearingAccount;
  async::LifetimeGuard _lifetime;  // last: goes stale first
};

}  // namespace velmo::settings
