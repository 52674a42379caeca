#pragma once

#include "core/json/json.h"

#include <QByteArrayView>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// The fast reader of persisted records. One pass over the bytes, with the strictness of
// json::decode (the same values, and the same two errors for everything it refuses), writes every
// value into one flat array instead of a tree of heap nodes: a restore reads tens of megabytes of
// records, and building, searching and freeing an ordered tree cost more than the parse itself.
//
//     const json::FlatDocument document = json::FlatDocument::parseObject(bytes);
//     const json::FlatObjectReader r(document.root());
//     QString id = r.string("id");
//
// FlatObjectReader and FlatListReader are the readers of json.h over these values: same calls,
// same errors. Of duplicate keys the last value counts, at the place of the first, as in a decoded
// Json. A document refers to the bytes it was parsed from: they must outlive it and every value
// read from it.
namespace velmo::json {

class FlatDocument;
struct StreamedList;
struct StreamedElement;

// One value of a FlatDocument. A list or object is followed in the array by its elements (an
// object by key, value, key, value ...), so that the next sibling of any value lies `span` entries
// further on. The query methods are named as nlohmann's, which lets the readers take either type.
class FlatValue {
 public:
  enum class Kind : std::uint8_t { null, boolean, integer, unsignedInteger, number, string, list, object };

  Kind kind() const { return _kind; }
  bool is_null() const { return _kind == Kind::null; }
  bool is_boolean() const { return _kind == Kind::boolean; }
  bool is_number_integer() const { return _kind == Kind::integer || _kind == Kind::unsignedInteger; }
  bool is_number_unsigned() const { return _kind == Kind::unsignedInteger; }
  bool is_number_float() const { return _kind == Kind::number; }
  bool is_number() const { return is_number_integer() || is_number_float(); }
  bool is_string() const { return _kind == Kind::string; }
  bool is_array() const { return _kind == Kind::list; }
  bool is_object() const { return _kind == Kind::object; }

  // bool, double, std::int64_t or std::uint64_t, converted like nlohmann's get<T>() of a value of
  // the right type (a number of either kind reads as any number type).
  template <typename T>
  T get() const {
    if constexpr (std::is_same_v<T, bool>) {
      return _boolean;
    } else {
      switch (_kind) {
        case Kind::integer: return static_cast<T>(_integer);
        case Kind::unsignedInteger: return static_cast<T>(_unsigned);
        case Kind::number: return static_cast<T>(_number);
        default: return T{};
      }
    }
  }
  // The UTF-8 text of a string (embedded NULs included).
  std::string_view text() const { return {_text, _count}; }

  // Elements of a list, distinct keys of an object.
  std::size_t size() const;
  bool empty() const { return _count == 0; }

  // The elements of a list. For a streamed list (see FlatDocument::parseRecords) each step reads
  // the next element into the iterator's own space: a reference stays valid until the next step.
  class const_iterator {
   public:
    using value_type = FlatValue;
    using reference = const FlatValue&;
    using pointer = const FlatValue*;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::input_iterator_tag;
    const_iterator() = default;
    explicit const_iterator(const FlatValue* at) : _at(at) {}
    const_iterator(const StreamedList* list, std::uint32_t index);
    reference operator*() const { return *_at; }
    pointer operator->() const { return _at; }
    const_iterator& operator++();
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a._list ? a._index == b._index : a._at == b._at;
    }

   private:
    void read();

    const FlatValue* _at = nullptr;
    const StreamedList* _list = nullptr;
    std::uint32_t _index = 0;
    std::shared_ptr<StreamedElement> _element;
  };
  const_iterator begin() const { return _streamed ? const_iterator(_list, 0) : const_iterator(this + 1); }
  const_iterator end() const { return _streamed ? const_iterator(_list, _count) : const_iterator(this + span()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  // The element at `index` of a list (which must have it): a walk, O(index). Not for a streamed
  // list, whose elements live only while an iterator stands on them (StateError).
  const FlatValue& operator[](std::size_t index) const;

  // The value of the key in an object, or nullptr.
  const FlatValue* member(std::string_view key) const;
  // fn(std::string_view key, const FlatValue& value) for each distinct key of an object, in order.
  template <typename Fn>
  void forEachMember(Fn&& fn) const {
    if (_duplicates) {
      for (const auto& [key, value] : distinctMembers()) fn(key->text(), *value);
      return;
    }
    const FlatValue* const last = this + span();
    for (const FlatValue* key = this + 1; key != last; key = key + 1 + key[1].span()) fn(key->text(), key[1]);
  }

  // The number of entries this value takes in its document, itself included.
  std::uint32_t span() const { return (_kind == Kind::list || _kind == Kind::object) && !_streamed ? _span : 1; }

  // Empty values, for the readers' "or empty" cases.
  static const FlatValue& emptyObject();
  static const FlatValue& emptyList();

 private:
  friend class FlatDocument;
  friend class FlatBuilder;

  // Each distinct key where it first stands, with the value of its last entry.
  std::vector<std::pair<const FlatValue*, const FlatValue*>> distinctMembers() const;

  Kind _kind = Kind::null;
  bool _duplicates = false;  // an object with a key more than once
  bool _streamed = false;    // a list whose elements are read when iterated
  std::uint16_t _hash = 0;   // of a key, for the lookups
  std::uint32_t _count = 0;  // bytes of a string, elements of a list, entries of an object
  union {
    const char* _text;
    bool _boolean;
    std::int64_t _integer;
    std::uint64_t _unsigned = 0;
    double _number;
    std::uint32_t _span;
    const StreamedList* _list;
  };
};

// The values of one JSON text, as json::decode would read it. Movable; values stay where they are.
class FlatDocument {
 public:
  // Parses exactly one JSON value from all of the UTF-8 bytes, which must outlive the document.
  // FormatError "Malformed UTF-8" or "Malformed JSON" for whatever json::decode refuses.
  static FlatDocument parse(QByteArrayView utf8);
  // parse() and requires the top value to be an object ("Expected an object").
  static FlatDocument parseObject(QByteArrayView utf8);
  // parseObject() for a container of records: the lists that are members of the top object are
  // checked whole, as parse() checks them, but their elements are kept only as where they stand
  // and read again one at a time while a reader iterates them. A checkpoint's hundred thousand
  // messages then never exist as values all at once: the memory a restore touches is that of one
  // record, not of the whole container.
  static FlatDocument parseRecords(QByteArrayView utf8);

  const FlatValue& root() const { return _values.front(); }
  // The same value as a Json tree (tests and tools).
  Json toJson() const;

 private:
  friend class FlatBuilder;
  FlatDocument();
 public:
  FlatDocument(FlatDocument&&) noexcept;
  FlatDocument& operator=(FlatDocument&&) noexcept;
  ~FlatDocument();

 private:
  static FlatDocument parse(QByteArrayView utf8, bool streamLists);

  std::vector<FlatValue> _values;
  std::unique_ptr<char[]> _unescaped;  // strings that held escapes, decoded
  std::vector<std::unique_ptr<StreamedList>> _streamed;
};

using FlatObjectReader = BasicObjectReader<FlatValue>;
using FlatListReader = BasicListReader<FlatValue>;

namespace detail {
template <>
struct Access<FlatValue> {
  static const FlatValue* member(const FlatValue& object, std::string_view key) { return object.member(key); }
  static std::string_view text(const FlatValue& value) { return value.text(); }
  template <typename Fn>
  static void forEachMember(const FlatValue& object, Fn&& fn) {
    object.forEachMember(std::forward<Fn>(fn));
  }
  static const FlatValue& emptyObject() { return FlatValue::emptyObject(); }
  static const FlatValue& emptyList() { return FlatValue::emptyList(); }
};
}  // namespace detail

extern template class BasicObjectReader<FlatValue>;
extern template class BasicListReader<FlatValue>;

}  // namespace velmo::json
