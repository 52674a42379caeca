/*
 * Decides which commands a message offers and supplies the name, label, icon and shortcut text of
 * each one. The fixed table in allMessageCommands drives both directions: offeredMessageCommands
 * filters it through the availability rule, and the lookup from a name to a command searches it.
 * The only lasting data are constant tables built on first use. A new command has to be added to
 * the enum, its name list, the table and the switches together.
 */
#include "features/chats/presentation/message_actions/message_commands.h"

#include "l10n/app_localizations.h"

namespace velmo::chats {

// Repeats the enum's order by hand. A command missing here would be neither offered in a menu nor
// found by its name, even if the enum and the switches know it.
const std::array<MessageCommand, 11>& allMessageCommands() {
  static const std::array<MessageCommand, 11> commands = {
      MessageCommand::select,  MessageCommand::copy,  MessageCommand::reply,      MessageCommand::quote,
      MessageCommand::edit,    MessageCommand::forward, MessageCommand::exportAttachment, MessageCommand::react,
      MessageCommand::retry,   MessageCommand::cancelSend, MessageCommand::delete_};
  return commands;
}

// No selection and a selection with only one of the two fields both give false: the text and its
// offset are needed together.
bool holdsSourceSlice(const std::optional<ConversationSelectionSnapshot>& selection) {
  return selection && selection->source.has_value() && selection->sourceOffset.has_value();
}

// Judges the message alone; whether the tile is able to select is left to offeredMessageCommands.
// The selection flag matters only for quoting, which also needs the reply capability.
bool MessageCommandAvailability::isAvailableFor(MessageCommand command, const ChatMessage& message, bool hasSelection) {
  const MessageCapabilities can = MessageCapabilities::of(message);
  switch (command) {
    // Select has no capability of its own and follows the delete one, so a message that can't be
    // deleted can't be selected either.
    case MessageCommand::select:
      return can.delete_;
    case MessageCommand::copy:
      return can.copy;
    case MessageCommand::reply:
      return can.reply;
    case MessageCommand::quote:
      return can.reply && hasSelection;
    case MessageCommand::edit:
      return can.edit;
    case MessageCommand::forward:
      return can.forward;
    // Depends on the attachment itself, not on the capabilities: without a local id there is no
    // export entry. The null test has to come first, as a message may have no attachment.
    case MessageCommand::exportAttachment:
      return message.attachment() && message.attachment()->localId().has_value();
    case MessageCommand::react:
      return can.react;
    case MessageCommand::retry:
      return can.retry;
    case MessageCommand::cancelSend:
      return can.cancel;
    // Keeps the two removals apart: when can.delete_ and can.cancel are both true, the result is
    // "Cancel sending" without "Delete message".
    case MessageCommand::delete_:
      return can.delete_ && !can.cancel;
  }
  // Reached only by a value outside the enum, which counts as unavailable.
  return false;
}

QList<MessageCommand> offeredMessageCommands(const ChatMessage& message, bool hasSelection, bool selectAllowed) {
  QList<MessageCommand> offered;
  for (MessageCommand command : allMessageCommands()) {
    // For a message that can be copied, answered and deleted but nothing else, with no attachment
    // and selectAllowed false, the list is copy, reply, delete_. With selectAllowed true, select
    // comes first.
    if (command == MessageCommand::select && !selectAllowed) continue;
    if (MessageCommandAvailability::isAvailableFor(command, message, hasSelection)) offered << command;
  }
  return offered;
}

QString MessageCommandPresentation::label(MessageCommand command, const l10n::AppLocalizations& catalogue,
                                          platform::TargetPlatform platform) {
  switch (command) {
    case MessageCommand::select:
      return catalogue.text(QStringLiteral("Select"), QStringLiteral("Выбрать"));
    case MessageCommand::copy:
      return catalogue.text(QStringLiteral("Copy message"), QStringLiteral("Копировать сообщение"));
    case MessageCommand::reply:
      return catalogue.text(QStringLiteral("Reply"), QStringLiteral("Ответить"));
    case MessageCommand::quote:
      return catalogue.text(QStringLiteral("Quote selection"), QStringLiteral("Цитировать выделенное"));
    case MessageCommand::edit:
      return catalogue.text(QStringLiteral("Edit"), QStringLiteral("Редактировать"));
    case MessageCommand::forward:
      return catalogue.text(QStringLiteral("Forward"), QStringLiteral("Переслать"));
    case MessageCommand::exportAttachment:
      return platform::isDesktop(platform)
                 ? catalogue.text(QStringLiteral("Save a copy"), QStringLiteral("Сохранить копию"))
                 : catalogue.text(QStringLiteral("Share…"), QStringLiteral("Поделиться…"));
    case MessageCommand::react:
      return catalogue.text(QStringLiteral("Add reaction"), QStringLiteral("Добавить реакцию"));
    case MessageCommand::retry:
      return catalogue.text(QStringLiteral("Try again"), QStringLiteral("Повторить"));
    case MessageCommand::cancelSend:
      return catalogue.text(QStringLiteral("Cancel sending"), QStringLiteral("Отменить отправку"));
    // Leaves the switch for the shared return below, so that text is also the fallback for a value
    // outside the enum. The icon switch works the same way.
    case MessageCommand::delete_:
      break;
  }
  return catalogue.text(QStringLiteral("Delete message"), QStringLiteral("Удалить сообщение"));
}

VelmoIconName MessageCommandPresentation::icon(MessageCommand command) {
  switch (command) {
    case MessageCommand::select:
      return VelmoIconName::check;
    case MessageCommand::copy:
      return VelmoIconName::copy;
    case MessageCommand::reply:
      return VelmoIconName::reply;
    case MessageCommand::quote:
      return VelmoIconName::quote;
    case MessageCommand::edit:
      return VelmoIconName::edit;
    case MessageCommand::forward:
      return VelmoIconName::forward;
    case MessageCommand::exportAttachment:
      return VelmoIconName::arrowDown;
    case MessageCommand::react:
      return VelmoIconName::smile;
    case MessageCommand::retry:
      return VelmoIconName::send;
    case MessageCommand::cancelSend:
      return VelmoIconName::close;
    case MessageCommand::delete_:
      break;
  }
  return VelmoIconName::delete_;
}

QString MessageCommandPresentation::shortcutLabel(MessageCommand command, platform::TargetPlatform platform) {
  // Only copying has a key of its own (the tile's Ctrl+C / Cmd+C); the menu key Shift+F10 opens the menu and
  // is no entry of it.
  if (command != MessageCommand::copy || !platform::isDesktop(platform)) return {};
  // U+2318 is the Command key sign. Copy gives "⌘C" here and "Ctrl+C" on the other desktop
  // platforms.
  if (platform == platform::TargetPlatform::Macos) return QStringLiteral("\u2318C");
  return QStringLiteral("Ctrl+C");
}

const std::array<QString, 5>& quickReactions() {
  static const std::array<QString, 5> reactions = {QStringLiteral("\u2764"), QStringLiteral("\U0001F44D"),
                                                   QStringLiteral("\U0001F525"), QStringLiteral("\U0001F601"),
                                                   QStringLiteral("\U0001F389")};
  return reactions;
}

QString messageCommandName(MessageCommand command) {
  // The enum value is used as the index, so the name list must keep the declaration order: delete_
  // has the value 10 and reads names[10], "delete".
  return QString::fromLatin1(EnumNames<MessageCommand>::names[int(command)]);
}

// Compares whole names with case: "delete" finds delete_, while "Delete", "delete_" and an empty
// string find nothing.
std::optional<MessageCommand> messageCommandFromName(const QString& name) {
  for (MessageCommand command : allMessageCommands()) {
    if (messageCommandName(command) == name) return command;
  }
  return std::nullopt;
}

}  // namespace velmo::chats
