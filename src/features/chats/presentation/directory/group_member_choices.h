#pragma once

#include "features/chats/domain/directory_records.h"
#include "features/chats/domain/group_editor_rules.h"

#include <QList>
#include <QString>

namespace velmo::l10n {
class AppLocalizations;
}

namespace velmo::chats {

// "Owner", "Administrator", "Member" in the catalogue's language.
QString groupRoleLabel(GroupRole role, const l10n::AppLocalizations& catalogue);

// What the member picker offers and how it lays them out.
struct GroupMemberChoices {
  // The contacts in directory order, without a blocked one that is no member, then a stand-in
  // (named by its id) for every member other than "self" that is no contact any more.
  static QList<ContactProfilePtr> choices(const QList<ContactProfilePtr>& contacts, const GroupMemberMap& members);
  // Those whose "name username" contains the trimmed query, ignoring case (text::foldCase).
  static QList<ContactProfilePtr> filtered(const QList<ContactProfilePtr>& choices, const QString& query);
  // Whether the choices sit in a scrolling list of bounded height (else a plain column that the
  // page scrolls): always on desktop, on mobile above 20 choices.
  static bool bounded(bool desktop, qsizetype count) { return desktop || count > 20; }
  // The bounded list's greatest height: 35 % of the screen above the keyboard, within 120..320.
  static double listHeight(double screenHeight, double bottomInset);
};

}  // namespace velmo::chats
