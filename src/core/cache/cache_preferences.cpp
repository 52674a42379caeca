/*
 * Keeps the cache policy as encoded text under one preferences key and leaves the text format to
 * CachePolicyCodec.
 */
#include "core/cache/cache_preferences.h"

#include "core/errors/errors.h"

namespace velmo::cache {

CachePreferences::CachePreferences(std::shared_ptr<platform::Preferences> preferences)
    : _preferences(std::move(preferences)) {
  if (!_preferences) throw ArgumentError(QStringLiteral("Preferences are required"), QStringLiteral("preferences"));
}

QCoro::Task<CachePolicy> CachePreferences::load() {
  // The coroutine holds its own reference, so the preferences outlive the wait even when this
  // object is destroyed meanwhile.
  const auto preferences = _preferences;
  const std::optional<QString> text = co_await preferences->getString(key);
  co_return CachePolicyCodec::decode(text);
}

QCoro::Task<void> CachePreferences::save(CachePolicy policy) {
  const auto preferences = _preferences;
  co_await preferences->setString(key, CachePolicyCodec::encode(policy));
}

}  // namespace velmo::cache
