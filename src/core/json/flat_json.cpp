#include "core/json/flat_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <unordered_map>

namespace velmo::json {

namespace {

std::uint16_t keyHash(std::string_view key) {
  std::uint32_t hash = 2166136261u;
  for (const char c : key) hash = (hash ^ std::uint8_t(c)) * 16777619u;
  return std::uint16_t(hash ^ (hash >> 16));
}

// Bytes a string may hold as they are: not the quote, not the backslash, no control character,
// ASCII. Everything else takes the careful path.
constexpr std::array<bool, 256> kPlainStringByte = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[std::size_t(c)] = c != '"' && c != '\\';
  return table;
}();

// Numbers with a fraction, an exponent, or beyond 64 bits are read as C's strtod reads them in the
// "C" locale (correctly rounded), whatever locale the application set.
double parseDouble(const char* begin, const char* end, bool& finite) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  char small[64];
  std::string large;
  const std::size_t length = std::size_t(end - begin);
  const char* text = small;
  if (length < sizeof small) {
    std::memcpy(small, begin, length);
    small[length] = '\0';
  } else {
    large.assign(begin, length);
    text = large.c_str();
  }
  const double value = strtod_l(text, nullptr, cLocale);
  finite = std::isfinite(value);
  return value;
}

}  // namespace

// Where the elements of a streamed list stand in the document's bytes.
struct StreamedList {
  std::vector<std::pair<const char*, std::uint32_t>> elements;
};

// The values of the one element a streamed list's iterator stands on.
struct StreamedElement {
  std::vector<FlatValue> values;
  std::unique_ptr<char[]> unescaped;
  std::size_t capacity = 0;
};

// Reads one JSON text into a FlatDocument: a recursive descent with the rules of json::decode
// (nlohmann's strict parser, plus no NUL byte and no more than kMaxNestingDepth levels). Every
// failure returns false; the caller turns it into the error.
class FlatBuilder {
 public:
  // `unescaped` has room for as many bytes as the input. With `streamTo`, the lists that are
  // members of a top object are streamed, and their descriptions go to that document. `depth` is
  // the nesting the value starts below.
  FlatBuilder(const char* begin, const char* end, std::vector<FlatValue>& values, char* unescaped, int depth,
              FlatDocument* streamTo)
      : _p(reinterpret_cast<const unsigned char*>(begin)),
        _end(reinterpret_cast<const unsigned char*>(end)),
        _values(values),
        _unescaped(unescaped),
        _depth(depth),
        _streamTo(streamTo) {}

  // One element of a streamed list, read again: the bytes are exactly one value.
  bool element() {
    if (!value()) return false;
    return _p == _end;
  }

  bool document() {
    // A byte-order mark only at the very start.
    if (_p != _end && *_p == 0xEF) {
      if (_end - _p < 3 || _p[1] != 0xBB || _p[2] != 0xBF) return false;
      _p += 3;
    }
    skipSpace();
    if (!value()) return false;
    skipSpace();
    return _p == _end;
  }

 private:
  void skipSpace() {
    while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
  }

  FlatValue& push(FlatValue::Kind kind) {
    FlatValue& value = _values.emplace_back();
    value._kind = kind;
    return value;
  }

  bool value() {
    if (_p == _end) return false;
    switch (*_p) {
      case '{': return object();
      case '[': return list();
      case '"': return string(false);
      case 't': return literal("true", 4, FlatValue::Kind::boolean, true);
      case 'f': return literal("false", 5, FlatValue::Kind::boolean, false);
      case 'n': return literal("null", 4, FlatValue::Kind::null, false);
      default: return number();
    }
  }

  bool literal(const char* word, std::ptrdiff_t length, FlatValue::Kind kind, bool truth) {
    if (_end - _p < length || std::memcmp(_p, word, std::size_t(length)) != 0) return false;
    _p += length;
    FlatValue& value = push(kind);
    if (kind == FlatValue::Kind::boolean) value._boolean = truth;
    return true;
  }

  bool object() {
    if (++_depth > kMaxNestingDepth) return false;
    ++_p;
    const std::size_t at = _values.size();
    push(FlatValue::Kind::object);
    std::uint32_t count = 0;
    skipSpace();
    if (_p != _end && *_p == '}') {
      ++_p;
    } else {
      for (;;) {
        if (_p == _end || *_p != '"' || !string(true)) return false;
        skipSpace();
        if (_p == _end || *_p != ':') return false;
        ++_p;
        skipSpace();
        if (!value()) return false;
        ++count;
        const Next next = afterElement('}');
        if (next == Next::bad) return false;
        if (next == Next::done) break;
      }
    }
    FlatValue& node = _values[at];
    node._count = count;
    node._span = std::uint32_t(_values.size() - at);
    node._duplicates = hasDuplicateKeys(node);
    --_depth;
    return true;
  }

  // What follows an element of a container: "," and more elements, or the container's `closer`.
  enum class Next { more, done, bad };
  Next afterElement(char closer) {
    skipSpace();
    if (_p == _end) return Next::bad;
    if (*_p == ',') {
      ++_p;
      skipSpace();
      return Next::more;
    }
    if (*_p != closer) return Next::bad;
    ++_p;
    return Next::done;
  }

  // Pairwise for the few keys of a record, sorted for a large map (never quadratic in the input).
  bool hasDuplicateKeys(const FlatValue& object) {
    if (object._count < 2) return false;
    const FlatValue* const last = &object + object._span;
    if (object._count <= 24) {
      for (const FlatValue* a = &object + 1; a != last; a = a + 1 + a[1].span()) {
        for (const FlatValue* b = a + 1 + a[1].span(); b != last; b = b + 1 + b[1].span()) {
          if (a->_hash == b->_hash && a->text() == b->text()) return true;
        }
      }
      return false;
    }
    _keys.clear();
    for (const FlatValue* k = &object + 1; k != last; k = k + 1 + k[1].span()) _keys.emplace_back(k->_hash, k->text());
    std::sort(_keys.begin(), _keys.end());
    return std::adjacent_find(_keys.begin(), _keys.end()) != _keys.end();
  }

  bool list() {
    if (++_depth > kMaxNestingDepth) return false;
    ++_p;
    const std::size_t at = _values.size();
    push(FlatValue::Kind::list);
    if (_streamTo && _depth == 2 && _values.front().is_object()) return streamedList(at);
    std::uint32_t count = 0;
    skipSpace();
    if (_p != _end && *_p == ']') {
      ++_p;
    } else {
      for (;;) {
        if (!value()) return false;
        ++count;
        const Next next = afterElement(']');
        if (next == Next::bad) return false;
        if (next == Next::done) break;
      }
    }
    FlatValue& node = _values[at];
    node._count = count;
    node._span = std::uint32_t(_values.size() - at);
    --_depth;
    return true;
  }

  // Each element read as any other value and checked whole, then dropped from the values again:
  // only where it stands is kept.
  bool streamedList(std::size_t at) {
    auto list = std::make_unique<StreamedList>();
    skipSpace();
    if (_p != _end && *_p == ']') {
      ++_p;
    } else {
      for (;;) {
        const unsigned char* const start = _p;
        char* const unescaped = _unescaped;
        if (!value()) return false;
        list->elements.emplace_back(reinterpret_cast<const char*>(start), std::uint32_t(_p - start));
        _values.resize(at + 1);
        _unescaped = unescaped;
        const Next next = afterElement(']');
        if (next == Next::bad) return false;
        if (next == Next::done) break;
      }
    }
    FlatValue& node = _values[at];
    node._count = std::uint32_t(list->elements.size());
    node._streamed = true;
    node._list = list.get();
    _streamTo->_streamed.push_back(std::move(list));
    --_depth;
    return true;
  }

  // One UTF-8 sequence that starts with a byte of 0x80 or more, as nlohmann accepts them (no
  // overlong forms, no surrogates, nothing above U+10FFFF).
  bool multiByte() {
    const unsigned char c = *_p;
    const auto in = [this](std::ptrdiff_t offset, unsigned char low, unsigned char high) {
      return _end - _p > offset && _p[offset] >= low && _p[offset] <= high;
    };
    int length = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c == 0xE0) {
      if (!in(1, 0xA0, 0xBF)) return false;
      length = 3;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      length = 3;
    } else if (c == 0xED) {
      if (!in(1, 0x80, 0x9F)) return false;
      length = 3;
    } else if (c == 0xF0) {
      if (!in(1, 0x90, 0xBF)) return false;
      length = 4;
    } else if (c >= 0xF1 && c <= 0xF3) {
      length = 4;
    } else if (c == 0xF4) {
      if (!in(1, 0x80, 0x8F)) return false;
      length = 4;
    } else {
      return false;
    }
    for (int i = 1; i < length; ++i) {
      if (!in(i, 0x80, 0xBF)) return false;
    }
    _p += length;
    return true;
  }

  int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u"; -1 when they are not there.
  int codeUnit() {
    if (_end - _p < 4) return -1;
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexDigit(_p[i]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    _p += 4;
    return unit;
  }

  void putUtf8(char*& out, std::uint32_t code) {
    if (code < 0x80) {
      *out++ = char(code);
    } else if (code < 0x800) {
      *out++ = char(0xC0 | (code >> 6));
      *out++ = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out++ = char(0xE0 | (code >> 12));
      *out++ = char(0x80 | ((code >> 6) & 0x3F));
      *out++ = char(0x80 | (code & 0x3F));
    } else {
      *out++ = char(0xF0 | (code >> 18));
      *out++ = char(0x80 | ((code >> 12) & 0x3F));
      *out++ = char(0x80 | ((code >> 6) & 0x3F));
      *out++ = char(0x80 | (code & 0x3F));
    }
  }

  // _p at the opening quote. A string without escapes is read where it stands; one with escapes
  // is decoded into the document's buffer, which the input's length always suffices for (every
  // escape is at least as long as what it stands for).
  bool string(bool key) {
    const unsigned char* const start = ++_p;
    for (;;) {
      while (_p != _end && kPlainStringByte[*_p]) ++_p;
      if (_p == _end) return false;
      const unsigned char c = *_p;
      if (c == '"') return finishString(reinterpret_cast<const char*>(start), std::size_t(_p++ - start), key);
      if (c == '\\') break;
      if (c < 0x20 || !multiByte()) return false;
    }
    // Escapes: copy what came before, then decode the rest.
    char* const begin = _unescaped;
    char* out = begin;
    std::memcpy(out, start, std::size_t(_p - start));
    out += _p - start;
    for (;;) {
      if (_p == _end) return false;
      const unsigned char c = *_p;
      if (c == '"') {
        ++_p;
        break;
      }
      if (c != '\\') {
        if (kPlainStringByte[c]) {
          *out++ = char(c);
          ++_p;
          continue;
        }
        const unsigned char* const from = _p;
        if (c < 0x20 || !multiByte()) return false;
        std::memcpy(out, from, std::size_t(_p - from));
        out += _p - from;
        continue;
      }
      if (++_p == _end) return false;
      switch (*_p++) {
        case '"': *out++ = '"'; break;
        case '\\': *out++ = '\\'; break;
        case '/': *out++ = '/'; break;
        case 'b': *out++ = '\b'; break;
        case 'f': *out++ = '\f'; break;
        case 'n': *out++ = '\n'; break;
        case 'r': *out++ = '\r'; break;
        case 't': *out++ = '\t'; break;
        case 'u': {
          const int unit = codeUnit();
          if (unit < 0) return false;
          std::uint32_t code = std::uint32_t(unit);
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate needs its low one right after it.
            if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u') return false;
            _p += 2;
            const int low = codeUnit();
            if (low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((std::uint32_t(unit) - 0xD800) << 10) + (std::uint32_t(low) - 0xDC00);
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
          }
          putUtf8(out, code);
          break;
        }
        default: return false;
      }
    }
    _unescaped = out;
    return finishString(begin, std::size_t(out - begin), key);
  }

  bool finishString(const char* text, std::size_t length, bool key) {
    FlatValue& value = push(FlatValue::Kind::string);
    value._text = text;
    value._count = std::uint32_t(length);
    if (key) value._hash = keyHash(value.text());
    return true;
  }

  static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

  bool number() {
    const unsigned char* const start = _p;
    const bool negative = *_p == '-';
    if (negative) ++_p;
    if (_p == _end || !digit(*_p)) return false;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    if (*_p == '0') {
      ++_p;
    } else {
      while (_p != _end && digit(*_p)) {
        overflow |= __builtin_mul_overflow(magnitude, 10u, &magnitude);
        overflow |= __builtin_add_overflow(magnitude, std::uint64_t(*_p - '0'), &magnitude);
        ++_p;
      }
    }
    bool integral = true;
    if (_p != _end && *_p == '.') {
      ++_p;
      if (_p == _end || !digit(*_p)) return false;
      while (_p != _end && digit(*_p)) ++_p;
      integral = false;
    }
    if (_p != _end && (*_p == 'e' || *_p == 'E')) {
      ++_p;
      if (_p != _end && (*_p == '+' || *_p == '-')) ++_p;
      if (_p == _end || !digit(*_p)) return false;
      while (_p != _end && digit(*_p)) ++_p;
      integral = false;
    }
    if (integral && !overflow) {
      if (!negative) {
        push(FlatValue::Kind::unsignedInteger)._unsigned = magnitude;
        return true;
      }
      constexpr std::uint64_t kLowest = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
      if (magnitude <= kLowest) {
        push(FlatValue::Kind::integer)._integer =
            magnitude == kLowest ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
        return true;
      }
    }
    // A fraction, an exponent, or an integer beyond 64 bits: a double, which must be finite.
    bool finite = false;
    const double value =
        parseDouble(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(_p), finite);
    if (!finite) return false;
    push(FlatValue::Kind::number)._number = value;
    return true;
  }

  const unsigned char* _p;
  const unsigned char* const _end;
  std::vector<FlatValue>& _values;
  char* _unescaped;
  int _depth;
  FlatDocument* const _streamTo;
  std::vector<std::pair<std::uint16_t, std::string_view>> _keys;
};

FlatDocument::FlatDocument() = default;
FlatDocument::FlatDocument(FlatDocument&&) noexcept = default;
FlatDocument& FlatDocument::operator=(FlatDocument&&) noexcept = default;
FlatDocument::~FlatDocument() = default;

FlatDocument FlatDocument::parse(QByteArrayView utf8, bool streamLists) {
  FlatDocument document;
  // Spans and lengths are 32-bit: far beyond any record (the vault stores at most 64 MiB).
  if (utf8.size() >= qsizetype(std::numeric_limits<std::uint32_t>::max())) detail::throwMalformed(utf8);
  document._unescaped = std::make_unique_for_overwrite<char[]>(std::size_t(utf8.size()) + 1);
  if (!streamLists) document._values.reserve(std::size_t(utf8.size()) / 6 + 4);
  FlatBuilder builder(utf8.data(), utf8.data() + utf8.size(), document._values, document._unescaped.get(), 0,
                      streamLists ? &document : nullptr);
  if (!builder.document()) detail::throwMalformed(utf8);
  return document;
}

FlatDocument FlatDocument::parse(QByteArrayView utf8) { return parse(utf8, false); }

FlatDocument FlatDocument::parseObject(QByteArrayView utf8) {
  FlatDocument document = parse(utf8, false);
  if (!document.root().is_object()) detail::throwExpectedObject();
  return document;
}

FlatDocument FlatDocument::parseRecords(QByteArrayView utf8) {
  FlatDocument document = parse(utf8, true);
  if (!document.root().is_object()) detail::throwExpectedObject();
  return document;
}

FlatValue::const_iterator::const_iterator(const StreamedList* list, std::uint32_t index) : _list(list), _index(index) {
  read();
}

FlatValue::const_iterator& FlatValue::const_iterator::operator++() {
  if (!_list) {
    _at += _at->span();
    return *this;
  }
  ++_index;
  read();
  return *this;
}

void FlatValue::const_iterator::read() {
  if (_index >= _list->elements.size()) {
    _at = nullptr;
    return;
  }
  if (!_element) _element = std::make_shared<StreamedElement>();
  StreamedElement& element = *_element;
  const auto [begin, length] = _list->elements[_index];
  if (element.capacity < length + 1) {
    element.capacity = std::max<std::size_t>(length + 1, element.capacity * 2);
    element.unescaped = std::make_unique_for_overwrite<char[]>(element.capacity);
  }
  element.values.clear();
  // Elements of a top object's list, at its depth.
  FlatBuilder builder(begin, begin + length, element.values, element.unescaped.get(), 2, nullptr);
  // Checked when the document was parsed; a second reading never fails.
  if (!builder.element()) throw StateError(QStringLiteral("A streamed JSON element changed"));
  _at = &element.values.front();
}

namespace {

Json toJsonValue(const FlatValue& value) {
  switch (value.kind()) {
    case FlatValue::Kind::null: return Json();
    case FlatValue::Kind::boolean: return Json(value.get<bool>());
    case FlatValue::Kind::integer: return Json(value.get<std::int64_t>());
    case FlatValue::Kind::unsignedInteger: return Json(value.get<std::uint64_t>());
    case FlatValue::Kind::number: return Json(value.get<double>());
    case FlatValue::Kind::string: return Json(std::string(value.text()));
    case FlatValue::Kind::list: {
      Json out = Json::array();
      for (const FlatValue& element : value) out.push_back(toJsonValue(element));
      return out;
    }
    case FlatValue::Kind::object: {
      Json out = Json::object();
      auto& entries = out.get_ref<Json::object_t&>();
      value.forEachMember(
          [&](std::string_view key, const FlatValue& member) { entries.emplace_back(key, toJsonValue(member)); });
      return out;
    }
  }
  return Json();
}

}  // namespace

Json FlatDocument::toJson() const { return toJsonValue(root()); }

std::size_t FlatValue::size() const {
  switch (_kind) {
    case Kind::list: return _count;
    case Kind::object: {
      if (!_duplicates) return _count;
      std::size_t distinct = 0;
      forEachMember([&](std::string_view, const FlatValue&) { ++distinct; });
      return distinct;
    }
    case Kind::null: return 0;
    default: return 1;  // as nlohmann counts a scalar
  }
}

const FlatValue& FlatValue::operator[](std::size_t index) const {
  if (_streamed) throw StateError(QStringLiteral("Streamed JSON lists have no random access"));
  const_iterator it = begin();
  for (std::size_t i = 0; i < index; ++i) ++it;
  return *it;
}

const FlatValue* FlatValue::member(std::string_view key) const {
  const std::uint16_t hash = keyHash(key);
  const FlatValue* const last = this + span();
  const FlatValue* found = nullptr;
  for (const FlatValue* k = this + 1; k != last; k = k + 1 + k[1].span()) {
    if (k->_hash == hash && k->text() == key) {
      found = k + 1;
      if (!_duplicates) break;
    }
  }
  return found;
}

std::vector<std::pair<const FlatValue*, const FlatValue*>> FlatValue::distinctMembers() const {
  std::vector<std::pair<const FlatValue*, const FlatValue*>> out;
  std::unordered_map<std::string_view, std::size_t> where;
  const FlatValue* const last = this + span();
  for (const FlatValue* k = this + 1; k != last; k = k + 1 + k[1].span()) {
    const auto [it, added] = where.try_emplace(k->text(), out.size());
    if (added) {
      out.emplace_back(k, k + 1);
    } else {
      out[it->second].second = k + 1;
    }
  }
  return out;
}

const FlatValue& FlatValue::emptyObject() {
  static const FlatValue value = [] {
    FlatValue v;
    v._kind = Kind::object;
    v._span = 1;
    return v;
  }();
  return value;
}

const FlatValue& FlatValue::emptyList() {
  static const FlatValue value = [] {
    FlatValue v;
    v._kind = Kind::list;
    v._span = 1;
    return v;
  }();
  return value;
}

template class BasicObjectReader<FlatValue>;
template class BasicListReader<FlatValue>;

}  // namespace velmo::json
