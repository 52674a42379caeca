#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>

namespace velmo::chats {

// Records store enumerations by name. Each enumeration of the chat domain specialises
// EnumNames with its names in declaration order, so the index of a name is the value.
template <typename E>
struct EnumNames;

template <typename E>
QString enumName(E value) {
  const auto index = static_cast<std::size_t>(value);
  const auto& names = EnumNames<E>::names;
  return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}

// The value with exactly this name, or none.
template <typename E>
std::optional<E> enumFromName(QStringView name) {
  const auto& names = EnumNames<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (name == QLatin1StringView(names[i])) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Every value in declaration order.
template <typename E>
constexpr auto enumValues() {
  std::array<E, std::tuple_size_v<std::decay_t<decltype(EnumNames<E>::names)>>> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<E>(i);
  return values;
}

}  // namespace velmo::chats
