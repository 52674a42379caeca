#pragma once

#include "features/chats/domain/enum_names.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::chats {

enum class GroupRole { owner, administrator, member };

template <>
struct EnumNames<GroupRole> {
  static constexpr std::array<const char*, 3> names = {"owner", "administrator", "member"};
};

// The current user's member id in every group.
inline const QString kSelfMemberId = QStringLiteral("self");

struct GroupMember {
  QString id{};
  GroupRole role = GroupRole::member;

  friend bool operator==(const GroupMember&, const GroupMember&) = default;
};

class ChatGroup;
using ChatGroupPtr = std::shared_ptr<const ChatGroup>;

// A group chat's title, description and members. Compared by identity.
class ChatGroup {
 public:
  ChatGroup(QString chatId, QString title, QString description, QList<GroupMember> members);
  static ChatGroupPtr create(QString chatId, QString title, QString description, QList<GroupMember> members);

  const QString& chatId() const { return _chatId; }
  const QString& title() const { return _title; }
  const QString& description() const { return _description; }
  const QList<GroupMember>& members() const { return _members; }

  // The role of the first member with this id, or none.
  std::optional<GroupRole> roleOf(const QString& memberId) const;

 private:
  QString _chatId;
  QString _title;
  QString _description;
  QList<GroupMember> _members;
};

class ContactProfile;
using ContactProfilePtr = std::shared_ptr<const ContactProfile>;

// One contact of the directory. Compared by identity.
class ContactProfile {
 public:
  struct Fields {
    QString id{};
    QString name{};
    std::optional<QString> username{};
    std::optional<QString> phone{};
    std::optional<QString> email{};
    bool blocked = false;
  };

  explicit ContactProfile(Fields fields) : _fields(std::move(fields)) {}
  static ContactProfilePtr create(Fields fields);

  const QString& id() const { return _fields.id; }
  const QString& name() const { return _fields.name; }
  const std::optional<QString>& username() const { return _fields.username; }
  const std::optional<QString>& phone() const { return _fields.phone; }
  const std::optional<QString>& email() const { return _fields.email; }
  bool blocked() const { return _fields.blocked; }
  const Fields& fields() const { return _fields; }

  // The first code points of the first two words of the name, upper-cased ("" for an empty name).
  QString initials() const;

 private:
  Fields _fields;
};

}  // namespace velmo::chats
