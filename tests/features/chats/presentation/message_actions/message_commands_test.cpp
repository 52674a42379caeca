// The message commands: which ones a message offers in menu order (by status, direction, text, attachment,
// selection and whether the tile can select), their labels in English and Russian with the platform's export
// label and shortcut labels, and the quick reactions.
#include "features/chats/presentation/message_actions/message_commands.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace velmo::chats {
namespace {

using C = MessageCommand;
using S = ChatMessageStatus;
using platform::TargetPlatform;

// A `localId` implies an attachment, so `attached` matters only without one: it gives an image
// that is not stored. With neither argument the message has no attachment. The three forms are
// what the export rule tells apart.
ChatMessagePtr message(S status, bool outgoing, const QString& text, std::optional<QString> localId = std::nullopt,
                       bool attached = false) {
  ChatMessage::Fields fields;
  fields.id = QStringLiteral("m1");
  fields.chatId = QStringLiteral("c1");
  fields.text = text;
  fields.outgoing = outgoing;
  fields.status = status;
  if (attached || localId) {
    MessageAttachment::Fields attachment;
    attachment.kind = MessageAttachmentKind::image;
    attachment.name = QStringLiteral("photo.png");
    attachment.localId = std::move(localId);
    fields.attachment = MessageAttachment::create(attachment);
  }
  return ChatMessage::create(fields);
}

// Comparing names instead of enum values makes a failed expectation print the commands in words.
QStringList names(const QList<MessageCommand>& commands) {
  QStringList out;
  for (MessageCommand command : commands) out << enumName(command);
  return out;
}

// Needed for the `offered` lists of the table, which are initializer lists and not a `QList`.
QStringList names(std::initializer_list<MessageCommand> commands) { return names(QList<MessageCommand>(commands)); }

TEST(MessageCommands, OfferedCommandsFollowStatusDirectionTextAndSelection) {
  const QString text = QStringLiteral("Hello");
  struct Case {
    const char* name;
    ChatMessagePtr message;
    bool hasSelection;
    bool selectAllowed;
    // The list only refers to its elements, which live as long as the `cases` array below. A
    // `Case` copied to outlive that array would point at elements that are gone.
    std::initializer_list<MessageCommand> offered;
  };
  // Each row gives the message, then whether there is a quotable selection, then whether the tile
  // can select, then the commands in menu order. A selection is set in some rows where quoting
  // must still be missing, such as queued and sending, to show that the status comes first.
  const Case cases[] = {
      {"outgoing sent",
       message(S::sent, true, text),
       false,
       true,
       {C::select, C::copy, C::reply, C::edit, C::forward, C::react, C::delete_}},
      {"outgoing read with a selection",
       message(S::read, true, text),
       true,
       true,
       {C::select, C::copy, C::reply, C::quote, C::edit, C::forward, C::react, C::delete_}},
      {"incoming local: no edit",
       message(S::local, false, text),
       true,
       true,
       {C::select, C::copy, C::reply, C::quote, C::forward, C::react, C::delete_}},
      // Queued: "Cancel sending" in place of "Delete message".
      {"outgoing queued", message(S::queued, true, text), true, true, {C::select, C::copy, C::cancelSend}},
      // Being sent: no removal command at all, and no selecting.
      {"outgoing sending", message(S::sending, true, text), true, true, {C::copy}},
      {"outgoing failed", message(S::failed, true, text), false, true, {C::select, C::copy, C::retry, C::delete_}},
      {"incoming failed: no retry", message(S::failed, false, text), false, true, {C::select, C::copy, C::delete_}},
      {"attachment only: no copy, a copy of the file to save",
       message(S::sent, false, {}, QStringLiteral("asset-1")),
       false,
       true,
       {C::select, C::reply, C::forward, C::exportAttachment, C::react, C::delete_}},
      {"attachment not stored: nothing to save",
       message(S::sent, false, {}, std::nullopt, true),
       false,
       true,
       {C::select, C::reply, C::forward, C::react, C::delete_}},
      {"no select callback",
       message(S::sent, true, text),
       false,
       false,
       {C::copy, C::reply, C::edit, C::forward, C::react, C::delete_}},
      {"queued without a select callback",
       message(S::queued, true, {}, std::nullopt, true),
       false,
       false,
       {C::cancelSend}},
      // While it is being sent the stored file can still be saved.
      {"sending attachment", message(S::sending, true, {}, QStringLiteral("asset-1")), true, true, {C::exportAttachment}},
      // Nothing offered: the menu completes with none without opening.
      {"sending unstored attachment", message(S::sending, true, {}, std::nullopt, true), true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole list, so a command in the wrong place fails as well as one that is
    // missing or extra.
    EXPECT_EQ(names(offeredMessageCommands(*c.message, c.hasSelection, c.selectAllowed)), names(c.offered));
    // Then every command is asked about on its own, including those not listed. This ties the
    // single check to the list: the two must not disagree about a message.
    for (MessageCommand command : allMessageCommands()) {
      const bool listed = std::find(c.offered.begin(), c.offered.end(), command) != c.offered.end();
      // `isAvailableFor` is not told whether the tile can select, so it may answer yes for Select
      // where the menu leaves it out. Only that one command is skipped, and only in the rows
      // without a select callback.
      const bool droppedSelect = command == C::select && !c.selectAllowed;
      if (droppedSelect) continue;
      EXPECT_EQ(MessageCommandAvailability::isAvailableFor(command, *c.message, c.hasSelection), listed)
          << qPrintable(enumName(command));
    }
  }
}

TEST(MessageCommands, ExportNeedsAStoredAsset) {
  // One message for each form: an attachment with an asset, an attachment without one, and no
  // attachment.
  const auto stored = message(S::sent, false, {}, QStringLiteral("asset-1"));
  const auto unstored = message(S::sent, false, {}, std::nullopt, true);
  const auto plain = message(S::sent, false, QStringLiteral("Hi"));
  EXPECT_TRUE(MessageCommandAvailability::isAvailableFor(C::exportAttachment, *stored));
  // Whatever the status: the asset is there to be copied.
  EXPECT_TRUE(MessageCommandAvailability::isAvailableFor(C::exportAttachment,
                                                         *message(S::sending, true, {}, QStringLiteral("a"))));
  EXPECT_FALSE(MessageCommandAvailability::isAvailableFor(C::exportAttachment, *unstored));
  EXPECT_FALSE(MessageCommandAvailability::isAvailableFor(C::exportAttachment, *plain));
  // The offered list must agree with the single check; neither a selection nor an outgoing message
  // is needed for it.
  EXPECT_TRUE(offeredMessageCommands(*stored, false, true).contains(C::exportAttachment));
}

TEST(MessageCommands, OnlyASelectionWithASourceSliceQuotes) {
  const auto sent = message(S::sent, false, QStringLiteral("Secret plan"));
  // The offset is that of "plan" in the source "Secret plan": "Secret" and the space take 7
  // characters, so the slice begins at 7.
  ConversationSelectionSnapshot whole{QStringLiteral("plan"), FormattedMessageText(QStringLiteral("plan")), 7};
  // Touching a spoiler: the shown text is selected but no source slice stands behind it.
  ConversationSelectionSnapshot spoiler{QStringLiteral("Secret ▒▒▒▒"), std::nullopt, std::nullopt};
  // The source text alone is not enough: without an offset the place of the fragment in the
  // message is unknown, so this counts as no slice.
  ConversationSelectionSnapshot noOffset{QStringLiteral("plan"), FormattedMessageText(QStringLiteral("plan")),
                                         std::nullopt};
  EXPECT_TRUE(holdsSourceSlice(whole));
  EXPECT_FALSE(holdsSourceSlice(spoiler));
  EXPECT_FALSE(holdsSourceSlice(noOffset));
  EXPECT_FALSE(holdsSourceSlice(std::nullopt));

  // The same message is offered twice, and only the flag from `holdsSourceSlice` changes. Quoting
  // follows it, while copying stays, since the text on screen can be copied even where a spoiler
  // is masked.
  const auto withSpoiler = offeredMessageCommands(*sent, holdsSourceSlice(spoiler), true);
  EXPECT_TRUE(withSpoiler.contains(C::copy));
  EXPECT_FALSE(withSpoiler.contains(C::quote));
  EXPECT_TRUE(offeredMessageCommands(*sent, holdsSourceSlice(whole), true).contains(C::quote));
}

TEST(MessageCommands, LabelsAndIconsInBothLanguages) {
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsRu ru;
  struct Row {
    MessageCommand command;
    const char* en;
    const char* ru;
    VelmoIconName icon;
  };
  // The rows stand in the order of `allMessageCommands`, because the loop pairs them by index. A
  // new command needs its row at the same position.
  const Row rows[] = {
      {C::select, "Select", "Выбрать", VelmoIconName::check},
      {C::copy, "Copy message", "Копировать сообщение", VelmoIconName::copy},
      {C::reply, "Reply", "Ответить", VelmoIconName::reply},
      {C::quote, "Quote selection", "Цитировать выделенное", VelmoIconName::quote},
      {C::edit, "Edit", "Редактировать", VelmoIconName::edit},
      {C::forward, "Forward", "Переслать", VelmoIconName::forward},
      {C::exportAttachment, "Save a copy", "Сохранить копию", VelmoIconName::arrowDown},
      {C::react, "Add reaction", "Добавить реакцию", VelmoIconName::smile},
      {C::retry, "Try again", "Повторить", VelmoIconName::send},
      {C::cancelSend, "Cancel sending", "Отменить отправку", VelmoIconName::close},
      {C::delete_, "Delete message", "Удалить сообщение", VelmoIconName::delete_},
  };
  // Has to be an assertion that ends the test: with unequal sizes the loop would read past the end
  // of the shorter list.
  ASSERT_EQ(std::size(rows), allMessageCommands().size());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.en);
    EXPECT_EQ(allMessageCommands()[i], row.command);
    // Linux stands for the desktop wording in English and Windows in Russian. The platform matters
    // for the export label, whose phone wording is checked after the loop.
    EXPECT_EQ(MessageCommandPresentation::label(row.command, en, TargetPlatform::Linux), QString::fromUtf8(row.en));
    EXPECT_EQ(MessageCommandPresentation::label(row.command, ru, TargetPlatform::Windows), QString::fromUtf8(row.ru));
    EXPECT_EQ(MessageCommandPresentation::icon(row.command), row.icon);
  }
  // On phones the same command is called sharing rather than saving. Android is checked in English
  // and iOS in Russian, so each phone platform and each language has one check.
  EXPECT_EQ(MessageCommandPresentation::label(C::exportAttachment, en, TargetPlatform::Android), u"Share…"_qs);
  EXPECT_EQ(MessageCommandPresentation::label(C::exportAttachment, ru, TargetPlatform::Ios), u"Поделиться…"_qs);
}

TEST(MessageCommands, OnlyCopyShowsAShortcutAndOnlyOnDesktop) {
  struct Row {
    TargetPlatform platform;
    const char* copy;
  };
  // An empty string means that no shortcut is shown. Only macOS has a form of its own, with the
  // Command key sign in place of "Ctrl+".
  const Row rows[] = {{TargetPlatform::Linux, "Ctrl+C"},
                      {TargetPlatform::Windows, "Ctrl+C"},
                      {TargetPlatform::Macos, "\u2318C"},
                      {TargetPlatform::Android, ""},
                      {TargetPlatform::Ios, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(qPrintable(platform::targetPlatformName(row.platform)));
    for (MessageCommand command : allMessageCommands()) {
      // Every command but copy expects an empty label on every platform. A null `QString` equals
      // an empty one in Qt, so it does not matter which of the two the function returns.
      const QString expected = command == C::copy ? QString::fromUtf8(row.copy) : QString();
      EXPECT_EQ(MessageCommandPresentation::shortcutLabel(command, row.platform), expected);
    }
  }
}

TEST(MessageCommands, QuickReactionsUseTheBareHeart) {
  const auto& reactions = quickReactions();
  // The heart is the single character U+2764. With the variation selector U+FE0F it would be a
  // string of two, and the two would not compare equal as reactions even though they may look the
  // same. The menu test for quick reactions expects this bare form to reach the engine.
  EXPECT_EQ(reactions[0], QString(QChar(0x2764)));
  EXPECT_NE(reactions[0], u"\u2764\uFE0F"_qs);
  const QStringList rest = {u"👍"_qs, u"🔥"_qs, u"😁"_qs, u"🎉"_qs};
  // The first entry was checked above, so the comparison starts at the second. It covers order and
  // number: with the heart there are five quick reactions.
  EXPECT_EQ(QStringList(reactions.begin() + 1, reactions.end()), rest);
}

}  // namespace
}  // namespace velmo::chats
