#pragma once

#include "core/errors/errors.h"
#include "features/chats/domain/enum_names.h"

#include <exception>

namespace velmo::chats {

// The failure vocabulary of the chat repositories and the controllers above them. Values are never
// stored or compared by position.
enum class ChatFailure {
  notFound,        // a chat, message, contact, group or paging anchor is missing; a deleted id is reused
  forbidden,       // blocked contact, message capabilities, or a group role rule
  invalidMessage,  // empty id, invalid entities, blank or too long text, invalid reaction or fields
  invalidQuote,    // a reply quote does not match its source message
  unavailable,     // the repository is closed; also every error that is not a ChatFailure
  offline,         // never raised by the repositories; the composer has a text for it
};

template <>
struct EnumNames<ChatFailure> {
  static constexpr std::array<const char*, 6> names = {"notFound",    "forbidden",   "invalidMessage",
                                                       "invalidQuote", "unavailable", "offline"};
};

// How a ChatFailure travels: thrown from repository operations and caught by controllers.
class ChatFailureError : public VelmoError {
 public:
  explicit ChatFailureError(ChatFailure failure);
  ChatFailure failure() const noexcept { return _failure; }

 private:
  ChatFailure _failure;
};

// The failure a caller shows for an error: the value of a ChatFailureError, `unavailable` for
// anything else (storage failures, broken invariants, unknown exceptions). A null pointer also
// gives `unavailable`.
ChatFailure chatFailureOf(std::exception_ptr error) noexcept;
ChatFailure chatFailureOf(const std::exception& error) noexcept;

// Throws `failure` as a ChatFailureError: the stores refuse an operation with it where they check.
[[noreturn]] void throwChatFailure(ChatFailure failure);

}  // namespace velmo::chats
