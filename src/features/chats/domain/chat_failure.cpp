/*
 * Turns a failure value into an exception with a fixed English text, and turns a caught exception
 * back into a value. Whatever did not start as a ChatFailureError comes back as unavailable, so
 * callers need no branch of their own for foreign errors.
 */
#include "features/chats/domain/chat_failure.h"

namespace velmo::chats {
namespace {

QString messageFor(ChatFailure failure) {
  switch (failure) {
    case ChatFailure::notFound: return QStringLiteral("The chat, message or contact was not found");
    case ChatFailure::forbidden: return QStringLiteral("The operation is not allowed");
    case ChatFailure::invalidMessage: return QStringLiteral("The message is invalid");
    case ChatFailure::invalidQuote: return QStringLiteral("The reply quote does not match its message");
    case ChatFailure::unavailable: return QStringLiteral("The chat repository is unavailable");
    case ChatFailure::offline: return QStringLiteral("The chat service is offline");
  }
  // Reached only by a value outside the enumerators. With no default in the switch, compilers can
  // warn when a new enumerator has no text.
  return QStringLiteral("Chat operation failed");
}

}  // namespace

ChatFailureError::ChatFailureError(ChatFailure failure) : VelmoError(messageFor(failure)), _failure(failure) {}

ChatFailure chatFailureOf(const std::exception& error) noexcept {
  if (const auto* failure = dynamic_cast<const ChatFailureError*>(&error)) return failure->failure();
  return ChatFailure::unavailable;
}

ChatFailure chatFailureOf(std::exception_ptr error) noexcept {
  if (!error) return ChatFailure::unavailable;
  try {
    // An exception_ptr reveals its type only by being rethrown. The catch-all matters: an
    // exception leaving this noexcept function would terminate the process.
    std::rethrow_exception(error);
  } catch (const ChatFailureError& failure) {
    return failure.failure();
  } catch (...) {
    return ChatFailure::unavailable;
  }
}

[[noreturn]] void throwChatFailure(ChatFailure failure) { throw ChatFailureError(failure); }

}  // namespace velmo::chats
