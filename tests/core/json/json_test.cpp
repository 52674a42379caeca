/*
 * Exercises the JSON layer in both directions: bytes decoded to a `Json` tree, trees encoded to
 * exact bytes, and fields taken out through the typed readers. Text mostly enters through `bytes`
 * and `parse`, then goes to `ObjectReader` or `ListReader`, and results are compared with literal
 * values. Most refusals run through `expectFailure`, which takes the failing call as a closure and
 * compares both the exception class and the whole message, so a reworded error breaks these tests
 * just as a changed type does. The tests share no mutable state and can run in any order.
 */
#include "core/json/json.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <array>
#include <functional>
#include <string_view>

using velmo::ArgumentError;
using velmo::DateTime;
using velmo::FormatError;
using velmo::json::Json;
using velmo::json::ListReader;
using velmo::json::ObjectReader;
namespace json = velmo::json;

namespace {

using namespace std::string_view_literals;

// The length comes from the view, so NUL bytes inside `text` survive. That holds only if the view
// was built with its length, as the `sv` literals are; a plain `const char*` becomes a view that
// ends at the first NUL.
QByteArray bytes(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

// `inner` wrapped `levels` times in `open` ... `close`.
std::string nested(int levels, std::string_view open, std::string_view close, std::string_view inner) {
  // `close` is repeated as a whole, so it must already be in closing order: `nested(2, "{\"k\":[",
  // "]}", "1")` gives `{"k":[{"k":[1]}]}`, four levels. With `levels` at zero the result is just
  // `inner`.
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

// Accepts any root value, unlike `json::decodeObject`, so the reader tests can also feed lists,
// strings and null as the root.
Json parse(std::string_view text) { return json::decode(bytes(text)); }

// The exception families that `expectFailure` tells apart. A new one needs a name in `kindName`
// and a handler of its own there.
enum class Kind { Format, Type, Argument };

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Format: return "FormatError";
    case Kind::Type: return "json::TypeError";
    case Kind::Argument: return "ArgumentError";
  }
  // Reached only by a value outside the enumerators. The switch has no default label, so a
  // compiler can warn when a new enumerator lacks a name.
  return "?";
}

// Runs `action` and checks that it throws exactly the expected kind with the expected message.
// A plain FormatError must not be a TypeError: codecs rely on the difference.
void expectFailure(const std::function<void()>& action, Kind kind, const QString& message, const std::string& label) {
  // Table rows all fail at the same source lines below; the label is what tells which row it was.
  SCOPED_TRACE(label);
  try {
    // An exception of a type not handled here leaves the function, and GoogleTest then fails the
    // whole test, so the remaining rows of a table are not run.
    action();
    ADD_FAILURE() << "no exception, expected " << kindName(kind);
  } catch (const json::TypeError& e) {
    // Handlers are tried in order and the narrower type stands first. Behind the FormatError
    // handler, a class derived from FormatError would be caught there and pass for `Kind::Format`.
    EXPECT_EQ(kind, Kind::Type) << "got json::TypeError: " << e.what();
    EXPECT_EQ(e.message(), message);
  } catch (const FormatError& e) {
    EXPECT_EQ(kind, Kind::Format) << "got FormatError: " << e.what();
    EXPECT_EQ(e.message(), message);
  } catch (const ArgumentError& e) {
    EXPECT_EQ(kind, Kind::Argument) << "got ArgumentError: " << e.what();
    EXPECT_EQ(e.message(), message);
  }
}

enum class Color { Red, Green };
// Lookups in this table are case-sensitive: "green" gives `Color::Green`, while "Green" ends in an
// ArgumentError.
constexpr std::array<std::pair<std::string_view, Color>, 2> kColorNames{{{"red", Color::Red}, {"green", Color::Green}}};

}  // namespace

TEST(Json, EncodesCompactUtf8InInsertionOrder) {
  Json value = Json::object();
  // "zeta" goes in ahead of "alpha", so an object that sorted its keys would fail the byte
  // comparison. The integer 1 and the fraction 1.0 stand side by side because they must be written
  // differently.
  value["zeta"] = 1;
  value["alpha"] = 1.0;
  value["mid"] = QStringLiteral("Привет 👋 \"q\"\n");
  value["list"] = Json::array({true, nullptr, 2.5, -3});
  value[json::toStdString(QStringLiteral("chat") + QChar(0) + QStringLiteral("msg"))] = Json::object();

  // Cyrillic and the emoji stay as plain UTF-8; the quotes, the newline and the NUL in the key are
  // what gets escaped. No spaces follow colons or commas.
  const QByteArray expected = QByteArrayLiteral(
      "{\"zeta\":1,\"alpha\":1.0,\"mid\":\"Привет 👋 \\\"q\\\"\\n\",\"list\":[true,null,2.5,-3],"
      "\"chat\\u0000msg\":{}}");
  EXPECT_EQ(json::encode(value), expected);

  // Only a std::string stored directly can hold bytes that are not UTF-8.
  expectFailure([] { json::encode(Json(std::string("\xff"))); }, Kind::Format, QStringLiteral("Malformed UTF-8"),
                "encode");
}

TEST(Json, RoundTripKeepsOrderNulInsideKeysAndIntegerVersusFraction) {
  const QString nulKey = QStringLiteral("c1") + QChar(0) + QStringLiteral("m1");
  Json value = Json::object();
  value["b"] = 1;
  // 2.0 is a whole number stored as a fraction. If it were written as "2", it would come back as
  // an integer and the kind check below would fail.
  value[json::toStdString(nulKey)] = 2.0;
  value["a"] = QStringLiteral("\U0001F600");

  const Json back = json::decode(json::encode(value));
  EXPECT_EQ(back, value);

  std::vector<QString> keys;
  ObjectReader(back).forEach([&](const QString& key, const Json&) { keys.push_back(key); });
  // Fatal on purpose: the lines below index up to `keys[2]`, which would read past the end of a
  // shorter vector.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], QStringLiteral("b"));
  EXPECT_EQ(keys[1], nulKey);
  // Two characters, the NUL and two more make 5; a key cut at the NUL would have length 2.
  EXPECT_EQ(keys[1].size(), 5);
  EXPECT_EQ(keys[2], QStringLiteral("a"));

  // The number kinds are checked on their own, since equality by value need not tell 1 from 1.0.
  EXPECT_TRUE(back["b"].is_number_integer());
  EXPECT_TRUE(back[json::toStdString(nulKey)].is_number_float());
  // A key written with the escape reads back with the character inside.
  const Json escaped = parse(R"({"x\u0000y":true})");
  EXPECT_TRUE(ObjectReader(escaped).boolean(json::toStdString(QStringLiteral("x") + QChar(0) + QStringLiteral("y"))));
}

// Bad encoding outranks bad syntax: `1`, NUL, 0xFF is reported as malformed UTF-8, although `1`,
// NUL, `x` shows that the NUL alone makes it malformed JSON. The row `1e400` follows the grammar
// but lies beyond the range of a double, and is refused rather than turned into infinity.
TEST(Json, DecodeRefusesMalformedUtf8AndNonJson) {
  // These strings need names because the rows hold only views: a temporary built inside the table
  // would be gone before the loop reads it.
  const std::string deep65Arrays = std::string(65, '[') + std::string(65, ']');
  const std::string deep65Mixed = nested(32, "{\"k\":[", "]}", "[]");  // 32 * 2 + 1 levels
  const std::string deep30000Arrays = std::string(30000, '[') + std::string(30000, ']');
  struct Case {
    // Does not own its characters; whatever it points to must outlive the loop.
    std::string_view text;
    const char* message;
  } cases[] = {
      {"\"\xff\"", "Malformed UTF-8"},
      {"\"\xc0\xaf\"", "Malformed UTF-8"},          // overlong '/'
      {"\"\xed\xa0\x80\"", "Malformed UTF-8"},      // an encoded surrogate
      {"\"\xe2\x82\"", "Malformed UTF-8"},          // truncated sequence
      {"\"\xf4\x90\x80\x80\"", "Malformed UTF-8"},  // beyond U+10FFFF
      {"{\"a\":1}\xff", "Malformed UTF-8"},
      {"", "Malformed JSON"},
      {"{", "Malformed JSON"},
      {"{}x", "Malformed JSON"},
      {"{} {}", "Malformed JSON"},
      {"[1,]", "Malformed JSON"},
      {"{'a':1}", "Malformed JSON"},
      {"// note\n{}", "Malformed JSON"},
      {"\"\\ud800\"", "Malformed JSON"},  // lone surrogate escape
      {"1e400", "Malformed JSON"},
      {"NaN", "Malformed JSON"},
      {"\"tab\there\"", "Malformed JSON"},
      // The reader sees every byte: a NUL never stands in JSON text, before or after the value
      // or inside a string, and the bytes behind it still decide between the two errors.
      {"1\0\xff"sv, "Malformed UTF-8"},
      {"1\0x"sv, "Malformed JSON"},
      {"{\"type\":\"show\",\"id\":1}\0junk"sv, "Malformed JSON"},
      {"\0{}"sv, "Malformed JSON"},
      {"\"a\0b\""sv, "Malformed JSON"},
      {"{\"a\":\"\\\0\"}"sv, "Malformed JSON"},  // a backslash cannot escape a raw NUL
      // Nesting deeper than the limit, however it is built; the bytes after do not matter.
      {deep65Arrays, "Malformed JSON"},
      {deep65Mixed, "Malformed JSON"},
      {deep30000Arrays, "Malformed JSON"},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\xff", "Malformed UTF-8"},
  };
  for (const auto& c : cases) {
    // The label is cut to 80 characters, or the 60000-character row would flood the failure
    // output.
    expectFailure([&] { json::decode(bytes(c.text)); }, Kind::Format, QString::fromLatin1(c.message),
                  "input: " + std::string(c.text.substr(0, 80)));
  }
  // Each text is valid JSON, so decoding succeeds and the refusal concerns the root value alone,
  // with its own message.
  for (std::string_view text : {"[]", "1", "\"s\"", "null"}) {
    expectFailure([&] { json::decodeObject(bytes(text)); }, Kind::Format, QStringLiteral("Expected an object"),
                  std::string(text));
  }
  // A byte-order mark in front of the document is skipped: with or without the three bytes, the
  // tree is the same.
  EXPECT_EQ(json::decodeObject(bytes("\xEF\xBB\xBF{\"a\":1}")), parse(R"({"a":1})"));
}

TEST(Json, DecodeAcceptsNestingUpToTheLimitAndEscapedNul) {
  // The literals 64, 65, 63 and 32 in the depth tests are worked out for this limit. Changing it
  // stops the build here until they are adapted.
  static_assert(json::kMaxNestingDepth == 64);
  // Brackets inside strings, escaped quotes and escaped NULs are text, not structure.
  const std::string_view texts[] = {
      "[\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"]",
      "{\"\\\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\":\"a\\u0000b\"}",
  };
  // The second text opens its key with an escaped quote. A depth count that took this quote for
  // the end of the string would see the brackets after it as structure and refuse the text.
  for (const std::string_view text : texts) {
    EXPECT_NO_THROW(json::encode(parse(text))) << text;
  }
  // Each sits exactly on the limit. A scalar adds no level, so 32 object-and-list pairs around `1`
  // make 64, while the same pairs around `[]` make the 65 refused above. The last one is 63 lists
  // plus one object, with closing brackets in a string that must not lower the count.
  const std::string deepest[] = {
      std::string(64, '[') + std::string(64, ']'),
      nested(32, "{\"k\":[", "]}", "1"),  // 64 levels
      nested(63, "[", "]", "{\"k\":\"]]]]}}}}\"}"),
  };
  for (const std::string& text : deepest) {
    // What decode accepts, encode writes back byte for byte.
    EXPECT_EQ(json::encode(parse(text)), bytes(text)) << text.substr(0, 80);
  }
}

TEST(Json, ReaderReadsWellTypedValues) {
  const Json value = parse(R"({
    "s": "text", "nulls": null, "i": -42, "big": 9223372036854775807, "f": 2.5, "whole": 3,
    "t": true, "o": {"k": "v"}, "l": [1, 2], "when": "2024-03-01T12:15:30+02:00", "c": "green",
    "strings": ["a", "b"], "numbers": [0, 0.5, 1]})");
  const ObjectReader r(value);

  EXPECT_EQ(r.string("s"), QStringLiteral("text"));
  EXPECT_EQ(r.optionalString("s"), QStringLiteral("text"));
  // An explicit null and a missing key both read as "no value"; callers cannot tell them apart
  // through the optional readers.
  EXPECT_EQ(r.optionalString("nulls"), std::nullopt);
  EXPECT_EQ(r.optionalString("absent"), std::nullopt);

  EXPECT_EQ(r.integer<int>("i"), -42);
  // The largest signed 64-bit value must arrive exactly. A detour through a double would round
  // 9223372036854775807 up to 9223372036854775808.
  EXPECT_EQ(r.integer("big"), std::numeric_limits<qint64>::max());
  EXPECT_EQ(r.optionalInteger<int>("nulls"), std::nullopt);
  EXPECT_EQ(r.optionalInteger<int>("i"), -42);

  EXPECT_EQ(r.number("f"), 2.5);
  // The rule runs one way: an integer is accepted as a number, but a fraction such as 1.0 is
  // refused as an integer.
  EXPECT_EQ(r.number("whole"), 3.0);
  EXPECT_EQ(r.optionalNumber("absent"), std::nullopt);

  EXPECT_TRUE(r.boolean("t"));
  EXPECT_EQ(r.optionalBoolean("nulls"), std::nullopt);

  EXPECT_EQ(r.object("o").string("k"), QStringLiteral("v"));
  EXPECT_FALSE(r.optionalObject("nulls").has_value());
  // Missing objects and lists turn into empty ones here, so callers can iterate without a check. A
  // value of the wrong type still fails.
  EXPECT_EQ(r.objectOrEmpty("absent").size(), 0);
  EXPECT_EQ(r.list("l").size(), 2);
  EXPECT_TRUE(r.listOrEmpty("nulls").isEmpty());
  EXPECT_TRUE(r.listOrEmpty("absent").isEmpty());

  // The offset is applied: 12:15:30 at +02:00 is 10:15:30 in UTC.
  EXPECT_EQ(r.dateTime("when"), DateTime::utc(2024, 3, 1, 10, 15, 30));
  EXPECT_EQ(r.optionalDateTime("nulls"), std::nullopt);
  EXPECT_EQ(r.enumeration("c", kColorNames), Color::Green);
  EXPECT_EQ(r.optionalEnumeration("nulls", kColorNames), std::nullopt);

  EXPECT_EQ(r.list("strings").strings(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  // The list mixes integers and a fraction; the integers 0 and 1 come out as doubles.
  EXPECT_EQ(r.list("numbers").numbers(), (std::vector<double>{0, 0.5, 1}));
}

// The range rows lie one step outside their type: 2147483648 and -2147483649 for `int`,
// 9223372036854775808 for the default 64-bit read. The last still parses as an integer and so
// reports a range error, whereas 18446744073709551616, which is 2 to the power 64, becomes
// floating point and reports a wrong type.
TEST(Json, ReaderFailsWithTheRecordTexts) {
  using Read = std::function<void(const ObjectReader&)>;
  struct Case {
    const char* json;
    // Holds the one read under test, so methods with different return types fit in one table; the
    // lambdas drop the result because only the exception matters.
    Read read;
    Kind kind;
    const char* message;
  } cases[] = {
      // Required and optional strings: "Invalid " + key.
      {R"({})", [](const ObjectReader& r) { r.string("id"); }, Kind::Format, "Invalid id"},
      {R"({"id":null})", [](const ObjectReader& r) { r.string("id"); }, Kind::Format, "Invalid id"},
      {R"({"id":7})", [](const ObjectReader& r) { r.string("id"); }, Kind::Format, "Invalid id"},
      {R"({"name":false})", [](const ObjectReader& r) { r.optionalString("name"); }, Kind::Format, "Invalid name"},
      // Integers refuse fractions, other types, null, absence and out-of-range values.
      {R"({"n":1.0})", [](const ObjectReader& r) { r.integer("n"); }, Kind::Type, "Expected an integer for n"},
      {R"({"n":1e2})", [](const ObjectReader& r) { r.integer("n"); }, Kind::Type, "Expected an integer for n"},
      {R"({"n":"1"})", [](const ObjectReader& r) { r.integer("n"); }, Kind::Type, "Expected an integer for n"},
      {R"({"n":null})", [](const ObjectReader& r) { r.integer("n"); }, Kind::Type, "Expected an integer for n"},
      {R"({})", [](const ObjectReader& r) { r.integer("n"); }, Kind::Type, "Expected an integer for n"},
      {R"({"n":0.5})", [](const ObjectReader& r) { r.optionalInteger("n"); }, Kind::Type, "Expected an integer for n"},
      {R"({"n":2147483648})", [](const ObjectReader& r) { r.integer<int>("n"); }, Kind::Type, "Integer out of range for n"},
      {R"({"n":-2147483649})", [](const ObjectReader& r) { r.integer<int>("n"); }, Kind::Type, "Integer out of range for n"},
      {R"({"n":9223372036854775808})", [](const ObjectReader& r) { r.integer("n"); }, Kind::Type, "Integer out of range for n"},
      {R"({"n":-1})", [](const ObjectReader& r) { r.integer<quint32>("n"); }, Kind::Type, "Integer out of range for n"},
      // Beyond 64 bits the parser gives a floating-point value: still no integer.
      {R"({"n":18446744073709551616})", [](const ObjectReader& r) { r.integer("n"); }, Kind::Type, "Expected an integer for n"},
      // Numbers and booleans.
      {R"({"x":"1.5"})", [](const ObjectReader& r) { r.number("x"); }, Kind::Type, "Expected a number for x"},
      {R"({})", [](const ObjectReader& r) { r.number("x"); }, Kind::Type, "Expected a number for x"},
      {R"({"x":true})", [](const ObjectReader& r) { r.optionalNumber("x"); }, Kind::Type, "Expected a number for x"},
      {R"({"b":1})", [](const ObjectReader& r) { r.boolean("b"); }, Kind::Type, "Expected a boolean for b"},
      {R"({"b":null})", [](const ObjectReader& r) { r.boolean("b"); }, Kind::Type, "Expected a boolean for b"},
      {R"({})", [](const ObjectReader& r) { r.boolean("b"); }, Kind::Type, "Expected a boolean for b"},
      {R"({"b":"true"})", [](const ObjectReader& r) { r.optionalBoolean("b"); }, Kind::Type, "Expected a boolean for b"},
      // Objects and lists: a missing key counts as null.
      {R"({})", [](const ObjectReader& r) { r.object("o"); }, Kind::Format, "Expected an object"},
      {R"({"o":null})", [](const ObjectReader& r) { r.object("o"); }, Kind::Format, "Expected an object"},
      {R"({"o":[]})", [](const ObjectReader& r) { r.object("o"); }, Kind::Format, "Expected an object"},
      {R"({"o":"x"})", [](const ObjectReader& r) { r.optionalObject("o"); }, Kind::Format, "Expected an object"},
      {R"({"o":1})", [](const ObjectReader& r) { r.objectOrEmpty("o"); }, Kind::Format, "Expected an object"},
      {R"({})", [](const ObjectReader& r) { r.list("l"); }, Kind::Format, "Expected a list"},
      {R"({"l":null})", [](const ObjectReader& r) { r.list("l"); }, Kind::Format, "Expected a list"},
      {R"({"l":{}})", [](const ObjectReader& r) { r.list("l"); }, Kind::Format, "Expected a list"},
      {R"({"l":"[]"})", [](const ObjectReader& r) { r.listOrEmpty("l"); }, Kind::Format, "Expected a list"},
      // Elements of lists.
      {R"({"l":[{"id":"a"},1]})", [](const ObjectReader& r) { r.list("l").mapObjects([](const ObjectReader& e) { return e.string("id"); }); },
       Kind::Format, "Expected an object"},
      {R"({"l":[{"id":"a"},{}]})", [](const ObjectReader& r) { r.list("l").mapObjects([](const ObjectReader& e) { return e.string("id"); }); },
       Kind::Format, "Invalid id"},
      {R"({"l":["a",1]})", [](const ObjectReader& r) { r.list("l").strings(); }, Kind::Type, "Expected a string"},
      {R"({"l":[0.5,"1"]})", [](const ObjectReader& r) { r.list("l").numbers(); }, Kind::Type, "Expected a number"},
      // Dates: a string first, then the date parser's error.
      {R"({"at":5})", [](const ObjectReader& r) { r.dateTime("at"); }, Kind::Format, "Invalid at"},
      {R"({"at":"yesterday"})", [](const ObjectReader& r) { r.dateTime("at"); }, Kind::Format, "Invalid date format"},
      {R"({"at":"2024-02-30T00:00:00Z"})", [](const ObjectReader& r) { r.optionalDateTime("at"); }, Kind::Format,
       "Invalid date format"},
      // Enumerations: a string first, then an exact name.
      {R"({})", [](const ObjectReader& r) { r.enumeration("c", kColorNames); }, Kind::Format, "Invalid c"},
      {R"({"c":"Green"})", [](const ObjectReader& r) { r.enumeration("c", kColorNames); }, Kind::Argument, "Unknown value"},
      {R"({"c":"blue"})", [](const ObjectReader& r) { r.optionalEnumeration("c", kColorNames); }, Kind::Argument, "Unknown value"},
  };
  for (const auto& c : cases) {
    const Json value = parse(c.json);
    // The closure captures `value` and `c` by reference, which is fine because it runs before this
    // pass of the loop ends.
    expectFailure([&] { c.read(ObjectReader(value)); }, c.kind, QString::fromLatin1(c.message),
                  std::string(c.json) + " -> " + c.message);
  }
  for (const char* text : {"[]", "null", "\"{}\"", "1"}) {
    const Json value = parse(text);
    // The root is checked on construction, before any key is read. The braces matter:
    // `ObjectReader(value);` as a statement would declare a new variable called `value` instead of
    // building a reader from the existing one.
    expectFailure([&] { ObjectReader{value}; }, Kind::Format, QStringLiteral("Expected an object"), text);
  }
  for (const char* text : {"{}", "null", "\"[]\"", "1"}) {
    const Json value = parse(text);
    // Braces for the same reason as in the loop above. Here `{}` is the wrong root and `[]` would
    // be the right one.
    expectFailure([&] { ListReader{value}; }, Kind::Format, QStringLiteral("Expected a list"), text);
  }
}

TEST(Json, TypeErrorsNameTheirKeyAndUnknownNamesTheirValue) {
  const Json value = parse(R"({"unread":"3","kind":"channel"})");
  const ObjectReader r(value);
  try {
    r.integer("unread");
    // FAIL returns from the test, so the enumeration half is not tried when this read does not
    // throw.
    FAIL();
  } catch (const json::TypeError& e) {
    EXPECT_EQ(e.key(), QStringLiteral("unread"));
  }
  try {
    r.enumeration("kind", kColorNames);
    FAIL();
  } catch (const ArgumentError& e) {
    // The message is only "Unknown value", so the key and the offending text have to be taken from
    // these two accessors.
    EXPECT_EQ(e.name(), QStringLiteral("kind"));
    EXPECT_EQ(e.value(), QStringLiteral("channel"));
  }
}

// The shape a record codec takes: every key written in order with null for absent optionals,
// then read back field by field.
TEST(Json, RecordWrittenWithNullsReadsBack) {
  // Has two optional fields so that one can be absent and one filled in the same record.
  struct Contact {
    QString id;
    std::optional<QString> username;
    std::optional<qint64> size;
    DateTime createdAt;
    bool blocked;
  };
  const auto write = [](const Contact& c) {
    // A braced list of key and value pairs becomes an object in the order written. `orNull` turns
    // an empty optional into null, so the key stays in the output instead of vanishing.
    return Json{{"id", c.id},
                {"username", json::orNull(c.username)},
                {"size", json::orNull(c.size)},
                {"createdAt", c.createdAt},
                {"blocked", c.blocked}};
  };
  const auto read = [](const Json& value) {
    const ObjectReader r(value);
    // Braced initialisers are evaluated from left to right, so with several bad fields the first
    // one in this order decides the error.
    return Contact{r.string("id"), r.optionalString("username"), r.optionalInteger("size"), r.dateTime("createdAt"),
                   r.boolean("blocked")};
  };

  // The cast comes before the shift because shifting a 32-bit int by 40 is undefined. The result,
  // 1099511627776, also shows that `size` is not squeezed into 32 bits.
  const Contact original{QStringLiteral("c-1"), std::nullopt, qint64(1) << 40,
                         DateTime::utc(2024, 3, 1, 12, 41, 59, 7, 5), true};
  const QByteArray encoded = json::encode(write(original));
  // The last two time arguments, 7 and 5, are milliseconds and microseconds and appear as .007005.
  // The username is present as null.
  EXPECT_EQ(encoded, QByteArrayLiteral(R"({"id":"c-1","username":null,"size":1099511627776,)"
                                       R"("createdAt":"2024-03-01T12:41:59.007005Z","blocked":true})"));
  const Contact back = read(json::decodeObject(encoded));
  EXPECT_EQ(back.id, original.id);
  EXPECT_EQ(back.username, std::nullopt);
  EXPECT_EQ(back.size, original.size);
  EXPECT_EQ(back.createdAt, original.createdAt);
  EXPECT_TRUE(back.blocked);
}

TEST(Json, StringConversionsKeepEveryCharacter) {
  const QString text = QStringLiteral("a") + QChar(0) + QStringLiteral("б\U0001F600");
  const std::string utf8 = json::toStdString(text);
  // The length is given because the constructor would otherwise stop at the NUL and yield just
  // "a". It is 1 + 1 + 2 + 4 = 8 bytes for the letter, the NUL, the Cyrillic letter and the emoji.
  EXPECT_EQ(utf8, std::string("a\0\xD0\xB1\xF0\x9F\x98\x80", 8));
  EXPECT_EQ(json::toQString(utf8), text);
  // Conversion through a `Json` value must keep the same characters as the two direct functions.
  EXPECT_EQ(Json(text).get<QString>(), text);
}

// U+FEFF at the start of a string is text, not a byte-order mark: only the mark in front of the
// whole document is skipped.
TEST(Json, StringsKeepALeadingZeroWidthNoBreakSpace) {
  const QString bom(QChar(0xFEFF));
  // One mark and two, with and without text behind them: a converter that strips a single leading
  // mark fails as surely as one that strips them all.
  for (const QString& text : {bom + QStringLiteral("x"), bom + bom + QStringLiteral("x"), bom, bom + bom}) {
    // The character is invisible in output, so the trace gives the length instead of the text.
    SCOPED_TRACE(text.size());
    EXPECT_EQ(json::toQString(json::toStdString(text)), text);
    // The text serves as a key, as a list element and as a plain value, since each may take its
    // own path through the conversions.
    const QByteArray encoded = json::encode(Json{{json::toStdString(text), Json::array({text})}, {"text", text}});
    // With this mark in front, the input holds both kinds at once: the document's own is dropped
    // and those inside the strings stay.
    const Json decoded = json::decodeObject(QByteArrayLiteral("\xEF\xBB\xBF") + encoded);
    const ObjectReader reader(decoded);
    EXPECT_EQ(reader.string("text"), text);
    EXPECT_EQ(decoded.at("text").get<QString>(), text);
    QStringList keys;
    reader.forEach([&](const QString& key, const Json&) { keys << key; });
    EXPECT_EQ(keys, QStringList({text, QStringLiteral("text")}));
    EXPECT_EQ(reader.list(json::toStdString(text)).strings(), QStringList{text});
  }
}
