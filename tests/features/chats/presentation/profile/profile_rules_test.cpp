// The shared-media categories of a chat's profile (which category an attachment belongs to, the
// links of message texts, the counts and their texts) and the profile's sections by chat kind.
#include "features/chats/presentation/profile/profile_model.h"
#include "features/chats/presentation/profile/shared_media_categories.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace velmo::chats {
namespace {

using Kind = MessageAttachmentKind;
using Category = SharedMediaCategory;

// The default name "a" is visible to the tests: the plain file in the counts test is built without
// a name and is expected in the file list as "a". Changing the default means changing that
// expectation too.
MessageAttachmentPtr attachment(Kind kind, bool asFile = false, const QString& name = QStringLiteral("a")) {
  MessageAttachment::Fields fields;
  fields.kind = kind;
  fields.name = name;
  fields.asFile = asFile;
  return MessageAttachment::create(fields);
}

// Shared by all tests in this file, so every built message gets an id of its own. The number a
// message receives depends on which tests ran before it, so expectations should compare messages
// or names, not literal ids.
int nextId = 0;

// The filler text is used only when a message would otherwise have neither text nor attachment. An
// attachment without a caption keeps its empty text.
ChatMessagePtr message(MessageAttachmentPtr attached, const QString& text = {}, QList<TextEntity> entities = {}) {
  ChatMessage::Fields fields;
  fields.id = QStringLiteral("m%1").arg(++nextId);
  fields.chatId = QStringLiteral("irva");
  // This reads `attached`, so it has to stay ahead of the move into `fields.attachment` below;
  // after the move the pointer could no longer tell whether there was an attachment.
  fields.text = text.isEmpty() && !attached ? QStringLiteral("text") : text;
  fields.entities = std::move(entities);
  fields.attachment = std::move(attached);
  return ChatMessage::create(fields);
}

// A message whose text links each of `urls` from one word.
ChatMessagePtr linking(const QStringList& urls) {
  QString text;
  QList<TextEntity> entities;
  for (const QString& url : urls) {
    // The offset is the text length before the word is appended, and 4 is the length of "link"
    // without its trailing space. Two urls therefore give the ranges 0 to 4 and 5 to 9, which
    // neither touch nor overlap.
    entities << TextEntity::link(text.size(), 4, url);
    text += QStringLiteral("link ");
  }
  return message(nullptr, text, entities);
}

// Tries every category instead of stopping at the first match, so an overlap between categories
// fails the test. That check is non-fatal: the loop goes on and the last match is returned. An
// attachment that matches nothing gives nullopt, which then differs from the expected category in
// the caller.
std::optional<Category> categoryOf(const MessageAttachment& item) {
  std::optional<Category> found;
  for (Category category : kSharedMediaCategories) {
    if (!sharedMediaMatches(category, item)) continue;
    EXPECT_FALSE(found) << "an attachment belongs to one category only";
    found = category;
  }
  return found;
}

TEST(SharedMediaCategoriesTest, EveryAttachmentBelongsToExactlyOneCategoryAndAFileSentAsAFileIsAFile) {
  struct Case {
    Kind kind;
    bool asFile;
    Category expected;
  };
  // All five kinds with both values of the flag. Unflagged, the kind decides, with image and video
  // sharing media; flagged, the result is files whatever the kind. No row expects links, since
  // those come from message texts.
  const Case cases[] = {
      {Kind::image, false, Category::media}, {Kind::video, false, Category::media},
      {Kind::file, false, Category::files},  {Kind::audio, false, Category::music},
      {Kind::voice, false, Category::voice}, {Kind::image, true, Category::files},
      {Kind::video, true, Category::files},  {Kind::audio, true, Category::files},
      {Kind::voice, true, Category::files},  {Kind::file, true, Category::files},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(categoryOf(*attachment(c.kind, c.asFile)), c.expected)
        << enumName(c.kind).toStdString() << (c.asFile ? " as a file" : "");
  }
}

TEST(SharedMediaCategoriesTest, NamesLabelsAndIconsFollowTheDeclarationOrder) {
  const auto en = l10n::lookupAppLocalizations(QStringLiteral("en"));
  const auto ru = l10n::lookupAppLocalizations(QStringLiteral("ru"));
  QStringList names, english, russian, iconNames;
  // One pass fills four lists in declaration order, so moving or adding a category means updating
  // each expected list below, and also the counts further down, which are indexed by the
  // category's value.
  for (Category category : kSharedMediaCategories) {
    names << sharedMediaCategoryName(category);
    english << sharedMediaCategoryLabel(category, *en);
    russian << sharedMediaCategoryLabel(category, *ru);
    iconNames << icons::valueName(sharedMediaCategoryIcon(category));
    // The name has to lead back to the same category, so two categories can't share one.
    EXPECT_EQ(sharedMediaCategoryFromName(sharedMediaCategoryName(category)), category);
  }
  EXPECT_EQ(names, (QStringList{"media", "files", "music", "voice", "links"}));
  EXPECT_EQ(english, (QStringList{"Media", "Files", "Music", "Voice messages", "Links"}));
  EXPECT_EQ(russian, (QStringList{"Медиа", "Файлы", "Музыка", "Голосовые", "Ссылки"}));
  EXPECT_EQ(iconNames, (QStringList{"image", "file", "play", "mic", "link"}));
  // The lookup is case-sensitive and reports an unknown name as nullopt rather than falling back
  // to a category.
  EXPECT_EQ(sharedMediaCategoryFromName(QStringLiteral("Media")), std::nullopt);
}

TEST(SharedMediaCategoriesTest, LinksAreListedOnceInOrderOfFirstAppearanceAndCaseMatters) {
  const QString site = QStringLiteral("https://velmo.example/a");
  QList<ChatMessagePtr> messages;
  for (int i = 0; i < 5; ++i) messages << linking({site});
  // Adds two new urls and repeats the first one at the end. The repeat must not move it: it keeps
  // the first place it got from the earlier messages.
  messages << linking({QStringLiteral("https://velmo.example/b"), QStringLiteral("HTTPS://VELMO.EXAMPLE/A"), site});
  // A plain word and a styled range are no links.
  messages << message(nullptr, QStringLiteral("bold https://velmo.example/c"), {TextEntity(TextEntityType::bold, 0, 4)});
  EXPECT_EQ(sharedMediaLinks(messages),
            (QStringList{site, QStringLiteral("https://velmo.example/b"), QStringLiteral("HTTPS://VELMO.EXAMPLE/A")}));
  const SharedMediaCounts counts = countSharedMedia(messages);
  // The count is of distinct urls, not of messages or occurrences: six messages carry eight links
  // here, but only three different ones.
  EXPECT_EQ(counts[std::size_t(Category::links)], 3);
}

TEST(SharedMediaCategoriesTest, CountsAndProjectionFollowTheLoadedMessages) {
  const QList<ChatMessagePtr> messages{
      message(attachment(Kind::image)),        message(attachment(Kind::image, true, QStringLiteral("scan.png"))),
      message(attachment(Kind::video)),        message(attachment(Kind::audio, true, QStringLiteral("song.mp3"))),
      message(attachment(Kind::audio)),        message(attachment(Kind::voice)),
      message(attachment(Kind::file)),         message(nullptr, QStringLiteral("no attachment")),
      linking({QStringLiteral("https://a.example")})};
  const SharedMediaCounts counts = countSharedMedia(messages);
  // In category order: media 2 (the plain image and the video), files 3 (the two sent as files and
  // the plain file), then one each of music, voice and links. The message without attachment or
  // link adds to none.
  EXPECT_EQ(counts, (SharedMediaCounts{2, 3, 1, 1, 1}));
  // The files in message order: the picture and the song sent as files, then the plain file; each
  // with the message that carried it.
  QStringList files;
  const QList<ChatMessagePtr> fileMessages = sharedMediaMessages(messages, Category::files);
  for (const ChatMessagePtr& item : fileMessages) files << item->attachment()->name();
  EXPECT_EQ(files, (QStringList{"scan.png", "song.mp3", "a"}));
  ASSERT_EQ(fileMessages.size(), 3);
  EXPECT_EQ(fileMessages[0], messages[1]);
  EXPECT_EQ(fileMessages[2], messages[6]);
  // The projection selects by attachment, so it stays empty for links even though the count above
  // is 1. Link urls are listed by `sharedMediaLinks` instead.
  EXPECT_TRUE(sharedMediaMessages(messages, Category::links).isEmpty());
  EXPECT_EQ(countSharedMedia({}), (SharedMediaCounts{0, 0, 0, 0, 0}));
}

TEST(SharedMediaCategoriesTest, CountTextsAndTooltipsTellHowCompleteTheCountIs) {
  const auto en = l10n::lookupAppLocalizations(QStringLiteral("en"));
  const auto ru = l10n::lookupAppLocalizations(QStringLiteral("ru"));
  const QString note = QStringLiteral("Count in the loaded history. Load more to include earlier materials.");
  SharedMediaState before;                  // nothing loaded yet
  // Fields not named in these initializers keep their defaults, so `loaded` is false here just as
  // in `before` and `failedFirst`; all three expect the dash.
  SharedMediaState loading{.loading = true};
  SharedMediaState partial{.nextBeforeId = QStringLiteral("m40"), .loaded = true};
  SharedMediaState complete{.loaded = true};
  SharedMediaState failedFirst{.failed = true};
  struct Case {
    // A reference to one of the states above, which must therefore outlive the table.
    const SharedMediaState& state;
    int count;
    QString text;
    QString tooltip;
  };
  // Until something has loaded, the number is ignored: a count of 3 while loading still shows the
  // dash. Once loaded, a set `nextBeforeId` means earlier history remains, so 12 becomes "12+" and
  // even 0 becomes "0+". Without it the number is exact and the tooltip is just the category's
  // label.
  const Case cases[] = {
      {before, 0, QStringLiteral("\u2014"), note},     {loading, 3, QStringLiteral("\u2014"), note},
      {failedFirst, 0, QStringLiteral("\u2014"), note}, {partial, 12, QStringLiteral("12+"), note},
      {partial, 0, QStringLiteral("0+"), note},         {complete, 12, QStringLiteral("12"), QStringLiteral("Files")},
      {complete, 0, QStringLiteral("0"), QStringLiteral("Files")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sharedMediaCountText(c.count, c.state), c.text);
    EXPECT_EQ(sharedMediaCountTooltip(Category::files, c.state, *en), c.tooltip) << c.text.toStdString();
  }
  EXPECT_EQ(sharedMediaCountTooltip(Category::voice, complete, *ru), QStringLiteral("Голосовые"));
  EXPECT_TRUE(sharedMediaCountTooltip(Category::voice, partial, *ru).startsWith(QStringLiteral("Количество")));
}

TEST(ProfileSectionsTest, SectionsFollowTheChatKind) {
  struct Case {
    ChatKind kind;
    bool groupExists;
    ProfileSections expected;
  };
  // `groupExists` matters for the group kind alone; the last row sets it for a saved chat and
  // still expects both sections to be off. Groups in common appear for direct chats only.
  const Case cases[] = {
      {ChatKind::direct, false, {.manageGroup = false, .groupsInCommon = true}},
      {ChatKind::group, true, {.manageGroup = true, .groupsInCommon = false}},
      // While the group's details load, fail or are missing: no "Manage group".
      {ChatKind::group, false, {.manageGroup = false, .groupsInCommon = false}},
      {ChatKind::saved, false, {.manageGroup = false, .groupsInCommon = false}},
      {ChatKind::saved, true, {.manageGroup = false, .groupsInCommon = false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(profileSections(c.kind, c.groupExists), c.expected) << enumName(c.kind).toStdString();
  }
  // The text is looked up by chat id, and the comparison is exact, including the line break in the
  // first one.
  EXPECT_EQ(profileAboutText(QStringLiteral("irva")), QStringLiteral("Собирать впечатления,\nа не уведомления. 🌿"));
  EXPECT_EQ(profileAboutText(QStringLiteral("team")), QStringLiteral("Место для разговоров и общих идей."));
}

}  // namespace
}  // namespace velmo::chats
