/*
 * Turns commands and quick reactions into lists of plain maps that the QML menu can read, keeping
 * the order they come in. Both languages go into each map, so no language is chosen here.
 */
#include "features/chats/presentation/message_actions/message_menu_entries.h"

#include "core/controls/icon_name.h"
#include "features/chats/presentation/editor/emoji/emoji_catalogue.h"
#include "l10n/app_localizations.h"

namespace velmo::chats {

QVariantList messageMenuEntries(const QList<MessageCommand>& commands) {
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsRu ru;
  QVariantList entries;
  for (MessageCommand command : commands) {
    // The command travels as its name, and openMenu turns the name in the menu's answer back with
    // messageCommandFromName. The platform isn't passed, so labels and shortcuts are those of the
    // running one.
    entries << QVariantMap{
        {QStringLiteral("command"), messageCommandName(command)},
        {QStringLiteral("en"), MessageCommandPresentation::label(command, en)},
        {QStringLiteral("ru"), MessageCommandPresentation::label(command, ru)},
        {QStringLiteral("icon"), icons::valueName(MessageCommandPresentation::icon(command))},
        {QStringLiteral("shortcut"), MessageCommandPresentation::shortcutLabel(command)},
        {QStringLiteral("destructive"), command == MessageCommand::delete_},
    };
  }
  return entries;
}

QVariantList messageMenuReactions() {
  const std::shared_ptr<const EmojiCatalogue> catalogue = EmojiCatalogue::bundled();
  QVariantList reactions;
  for (const QString& emoji : quickReactions()) {
    // The quick heart is U+2764 alone; the set names it with its presentation selector.
    const auto name = [&](bool russian) {
      QString found = catalogue ? catalogue->nameOf(emoji, russian) : QString();
      // Second try with U+FE0F appended. If this finds nothing either, or there is no catalogue,
      // the name stays empty and the reaction is still listed.
      if (found.isEmpty() && catalogue) found = catalogue->nameOf(emoji + QChar(0xFE0F), russian);
      return found;
    };
    reactions << QVariantMap{{QStringLiteral("emoji"), emoji},
                             {QStringLiteral("en"), name(false)},
                             {QStringLiteral("ru"), name(true)}};
  }
  return reactions;
}

}  // namespace velmo::chats
