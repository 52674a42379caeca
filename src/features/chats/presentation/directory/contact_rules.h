#pragma once

// The rules the contacts page and the contact form decide by: the search match, the id of a new
// contact, the length counters and the profile a form saves.

#include "core/time/date_time.h"
#include "features/chats/domain/directory_records.h"

#include <QList>
#include <QString>

namespace velmo::chats {

struct ContactRules {
  static constexpr int nameLimit = 100;
  static constexpr int nameCounterFrom = 81;
  static constexpr int usernameLimit = 32;
  static constexpr int usernameCounterFrom = 27;

  // The field's text trimmed and case-folded (text::foldCase): what the search compares with.
  static QString searchQuery(const QString& text);
  // The contact's name, user name, phone and e-mail joined by single spaces (an absent value as
  // the empty text), case-folded, contain `query` (already a searchQuery). "" matches everything.
  static bool matchesSearch(const ContactProfile& contact, const QString& query);
  // "81/100" once `length` reaches `from`, else "".
  static QString counterText(int length, int limit, int from);
  // "contact-" + `micros`, or + the next value above it that no contact in `existing` holds: the
  // directory replaces a contact of the same id, so a taken id would overwrite someone.
  static QString newContactId(qint64 micros, const QList<ContactProfilePtr>& existing);
  // The same over the clock's strictly increasing microseconds.
  static QString newContactId(const Clock& clock, const QList<ContactProfilePtr>& existing);
  // What the form saves: the name trimmed, the user name trimmed (none when empty), the phone,
  // e-mail and blocked flag of `edited` (none, none and false for a new contact).
  static ContactProfilePtr formProfile(const QString& id, const ContactProfilePtr& edited, const QString& name,
                                       const QString& username);
  // A copy of `contact` with `blocked` inverted.
  static ContactProfilePtr toggledBlocked(const ContactProfile& contact);
};

}  // namespace velmo::chats
