/*
 * Runs each contact or group change as two awaited steps: the repository write, then the
 * after-change callback, which gets the chat id for group operations and no id for contact ones.
 * The task completes only after both, so a caller that awaits it resumes once the callback has
 * finished too.
 */
#include "features/chats/application/directory_controller.h"

namespace velmo::chats {

// Each operation keeps what it uses in its own frame: the controller may be replaced (a new
// session) while the repository call runs.

QCoro::Task<void> DirectoryController::saveContact(ContactProfilePtr contact) {
  const auto repository = _repository;
  const AfterChange afterChange = _afterChange;
  co_await repository->saveContact(contact);
  co_await afterChange(std::nullopt);
}

QCoro::Task<void> DirectoryController::removeContact(QString contactId) {
  const auto repository = _repository;
  const AfterChange afterChange = _afterChange;
  co_await repository->removeContact(contactId);
  co_await afterChange(std::nullopt);
}

QCoro::Task<ChatSummaryPtr> DirectoryController::createGroup(QString title, QList<QString> memberIds) {
  const auto repository = _repository;
  const AfterChange afterChange = _afterChange;
  ChatSummaryPtr created = co_await repository->createGroup(title, memberIds);
  // The id comes from the summary the repository returns, so it is known only after the write; the
  // summary is dereferenced here and must not be null.
  const std::optional<QString> chatId = created->id();
  co_await afterChange(chatId);
  co_return created;
}

QCoro::Task<void> DirectoryController::saveGroup(ChatGroupPtr group) {
  const auto repository = _repository;
  const AfterChange afterChange = _afterChange;
  co_await repository->updateGroup(group);
  const std::optional<QString> chatId = group->chatId();
  co_await afterChange(chatId);
}

QCoro::Task<void> DirectoryController::leaveGroup(QString chatId) {
  const auto repository = _repository;
  const AfterChange afterChange = _afterChange;
  co_await repository->leaveGroup(chatId);
  const std::optional<QString> id = chatId;
  co_await afterChange(id);
}

}  // namespace velmo::chats
