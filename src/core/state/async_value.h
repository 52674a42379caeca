#pragma once

#include "core/errors/errors.h"

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

namespace velmo::state {

// The value of an asynchronous computation: loading, data or error. The loading and error forms
// may carry the value that was shown before (so a screen keeps its content while reloading or
// after a failed refresh); hasValue()/value() see that value in every form.
template <typename T>
class AsyncValue {
 public:
  enum class Kind { loading, data, error };

  // Loading, without a previous value.
  AsyncValue() = default;

  static AsyncValue loading() { return AsyncValue(); }
  static AsyncValue data(T value) {
    AsyncValue result;
    result._kind = Kind::data;
    result._value.emplace(std::move(value));
    return result;
  }
  static AsyncValue failure(std::exception_ptr error) {
    AsyncValue result;
    result._kind = Kind::error;
    result._error = std::move(error);
    return result;
  }

  // This loading or error form, carrying the value of `previous` (its data or the value it
  // carried itself). A data form is returned unchanged.
  AsyncValue withPreviousValue(const AsyncValue& previous) const {
    if (_kind == Kind::data) return *this;
    AsyncValue result = *this;
    result._value = previous._value;
    return result;
  }

  Kind kind() const { return _kind; }
  bool isLoading() const { return _kind == Kind::loading; }
  bool hasError() const { return _kind == Kind::error; }
  bool isData() const { return _kind == Kind::data; }
  // True when a value is available: the data, or the previous value carried by loading/error.
  bool hasValue() const { return _value.has_value(); }

  // The data or the carried previous value. Throws StateError when there is none.
  const T& value() const {
    if (!_value) throw StateError(QStringLiteral("The asynchronous value has no value"));
    return *_value;
  }
  // The value, or null when there is none.
  const T* valueOrNull() const { return _value ? &*_value : nullptr; }

  // The failure of the error form (null otherwise).
  std::exception_ptr error() const { return _error; }
  // The failure as type E when it is one (for screens that map typed failures to texts).
  template <typename E>
  std::optional<E> errorAs() const {
    if (!_error) return std::nullopt;
    try {
      std::rethrow_exception(_error);
    } catch (const E& e) {
      return e;
    } catch (...) {
      return std::nullopt;
    }
  }

  friend bool operator==(const AsyncValue& a, const AsyncValue& b)
    requires std::equality_comparable<T>
  {
    return a._kind == b._kind && a._value == b._value && a._error == b._error;
  }

 private:
  Kind _kind = Kind::loading;
  std::optional<T> _value;
  std::exception_ptr _error;
};

}  // namespace velmo::state
