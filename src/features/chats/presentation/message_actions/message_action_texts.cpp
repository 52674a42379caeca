/*
 * Supplies the snack bar texts of the message commands, each as an English string followed by its
 * Russian counterpart.
 */
#include "features/chats/presentation/message_actions/message_action_texts.h"

namespace velmo::chats {

// Shown when the engine's startReply returns false.
l10n::LocalizedText MessageActionTexts::fragmentGone() {
  return {QStringLiteral("This fragment is no longer available. Select it again."),
          QStringLiteral("Этот фрагмент больше недоступен. Выделите его снова.")};
}
l10n::LocalizedText MessageActionTexts::copied() {
  return {QStringLiteral("Message copied"), QStringLiteral("Сообщение скопировано")};
}
l10n::LocalizedText MessageActionTexts::forwarded() {
  return {QStringLiteral("Message forwarded"), QStringLiteral("Сообщение переслано")};
}
// Shared by reactions, forwarding, deletion and cancelled sends, so the wording names no
// particular operation.
l10n::LocalizedText MessageActionTexts::updateFailed() {
  return {QStringLiteral("Couldn't update the message. Try again."),
          QStringLiteral("Не удалось изменить сообщение. Попробуйте ещё раз.")};
}

}  // namespace velmo::chats
