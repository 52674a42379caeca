// The chat labels in English and Russian: display name, row time with a pinned clock and zone,
// preview text with kind and album labels, the spoken preview and the preview icon.
#include "features/chats/presentation/common/chat_labels.h"

#include "features/chats/presentation/common/chat_date_texts.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace velmo::chats {
namespace {

using Kind = MessageAttachmentKind;

// Fields that are not passed keep their defaults, so a call with a kind alone gives an unnamed
// attachment.
MessageAttachmentPtr attachment(Kind kind, const QString& name = {}, bool asFile = false) {
  MessageAttachment::Fields fields;
  fields.kind = kind;
  fields.name = name;
  fields.asFile = asFile;
  return MessageAttachment::create(fields);
}

// The default id c1 marks an ordinary chat; the saved messages test passes its own id. The first
// attachment and the album are separate fields, so a case can set one without the other.
ChatSummaryPtr summary(const QString& preview, MessageAttachmentPtr first, QList<MessageAttachmentPtr> album = {},
                       const QString& id = QStringLiteral("c1")) {
  ChatSummary::Fields fields;
  fields.id = id;
  fields.name = QStringLiteral("Irva");
  fields.preview = preview;
  fields.previewAttachment = std::move(first);
  fields.previewAttachments = std::move(album);
  return ChatSummary::create(fields);
}

// Builds unnamed attachments in the given order, so an album label in these cases can come from
// kinds and count but not from a file name.
QList<MessageAttachmentPtr> album(std::initializer_list<Kind> kinds) {
  QList<MessageAttachmentPtr> items;
  for (Kind kind : kinds) items << attachment(kind);
  return items;
}

TEST(ChatLabels, PreviewTextsAndIconsInBothLanguages) {
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsRu ru;
  struct Case {
    const char* what;
    ChatSummaryPtr chat;
    const char* previewEn;
    const char16_t* previewRu;
    const char* spokenEn;
    std::optional<VelmoIconName> icon;
  };
  const auto image = attachment(Kind::image, QStringLiteral("photo.jpg"));
  // The text wins over the attachment label unless it is blank, and a space, a no-break space and
  // a newline together count as blank. The spoken form puts the kind before the text or name:
  // "Look" with an image becomes "Image. Look". An album of one kind gets that kind's counted
  // label, as in "3 images"; two images and a video become "3 attachments" and keep the image icon
  // of the first. Voice notes have no counted label of their own, so two of them are "2
  // attachments". An image sent as a file is labelled and drawn as a file.
  const Case cases[] = {
      {"text only", summary("Hello", nullptr), "Hello", u"Hello", "Hello", std::nullopt},
      {"blank text, one image", summary(" \u00a0\n", image), "Image", u"Изображение", "Image", VelmoIconName::image},
      {"captioned image", summary("Look", image), "Look", u"Look", "Image. Look", VelmoIconName::image},
      {"voice", summary("", attachment(Kind::voice, "voice.ogg")), "Voice message", u"Голосовое сообщение",
       "Voice message", VelmoIconName::mic},
      {"video", summary("", attachment(Kind::video, "clip.mp4")), "Video", u"Видео", "Video", VelmoIconName::video},
      {"named audio", summary("", attachment(Kind::audio, "song.mp3")), "song.mp3", u"song.mp3",
       "Audio file. song.mp3", VelmoIconName::music},
      {"unnamed audio", summary("", attachment(Kind::audio, " ")), "Audio file", u"Аудиофайл", "Audio file",
       VelmoIconName::music},
      {"blank-named file", summary("", attachment(Kind::file, "\u2003")), "File", u"Файл", "File", VelmoIconName::file},
      {"image sent as a file", summary("", attachment(Kind::image, "scan.png", true)), "scan.png", u"scan.png",
       "File. scan.png", VelmoIconName::file},
      {"unnamed image as file", summary("", attachment(Kind::image, "", true)), "File", u"Файл", "File",
       VelmoIconName::file},
      {"album of three images", summary("", image, album({Kind::image, Kind::image, Kind::image})), "3 images",
       u"3 изображения", "3 images", VelmoIconName::image},
      {"album of images and a video", summary("", image, album({Kind::image, Kind::image, Kind::video})),
       "3 attachments", u"3 вложения", "3 attachments", VelmoIconName::image},
      {"album of two voice notes", summary("", attachment(Kind::voice), album({Kind::voice, Kind::voice})),
       "2 attachments", u"2 вложения", "2 attachments", VelmoIconName::mic},
      {"album of five videos", summary("", attachment(Kind::video), album({Kind::video, Kind::video, Kind::video,
                                                                             Kind::video, Kind::video})),
       "5 videos", u"5 видео", "5 videos", VelmoIconName::video},
      {"album of two audio files", summary("", attachment(Kind::audio), album({Kind::audio, Kind::audio})),
       "2 audio files", u"2 аудиофайла", "2 audio files", VelmoIconName::music},
      {"album of files", summary("", attachment(Kind::file), album({Kind::file, Kind::file})), "2 files", u"2 файла",
       "2 files", VelmoIconName::file},
      {"captioned album", summary("Trip", image, album({Kind::image, Kind::image})), "Trip", u"Trip",
       "2 images. Trip", VelmoIconName::image},
      // One attachment of an album is no album: its kind label (or name) stands.
      {"album of one", summary("", image, {image}), "Image", u"Изображение", "Image", VelmoIconName::image},
  };
  // The icon takes no catalogue, so it is compared once per row, while the preview text is
  // compared in both languages. The table holds spoken text for English; the Russian form has its
  // own check after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChatLabels::displayPreview(*c.chat, en), QString::fromUtf8(c.previewEn));
    EXPECT_EQ(ChatLabels::displayPreview(*c.chat, ru), QString::fromUtf16(c.previewRu));
    EXPECT_EQ(ChatLabels::displayPreviewSemantics(*c.chat, en), QString::fromUtf8(c.spokenEn));
    EXPECT_EQ(ChatLabels::previewIcon(*c.chat), c.icon);
  }
  // The Russian spoken form joins the Russian labels.
  EXPECT_EQ(ChatLabels::displayPreviewSemantics(*summary("Смотри", image), ru), QStringLiteral("Изображение. Смотри"));
}

// Russian picks the noun form by the last digits of the count: 2 takes one form, 5 another, and 21
// goes back to the singular because it ends in 1 without ending in 11. The word for video does not
// change, so 11 and 22 share it. Five voice notes use the general attachment word in its form for
// 5.
TEST(ChatLabels, RussianAlbumCountsFollowThePluralRules) {
  const l10n::AppLocalizationsRu ru;
  struct Case {
    int count;
    Kind kind;
    const char16_t* label;
  };
  const Case cases[] = {
      {2, Kind::image, u"2 изображения"}, {5, Kind::image, u"5 изображений"}, {21, Kind::file, u"21 файл"},
      {11, Kind::video, u"11 видео"},     {22, Kind::video, u"22 видео"},     {5, Kind::voice, u"5 вложений"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    QList<MessageAttachmentPtr> items;
    for (int i = 0; i < c.count; ++i) items << attachment(c.kind);
    // The first item is passed both as the preview attachment and inside the album, and the label
    // must not count it twice: five items give 5, not 6. A count of zero would not work here,
    // since first() needs a list that is not empty.
    EXPECT_EQ(ChatLabels::displayPreview(*summary("", items.first(), items), ru), QString::fromUtf16(c.label));
  }
}

TEST(ChatLabels, SavedMessagesAreNamedByTheCatalogue) {
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsRu ru;
  // The helper still names this chat Irva, so the expected catalogue names prove that the id
  // "saved" takes precedence over the stored name.
  const auto saved = summary("", nullptr, {}, QStringLiteral("saved"));
  EXPECT_EQ(ChatLabels::displayName(*saved, en), QStringLiteral("Saved messages"));
  EXPECT_EQ(ChatLabels::displayName(*saved, ru), QStringLiteral("Избранное"));
  // An ordinary id keeps the stored name, even with the Russian catalogue.
  EXPECT_EQ(ChatLabels::displayName(*summary("", nullptr), ru), QStringLiteral("Irva"));
}

// The label depends on the calendar day in the given zone, not on the hours gone by. With the
// clock at noon on June 10, 23:59 on June 9 is about twelve hours old and reads "Yesterday", while
// 00:01 on June 10 is nearly as old and shows its time. June 8 is past yesterday and shows month
// and day.
TEST(ChatLabels, RowTimeReadsTheCalendarDayInTheScreensZone) {
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsRu ru;
  const QTimeZone zone("Europe/Moscow");
  // Takes a wall-clock time in Moscow and turns it into an instant. Qt gives milliseconds, so the
  // factor 1000 makes the microseconds that DateTime expects.
  const auto at = [&](int y, int mo, int d, int h, int mi) {
    return DateTime::fromMicrosecondsSinceEpoch(QDateTime(QDate(y, mo, d), QTime(h, mi), zone).toMSecsSinceEpoch() * 1000);
  };
  // Both text sources share this fixed clock and zone, which keeps the expected labels independent
  // of the date and time zone of the machine running the test.
  auto clock = std::make_shared<FakeClock>(at(2026, 6, 10, 12, 0));
  const ChatDateTexts textsEn(&en, clock, zone);
  const ChatDateTexts textsRu(&ru, clock, zone);
  // Sets just the id and the update time, because the time label is what these checks read.
  const auto chatAt = [](DateTime when) {
    ChatSummary::Fields fields;
    fields.id = QStringLiteral("c1");
    fields.updatedAt = when;
    return ChatSummary::create(fields);
  };
  EXPECT_EQ(ChatLabels::displayTime(*chatAt(at(2026, 6, 9, 23, 59)), textsEn), QStringLiteral("Yesterday"));
  EXPECT_EQ(ChatLabels::displayTime(*chatAt(at(2026, 6, 9, 23, 59)), textsRu), QStringLiteral("Вчера"));
  EXPECT_EQ(ChatLabels::displayTime(*chatAt(at(2026, 6, 10, 0, 1)), textsEn), QStringLiteral("00:01"));
  EXPECT_EQ(ChatLabels::displayTime(*chatAt(at(2026, 6, 8, 9, 0)), textsEn), QStringLiteral("Jun 8"));
}

}  // namespace
}  // namespace velmo::chats
