/*
 * Builds, searches and sizes the list from which group members are picked, and names their roles.
 * The functions keep no state: the result of choices is meant to be passed to filtered with the
 * typed query, and an empty query gives the same list back.
 */
#include "features/chats/presentation/directory/group_member_choices.h"

#include "core/text/case_fold.h"
#include "core/text/text.h"

#include "l10n/app_localizations.h"

#include <algorithm>

namespace velmo::chats {

QString groupRoleLabel(GroupRole role, const l10n::AppLocalizations& catalogue) {
  switch (role) {
    case GroupRole::owner:
      return catalogue.text(QStringLiteral("Owner"), QStringLiteral("Владелец"));
    case GroupRole::administrator:
      return catalogue.text(QStringLiteral("Administrator"), QStringLiteral("Администратор"));
    case GroupRole::member:
      break;
  }
  return catalogue.text(QStringLiteral("Member"), QStringLiteral("Участник"));
}

QList<ContactProfilePtr> GroupMemberChoices::choices(const QList<ContactProfilePtr>& contacts,
                                                     const GroupMemberMap& members) {
  OrderedMap<QString, ContactProfilePtr> byId;
  for (const ContactProfilePtr& contact : contacts) {
    if (!contact) continue;
    // A blocked contact who is already a member stays, otherwise the loop below would replace it
    // with a nameless entry.
    if (contact->blocked() && !members.contains(contact->id())) continue;
    byId.insert(contact->id(), contact);
  }
  for (const auto& [id, role] : members) {
    if (id == kSelfMemberId || byId.contains(id)) continue;
    byId.insert(id, ContactProfile::create({.id = id, .name = id}));
  }
  QList<ContactProfilePtr> out;
  for (const auto& [id, contact] : byId) out << contact;
  return out;
}

QList<ContactProfilePtr> GroupMemberChoices::filtered(const QList<ContactProfilePtr>& choices, const QString& query) {
  const QString needle = text::foldCase(text::trimmed(query));
  if (needle.isEmpty()) return choices;
  QList<ContactProfilePtr> out;
  for (const ContactProfilePtr& choice : choices) {
    // Name and username are joined by a space, so a query may span both: "lee al" finds the name
    // "Ann Lee" with username "alee".
    const QString folded = text::foldCase(choice->name() + u' ' + choice->username().value_or(QString()));
    if (folded.contains(needle)) out << choice;
  }
  return out;
}

double GroupMemberChoices::listHeight(double screenHeight, double bottomInset) {
  // For example, 800 with an inset of 300 gives 175, while 1000 without one gives 350 and is cut
  // to 320.
  return std::clamp((screenHeight - bottomInset) * 0.35, 120.0, 320.0);
}

}  // namespace velmo::chats
