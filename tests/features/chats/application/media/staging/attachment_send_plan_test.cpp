/*
 * Checks how a send plan turns staged items into groups of messages, where it puts the caption and
 * the reply, and which input it refuses. Small helpers build items from file names and reduce a
 * finished plan to group sizes and per-message marks, so a table of cases can be compared at a
 * glance. The later tests look at the attachment copies a plan makes and at the limits on items
 * and caption, telling refusals apart by the message of the FormatError.
 */
#include "features/chats/application/media/staging/attachment_send_plan.h"
#include "staging_test_support.h"

namespace velmo::chats {
namespace {

using namespace staging_test;

const FormattedMessageText kCaption(QStringLiteral("Look at these"));
const MessageQuote kReply(QStringLiteral("m-1"), QStringLiteral("Irva"), QStringLiteral("Send me the photos"));

// Items named by their file names; "*" after a name sends it as a file.
QList<StagedAttachment> items(const QStringList& names) {
  QList<StagedAttachment> staged;
  int n = 0;
  for (QString name : names) {
    const bool asFile = name.endsWith(QLatin1Char('*'));
    // The star is cut before the attachment is made, so "b.png*" becomes an attachment named b.png
    // and only the asFile flag differs.
    if (asFile) name.chop(1);
    ++n;
    // Ids and attachment arguments follow from name and position alone. The grouping test relies
    // on this when it builds the same list a second time to compare with the plan.
    staged.append({QStringLiteral("media-1-%1").arg(n), storedAttachment(name, 1024, n), asFile});
  }
  return staged;
}

// Each plan made here has both a caption and a reply, so a missing mark is the result of placement
// and not of missing input.
AttachmentSendPlan plan(const QStringList& names, bool grouping = true) {
  return AttachmentSendPlan::create(kCaption, grouping, items(names), kReply, FakeClock(DateTime::utc(2024, 5, 10)));
}

std::vector<int> groupSizes(const AttachmentSendPlan& plan) {
  std::vector<int> sizes;
  for (const AttachmentSendGroup& group : plan.groups()) sizes.push_back(int(group.messages().size()));
  return sizes;
}

// Per message: "c" when it carries the caption, "r" when it carries the reply, "-" otherwise.
QStringList marks(const AttachmentSendPlan& plan) {
  QStringList out;
  for (const PreparedAttachmentMessage& message : plan.messages()) {
    QString mark;
    if (!message.caption.isEmpty()) mark += QLatin1Char('c');
    if (message.replyTo) mark += QLatin1Char('r');
    out << (mark.isEmpty() ? QStringLiteral("-") : mark);
  }
  return out;
}

// One table row: sizes has an entry per group and marks an entry per message, so the sizes add up
// to the number of marks, as {10, 1} does with eleven marks.
struct GroupingCase {
  const char* name;
  QStringList items;
  bool grouping;
  std::vector<int> sizes;
  QStringList marks;
};

// A group holds at most ten items, and a new one starts where the kind of item changes. The reply
// goes on the first message of each group; the caption goes once, into the last group, on its
// first message for visuals and on its last for files. Eleven images therefore give sizes 10 and 1
// with the marks r, nine dashes, cr, while two files give r, c.
TEST(AttachmentSendPlan, GroupsLikeItemsAndPlacesTheCaptionAndReplies) {
  const std::vector<GroupingCase> cases{
      {"eleven images", repeated(QStringLiteral("p.png"), 11), true, {10, 1},
       QStringList{QStringLiteral("r")} + repeated(QStringLiteral("-"), 9) + QStringList{QStringLiteral("cr")}},
      {"a voice note stands alone",
       {QStringLiteral("a.png"), QStringLiteral("b.jpg"), QStringLiteral("v.m4a"), QStringLiteral("c.png")}, true,
       {2, 1, 1}, {QStringLiteral("r"), QStringLiteral("-"), QStringLiteral("r"), QStringLiteral("cr")}},
      {"audio then a file", {QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.pdf")}, true, {2, 1},
       {QStringLiteral("r"), QStringLiteral("-"), QStringLiteral("cr")}},
      {"two files: the caption on the last", {QStringLiteral("a.pdf"), QStringLiteral("b.zip")}, true, {2},
       {QStringLiteral("r"), QStringLiteral("c")}},
      {"three visuals: the caption on the first", {QStringLiteral("a.png"), QStringLiteral("b.mp4"), QStringLiteral("c.jpg")},
       true, {3}, {QStringLiteral("cr"), QStringLiteral("-"), QStringLiteral("-")}},
      {"an image sent as a file", {QStringLiteral("a.png"), QStringLiteral("b.png*"), QStringLiteral("c.png")}, true,
       {1, 1, 1}, {QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("cr")}},
      {"images sent as files join the files", {QStringLiteral("a.png*"), QStringLiteral("b.pdf")}, true, {2},
       {QStringLiteral("r"), QStringLiteral("c")}},
      {"grouping off", repeated(QStringLiteral("p.png"), 5), false, {1, 1, 1, 1, 1},
       repeated(QStringLiteral("r"), 4) + QStringList{QStringLiteral("cr")}},
  };
  for (const GroupingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AttachmentSendPlan made = plan(c.items, c.grouping);
    EXPECT_EQ(groupSizes(made), c.sizes);
    EXPECT_EQ(marks(made), c.marks);

    // Every message keeps its staged item (whose id is its id); members of a group of two or
    // more share a new album id with their index; single messages have none.
    QSet<QString> albums;
    // This index runs on across the groups without a reset, so the checks also prove that grouping
    // keeps the staged order.
    qsizetype at = 0;
    const QList<StagedAttachment> staged = items(c.items);
    for (const AttachmentSendGroup& group : made.groups()) {
      const auto& messages = group.messages();
      // The first member's album id stands for the group; the inner loop compares each member with
      // it.
      const std::optional<QString> album = messages.first().attachment->albumId();
      EXPECT_EQ(album.has_value(), messages.size() >= 2);
      if (album) {
        EXPECT_TRUE(album->startsWith(QStringLiteral("album-")));
        EXPECT_FALSE(albums.contains(*album));
        albums.insert(*album);
      }
      for (qsizetype i = 0; i < messages.size(); ++i, ++at) {
        const PreparedAttachmentMessage& message = messages[i];
        EXPECT_EQ(message.staged.id, staged[at].id);
        EXPECT_EQ(message.attachment->albumId(), album);
        // The index starts again at 0 in each album and is absent for a message that stands alone.
        EXPECT_EQ(message.attachment->albumIndex(), album ? std::optional<int>(int(i)) : std::nullopt);
        EXPECT_EQ(message.attachment->asFile(), staged[at].asFile);
        EXPECT_EQ(message.attachment->localId(), staged[at].attachment->localId());
        if (!message.caption.isEmpty()) {
          EXPECT_EQ(message.caption, kCaption);
        }
        if (message.replyTo) {
          EXPECT_EQ(*message.replyTo, kReply);
        }
      }
    }
  }
}

TEST(AttachmentSendPlan, TheMessagesCopyTheStagedAttachmentAndDropAnEarlierAlbum) {
  // The staged attachment already carries an album id and the index 4. As a single item it forms
  // no new album, so both have to be gone from the message's copy.
  MessageAttachment::Fields fields = storedAttachment(QStringLiteral("a.png"))->fields();
  fields.albumId = QStringLiteral("album-old");
  fields.albumIndex = 4;
  const StagedAttachment staged{QStringLiteral("media-9-9"), MessageAttachment::create(fields), false};
  const AttachmentSendPlan made = AttachmentSendPlan::create(FormattedMessageText::empty(), true, {staged}, std::nullopt,
                                                             SystemClock::instance());
  const PreparedAttachmentMessage message = made.messages().first();
  EXPECT_EQ(message.staged.attachment, staged.attachment) << "the staged object, which owns the assets";
  // A separate attachment object is made even for a lone item; the staged one is left as it was.
  EXPECT_NE(message.attachment, staged.attachment);
  EXPECT_FALSE(message.attachment->albumId());
  EXPECT_FALSE(message.attachment->albumIndex());
  EXPECT_FALSE(message.replyTo);
  EXPECT_TRUE(message.caption.isEmpty());
}

TEST(AttachmentSendPlan, RefusesWhatCannotBeSent) {
  const QString invalidPlan = QStringLiteral("Invalid attachment send plan");
  const QString invalidItem = QStringLiteral("Invalid prepared attachment");
  // Turns a refusal into its message, so the checks can tell a fault of the plan from a fault of
  // one item. An exception of another type passes through and fails the test.
  const auto outcome = [](const FormattedMessageText& caption, const QList<StagedAttachment>& staged) {
    try {
      AttachmentSendPlan::create(caption, true, staged, std::nullopt, SystemClock::instance());
    } catch (const FormatError& error) {
      return error.message();
    }
    return QStringLiteral("accepted");
  };
  // Builds a one-item list whose size and local id can each be left out by passing nullopt.
  const auto withSize = [](std::optional<qint64> size, std::optional<QString> localId = QStringLiteral("0a")) {
    MessageAttachment::Fields fields;
    fields.kind = MessageAttachmentKind::file;
    fields.name = QStringLiteral("f.bin");
    fields.localId = localId;
    fields.sizeBytes = size;
    return QList<StagedAttachment>{{QStringLiteral("media-1-1"), MessageAttachment::create(fields), false}};
  };
  const QString outsideBmp = QString::fromUcs4(U"\U0001F600");
  // 3999 letters and one character outside the BMP are 4000 code points but 4001 UTF-16 units.
  // Acceptance shows that the limit counts code points; one more letter makes 4001 and is refused.
  const QString longest = QString(3999, QLatin1Char('x')) + outsideBmp;

  const FormattedMessageText none = FormattedMessageText::empty();
  // No items, an empty id and a repeated id are refused as faults of the plan as a whole.
  EXPECT_EQ(outcome(none, {}), invalidPlan);
  EXPECT_EQ(outcome(none, {{QString(), storedAttachment(QStringLiteral("a.png")), false}}), invalidPlan);
  EXPECT_EQ(outcome(none, {{QStringLiteral("media-1-1"), storedAttachment(QStringLiteral("a.png")), false},
                           {QStringLiteral("media-1-1"), storedAttachment(QStringLiteral("b.png")), false}}),
            invalidPlan);
  EXPECT_EQ(outcome(FormattedMessageText(longest), withSize(1)), QStringLiteral("accepted"))
      << "4000 code points, one of them two UTF-16 units";
  EXPECT_EQ(outcome(FormattedMessageText(longest + QLatin1Char('x')), withSize(1)), invalidPlan);
  // 26'214'400 is 25 * 1024 * 1024 bytes, so 25 MiB is still accepted and one byte more is not. A
  // size of zero or an unknown size is refused too.
  EXPECT_EQ(outcome(none, withSize(26'214'400)), QStringLiteral("accepted"));
  EXPECT_EQ(outcome(none, withSize(26'214'401)), invalidItem);
  EXPECT_EQ(outcome(none, withSize(0)), invalidItem);
  EXPECT_EQ(outcome(none, withSize(std::nullopt)), invalidItem);
  EXPECT_EQ(outcome(none, withSize(1, std::nullopt)), invalidItem);
  EXPECT_EQ(outcome(none, withSize(1, QString())), invalidItem);
  // A null attachment is reported as an invalid item like the others, not as an invalid plan.
  EXPECT_EQ(outcome(none, {{QStringLiteral("media-1-1"), nullptr, false}}), invalidItem);
  EXPECT_EQ(outcome(none, items(repeated(QStringLiteral("p.png"), 25))), QStringLiteral("accepted"))
      << "no upper bound on the items";
}

}  // namespace
}  // namespace velmo::chats
