#pragma once

// The theme and language controllers: a change is applied and published at once, then saved in
// the background, one save after the other in the order of the calls. Only the newest change's
// save outcome reaches the published state, and a failed save never takes the choice back.
//
// Header-only for the same reason as settings_repositories.h.

#include "core/async/lifetime.h"
#include "core/errors/errors.h"
#include "core/settings/settings_repositories.h"
#include "core/state/async_value.h"
#include "core/state/pending_value.h"
#include "core/state/provider.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace velmo::settings {

using theme::ThemePreference;
using theme::VelmoDarkPalette;

// Publishes loading until the stored value has loaded, then data; every change publishes data at
// once and later, from its save, data again or the save's error (or, for a controller made with
// `SavedOutcome::failuresOnly`, only the error: a successful save publishes nothing). `applied()`
// is what the application shows: the default until the load or a change, never rolled back.
enum class SavedOutcome { published, failuresOnly };

template <typename T, typename Repository>
class AppliedSettingsController : public state::StateController<state::AsyncValue<T>> {
 public:
  using State = state::AsyncValue<T>;

  const T& applied() const { return _applied; }
  // Changes applied so far (a load that finishes after one is dropped).
  quint64 revision() const { return _revision; }

 protected:
  explicit AppliedSettingsController(T initial, SavedOutcome savedOutcome = SavedOutcome::published)
      : _applied(std::move(initial)), _savedOutcome(savedOutcome) {}

  virtual std::shared_ptr<Repository> watchRepository(state::Ref& ref) const = 0;
  virtual std::shared_ptr<Repository> readRepository() const = 0;

  State build(state::Ref& ref) override {
    const quint64 revision = _revision;
    const quint64 buildId = ++_buildId;
    std::shared_ptr<Repository> repository = watchRepository(ref);
    _building = true;
    _buildResult = State::loading();
    // A store that answers at once settles the load inside this call; the result is then this
    // build's own state rather than a publish.
    load(std::move(repository), revision, buildId);
    _building = false;
    return _buildResult;
  }

  // Applies `value` now and queues its save behind every earlier one; the task completes when
  // this change's save has finished (callers need not wait for it).
  QCoro::Task<void> apply(T value) {
    std::shared_ptr<Repository> repository;
    try {
      repository = readRepository();
    } catch (...) {
      // Disposed: the change still shows in this object, but nothing can be stored or published.
    }
    _applied = value;
    const quint64 revision = ++_revision;
    publish(State::data(value));
    state::PendingValue<bool> previous = std::exchange(_saveTail, state::PendingValue<bool>::create());
    return saveStep(std::move(repository), std::move(value), revision, std::move(previous), _saveTail);
  }

 private:
  void publish(State next) {
    if (_building) {
      _buildResult = std::move(next);
      return;
    }
    if (this->mounted()) this->setState(std::move(next));
  }

  QCoro::Task<void> load(std::shared_ptr<Repository> repository, quint64 revision, quint64 buildId) {
    const async::LifetimeToken alive = _lifetime.token();
    std::optional<T> loaded;
    std::exception_ptr error;
    try {
      if (!repository) throw StateError(QStringLiteral("No settings repository"));
      loaded = co_await repository->load();
    } catch (...) {
      error = std::current_exception();
    }
    if (!alive || buildId != _buildId) co_return;  // a newer build owns the state
    if (error) {
      publish(State::failure(error));
      co_return;
    }
    // A change applied while loading is newer than what was stored.
    if (revision == _revision) _applied = *loaded;
    publish(State::data(_applied));
  }

  QCoro::Task<void> saveStep(std::shared_ptr<Repository> repository, T value, quint64 revision,
                             state::PendingValue<bool> previous, state::PendingValue<bool> done) {
    const async::LifetimeToken alive = _lifetime.token();
    co_await previous.get();  // links only ever resolve
    std::exception_ptr error;
    try {
      if (!repository) throw StateError(QStringLiteral("No settings repository"));
      co_await repository->save(value);
    } catch (...) {
      error = std::current_exception();
    }
    done.resolve(true);  // the next save may start, whatever happened here
    if (!alive || revision != _revision) co_return;
    if (error) {
      publish(State::failure(error).withPreviousValue(State::data(_applied)));
    } else if (_savedOutcome == SavedOutcome::published) {
      publish(State::data(value));
    }
  }

  T _applied;
  SavedOutcome _savedOutcome;
  quint64 _revision = 0;
  quint64 _buildId = 0;
  bool _building = false;
  State _buildResult;
  state::PendingValue<bool> _saveTail = state::PendingValue<bool>::ready(true);
  async::LifetimeGuard _lifetime;  // last: goes stale first
};

class ThemeSettingsController final : public AppliedSettingsController<ThemeSettings, ThemeSettingsRepository> {
 public:
  ThemeSettingsController() : AppliedSettingsController(theme::kDefaultThemeSettings) {}

  QCoro::Task<void> setThemePreference(ThemePreference preference) {
    return _queueSave(applied().copyWith({.preference = preference}));
  }
  // The accent integer as given; only the stored form forces the alpha byte.
  QCoro::Task<void> setCustomAccentArgb(quint32 argb) { return _queueSave(applied().copyWith({.customAccentArgb = argb})); }
  QCoro::Task<void> clearCustomAccent() { return _queueSave(applied().copyWith({.clearCustomAccent = true})); }
  QCoro::Task<void> setDarkPalette(VelmoDarkPalette palette) {
    return _queueSave(applied().copyWith({.darkPalette = palette}));
  }

 protected:
  std::shared_ptr<ThemeSettingsRepository> watchRepository(state::Ref& ref) const override {
    return ref.watch(themeSettingsRepositoryProvider);
  }
  std::shared_ptr<ThemeSettingsRepository> readRepository() const override {
    return ref().read(themeSettingsRepositoryProvider);
  }

 private:
  QCoro::Task<void> _queueSave(ThemeSettings settings) { return apply(settings); }
};

class LanguageSettingsController final
    : public AppliedSettingsController<LanguagePreference, LanguageSettingsRepository> {
 public:
  LanguageSettingsController() : AppliedSettingsController(theme::kDefaultLanguagePreference) {}

  QCoro::Task<void> setPreference(LanguagePreference preference) { return apply(preference); }

 protected:
  std::shared_ptr<LanguageSettingsRepository> watchRepository(state::Ref& ref) const override {
    return ref.watch(languageSettingsRepositoryProvider);
  }
  std::shared_ptr<LanguageSettingsRepository> readRepository() const override {
    return ref().read(languageSettingsRepositoryProvider);
  }
};

inline const state::StateProvider<ThemeSettingsController> themeSettingsControllerProvider{state::Lifetime::kept};
inline const state::StateProvider<LanguageSettingsController> languageSettingsControllerProvider{
    state::Lifetime::kept};

}  // namespace velmo::settings
