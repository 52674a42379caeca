#pragma once

#include "core/time/date_time.h"

#include <QString>
#include <QTimeZone>

#include <memory>

class QObject;

namespace velmo {
class Clock;
namespace l10n {
class AppLocalizations;
}
}  // namespace velmo

namespace velmo::chats {

class MessageDateTime;

// The message labels of one screen: its catalogue, the chat clock and the local zone of the root
// scope. Without a scope or an engine (tests of pure rules) English, the system clock and UTC.
class ChatDateTexts {
 public:
  ChatDateTexts(const l10n::AppLocalizations* catalogue, std::shared_ptr<const Clock> clock, QTimeZone zone);
  static ChatDateTexts forObject(const QObject* object);

  QString messageTime(DateTime instant) const;
  QString messageDate(DateTime instant) const;
  // The time of a chat row: "Hm" today, "Yesterday", else "MMMd".
  QString chatRowTime(DateTime instant) const;
  // The shown text of a date atom in a message, relative ones against the chat clock.
  QString dateAtom(const MessageDateTime& date) const;
  // Both instants on the same local calendar day.
  bool sameLocalDay(DateTime a, DateTime b) const;
  const QTimeZone& zone() const { return _zone; }

 private:
  const l10n::AppLocalizations* _catalogue;
  std::shared_ptr<const Clock> _clock;
  QTimeZone _zone;
};

}  // namespace velmo::chats
