#include "features/chats/data/local_directory_store.h"

#include <QSet>

#include "core/text/text.h"
#include "features/chats/domain/chat_failure.h"

namespace velmo::chats {
namespace {

bool longer(const std::optional<QString>& value, qsizetype limit) { return value && value->size() > limit; }

bool isLeading(GroupRole role) { return role == GroupRole::owner || role == GroupRole::administrator; }

}  // namespace

LocalDirectoryStore::LocalDirectoryStore(OrderedMap<QString, ChatSummaryPtr>& chats, const QList<ChatSummaryPtr>& seed,
                                         const Clock& clock)
    : _chats(chats), _clock(clock) {
  for (const ChatSummaryPtr& summary : seed) {
    ContactProfile::Fields fields;
    fields.id = summary->id();
    fields.name = summary->name();
    fields.username = summary->username();
    _contacts.insert(summary->id(), ContactProfile::create(std::move(fields)));
  }
  for (const ChatSummaryPtr& summary : seed) _images.insert(summary->id(), summary->imageAsset());
}

ChatSummaryPtr LocalDirectoryStore::contactSummary(const QString& contactId) const {
  const ContactProfilePtr contact = _contacts.valueOr(contactId, nullptr);
  if (!contact) return nullptr;
  ChatSummary::Fields fields;
  fields.id = contact->id();
  fields.initials = contact->initials();
  fields.name = contact->name();
  fields.updatedAt = DateTime::fromMicrosecondsSinceEpoch(0);
  fields.username = contact->username();
  fields.imageAsset = _images.value(contact->id());
  return ChatSummary::create(std::move(fields));
}

QList<ChatSummaryPtr> LocalDirectoryStore::contacts() const {
  QList<ChatSummaryPtr> summaries;
  summaries.reserve(_contacts.size());
  for (const auto& [id, contact] : _contacts) summaries.append(contactSummary(id));
  return summaries;
}

void LocalDirectoryStore::saveContact(const ContactProfilePtr& profile) {
  if (!profile || text::isBlank(profile->id()) || profile->id() == kSelfMemberId || text::isBlank(profile->name()) ||
      profile->name().size() > kMaxNameLength || longer(profile->username(), kMaxUsernameLength) ||
      longer(profile->phone(), kMaxPhoneLength) || longer(profile->email(), kMaxEmailLength)) {
    throwChatFailure(ChatFailure::invalidMessage);
  }
  _contacts.insert(profile->id(), profile);
  const ChatSummaryPtr* chat = _chats.find(profile->id());
  if (chat && ((*chat)->name() != profile->name() || (*chat)->initials() != profile->initials())) {
    ChatSummary::Changes changes;
    changes.name = profile->name();
    changes.initials = profile->initials();
    _chats.insert(profile->id(), (*chat)->copyWith(changes));
  }
}

ChatSummaryPtr LocalDirectoryStore::createGroup(const QString& title, const QList<QString>& memberIds) {
  QList<QString> members;
  for (const QString& id : memberIds) {
    if (!members.contains(id)) members.append(id);
  }
  if (text::isBlank(title) || title.size() > kMaxNameLength || members.isEmpty()) throwChatFailure(ChatFailure::invalidMessage);
  for (const QString& id : std::as_const(members)) {
    if (!_contacts.contains(id)) throwChatFailure(ChatFailure::invalidMessage);
  }

  // Ids come from the process-wide increasing microsecond source, so two groups made within one
  // microsecond differ; a chat restored with an id from a clock that ran ahead is never replaced.
  QString chatId;
  do {
    chatId = QStringLiteral("group-") + QString::number(nextMicrosecondId(_clock));
  } while (_chats.contains(chatId) || _groups.contains(chatId));

  const QString trimmedTitle = text::trimmed(title);
  ChatSummary::Fields fields;
  fields.id = chatId;
  fields.initials = text::initials(title);
  fields.name = trimmedTitle;
  fields.updatedAt = _clock.now();
  fields.kind = ChatKind::group;
  ChatSummaryPtr chat = ChatSummary::create(std::move(fields));
  _chats.insert(chatId, chat);

  QList<GroupMember> groupMembers{GroupMember{kSelfMemberId, GroupRole::owner}};
  for (const QString& id : std::as_const(members)) groupMembers.append(GroupMember{id, GroupRole::member});
  _groups.insert(chatId, ChatGroup::create(chatId, trimmedTitle, QString(), std::move(groupMembers)));
  return chat;
}

void LocalDirectoryStore::updateGroup(const ChatGroupPtr& group) {
  if (!group) throwChatFailure(ChatFailure::invalidMessage);
  const ChatGroupPtr stored = _groups.valueOr(group->chatId(), nullptr);
  if (!stored) throwChatFailure(ChatFailure::notFound);

  const std::optional<GroupRole> role = stored->roleOf(kSelfMemberId);
  if (!role || *role == GroupRole::member) throwChatFailure(ChatFailure::forbidden);

  if (text::isBlank(group->title()) || group->title().size() > kMaxNameLength ||
      group->description().size() > kMaxDescriptionLength) {
    throwChatFailure(ChatFailure::invalidMessage);
  }
  QSet<QString> ids;
  int owners = 0;
  for (const GroupMember& member : group->members()) {
    if (ids.contains(member.id)) throwChatFailure(ChatFailure::invalidMessage);
    ids.insert(member.id);
    if (member.role == GroupRole::owner) ++owners;
  }
  if (owners != 1 || !ids.contains(kSelfMemberId)) throwChatFailure(ChatFailure::invalidMessage);
  for (const GroupMember& member : group->members()) {
    if (member.id != kSelfMemberId && !_contacts.contains(member.id) && !stored->roleOf(member.id)) {
      throwChatFailure(ChatFailure::invalidMessage);
    }
  }

  // An administrator changes the title, the description and the plain members only.
  if (*role == GroupRole::administrator) {
    for (const GroupMember& member : stored->members()) {
      if (isLeading(member.role) && group->roleOf(member.id) != member.role) throwChatFailure(ChatFailure::forbidden);
    }
    for (const GroupMember& member : group->members()) {
      if (isLeading(member.role) && stored->roleOf(member.id) != member.role) throwChatFailure(ChatFailure::forbidden);
    }
  }

  // The chat is found before anything changes, so a refused update leaves the group as it was.
  const ChatSummaryPtr* chat = _chats.find(group->chatId());
  if (!chat) throwChatFailure(ChatFailure::notFound);
  const QString name = text::trimmed(group->title());
  const ChatSummaryPtr current = *chat;

  _groups.insert(group->chatId(), group);
  if (current->name() != name) {
    ChatSummary::Changes changes;
    changes.name = name;
    _chats.insert(group->chatId(), current->copyWith(changes));
  }
}

void LocalDirectoryStore::leaveGroup(const QString& chatId) {
  const ChatGroupPtr group = _groups.valueOr(chatId, nullptr);
  if (!group) throwChatFailure(ChatFailure::notFound);
  if (group->roleOf(kSelfMemberId) == GroupRole::owner && group->members().size() > 1) throwChatFailure(ChatFailure::forbidden);
  _groups.remove(chatId);
  _chats.remove(chatId);
}

void LocalDirectoryStore::seedGroups() {
  QList<GroupMember> members{GroupMember{kSelfMemberId, GroupRole::owner}};
  for (const auto& [id, contact] : _contacts) {
    if (members.size() > 3) break;
    members.append(GroupMember{id, GroupRole::member});
  }
  for (const auto& [chatId, chat] : _chats) {
    if (chat->kind() != ChatKind::group) continue;
    _groups.insert(chatId, ChatGroup::create(chatId, chat->name(), QString(), members));
  }
}

}  // namespace velmo::chats
