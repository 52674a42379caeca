// The flat reader against json::decode: the same value or the same error for every input, over
// the fuzz corpora and reproducers, a table of edge cases, and seeded mutations of real records.

#include "core/json/flat_json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QVariant>

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "support/source_path.h"

using velmo::FormatError;
using velmo::json::FlatDocument;
using velmo::json::FlatListReader;
using velmo::json::FlatObjectReader;
using velmo::json::FlatValue;
using velmo::json::Json;
namespace json = velmo::json;

namespace {

QByteArray utf8Bytes(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

// What a reader made of the utf8Bytes: the value as Json, or the error's message.
struct Outcome {
  std::optional<Json> value;
  QString error;
};

Outcome viaDecode(QByteArrayView input) {
  try {
    return {json::decode(input), {}};
  } catch (const FormatError& e) {
    return {std::nullopt, e.message()};
  }
}

Outcome viaFlat(QByteArrayView input) {
  try {
    const FlatDocument document = FlatDocument::parse(input);
    return {document.toJson(), {}};
  } catch (const FormatError& e) {
    return {std::nullopt, e.message()};
  }
}

std::string printable(QByteArrayView input) {
  std::string out;
  for (const char c : input.first(std::min<qsizetype>(input.size(), 200))) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
      out += escaped;
    }
  }
  return out;
}

Outcome viaDecodeObject(QByteArrayView input) {
  try {
    return {json::decodeObject(input), {}};
  } catch (const FormatError& e) {
    return {std::nullopt, e.message()};
  }
}

// A container of records, its top lists streamed.
Outcome viaRecords(QByteArrayView input) {
  try {
    const FlatDocument document = FlatDocument::parseRecords(input);
    return {document.toJson(), {}};
  } catch (const FormatError& e) {
    return {std::nullopt, e.message()};
  }
}

// Both readers agree; returns whether the input was accepted.
bool expectSameOutcome(QByteArrayView input) {
  {
    const Outcome expected = viaDecodeObject(input);
    const Outcome actual = viaRecords(input);
    EXPECT_EQ(actual.value, expected.value) << "records: " << printable(input);
    EXPECT_EQ(actual.error, expected.error) << "records: " << printable(input);
  }
  const Outcome expected = viaDecode(input);
  const Outcome actual = viaFlat(input);
  EXPECT_EQ(actual.value.has_value(), expected.value.has_value()) << printable(input);
  if (expected.value && actual.value) {
    // Compared as encoded text too: Json's == takes 1 and 1.0 for equal, the records do not.
    EXPECT_EQ(json::encode(*actual.value), json::encode(*expected.value)) << printable(input);
    EXPECT_EQ(*actual.value, *expected.value) << printable(input);
  } else {
    EXPECT_EQ(actual.error, expected.error) << printable(input);
  }
  return expected.value.has_value();
}

// Every committed fuzz input, and each record of the records target's inputs on its own.
QList<QByteArray> fuzzInputs() {
  QList<QByteArray> inputs;
  QDirIterator it(velmo::test::sourcePath(QStringLiteral(VELMO_FUZZ_DIR)), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!path.contains(QLatin1String("/corpus/")) && !path.contains(QLatin1String("/reproducers/"))) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray content = file.readAll();
    inputs.append(content);
    for (const QByteArray& part : content.split('\x1e')) inputs.append(part.trimmed());
  }
  return inputs;
}

}  // namespace

TEST(FlatJson, AgreesWithDecodeOnTheFuzzInputs) {
  const QList<QByteArray> inputs = fuzzInputs();
  ASSERT_GT(inputs.size(), 20);
  int accepted = 0;
  for (const QByteArray& input : inputs) accepted += expectSameOutcome(input);
  EXPECT_GT(accepted, 5);  // the corpora hold well-formed records too
}

TEST(FlatJson, AgreesWithDecodeOnEdgeCases) {
  const auto nested = [](int levels, std::string_view open, std::string_view close) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
  };
  const std::string cases[] = {
      // white space, byte-order marks, trailing content
      "", " ", "{}", " \t\r\n{ } \n", "\xEF\xBB\xBF{}", "\xEF\xBB{}", "\xEF{}", " \xEF\xBB\xBF{}", "{}\xEF\xBB\xBF",
      "{} {}", "[] x", "{}/*c*/", "//c\n{}", "\f{}",
      // literals
      "true", "false", "null", "tru", "nul", "True", "[true,false,null]", "[truefalse]", "nulll",
      // numbers
      "0", "-0", "-0.0", "01", "-01", "1.", ".5", "1.5", "1e5", "1E+5", "1e-5", "1e", "1e+", "-", "+1", "1.0",
      "18446744073709551615", "18446744073709551616", "-9223372036854775808", "-9223372036854775809",
      "99999999999999999999999999", "1e308", "1e309", "-1e309", "1e-400", "4.9e-324", "0.1", "123456789.123456789e-3",
      "[1,2]", "[1 2]", "[1,]", "[,1]", "1x", "0x10", "NaN", "Infinity", "-Infinity", "[-]",
      // strings
      R"("")", R"("a")", R"("a)", R"("\"\\\/\b\f\n\r\t")", R"("\x")", R"("\u0041")", R"("\u00e9\u00E9")",
      R"("\u0000")", R"("\u12")", R"("\u12G4")", R"("\ud83d\ude00")", R"("\ud83d")", R"("\ud83d\u0041")",
      R"("\ude00")", R"("\ud83dx")", R"("\ud83d\ud83d")", "\"\x01\"", "\"\x1f\"", "\"\x7f\"", "\"\t\"",
      "\"caf\xC3\xA9\"", "\"\xC3\"", "\"\xC0\x80\"", "\"\xC1\xBF\"", "\"\xE0\x80\x80\"", "\"\xE0\xA0\x80\"",
      "\"\xED\x9F\xBF\"", "\"\xED\xA0\x80\"", "\"\xF0\x8F\xBF\xBF\"", "\"\xF0\x90\x80\x80\"", "\"\xF4\x8F\xBF\xBF\"",
      "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\xFF\"", "\"\x80\"", "\xC3\xA9", "[\"\xE2\x82\xAC\\n\"]",
      "\"a\\u00e9\xE2\x82\xAC\\\"b\"",
      // NUL utf8Bytes anywhere
      std::string("\0", 1), std::string("{}\0", 3), std::string("\"a\0\"", 4), std::string("{\0}", 3),
      std::string("[1]\0\xFF", 5),
      // objects and keys
      R"({"a":1})", R"({"a":1,})", R"({,"a":1})", R"({"a" 1})", R"({"a":})", R"({a:1})", R"({"a":1 "b":2})",
      R"({"a":1,"a":2})", R"({"a":1,"b":2,"a":3})", R"({"a":{"x":1},"a":[2]})", R"({"\u0061":1,"a":2})",
      R"({"k\u0000":1,"k":2})", R"({"":0})", R"({"a":[]}])", R"([{]})", R"({"a":1}})",
      // nesting
      nested(json::kMaxNestingDepth, "[", "]"), nested(json::kMaxNestingDepth + 1, "[", "]"),
      nested(json::kMaxNestingDepth, "{\"a\":", "}").replace(0, 0, ""), nested(200, "[", "]"),
      nested(json::kMaxNestingDepth + 1, "[", ""), "[[[[[[",  "]]]]", "[\"[[[[\"]",
  };
  for (const std::string& text : cases) expectSameOutcome(utf8Bytes(text));

  // Objects nested to the limit, and one more.
  std::string objects;
  for (int i = 0; i < json::kMaxNestingDepth; ++i) objects += "{\"a\":";
  std::string deeper = "{\"a\":" + objects + "1" + std::string(json::kMaxNestingDepth + 1, '}');
  objects += "1" + std::string(json::kMaxNestingDepth, '}');
  EXPECT_TRUE(expectSameOutcome(utf8Bytes(objects)));
  EXPECT_FALSE(expectSameOutcome(utf8Bytes(deeper)));
}

TEST(FlatJson, AgreesWithDecodeOnMutatedRecords) {
  QList<QByteArray> seeds;
  for (const QByteArray& input : fuzzInputs()) {
    if (viaDecode(input).value) seeds.append(input);
  }
  seeds.append(utf8Bytes(R"({"id":"m","text":"Привет \"q\" 👋","entities":[{"offset":0,"length":6}],"n":-1.5e3,)"
                     R"("k\u0000":null,"ok":true,"list":[1,[2,{"x":"y"}],"\ud83d\ude00"]})"));
  ASSERT_FALSE(seeds.isEmpty());
  // Bytes that matter to a parser, and others.
  const char interesting[] = {'"', '\\', '{', '}', '[', ']', ':', ',', '0', '-', 'e', '.', 'u', ' ', '\0', '\x1f',
                              '\x7f', '\x80', '\xbf', '\xc3', '\xe2', '\xed', '\xef', '\xf0', '\xf4', '\xff'};
  std::mt19937 random(20261214);
  const auto below = [&](qsizetype n) { return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random)); };
  for (int round = 0; round < 6000; ++round) {
    QByteArray input = seeds[below(seeds.size())];
    if (input.size() > 4096) input.truncate(4096 + below(64));  // long records: their beginnings
    const int edits = 1 + int(below(4));
    for (int e = 0; e < edits && !input.isEmpty(); ++e) {
      const qsizetype at = below(input.size());
      const char byte = below(3) == 0 ? char(below(256)) : interesting[below(sizeof interesting)];
      switch (below(5)) {
        case 0: input[at] = byte; break;
        case 1: input.insert(at, byte); break;
        case 2: input.remove(at, 1 + below(4)); break;
        case 3: input.truncate(at); break;
        default: input.insert(at, input.mid(below(input.size()), 1 + below(16))); break;
      }
    }
    expectSameOutcome(input);
    if (HasFailure()) break;  // one input is enough to see the fault
  }
}

TEST(FlatJson, ReadersGiveTheSameFieldsAndErrors) {
  const QByteArray input = utf8Bytes(
      R"({"s":"text","n":null,"i":42,"big":18446744073709551615,"neg":-7,"f":1.0,"d":2.5,"b":true,)"
      R"("date":"2024-01-02T03:04:05.000Z","o":{"x":1},"l":["a","b"],"nums":[1,2.5],"e":"red",)"
      R"("dup":1,"dup":"two"})");
  const Json decoded = json::decode(input);
  const FlatDocument document = FlatDocument::parse(input);
  const json::ObjectReader tree(decoded);
  const FlatObjectReader flat(document.root());

  // Each call on each key: the same result, or the same error.
  const auto same = [](auto&& readTree, auto&& readFlat, const char* label) {
    std::optional<QString> treeError;
    std::optional<QString> flatError;
    QString treeValue;
    QString flatValue;
    try {
      treeValue = readTree();
    } catch (const velmo::VelmoError& e) {
      treeError = QString::fromUtf8(typeid(e).name()) + QLatin1Char(':') + e.message();
    }
    try {
      flatValue = readFlat();
    } catch (const velmo::VelmoError& e) {
      flatError = QString::fromUtf8(typeid(e).name()) + QLatin1Char(':') + e.message();
    }
    EXPECT_EQ(flatError, treeError) << label;
    EXPECT_EQ(flatValue, treeValue) << label;
  };
  constexpr std::pair<std::string_view, int> names[] = {{"red", 1}, {"green", 2}};
  for (const char* key : {"s", "n", "i", "big", "neg", "f", "d", "b", "date", "o", "l", "nums", "e", "dup", "none"}) {
    SCOPED_TRACE(key);
#define VELMO_SAME(expr) same([&] { const auto& r = tree; return QVariant::fromValue(expr).toString(); }, \
                              [&] { const auto& r = flat; return QVariant::fromValue(expr).toString(); }, #expr)
    VELMO_SAME(r.string(key));
    VELMO_SAME(r.optionalString(key).value_or(QStringLiteral("-")));
    VELMO_SAME(r.template integer<int>(key));
    VELMO_SAME(r.template optionalInteger<quint8>(key).value_or(0));
    VELMO_SAME(r.template integer<qint64>(key));
    VELMO_SAME(r.template integer<quint64>(key));
    VELMO_SAME(r.number(key));
    VELMO_SAME(r.optionalNumber(key).value_or(-1));
    VELMO_SAME(r.boolean(key));
    VELMO_SAME(r.optionalBoolean(key).value_or(false));
    VELMO_SAME(r.dateTime(key).toIso8601());
    VELMO_SAME(r.enumeration(key, names));
    VELMO_SAME(r.optionalEnumeration(key, names).value_or(0));
    VELMO_SAME(r.object(key).size());
    VELMO_SAME(r.objectOrEmpty(key).size());
    VELMO_SAME(r.list(key).strings().join(QLatin1Char('|')));
    VELMO_SAME(r.listOrEmpty(key).numbers().size());
    VELMO_SAME(r.isNull(key));
    VELMO_SAME(r.contains(key));
#undef VELMO_SAME
  }
  EXPECT_EQ(flat.size(), tree.size());
  QStringList treeKeys;
  QStringList flatKeys;
  tree.forEach([&](const QString& key, const Json&) { treeKeys.append(key); });
  flat.forEach([&](const QString& key, const FlatValue&) { flatKeys.append(key); });
  EXPECT_EQ(flatKeys, treeKeys);
  EXPECT_EQ(flat.string("dup"), QStringLiteral("two"));  // the last of duplicates, where the first stood
  EXPECT_EQ(FlatListReader(*flat.find("l"))[1].text(), "b");
}

TEST(FlatJson, LargeObjectsFindDuplicateKeys) {
  // Past the pairwise comparison of small records, a sorted search finds them.
  for (const bool duplicate : {false, true}) {
    std::string text = "{";
    for (int i = 0; i < 500; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += duplicate ? "\"k250\":-1}" : "\"last\":-1}";
    const QByteArray input = utf8Bytes(text);  // the document refers to it
    const Outcome expected = viaDecode(input);
    const FlatDocument document = FlatDocument::parse(input);
    EXPECT_EQ(document.toJson(), *expected.value);
    EXPECT_EQ(document.root().size(), expected.value->size());
    EXPECT_EQ(FlatObjectReader(document.root()).integer("k250"), duplicate ? -1 : 250);
  }
}

TEST(FlatJson, StreamedListsReadTheirElementsOneAtATime) {
  const QByteArray input = utf8Bytes(R"({"a":[{"x":"\u00e9"},[1,[2]],"s",3],"b":{"c":[1]},"e":[],"a2":[{"y":1}]})");
  const FlatDocument document = FlatDocument::parseRecords(input);
  const FlatObjectReader r(document.root());
  const FlatListReader a = r.list("a");
  EXPECT_EQ(a.size(), 4);
  std::vector<FlatValue::Kind> kinds;
  for (const FlatValue& element : a) kinds.push_back(element.kind());
  EXPECT_EQ(kinds, (std::vector{FlatValue::Kind::object, FlatValue::Kind::list, FlatValue::Kind::string,
                                FlatValue::Kind::unsignedInteger}));
  const auto objects = a.json().begin();
  EXPECT_EQ(FlatObjectReader(*objects).string("x"), QStringLiteral("é"));
  EXPECT_TRUE(r.list("e").isEmpty());
  EXPECT_EQ(r.object("b").list("c").numbers(), std::vector<double>{1});  // only the top object's lists stream
  EXPECT_EQ(document.toJson(), json::decode(input));
  EXPECT_THROW(a[0], velmo::StateError);
}

TEST(FlatJson, ParseObjectRefusesOtherValues) {
  for (const char* text : {"[]", "1", "\"{}\"", "null"}) {
    try {
      FlatDocument::parseObject(utf8Bytes(text));
      ADD_FAILURE() << text;
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), QStringLiteral("Expected an object")) << text;
    }
  }
  const QByteArray object = utf8Bytes(" {} ");
  EXPECT_TRUE(FlatDocument::parseObject(object).root().is_object());
}
