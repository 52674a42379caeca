#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "core/collections/ordered_map.h"
#include "core/time/date_time.h"
#include "features/chats/domain/chat_summary.h"
#include "features/chats/domain/directory_records.h"

namespace velmo::chats {

// The contacts and the groups of the group chats, with the rules for contacts, for creating
// groups and for editing them by role. It works on the engine's chat map (shared, not owned), so
// that saving a contact renames its chat, creating a group creates its chat and leaving a group
// removes it. Every check runs before anything changes; failures throw ChatFailureError.
//
// Lengths count UTF-16 code units of the value as passed; "blank" means empty after trimming.
class LocalDirectoryStore {
 public:
  static constexpr qsizetype kMaxNameLength = 100;  // contact names and group titles
  static constexpr qsizetype kMaxUsernameLength = 32;
  static constexpr qsizetype kMaxPhoneLength = 40;
  static constexpr qsizetype kMaxEmailLength = 254;
  static constexpr qsizetype kMaxDescriptionLength = 500;

  // The seed summaries become the first contacts; their picture assets stay known for good.
  LocalDirectoryStore(OrderedMap<QString, ChatSummaryPtr>& chats, const QList<ChatSummaryPtr>& seed,
                      const Clock& clock);

  // One summary per contact, in contact order, as the contact list shows it.
  QList<ChatSummaryPtr> contacts() const;
  // The summary of one contact, or null.
  ChatSummaryPtr contactSummary(const QString& contactId) const;

  // invalidMessage: blank id, the id "self", blank name, or a field over its length.
  void saveContact(const ContactProfilePtr& profile);
  // invalidMessage: blank or over-long title, no members, or a member that is not a contact.
  ChatSummaryPtr createGroup(const QString& title, const QList<QString>& memberIds);
  // notFound: no such group or no chat of it; forbidden: the user is neither owner nor
  // administrator, or an administrator touched an owner or administrator; invalidMessage: the
  // shape of the new group.
  void updateGroup(const ChatGroupPtr& group);
  // notFound: no such group; forbidden: an owner who is not the last member.
  void leaveGroup(const QString& chatId);
  // Every group chat gets a group of the user as owner and the first three contacts as members.
  void seedGroups();

  const OrderedMap<QString, ContactProfilePtr>& contactMap() const { return _contacts; }
  const OrderedMap<QString, ChatGroupPtr>& groupMap() const { return _groups; }
  void setContacts(OrderedMap<QString, ContactProfilePtr> contacts) { _contacts = std::move(contacts); }
  void setGroups(OrderedMap<QString, ChatGroupPtr> groups) { _groups = std::move(groups); }
  ContactProfilePtr contact(const QString& contactId) const { return _contacts.valueOr(contactId, nullptr); }
  ChatGroupPtr group(const QString& chatId) const { return _groups.valueOr(chatId, nullptr); }
  void removeContact(const QString& contactId) { _contacts.remove(contactId); }
  void removeGroup(const QString& chatId) { _groups.remove(chatId); }

 private:
  OrderedMap<QString, ChatSummaryPtr>& _chats;
  const Clock& _clock;
  OrderedMap<QString, ContactProfilePtr> _contacts;
  OrderedMap<QString, ChatGroupPtr> _groups;
  QHash<QString, std::optional<QString>> _images;  // seeded contact id → picture asset
};

}  // namespace velmo::chats
