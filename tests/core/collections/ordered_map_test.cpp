/*
 * Checks that an ordered map keeps its entries in insertion order through inserts, reassignments,
 * removals and writes through a found pointer. A table of changes runs against the same starting
 * map, and a second test covers lookups of missing keys, duplicate keys, equality and reuse after
 * a clear.
 */
#include "core/collections/ordered_map.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <functional>

using velmo::OrderedMap;

namespace {

using Map = OrderedMap<QString, int>;

std::vector<std::pair<QString, int>> entries(const Map& map) { return {map.begin(), map.end()}; }

QString k(const char* key) { return QString::fromLatin1(key); }

}  // namespace

TEST(OrderedMap, IterationFollowsInsertionOrder) {
  // Every case starts from c=3, a=1, b=2, an order that is sorted neither by key nor by value, so
  // a map that sorted its entries would fail.
  struct Case {
    const char* what;
    std::function<void(Map&)> change;
    std::vector<std::pair<QString, int>> expected;
  } cases[] = {
      {"new keys go to the end", [](Map& m) { m.insert(k("d"), 4); }, {{k("c"), 3}, {k("a"), 1}, {k("b"), 2}, {k("d"), 4}}},
      {"reassigning keeps the place", [](Map& m) { m.insert(k("a"), 10); }, {{k("c"), 3}, {k("a"), 10}, {k("b"), 2}}},
      {"removing and inserting again moves to the end",
       [](Map& m) {
         EXPECT_TRUE(m.remove(k("c")));
         m.insert(k("c"), 30);
       },
       {{k("a"), 1}, {k("b"), 2}, {k("c"), 30}}},
      {"removing from the middle keeps the rest in order and findable",
       [](Map& m) {
         EXPECT_TRUE(m.remove(k("a")));
         // Looks up the neighbours on both sides of the removed entry, since a lookup that relied
         // on old positions would go wrong for b, which moved up.
         EXPECT_EQ(m.valueOr(k("b"), -1), 2);
         EXPECT_EQ(m.valueOr(k("c"), -1), 3);
       },
       {{k("c"), 3}, {k("b"), 2}}},
      {"removing an absent key changes nothing", [](Map& m) { EXPECT_FALSE(m.remove(k("zz"))); },
       {{k("c"), 3}, {k("a"), 1}, {k("b"), 2}}},
      {"writing through find keeps the place", [](Map& m) { *m.find(k("c")) = 33; },
       {{k("c"), 33}, {k("a"), 1}, {k("b"), 2}}},
  };
  for (const auto& c : cases) {
    Map map{{k("c"), 3}, {k("a"), 1}, {k("b"), 2}};
    c.change(map);
    EXPECT_EQ(entries(map), c.expected) << c.what;
    EXPECT_EQ(map.size(), qsizetype(c.expected.size())) << c.what;
    std::vector<QString> keys;
    for (const auto& e : c.expected) keys.push_back(e.first);
    EXPECT_EQ(map.keys(), keys) << c.what;
  }
}

TEST(OrderedMap, LookupsDuplicatesEqualityAndClear) {
  Map map{{k("x"), 1}, {k("y"), 2}, {k("x"), 3}};
  // A repeated key in the initializer acts like a reassignment: x keeps its first place and takes
  // the last value, 3.
  EXPECT_EQ(entries(map), (std::vector<std::pair<QString, int>>{{k("x"), 3}, {k("y"), 2}}));
  EXPECT_TRUE(map.contains(k("y")));
  EXPECT_EQ(map.value(k("y")), 2);
  EXPECT_EQ(map.value(k("nope")), std::nullopt);
  EXPECT_EQ(map.find(k("nope")), nullptr);
  EXPECT_EQ(map.valueOr(k("nope"), 9), 9);

  // Equality looks at order too.
  EXPECT_EQ((Map{{k("a"), 1}, {k("b"), 2}}), (Map{{k("a"), 1}, {k("b"), 2}}));
  EXPECT_FALSE((Map{{k("a"), 1}, {k("b"), 2}}) == (Map{{k("b"), 2}, {k("a"), 1}}));

  map.clear();
  EXPECT_TRUE(map.isEmpty());
  EXPECT_FALSE(map.contains(k("x")));
  map.insert(k("y"), 5);
  // The key y was in the map before the clear; it returns as the only entry, with nothing left of
  // its old place or value.
  EXPECT_EQ(entries(map), (std::vector<std::pair<QString, int>>{{k("y"), 5}}));
}
