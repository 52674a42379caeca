#include "core/json/json.h"

#include <QStringDecoder>

#include <cmath>
#include <cstring>

namespace velmo::json {

std::string toStdString(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), size_t(utf8.size()));
}

QString toQString(std::string_view utf8) {
  // QString::fromUtf8 takes EF BB BF at the start for a byte-order mark and drops it, but a JSON
  // string is text throughout: a leading U+FEFF is content (a message may start with it).
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

QByteArray encode(const Json& value) {
  std::string text;
  try {
    text = value.dump();
  } catch (const nlohmann::json::type_error&) {
    // The only type error of dump(): a string that is not UTF-8.
    throw FormatError(QStringLiteral("Malformed UTF-8"));
  }
  return QByteArray(text.data(), qsizetype(text.size()));
}

namespace {

// What the parser does not check itself. Its lexer takes a NUL byte for the end of the input and
// would ignore whatever follows; a NUL can never stand in JSON text (inside a string it must be
// escaped), so one anywhere refuses the text. And the nesting stays within kMaxNestingDepth, so
// that no copy or encoder of the value recurses without bound.
bool withinReaderLimits(QByteArrayView utf8) {
  if (utf8.isEmpty()) return true;
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  if (std::memchr(p, '\0', size_t(utf8.size())) != nullptr) return false;
  int depth = 0;
  bool inString = false;
  for (; p != end; ++p) {
    const char c = *p;
    if (inString) {
      if (c == '\\') {
        if (++p == end) break;  // a dangling escape: the parser refuses it
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > kMaxNestingDepth) return false;
        break;
      case ']':
      case '}':
        // An unbalanced closer is the parser's to refuse; never let it buy extra depth.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

Json decode(QByteArrayView utf8) {
  if (!withinReaderLimits(utf8)) detail::throwMalformed(utf8);
  try {
    return Json::parse(utf8.data(), utf8.data() + utf8.size());
  } catch (const nlohmann::json::exception&) {
    detail::throwMalformed(utf8);
  }
}

Json decodeObject(QByteArrayView utf8) {
  Json value = decode(utf8);
  if (!value.is_object()) detail::throwExpectedObject();
  return value;
}

namespace detail {

// The parser validates UTF-8 inside strings and refuses any other stray byte, so a successful
// parse implies valid UTF-8; on failure, tell the two causes apart.
void throwMalformed(QByteArrayView utf8) {
  if (!utf8.isValidUtf8()) throw FormatError(QStringLiteral("Malformed UTF-8"));
  throw FormatError(QStringLiteral("Malformed JSON"));
}

void throwInvalid(std::string_view key) { throw FormatError(QStringLiteral("Invalid ") + keyText(key)); }

const Json& Access<Json>::emptyObject() {
  static const Json value = Json::object();
  return value;
}

const Json& Access<Json>::emptyList() {
  static const Json value = Json::array();
  return value;
}

QString keyText(std::string_view key) { return toQString(key); }

void throwTypeError(const char* expected, std::string_view key) {
  QString message = QStringLiteral("Expected ") + QLatin1String(expected);
  if (!key.empty()) message += QStringLiteral(" for ") + keyText(key);
  throw TypeError(message, keyText(key));
}

void throwIntegerRange(std::string_view key) {
  throw TypeError(QStringLiteral("Integer out of range for ") + keyText(key), keyText(key));
}

void throwUnknownName(std::string_view key, std::string_view name) {
  // The value is a short name read from the record, never user text.
  throw ArgumentError(QStringLiteral("Unknown value"), keyText(key), toQString(name).left(64));
}

void throwExpectedObject() { throw FormatError(QStringLiteral("Expected an object")); }

void throwExpectedList() { throw FormatError(QStringLiteral("Expected a list")); }

}  // namespace detail

template class BasicObjectReader<Json>;
template class BasicListReader<Json>;

}  // namespace velmo::json
