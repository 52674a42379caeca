#pragma once

#include <QList>
#include <QString>

#include "core/collections/ordered_map.h"
#include "core/time/date_time.h"
#include "features/chats/domain/chat_summary.h"
#include "features/chats/domain/workspace_transaction.h"

namespace velmo::chats {

// The built-in demonstration content: three contacts, ten chats and their histories, timed
// relative to the history day so that the chat list always looks recent and never shows a time in
// the future. The texts are Russian and shown as they are in both languages of the interface.
class ChatFixtures {
 public:
  // The history day of the clock's current time.
  explicit ChatFixtures(const Clock& clock) : ChatFixtures(historyDayFor(clock.now())) {}
  explicit ChatFixtures(DateTime historyDay);

  // The UTC midnight of the current UTC date, or of the day before when 12:42 (the newest
  // demonstration message) has not come yet today.
  static DateTime historyDayFor(DateTime now);

  DateTime historyDay() const { return _historyDay; }
  // The history day plus hours and minutes, minus whole days.
  DateTime at(int hour, int minute, int daysEarlier = 0) const;

  const QList<ChatSummaryPtr>& contacts() const { return _contacts; }
  const QList<ChatSummaryPtr>& chats() const { return _chats; }
  // Chat id → history, newest first.
  const OrderedMap<QString, MessageHistory>& messages() const { return _messages; }

 private:
  DateTime _historyDay;
  QList<ChatSummaryPtr> _contacts;
  QList<ChatSummaryPtr> _chats;
  OrderedMap<QString, MessageHistory> _messages;
};

}  // namespace velmo::chats
