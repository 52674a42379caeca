/*
 * Holds the decisions behind contact search, length counters, new ids and the saved profile.
 * Search text and contact text go through the same case fold, which is what makes them comparable.
 * Profiles are not changed in place: both builders fill a set of fields and create a new profile
 * from it.
 */
#include "features/chats/presentation/directory/contact_rules.h"

#include "core/text/case_fold.h"
#include "core/text/text.h"

#include <QSet>

namespace velmo::chats {

QString ContactRules::searchQuery(const QString& field) { return text::foldCase(text::trimmed(field)); }

bool ContactRules::matchesSearch(const ContactProfile& contact, const QString& query) {
  if (query.isEmpty()) return true;
  // Joining lets one query span neighbouring values: the name "Ann" with the username "lee7" is
  // found by "ann lee7".
  const QString joined = QStringList{contact.name(), contact.username().value_or(QString()),
                                     contact.phone().value_or(QString()), contact.email().value_or(QString())}
                             .join(u' ');
  return text::foldCase(joined).contains(query);
}

QString ContactRules::counterText(int length, int limit, int from) {
  if (length < from) return {};
  return QString::number(length) + u'/' + QString::number(limit);
}

QString ContactRules::newContactId(qint64 micros, const QList<ContactProfilePtr>& existing) {
  QSet<QString> taken;
  for (const ContactProfilePtr& contact : existing) {
    if (contact) taken.insert(contact->id());
  }
  const QString prefix = QStringLiteral("contact-");
  // With contact-5 and contact-6 taken, micros 5 is tried first, then 6, and contact-7 is
  // returned.
  QString id = prefix + QString::number(micros);
  while (taken.contains(id)) id = prefix + QString::number(++micros);
  return id;
}

QString ContactRules::newContactId(const Clock& clock, const QList<ContactProfilePtr>& existing) {
  return newContactId(nextMicrosecondId(clock), existing);
}

ContactProfilePtr ContactRules::formProfile(const QString& id, const ContactProfilePtr& edited, const QString& name,
                                            const QString& username) {
  ContactProfile::Fields fields;
  fields.id = id;
  fields.name = name.trimmed();
  const QString trimmedUsername = username.trimmed();
  if (!trimmedUsername.isEmpty()) fields.username = trimmedUsername;
  // The form has no input for these three, so without the copy an edit would drop them.
  if (edited) {
    fields.phone = edited->phone();
    fields.email = edited->email();
    fields.blocked = edited->blocked();
  }
  return ContactProfile::create(std::move(fields));
}

ContactProfilePtr ContactRules::toggledBlocked(const ContactProfile& contact) {
  // Starts from a full copy of the fields, so whatever else the profile holds is carried over.
  ContactProfile::Fields fields = contact.fields();
  fields.blocked = !fields.blocked;
  return ContactProfile::create(std::move(fields));
}

}  // namespace velmo::chats
