#pragma once

#include "core/cache/cache_policy.h"
#include "core/platform/preferences.h"

#include <QCoroTask>

#include <memory>

namespace velmo::cache {

// Where the cache policy is kept.
class CachePolicyRepository {
 public:
  virtual ~CachePolicyRepository() = default;
  virtual QCoro::Task<CachePolicy> load() = 0;
  virtual QCoro::Task<void> save(CachePolicy policy) = 0;
};

// The policy in the platform's preferences, as JSON text under one key.
class CachePreferences final : public CachePolicyRepository {
 public:
  static inline const QString key = QStringLiteral("settings.storage.cache.v1");

  explicit CachePreferences(std::shared_ptr<platform::Preferences> preferences);

  // A stored value that cannot be read gives the default policy (field by field where it can);
  // a failure of the preferences themselves is passed on.
  QCoro::Task<CachePolicy> load() override;
  QCoro::Task<void> save(CachePolicy policy) override;

 private:
  std::shared_ptr<platform::Preferences> _preferences;
};

}  // namespace velmo::cache
