// What a chat row shows of its chat: the draft in place of the preview and its icon, the delivery
// status of an outgoing latest message only, the mark at the end of the line, the highlighted
// time; and that a row's presentation is re-read for that row alone.
#include "features/chats/presentation/chat_list/chat_list_pane_model.h"
#include "features/chats/presentation/chat_list/chat_list_rows_model.h"
#include "features/chats/presentation/chat_list/chat_row_rules.h"
#include "features/chats/presentation/media/media_refs.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace velmo::chats {
using namespace Qt::StringLiterals;
namespace {

// Fills in an id and a name only where a case left them empty, so a case states just the fields it
// tests. Ids given outright, such as "a", "b" or "saved", are kept, and the default name is the
// one that the accessible label below starts with.
ChatSummaryPtr chat(ChatSummary::Fields fields) {
  if (fields.id.isEmpty()) fields.id = u"c1"_s;
  if (fields.name.isEmpty()) fields.name = u"Irva Lenn"_s;
  return ChatSummary::create(std::move(fields));
}

MessageAttachmentPtr image() {
  MessageAttachment::Fields fields;
  fields.kind = MessageAttachmentKind::image;
  fields.name = u"photo.jpg"_s;
  return MessageAttachment::create(fields);
}

// Pass asFile as true for a picture sent as a file. The kind stays image, so only this flag can
// keep it out of the miniatures.
MessageAttachmentPtr attachment(MessageAttachmentKind kind, const QString& name, bool asFile = false) {
  MessageAttachment::Fields fields;
  fields.kind = kind;
  fields.name = name;
  fields.asFile = asFile;
  return MessageAttachment::create(fields);
}

// Keeps the order of the attachments, so two lists match only if the same names come in the same
// sequence.
QStringList names(const QList<MessageAttachmentPtr>& attachments) {
  QStringList list;
  for (const MessageAttachmentPtr& each : attachments) list << each->name();
  return list;
}

TEST(ChatRowPresentation, ShowsWhatTheRowNeedsForTheChatsState) {
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsRu ru;
  // The expected map holds just the keys a case is about; other keys of the presentation are not
  // compared.
  struct Case {
    const char* what;
    ChatSummary::Fields fields;
    QString draft;
    QVariantMap expected;
  };
  // Neighbouring cases differ in the field that matters. The first two share the image, but the
  // draft empties previewIcon, and without unread messages the badge and the highlighted time are
  // gone. The incoming case keeps the status read, so a rule that looked at the status without the
  // direction would fail it.
  const Case cases[] = {
      {"an image without text: its icon before the label",
       {.preview = "", .previewAttachment = image(), .unread = 2},
       {},
       {{"previewIcon", "image"}, {"draft", ""}, {"indicator", "badge"}, {"unread", 2}, {"timeHighlighted", true}}},
      {"a draft hides the attachment's icon and takes the line",
       {.preview = "", .previewAttachment = image()},
       "on my way",
       {{"previewIcon", ""}, {"draft", "Draft: on my way"}, {"indicator", ""}, {"timeHighlighted", false}}},
      {"an outgoing read message shows its status",
       {.preview = "See you", .latestMessageOutgoing = true, .latestMessageStatus = ChatMessageStatus::read},
       {},
       {{"statusIcon", "checks"}, {"statusLabel", "Read"}, {"preview", "See you"}}},
      {"an incoming message shows none",
       {.preview = "Hi", .latestMessageOutgoing = false, .latestMessageStatus = ChatMessageStatus::read},
       {},
       {{"statusIcon", ""}, {"statusLabel", ""}}},
      {"marked unread, muted and pinned: the dot; the time stands out",
       {.markedUnread = true, .pinned = true, .muted = true},
       {},
       {{"indicator", "dot"}, {"timeHighlighted", true}}},
      {"muted and pinned: only the muted mark",
       {.pinned = true, .muted = true},
       {},
       {{"indicator", "muted"}}},
      {"the saved chat by its shown name",
       {.id = "saved", .name = "saved", .kind = ChatKind::saved},
       {},
       {{"name", "Saved messages"}, {"saved", true}}},
  };
  for (const auto& c : cases) {
    const QVariantMap shown = chatRowPresentation(*chat(c.fields), c.draft, u"12:40"_s, en);
    // A key missing from the shown map gives an invalid QVariant, which does not equal an empty
    // string or false. Expecting "" or false therefore also demands that the key is present.
    for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
      EXPECT_EQ(shown.value(it.key()), it.value()) << c.what << ": " << it.key().toStdString();
    }
    // The menu reads the chat from the row's summary.
    EXPECT_EQ(shown.value(u"summary"_s).toMap().value(u"id"_s), shown.value(u"id"_s)) << c.what;
  }
  // The preview "Hi" must not appear in the label, because the draft takes its place. The
  // comparison stops after the time and leaves open what may follow.
  const QVariantMap russian = chatRowPresentation(*chat({.preview = "Hi"}), u"бегу"_s, u"12:40"_s, ru);
  EXPECT_EQ(russian.value(u"draft"_s).toString(), u"Черновик: бегу"_s);
  EXPECT_TRUE(russian.value(u"accessibleLabel"_s).toString().startsWith(u"Irva Lenn. Черновик: бегу. 12:40"_s));
}

TEST(ChatRowPresentation, MiniaturesAreTheFirstTwoPicturesOrVideosOfTheLatestMessage) {
  using Kind = MessageAttachmentKind;
  const MessageAttachmentPtr file = attachment(Kind::file, u"plan.pdf"_s);
  const MessageAttachmentPtr a = attachment(Kind::image, u"a.jpg"_s);
  const MessageAttachmentPtr b = attachment(Kind::video, u"b.mp4"_s);
  const MessageAttachmentPtr c = attachment(Kind::image, u"c.jpg"_s);
  const MessageAttachmentPtr scan = attachment(Kind::image, u"scan.png"_s, true);
  struct Case {
    const char* what;
    ChatSummary::Fields fields;
    QStringList miniatures;
    QString icon;
  };
  // In the first case the list decides, not previewAttachment: the file is skipped, a and b are
  // taken, and c is dropped because two are already found. Where the list is not set, the single
  // previewAttachment is the source, as with the one video. The scan has the kind image but counts
  // as a file through its flag.
  const Case cases[] = {
      {"an album of a file and three pictures: the first two pictures",
       {.previewAttachment = c, .previewAttachments = {file, a, b, c}}, {"a.jpg", "b.mp4"}, "image"},
      {"an album of files only: the file icon", {.previewAttachment = file, .previewAttachments = {file, file}}, {}, "file"},
      {"one video", {.previewAttachment = b}, {"b.mp4"}, "video"},
      {"a picture sent as a file is a file", {.previewAttachment = scan}, {}, "file"},
      {"a voice note: its icon", {.previewAttachment = attachment(Kind::voice, u"v.m4a"_s)}, {}, "mic"},
      {"no attachment: no lead", {.preview = "Hi"}, {}, ""},
  };
  const l10n::AppLocalizationsEn en;
  for (const Case& c : cases) {
    const ChatSummaryPtr summary = chat(c.fields);
    EXPECT_EQ(names(chatRowMiniatures(*summary)), c.miniatures) << c.what;
    const QVariantMap shown = chatRowPresentation(*summary, {}, u"12:40"_s, en);
    EXPECT_EQ(shown.value(u"previewIcon"_s).toString(), c.icon) << c.what;
    // Unpacks the attachments from the map's variants, to prove that the row is handed the same
    // miniatures in the same order as chatRowMiniatures returns.
    QList<MessageAttachmentPtr> passed;
    for (const QVariant& value : shown.value(u"previewMedia"_s).toList()) passed << media::attachmentFrom(value);
    EXPECT_EQ(names(passed), c.miniatures) << c.what;
    // The same chat reads as the same row, so an unrelated update leaves its miniatures alone.
    EXPECT_EQ(chatRowPresentation(*summary, {}, u"12:40"_s, en), shown) << c.what;
  }
  // A draft hides the miniatures with the icon.
  const QVariantMap drafted =
      chatRowPresentation(*chat({.previewAttachment = a, .previewAttachments = {a, c}}), u"later"_s, u"12:40"_s, en);
  // Without the draft this album of two pictures would give two miniatures, so the empty list is
  // the draft's doing.
  EXPECT_TRUE(drafted.value(u"previewMedia"_s).toList().isEmpty());
  EXPECT_EQ(drafted.value(u"previewIcon"_s).toString(), QString());
}

TEST(ChatRowPresentation, ARowIsReReadAloneWhenOnlyItsPresentationChanged) {
  // Declared before the model that is given it, so it is destroyed after the model.
  async::FakeTimers timers;
  ChatListRowsModel model(timers);
  QHash<QString, QString> drafts;
  const l10n::AppLocalizationsEn en;
  // The drafts are captured by reference, so the insert further down reaches the presenter without
  // setting it again.
  model.setPresenter([&drafts, &en](const ChatSummary& summary) {
    return chatRowPresentation(summary, drafts.value(summary.id()), u"12:40"_s, en);
  });
  // The order of the chats fixes the rows checked below: "b" is row 1 and "c" is row 2.
  model.update({{chat({.id = "a"}), chat({.id = "b"}), chat({.id = "c"})}, 1, u"false-all-"_s, 1});
  const int rowRole = model.roleNames().key("row");
  // Attached after the update, so signals from filling the model are not counted.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // The chat's summary does not change here. Only the explicit refresh tells the model that what
  // the presenter returns is now different.
  drafts.insert(u"b"_s, u"hello"_s);
  model.refreshPresentation(u"b"_s);
  // Must stop the test on failure, since the lines below read the first recorded signal.
  ASSERT_EQ(changed.size(), 1);
  // First and last row of the range are both 1, so neither neighbour is re-read, and the role list
  // names the row role alone.
  EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
  EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 1);
  EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{rowRole});
  EXPECT_EQ(model.data(model.index(1), rowRole).toMap().value(u"draft"_s).toString(), u"Draft: hello"_s);
  // An unknown chat changes nothing; a language change re-reads every row.
  model.refreshPresentation(u"zz"_s);
  EXPECT_EQ(changed.size(), 1);
  model.refreshPresentation();
  // The full refresh adds one signal for the whole list, not one per row; its range ends at the
  // last row, 2.
  ASSERT_EQ(changed.size(), 2);
  EXPECT_EQ(changed.at(1).at(1).toModelIndex().row(), 2);
}

}  // namespace
}  // namespace velmo::chats
