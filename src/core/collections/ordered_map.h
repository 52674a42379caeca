#pragma once

#include <QHash>

#include <optional>
#include <utility>
#include <vector>

namespace velmo {

// A map that iterates in insertion order. Re-assigning an existing key keeps its place; removing
// a key and inserting it again moves it to the end. Lookups are hashed.
template <typename K, typename V>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) insert(e.first, e.second);
  }

  qsizetype size() const { return qsizetype(_entries.size()); }
  bool isEmpty() const { return _entries.empty(); }
  bool contains(const K& key) const { return _index.contains(key); }

  const V* find(const K& key) const {
    auto it = _index.constFind(key);
    return it == _index.cend() ? nullptr : &_entries[*it].second;
  }
  V* find(const K& key) {
    auto it = _index.constFind(key);
    return it == _index.cend() ? nullptr : &_entries[*it].second;
  }
  std::optional<V> value(const K& key) const {
    const V* v = find(key);
    return v ? std::optional<V>(*v) : std::nullopt;
  }
  V valueOr(const K& key, V fallback) const {
    const V* v = find(key);
    return v ? *v : std::move(fallback);
  }

  // Sets the value; a new key goes to the end.
  void insert(const K& key, V value) {
    if (V* existing = find(key)) {
      *existing = std::move(value);
      return;
    }
    _index.insert(key, _entries.size());
    _entries.emplace_back(key, std::move(value));
  }

  // Removes the key; returns whether it was there. Linear in the number of entries after it.
  bool remove(const K& key) {
    auto it = _index.find(key);
    if (it == _index.end()) return false;
    const size_t at = *it;
    _index.erase(it);
    _entries.erase(_entries.begin() + at);
    for (size_t i = at; i < _entries.size(); ++i) _index[_entries[i].first] = i;
    return true;
  }

  void clear() {
    _entries.clear();
    _index.clear();
  }

  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(_entries.size());
    for (const auto& e : _entries) out.push_back(e.first);
    return out;
  }

  const_iterator begin() const { return _entries.begin(); }
  const_iterator end() const { return _entries.end(); }
  const std::vector<Entry>& entries() const { return _entries; }

  // Equal when the same keys map to equal values in the same order.
  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a._entries == b._entries; }

 private:
  std::vector<Entry> _entries;
  QHash<K, size_t> _index;
};

}  // namespace velmo
