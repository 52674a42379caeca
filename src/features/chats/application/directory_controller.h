#pragma once

#include "features/chats/domain/chat_repository.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// The write path for local contacts and groups. After every successful change it makes the
// contact and group views load again and refreshes the chat list (contacts and groups are chats
// as well). It catches nothing: a repository failure reaches the caller unchanged, and then
// nothing is reloaded.
class DirectoryController {
 public:
  // Given the chat id of the change when there is one; bound to the provider that made the
  // controller.
  using AfterChange = std::function<QCoro::Task<void>(std::optional<QString>)>;

  DirectoryController(std::shared_ptr<DirectoryRepository> repository, AfterChange afterChange)
      : _repository(std::move(repository)), _afterChange(std::move(afterChange)) {}

  QCoro::Task<void> saveContact(ContactProfilePtr contact);
  QCoro::Task<void> removeContact(QString contactId);
  // The new group chat's summary; it is in the chat list when this completes.
  QCoro::Task<ChatSummaryPtr> createGroup(QString title, QList<QString> memberIds);
  QCoro::Task<void> saveGroup(ChatGroupPtr group);
  QCoro::Task<void> leaveGroup(QString chatId);

  const std::shared_ptr<DirectoryRepository>& repository() const { return _repository; }

 private:
  std::shared_ptr<DirectoryRepository> _repository;
  AfterChange _afterChange;
};

}  // namespace velmo::chats
