/*
 * Builds the group and contact records, handed out by the create functions as shared pointers to
 * const, so a change to a group or contact means creating a new record.
 */
#include "features/chats/domain/directory_records.h"

#include "core/text/text.h"

namespace velmo::chats {

ChatGroup::ChatGroup(QString chatId, QString title, QString description, QList<GroupMember> members)
    : _chatId(std::move(chatId)),
      _title(std::move(title)),
      _description(std::move(description)),
      _members(std::move(members)) {}

ChatGroupPtr ChatGroup::create(QString chatId, QString title, QString description, QList<GroupMember> members) {
  return std::make_shared<const ChatGroup>(std::move(chatId), std::move(title), std::move(description),
                                           std::move(members));
}

std::optional<GroupRole> ChatGroup::roleOf(const QString& memberId) const {
  // Nothing here rejects duplicate ids, so list order decides: with "a" as owner and later "a" as
  // member, the answer is owner.
  for (const GroupMember& member : _members) {
    if (member.id == memberId) return member.role;
  }
  return std::nullopt;
}

ContactProfilePtr ContactProfile::create(Fields fields) {
  return std::make_shared<const ContactProfile>(std::move(fields));
}

QString ContactProfile::initials() const { return text::initials(_fields.name); }

}  // namespace velmo::chats
