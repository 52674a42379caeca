/*
 * Pins down the demonstration data that ChatFixtures builds for a given day and checks how
 * MockChatRepository presents it. The first three tests question the fixtures directly: which day
 * the histories fall on, what the contacts and chat rows contain, and how each history is built up
 * to its newest message. The last two go through the engine with a FakeClock, where unread counts
 * and latest-message fields are worked out from those same histories. The expected times hang on
 * one moment, 12:42 on the history day, when the newest message of the first chat was written.
 */
#include "features/chats/data/demo_chats.h"

#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "features/chats/data/mock_chat_repository.h"

using namespace velmo;
using namespace velmo::chats;
using namespace velmo::chats::test;

namespace {

// The day switches at exactly 12:42. One microsecond earlier gives the previous day, which is 29
// February because 2024 is a leap year, and 12:42:00 itself already gives the current day.
TEST(ChatFixtures, HistoryDayNeverPutsAMessageInTheFuture) {
  struct Case {
    DateTime now;
    DateTime day;
  } const cases[] = {
      {DateTime::utc(2024, 3, 1, 12, 41, 59, 999, 999), DateTime::utc(2024, 2, 29)},
      {DateTime::utc(2024, 3, 1, 12, 42), DateTime::utc(2024, 3, 1)},
      {DateTime::utc(2024, 3, 1, 0, 0), DateTime::utc(2024, 2, 29)},
      {DateTime::utc(2024, 3, 1, 23, 59, 59), DateTime::utc(2024, 3, 1)},
  };
  for (const Case& c : cases) {
    // The static function and an instance built from a clock must agree, so both are checked with
    // the same moment.
    EXPECT_EQ(ChatFixtures::historyDayFor(c.now), c.day) << c.now.toIso8601().toStdString();
    FakeClock clock(c.now);
    const ChatFixtures fixtures(clock);
    EXPECT_EQ(fixtures.historyDay(), c.day);
    // Histories run newest first, so first() is the message closest to now. It is stamped 12:42 on
    // the history day, so choosing today at 00:00 would place it more than twelve hours ahead.
    EXPECT_LE(fixtures.messages().value("irva")->first()->createdAt(), c.now);
  }
}

// Built from a date instead of a clock, the fixtures use that date as the history day, although
// its time of day is midnight.
TEST(ChatFixtures, ContactsAndChatsAreTheDemonstrationSet) {
  const ChatFixtures fixtures(DateTime::utc(2024, 3, 1));
  const QString day = "2024-03-01T";
  QStringList contacts;
  for (const ChatSummaryPtr& c : fixtures.contacts()) contacts.append(describe(*c));
  // Contact rows have an empty preview and the midnight that starts the history day, whereas the
  // chat rows below have the time of a message.
  EXPECT_EQ(contacts, (QStringList{
                          u(u"irva|Ирва Кравина|ИК||-||-|-|-|") + day +
                              "00:00:00.000Z|direct|0||@irva.kr|assets/illustrations/avatar-irva.svg|-",
                          u(u"tarvin|Тарвин|Т||-||-|-|-|") + day + "00:00:00.000Z|direct|0||@tarvin|-|-",
                          u(u"nelya|Нела Зорина|НЗ||-||-|-|-|") + day + "00:00:00.000Z|direct|0||@nelya|-|-",
                      }));

  QStringList chats;
  for (const ChatSummaryPtr& c : fixtures.chats()) chats.append(describe(*c));
  // Columns between the preview and the time, which are identical in all ten chat rows.
  const QString none = "|-||-|-|-|";
  // The rows run from newest to oldest. The last three lie before the history day: one day back
  // for family, and three days back for books and travel, which from 1 March 2024 is 27 February.
  EXPECT_EQ(
      chats,
      (QStringList{
          u(u"irva|Ирва Кравина|ИК|Тогда в субботу? 🌿") + none + day +
              u(u"12:42:00.000Z|direct|0|P|@irva.kr|assets/illustrations/avatar-irva.svg|Встречаемся в 10:30 у "
                u"кофейни"),
          u(u"team|Команда Velmo|V|Тарен: Выложил новый прототип") + none + day + "12:38:00.000Z|group|3|W|-|-|-",
          u(u"tarvin|Тарвин|Т|Давай обсудим завтра") + none + day + "12:21:00.000Z|direct|1||@tarvin|-|-",
          u(u"weekend|Выходные|В|Вы: Забронировал столик") + none + day + "11:56:00.000Z|group|0|M|-|-|-",
          u(u"design|Дизайн-разбор|Д|Сиана: Мне нравится второй") + none + day + "11:32:00.000Z|group|12|W|-|-|-",
          u(u"saved|Избранное||Идеи для выходных") + none + day + "10:48:00.000Z|saved|0||-|-|-",
          u(u"nelya|Нела Зорина|НЗ|Спасибо! 💚") + none + day + "10:15:00.000Z|direct|0||@nelya|-|-",
          u(u"family|Семья|С|Хорошего дня!") + none + "2024-02-29T18:15:00.000Z|group|2||-|-|-",
          u(u"books|Книжный клуб|К|Следующая встреча в среду") + none + "2024-02-27T16:20:00.000Z|group|0|A|-|-|-",
          u(u"travel|Поездка|П|Маршрут сохранён") + none + "2024-02-27T14:10:00.000Z|group|0|A|-|-|-",
      }));
}

TEST(ChatFixtures, HistoriesEndWithThePreviewedMessage) {
  const ChatFixtures fixtures(DateTime::utc(2024, 3, 1));
  struct Case {
    QString chat;
    QString directions;   // oldest first: i incoming, o outgoing
    QStringList senders;  // oldest first, "-" for none
    QString newest;
    DateTime newestAt;
  } const cases[] = {
      {"irva", "ioioioioioioioioioiooi", {}, u(u"Тогда в субботу? 🌿"), DateTime::utc(2024, 3, 1, 12, 42)},
      {"team", "ioi", {u(u"Мирна"), "-", u(u"Тарен")}, u(u"Выложил новый прототип"), DateTime::utc(2024, 3, 1, 12, 38)},
      {"tarvin", "oi", {"-", "-"}, u(u"Давай обсудим завтра"), DateTime::utc(2024, 3, 1, 12, 21)},
      {"weekend", "io", {u(u"Ирва"), "-"}, u(u"Забронировал столик"), DateTime::utc(2024, 3, 1, 11, 56)},
      {"design", "ii", {u(u"Тарен"), u(u"Сиана")}, u(u"Мне нравится второй"), DateTime::utc(2024, 3, 1, 11, 32)},
      {"saved", "o", {"-"}, u(u"Идеи для выходных"), DateTime::utc(2024, 3, 1, 10, 48)},
      {"nelya", "oi", {"-", "-"}, u(u"Спасибо! 💚"), DateTime::utc(2024, 3, 1, 10, 15)},
      {"family", "oi", {"-", u(u"Мама")}, u(u"Хорошего дня!"), DateTime::utc(2024, 2, 29, 18, 15)},
      {"books", "i", {u(u"Юста")}, u(u"Следующая встреча в среду"), DateTime::utc(2024, 2, 27, 16, 20)},
      {"travel", "i", {u(u"Тимар")}, u(u"Маршрут сохранён"), DateTime::utc(2024, 2, 27, 14, 10)},
  };
  // Compares the keys as a sequence, so the history map must keep the order of the chat list and
  // not sort its keys.
  EXPECT_EQ(fixtures.messages().keys(), (std::vector<QString>{"irva", "team", "tarvin", "weekend", "design", "saved",
                                                              "nelya", "family", "books", "travel"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chat.toStdString());
    const MessageHistory history = fixtures.messages().value(c.chat).value();
    const qsizetype n = history.size();
    QString directions;
    QStringList senders;
    // Index 0 is the newest message, so the walk starts at the back and entry counts from the
    // oldest. With three messages, i = 2 is entry 0 and i = 0 is entry 2, which matches the number
    // at the end of the id.
    for (qsizetype i = n - 1; i >= 0; --i) {
      const ChatMessage& m = *history[i];
      const qsizetype entry = n - 1 - i;
      EXPECT_EQ(m.id(), c.chat + "-example-" + QString::number(entry));
      EXPECT_EQ(m.chatId(), c.chat);
      // Messages are one minute apart and end at newestAt. The three of team therefore fall at
      // 12:36, 12:37 and 12:38.
      EXPECT_EQ(m.createdAt(), c.newestAt.addSeconds(-60 * (n - 1 - entry)));
      EXPECT_EQ(m.status(), ChatMessageStatus::local);
      EXPECT_TRUE(m.formattedText().entities().isEmpty() && !m.attachment() && m.reactions().isEmpty() &&
                  !m.replyTo() && !m.forwardedFrom());
      EXPECT_FALSE(m.text().isEmpty());
      directions += m.outgoing() ? 'o' : 'i';
      senders.append(opt(m.senderName()));
    }
    if (c.chat == "irva") {
      EXPECT_EQ(n, 24);
      // One incoming message, ten pairs of reply and answer, then two outgoing and one incoming: 1
      // + 20 + 3 = 24. With 23 steps of a minute before 12:42, the oldest is at 12:19.
      EXPECT_EQ(directions, "i" + QString("oi").repeated(10) + "ooi");
      EXPECT_EQ(history.last()->createdAt(), DateTime::utc(2024, 3, 1, 12, 19));
    } else {
      EXPECT_EQ(directions, c.directions);
      EXPECT_EQ(senders, c.senders);
    }
    // The message text has no sender prefix. In group chats the row's preview adds one, so this is
    // compared with the bare text.
    EXPECT_EQ(history.first()->text(), c.newest);
  }
}

TEST(ChatFixtures, EngineSeedsContactsAlwaysAndChatsOnlyWithExamples) {
  FakeClock clock(DateTime::utc(2024, 3, 1, 12, 42));
  // Without examples the engine still offers the three contacts, but no chats, groups or
  // histories.
  MockChatRepository empty(u(u"Вы"), false, clock);
  EXPECT_TRUE(await(empty.loadChats()).isEmpty());
  EXPECT_EQ(await(empty.loadContacts()).size(), 3);
  EXPECT_EQ(empty.contacts().size(), 3);
  EXPECT_FALSE(await(empty.loadGroup("team")));
  EXPECT_TRUE(empty.exportArchive().groups.isEmpty());

  MockChatRepository demo(u(u"Вы"), true, clock);
  // QMap sorts by key, so the order of the list is recorded separately before the chats go into
  // the map for lookup.
  QStringList order;
  QMap<QString, ChatSummaryPtr> byId;
  for (const ChatSummaryPtr& c : await(demo.loadChats())) {
    order.append(c->id());
    byId.insert(c->id(), c);
  }
  EXPECT_EQ(order, (QStringList{"irva", "team", "tarvin", "weekend", "design", "saved", "nelya", "family", "books",
                                "travel"}));
  for (const QString id : {"team", "weekend", "design", "family", "books", "travel"}) {
    const ChatGroupPtr group = await(demo.loadGroup(id));
    // Stops the test here if the group is absent, since the next line dereferences it.
    ASSERT_TRUE(group) << id.toStdString();
    EXPECT_EQ(describe(*group), id + "|" + byId[id]->name() + "||self:owner,irva:member,tarvin:member,nelya:member");
  }
  EXPECT_EQ(demo.exportArchive().groups.size(), 6);

  // The fixed previews stay; the latest-message fields follow the histories; the stored unread
  // counts are met as far as the histories have incoming messages.
  struct Expected {
    QString id;
    int unread;
    QString latest;
    bool outgoing;
  } const expected[] = {
      {"irva", 0, "irva-example-23", false},    {"team", 2, "team-example-2", false},
      {"tarvin", 1, "tarvin-example-1", false}, {"design", 2, "design-example-1", false},
      {"family", 1, "family-example-1", false}, {"weekend", 0, "weekend-example-1", true},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id.toStdString());
    const ChatSummaryPtr chat = byId[e.id];
    EXPECT_EQ(chat->unread(), e.unread);
    EXPECT_EQ(chat->latestMessageId(), e.latest);
    EXPECT_EQ(chat->latestMessageOutgoing(), e.outgoing);
    EXPECT_EQ(chat->latestMessageStatus(), ChatMessageStatus::local);
    // The read position is loaded separately from the chat row, and the two must report the same
    // count.
    EXPECT_EQ(await(demo.loadReadPosition(e.id)).unreadCount, e.unread);
  }
  EXPECT_EQ(byId["team"]->preview(), u(u"Тарен: Выложил новый прототип"));
  EXPECT_EQ(byId["weekend"]->preview(), u(u"Вы: Забронировал столик"));
  EXPECT_EQ(byId["irva"]->updatedAt(), DateTime::utc(2024, 3, 1, 12, 42));
}

// One second separates the cases, yet the whole history moves by a day. The engine has to take the
// day from the clock it was given.
TEST(ChatFixtures, EngineFollowsTheClockAcrossTwelveFortyTwo) {
  struct Case {
    DateTime now;
    DateTime newest;
  } const cases[] = {
      {DateTime::utc(2024, 3, 1, 12, 41, 59), DateTime::utc(2024, 2, 29, 12, 42)},
      {DateTime::utc(2024, 3, 1, 12, 42, 0), DateTime::utc(2024, 3, 1, 12, 42)},
  };
  for (const Case& c : cases) {
    FakeClock clock(c.now);
    MockChatRepository engine(u(u"Вы"), true, clock);
    // The limit of 30 exceeds the 24 messages, so one page holds the entire history and its last
    // entry is the oldest message.
    const MessagePage page = await(engine.loadMessages("irva", std::nullopt, 30));
    ASSERT_EQ(page.messages.size(), 24);
    EXPECT_EQ(page.messages.first()->createdAt(), c.newest);
    EXPECT_EQ(page.messages.first()->id(), "irva-example-23");
    EXPECT_EQ(page.messages.last()->createdAt(), c.newest.addSeconds(-23 * 60));
    EXPECT_EQ(await(engine.loadChats()).first()->updatedAt(), c.newest);
  }
}

}  // namespace
