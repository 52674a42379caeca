// The chat row's rules: its shared height, the mark at the end of the preview line, the spoken
// label in both languages, and the actions' labels for the chat's state.
#include "features/chats/presentation/chat_list/chat_row_rules.h"

#include <gtest/gtest.h>

namespace velmo::chats {
using namespace Qt::StringLiterals;
namespace {

// Supplies the default id and name for cases that don't set them. The expected labels below rely
// on this name.
ChatSummaryPtr row(ChatSummary::Fields fields) {
  if (fields.id.isEmpty()) fields.id = QStringLiteral("c1");
  if (fields.name.isEmpty()) fields.name = QStringLiteral("Irva Lenn");
  return ChatSummary::create(std::move(fields));
}

TEST(ChatRowRules, RowExtentFollowsPlatformAndTextScale) {
  struct Case {
    const char* what;
    bool desktop;
    double scale;
    int extent;
  };
  // On mobile the scales 1.0 and 1.3 both give 84, so moderately larger text does not make the row
  // taller; at scale 2 the content outgrows that height and gives 105. Desktop starts from its own
  // smaller height of 80.
  for (const Case& c : {Case{"desktop", true, 1.0, 80}, Case{"mobile", false, 1.0, 84},
                        Case{"mobile at text scale 2", false, 2.0, 105}, Case{"desktop at text scale 2", true, 2.0, 102},
                        Case{"desktop at text scale 3, where the time line decides", true, 3.0, 57 + 52 + 28},
                        Case{"mobile at text scale 1.3", false, 1.3, 84}}) {
    EXPECT_EQ(chatRowExtent(c.desktop, c.scale), c.extent) << c.what;
  }
  // A label style without size or line height falls back to 11 px and 1.42: at scale 3 the time
  // line is ceil(46.86) + 4 = 51 instead of 48 + 4.
  EXPECT_EQ(chatRowExtent(true, 3.0, std::nullopt, std::nullopt), 57 + 51 + 28);
  // The same 105 as with the default style. The fallback time line would be ceil(31.24) + 4 = 36,
  // which is less than the 37 that counts here, so the fallback makes no difference at scale 2.
  EXPECT_EQ(chatRowExtent(false, 2.0, std::nullopt, std::nullopt), 40 + 37 + 28);
}

TEST(ChatRowRules, IndicatorShowsOnlyTheFirstMarkThatApplies) {
  struct Case {
    const char* what;
    ChatSummary::Fields fields;
    ChatRowIndicator indicator;
  };
  // Each case drops the mark that won the case before, which proves the whole order: unread count,
  // manual mark, muted, pinned, none. With 3 unread messages the badge wins although the other
  // three are set as well.
  const Case cases[] = {
      {"everything at once", {.unread = 3, .markedUnread = true, .pinned = true, .muted = true}, ChatRowIndicator::badge},
      {"marked, muted and pinned", {.markedUnread = true, .pinned = true, .muted = true}, ChatRowIndicator::unreadDot},
      {"muted and pinned", {.pinned = true, .muted = true}, ChatRowIndicator::muted},
      {"pinned", {.pinned = true}, ChatRowIndicator::pinned},
      {"plain", {}, ChatRowIndicator::none},
  };
  for (const auto& c : cases) EXPECT_EQ(chatRowIndicator(*row(c.fields)), c.indicator) << c.what;
}

TEST(ChatRowRules, AccessibleLabelListsThePartsInOrder) {
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsRu ru;
  struct Case {
    const char* what;
    ChatSummary::Fields fields;
    QString draft;
    QString english;
    QString russian;
  };
  // The order is name, draft or preview, time, status, unread, muted, pinned, and a part with
  // nothing to say is left out together with its separator, as the empty preview of the saved chat
  // shows. Parts are joined by a full stop and a space, or by a space alone after "?" or "…". The
  // counts 1, 2 and 3 cover two Russian plural forms. The user's own draft text is not translated,
  // only the word before it.
  const Case cases[] = {
      {"all marks; the badge's count, not the manual mark",
       {.preview = "See you", .latestMessageOutgoing = true, .latestMessageStatus = ChatMessageStatus::read,
        .unread = 3, .markedUnread = true, .pinned = true, .muted = true},
       {},
       "Irva Lenn. See you. 12:40. Read. 3 unread messages. Notifications muted. Pinned",
       u"Irva Lenn. See you. 12:40. Прочитано. 3 непрочитанных сообщения. Уведомления выключены. Закреплён"_s},
      {"a draft replaces the preview; the manual mark without unread messages",
       {.preview = "See you", .markedUnread = true},
       "on my way",
       "Irva Lenn. Draft: on my way. 12:40. Marked as unread",
       u"Irva Lenn. Черновик: on my way. 12:40. Отмечен непрочитанным"_s},
      {"an incoming latest message has no status part",
       {.preview = "Hi", .latestMessageOutgoing = false, .latestMessageStatus = ChatMessageStatus::sent, .unread = 1},
       {},
       "Irva Lenn. Hi. 12:40. 1 unread message",
       u"Irva Lenn. Hi. 12:40. 1 непрочитанное сообщение"_s},
      {"a part that ends a sentence gets no full stop after it",
       {.preview = u"Хорошего дня!"_s, .unread = 2},
       "ready?",
       "Irva Lenn. Draft: ready? 12:40. 2 unread messages",
       u"Irva Lenn. Черновик: ready? 12:40. 2 непрочитанных сообщения"_s},
      {"a preview ending in an ellipsis or a full stop",
       {.preview = u"Soon…"_s, .pinned = true},
       {},
       u"Irva Lenn. Soon… 12:40. Pinned"_s,
       u"Irva Lenn. Soon… 12:40. Закреплён"_s},
      {"the saved chat, nothing sent yet",
       {.id = "saved", .name = "saved"},
       {},
       "Saved messages. 12:40",
       u"Избранное. 12:40"_s},
  };
  for (const auto& c : cases) {
    // One summary serves both languages, so the wording can depend only on the localizations
    // passed in.
    const auto chat = row(c.fields);
    EXPECT_EQ(chatRowAccessibleLabel(*chat, c.draft, u"12:40"_s, en), c.english) << c.what;
    EXPECT_EQ(chatRowAccessibleLabel(*chat, c.draft, u"12:40"_s, ru), c.russian) << c.what;
  }
  // An empty draft gives an empty text without the "Draft:" prefix, so a chat without a draft
  // never shows a bare prefix.
  EXPECT_EQ(chatRowDraftText({}, en), QString());
  EXPECT_EQ(chatRowDraftText(u"x"_s, en), u"Draft: x"_s);
}

TEST(ChatRowRules, ActionLabelsAndIconsFollowTheChatsState) {
  const auto plain = row({});
  // The count is 0 and only the manual mark is set, while the next chat has a count and no manual
  // mark. Either one alone must turn the action into marking as read.
  const auto marked = row({.unread = 0, .markedUnread = true, .pinned = true, .muted = true, .archived = true});
  const auto unread = row({.unread = 2});
  EXPECT_EQ(ChatActionPresentation::label(ChatAction::unread, *plain).en, u"Mark as unread"_s);
  // Icons and labels tell what the action will do, not the present state: a muted chat offers the
  // plain bell, an unmuted one the crossed-out bell.
  EXPECT_EQ(ChatActionPresentation::icon(ChatAction::unread, *plain), VelmoIconName::mail);
  EXPECT_EQ(ChatActionPresentation::label(ChatAction::unread, *marked).en, u"Mark as read"_s);
  EXPECT_EQ(ChatActionPresentation::label(ChatAction::unread, *unread).ru, u"Отметить прочитанным"_s);
  EXPECT_EQ(ChatActionPresentation::icon(ChatAction::unread, *unread), VelmoIconName::check);
  EXPECT_EQ(ChatActionPresentation::label(ChatAction::pin, *marked).en, u"Unpin chat"_s);
  EXPECT_EQ(ChatActionPresentation::label(ChatAction::mute, *marked).en, u"Unmute notifications"_s);
  EXPECT_EQ(ChatActionPresentation::icon(ChatAction::mute, *marked), VelmoIconName::bell);
  EXPECT_EQ(ChatActionPresentation::icon(ChatAction::mute, *plain), VelmoIconName::bellOff);
  EXPECT_EQ(ChatActionPresentation::label(ChatAction::archive, *marked).ru, u"Вернуть из архива"_s);
  EXPECT_EQ(ChatActionPresentation::icon(ChatAction::archive, *marked), VelmoIconName::back);
  // The enumerator carries an underscore because delete is a C++ keyword; the action's name must
  // not carry it.
  EXPECT_EQ(chatActionName(ChatAction::delete_), u"delete"_s);
  // List equality includes the order, so moving an action fails here even if the set stays the
  // same.
  EXPECT_EQ(chatRowActions(),
            (QList<ChatAction>{ChatAction::unread, ChatAction::pin, ChatAction::mute, ChatAction::archive,
                               ChatAction::delete_}));
}

}  // namespace
}  // namespace velmo::chats
