/*
 * Tests how message text becomes links and display segments, at three levels: the pieces the
 * detectors cut from a bare string, the links found in a text with entities, and the segments that
 * combine both. Results are mostly turned into short strings and compared as whole lists, so a
 * missing, extra or misplaced entry fails and the mismatch is readable. Positions are half-open
 * ranges in UTF-16 units.
 */
#include "features/chats/presentation/message_text/message_text_segments.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

using namespace Qt::StringLiterals;

namespace velmo::chats {
namespace {

using Kind = detail::LinkPiece::Kind;

struct LinkCase {
  const char* name;
  QString text;
  QList<TextEntity> entities;
  // "start:end:target" or "start:end:@tag" per link.
  QStringList expected;
};

QString render(const MessageLink& link) {
  // A tag takes precedence over a target. A link without a tag must have a target, as it is
  // dereferenced here.
  const QString what = link.userTag ? *link.userTag : link.target->toString();
  return QStringLiteral("%1:%2:%3").arg(link.start).arg(link.end).arg(what);
}

class DetectLinks : public testing::TestWithParam<LinkCase> {};

// Compares the full list in order, so an empty `expected` asserts that nothing at all is linked.
TEST_P(DetectLinks, FindsExactlyTheExpectedLinks) {
  const LinkCase& c = GetParam();
  QStringList found;
  for (const MessageLink& link : detectMessageLinks(FormattedMessageText(c.text, c.entities))) found << render(link);
  EXPECT_EQ(found, c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DetectLinks,
    testing::Values(
        LinkCase{"plain e-mail", u"write a.b@mail.example.org now"_s, {}, {u"6:26:mailto:a.b@mail.example.org"_s}},
        LinkCase{"mailto in capitals covers the prefix, target lower-case",
                 u"MAILTO:me@host.io"_s,
                 {},
                 {u"0:17:mailto:me@host.io"_s}},
        LinkCase{"trailing dot after an e-mail stays plain", u"me@host.io."_s, {}, {u"0:10:mailto:me@host.io"_s}},
        LinkCase{"single-letter last group, no local part, no dot: nothing",
                 u"a@b.c @host.com x@host"_s,
                 {},
                 {u"6:15:@host.com"_s}},
        LinkCase{"domain ends after the last group of letters", u"x@a.b2.co.uk1"_s, {}, {u"0:12:mailto:x@a.b2.co.uk"_s}},
        LinkCase{"an e-mail inside a web address belongs to it",
                 u"see https://x.io/u@host.com ok"_s,
                 {},
                 {u"4:27:https://x.io/u@host.com"_s}},
        LinkCase{"www gets https, a final dot stays out",
                 u"go to www.velmo.example."_s,
                 {},
                 {u"6:23:https://www.velmo.example"_s}},
        LinkCase{"phone number with spaces", u"call  +7 912 345 67 89 now"_s, {}, {u"6:22:tel:+79123456789"_s}},
        LinkCase{"a tag, a glued name is no tag", u"@anna and b@bob"_s, {}, {u"0:5:@anna"_s}},
        LinkCase{"\\w stays ASCII: a tag after Cyrillic letters is still a tag",
                 u"привет@anna"_s,
                 {},
                 {u"6:11:@anna"_s}},
        LinkCase{"white space is the kit's set: U+FEFF ends an address",
                 u"https://a.io\uFEFFtail"_s,
                 {},
                 {u"0:12:https://a.io"_s}},
        LinkCase{"glued to inline code: not linked; with a space: linked",
                 u"code https://a.io code https://b.io"_s,
                 {TextEntity(TextEntityType::code, 0, 4), TextEntity(TextEntityType::code, 18, 4)},
                 {u"5:17:https://a.io"_s, u"23:35:https://b.io"_s}},
        LinkCase{"glued directly behind inline code",
                 u"codehttps://a.io"_s,
                 {TextEntity(TextEntityType::code, 0, 4)},
                 {}},
        LinkCase{"refused link entity: no link and nothing detected inside",
                 u"https://a.io"_s,
                 {TextEntity::link(0, 12, u"javascript:alert(1)"_s)},
                 {}},
        LinkCase{"accepted link entity", u"site"_s, {TextEntity::link(0, 4, u"https://velmo.example"_s)},
                 {u"0:4:https://velmo.example"_s}},
        LinkCase{"a code block entity protects (its block's own text carries none)",
                 u"https://a.io\nx"_s,
                 {TextEntity::codeBlock(0, 12)},
                 {}}));

TEST(LinkDetectors, RunInOrderOnThePiecesLeftPlain) {
  const QList<detail::LinkPiece> pieces = detail::runLinkDetectors(u"mail me@x.io or tel:12345678 @bo"_s);
  // Has to be an ASSERT, since the checks below index up to piece 4.
  ASSERT_EQ(pieces.size(), 5);
  EXPECT_EQ(pieces[1].kind, Kind::email);
  EXPECT_EQ(pieces[1].target, u"mailto:me@x.io"_s);
  // This piece ends before "tel:" and the phone piece starts after it, so the matched texts do not
  // add up to the input. Positions cannot be worked out by summing their lengths.
  EXPECT_EQ(pieces[2].matched, u" or "_s);
  EXPECT_EQ(pieces[3].kind, Kind::phone);
  // "tel:" is not part of the matched text; the white space after the number is (the link leaves it out).
  EXPECT_EQ(pieces[3].matched, u"12345678 "_s);
  EXPECT_EQ(pieces[4].kind, Kind::userTag);
  EXPECT_EQ(pieces[4].matched, u"@bo"_s);
}

TEST(LinkDetectors, EmailDomainEnd) {
  struct Case {
    QString text;
    qsizetype end;
  };
  // An end of 0 means that no domain was found, as for a last group of one letter or nothing
  // before the dot. "a.co.x" falls back to 4, the end of "a.co", and "a.com-x" stops at 5, before
  // the hyphen. A digit in a middle group does no harm: "a.b2.co" is taken whole.
  for (const Case& c : {Case{u"host.com"_s, 8}, Case{u"host.c"_s, 0}, Case{u".com"_s, 0}, Case{u"a.b2.co"_s, 7},
                        Case{u"a.co.x"_s, 4}, Case{u"a.com-x"_s, 5}}) {
    EXPECT_EQ(detail::emailDomainEnd(c.text, 0), c.end) << c.text.toStdString();
  }
}

QString describe(const MessageTextSegment& s) {
  QString out = s.text;
  // Walks the type values in numeric order, so the labels come out in a fixed order whatever order
  // the segment holds them in. The bound has to cover each entity type that a test expects to see.
  for (int t = 0; t < 10; ++t) {
    if (s.entityTypes.contains(TextEntityType(t))) out += u'|' + enumName(TextEntityType(t));
  }
  if (s.link) out += u"|link="_s + s.link->toString();
  if (s.userTag) out += u"|tag="_s + *s.userTag;
  if (s.spoilerOffset) out += u"|spoiler@"_s + QString::number(*s.spoilerOffset);
  if (s.dateTime) out += u"|date"_s;
  return out;
}

TEST(MessageTextSegments, SplitAtEveryEntityAndLinkEdgeWithoutGaps) {
  // "bold ital" bold [0,9), italic [5,14), a link detected in the plain tail, a spoiler [15,19).
  const FormattedMessageText text(u"bold italic x secr www.a.io"_s,
                                  {TextEntity(TextEntityType::bold, 0, 9), TextEntity(TextEntityType::italic, 5, 8),
                                   TextEntity(TextEntityType::spoiler, 14, 4)});
  // The edges fall at 0, 5, 9, 13, 14, 18, 19 and 27, which makes seven segments. Bold and italic
  // overlap from 5 to 9, so "ital" carries both, and italic ends at 13, leaving the space before
  // the spoiler plain.
  const QList<MessageTextSegment> segments = buildMessageTextSegments(text);
  QStringList described;
  qsizetype expectedStart = 0;
  for (const MessageTextSegment& s : segments) {
    // Each segment must start where the last one ended. Together with the check of the final end
    // against the text's size, this rules out gaps, overlaps and a lost tail.
    EXPECT_EQ(s.start, expectedStart);
    expectedStart = s.end();
    described << describe(s);
  }
  EXPECT_EQ(expectedStart, text.text().size());
  EXPECT_EQ(described, (QStringList{u"bold |bold"_s, u"ital|bold|italic"_s, u"ic x|italic"_s, u" "_s,
                                    u"secr|spoiler|spoiler@14"_s, u" "_s, u"www.a.io|link=https://www.a.io"_s}));
  // An empty text gives no segments, not one empty segment.
  EXPECT_TRUE(buildMessageTextSegments(FormattedMessageText()).isEmpty());
}

TEST(MessageTextSegments, TagsAndDatesAreInteractive) {
  const MessageDateTime date(1'700'000'000, MessageDateFormat::date);
  const QList<MessageTextSegment> segments = buildMessageTextSegments(
      FormattedMessageText(u"hi @bo at Nov"_s, {TextEntity::dateTime(10, 3, date)}));
  // The four segments are "hi ", "@bo", " at " and "Nov", with edges at 3, 6 and 10. The tag comes
  // from detection and the date from its entity.
  ASSERT_EQ(segments.size(), 4);
  EXPECT_EQ(segments[1].userTag, u"@bo"_s);
  // A tag is interactive without having a link, so code that handles presses cannot rely on `link`
  // alone.
  EXPECT_FALSE(segments[1].link);
  EXPECT_TRUE(segments[1].isInteractive());
  EXPECT_EQ(segments[3].dateTime, date);
  EXPECT_FALSE(segments[2].isInteractive());
}

}  // namespace
}  // namespace velmo::chats
