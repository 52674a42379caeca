/*
 * Builds what a new message carries about an older one: a reply quote checked against its source,
 * or the origin of a forward. Both paths take the author from authorOf, and a quote that fails a
 * check ends in a ChatFailureError.
 */
#include "features/chats/domain/message_context_factory.h"

#include "core/errors/errors.h"
#include "features/chats/domain/chat_failure.h"

#include <QStringView>

namespace velmo::chats {

QString MessageContextFactory::authorOf(const ChatMessage& source, const QString& chatName) const {
  // A sender name wins even on outgoing messages; the chat name serves only incoming ones without
  // it.
  if (source.senderName()) return *source.senderName();
  return source.outgoing() ? _ownAuthorName : chatName;
}

MessageQuote MessageContextFactory::replyQuote(const ChatMessage& source, const MessageQuote& requested,
                                               const QString& chatName) const {
  if (!MessageCapabilities::of(source).reply) throw ChatFailureError(ChatFailure::forbidden);
  const QString author = authorOf(source, chatName);

  // With no text to slice, the quote must be the whole attachment name, so even an offset of 0 is
  // refused.
  if (source.text().isEmpty() && source.attachment()) {
    if (requested.text() != source.attachment()->name() || requested.offset() || requested.length()) {
      throw ChatFailureError(ChatFailure::invalidQuote);
    }
    return MessageQuote(source.id(), author, requested.text());
  }

  const QString& sourceText = source.text();
  const qsizetype start = requested.offset().value_or(0);
  const qsizetype length = requested.length().value_or(requested.text().size());
  // Subtracting avoids overflow in start + length. For size 10, start 8 and length 3, 3 <= 2 fails
  // before the boundary checks run.
  const bool rangeValid = !requested.text().isEmpty() && requested.text().size() == length && start >= 0 &&
                          start <= sourceText.size() && length <= sourceText.size() - start &&
                          isUtf16Boundary(sourceText, start) && isUtf16Boundary(sourceText, start + length);
  // Without an offset, start is 0 and a mere prefix would match, so the whole text is required.
  if (!rangeValid || QStringView(sourceText).sliced(start, length) != requested.text() ||
      (!requested.offset() && requested.text() != sourceText)) {
    throw ChatFailureError(ChatFailure::invalidQuote);
  }

  FormattedMessageText formatted;
  try {
    formatted = source.formattedText().sliced(start, start + length);
  } catch (const ArgumentError&) {
    // A date entity cut through.
    throw ChatFailureError(ChatFailure::invalidQuote);
  }
  return MessageQuote(source.id(), author, requested.text(), requested.offset(), requested.length(),
                      std::move(formatted));
}

MessageOrigin MessageContextFactory::forwardingOrigin(const ChatMessage& source, const QString& chatName) const {
  if (source.forwardedFrom()) return *source.forwardedFrom();
  return MessageOrigin{source.chatId(), source.id(), authorOf(source, chatName)};
}

}  // namespace velmo::chats
