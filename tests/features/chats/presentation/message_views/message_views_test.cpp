// The message tiles of the open conversation: the formatting chat rendered with its styles, code
// font, spoilers, quotes and dates; what a screen reader reads and presses; the content model's
// reveal, selection and minute refresh; the bundled code font.
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/presentation/message_fixture.h"

#include "core/async/timers.h"
#include "core/navigation/navigation_providers.h"
#include "core/platform/clipboard.h"
#include "core/platform/platform_providers.h"
#include "core/services/font_licenses.h"
#include "core/theme/fonts.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_timeline_controller.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/editor/document/message_date_text.h"
#include "features/chats/presentation/message_views/message_content_model.h"
#include "features/chats/presentation/message_views/message_refs.h"
#include "features/chats/presentation/message_views/message_tile_model.h"
#include "support/accessibility_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace velmo::test {
namespace {

using chats::FormattedMessageText;
using chats::FormattedTextRef;
using chats::MessageContentModel;
using chats::MessageDateFormat;
using chats::MessageDateTime;
using chats::TextEntity;
using chats::TextEntityType;

// The accessible node of a message tile.
QString tileName(ShellHarness& shell, const QString& messageId) {
  QQuickItem* tile = shell.visibleItem(u"message-"_s + messageId);
  if (!tile) return {};
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(tile);
  return node ? node->text(QAccessible::Name) : QString();
}

// The visual descendants of `item` named `name`, in tree order.
QList<QTextDocument*> blockDocuments(QQuickItem* tile) {
  QList<QTextDocument*> documents;
  for (QQuickItem* edit : itemsNamed(tile, u"message-block-text"_s)) {
    if (auto* doc = edit->property("textDocument").value<QQuickTextDocument*>()) documents << doc->textDocument();
  }
  return documents;
}

// The character format at the first occurrence of `text` in any of the documents.
std::optional<QTextCharFormat> formatOf(const QList<QTextDocument*>& documents, const QString& text) {
  for (QTextDocument* document : documents) {
    const QTextCursor found = document->find(text);
    if (found.isNull()) continue;
    QTextCursor at(document);
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
  }
  return std::nullopt;
}

// Clicks the middle of the first occurrence of `text` in the block texts of `tile`.
bool clickText(ShellHarness& shell, QQuickItem* tile, const QString& text) {
  const std::optional<QPointF> point = pointOf(tile, text);
  if (!point) return false;
  QTest::mouseClick(shell.window(), Qt::LeftButton, Qt::NoModifier, point->toPoint());
  shell.settle();
  return true;
}

void sendMouse(QQuickWindow* window, QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
  QMouseEvent event(type, point, point, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(window, &event);
}

// Presses at `from`, moves to `to` one frame at a time (each move is delivered before the next) and
// releases there: a drag that selects text.
void dragBetween(ShellHarness& shell, QPointF from, QPointF to) {
  sendMouse(shell.window(), QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (const QPointF& point : {(from + to) / 2, to}) {
    sendMouse(shell.window(), QEvent::MouseMove, point, Qt::LeftButton);
    shell.settle();
  }
  sendMouse(shell.window(), QEvent::MouseButtonRelease, to, Qt::NoButton);
  shell.settle();
}

ChatsFixtureOptions withFakes(std::shared_ptr<platform::FakeExternalLinks> links,
                              std::shared_ptr<platform::FakeClipboard> clipboard) {
  ChatsFixtureOptions options;
  // Tall enough that the whole formatting chat shows between the header and the composer.
  options.shell.size = QSize(1280, 1100);
  options.shell.overrides.push_back(
      navigation::externalLinksProvider.overrideWithValue(std::shared_ptr<navigation::ExternalLinks>(links)));
  options.shell.overrides.push_back(
      platform::clipboardProvider.overrideWithValue(std::shared_ptr<platform::Clipboard>(clipboard)));
  return options;
}

class MessageViewsTest : public testing::Test {
 protected:
  void SetUp() override {
    shell().openSession();
    seedFormattingChat(fixture.repository(), chatsFixtureNow().microsecondsSinceEpoch() / 1'000'000);
    shell().go(u"/chats/saved"_s);
    ASSERT_TRUE(waitVisible(shell(), u"message-format-6"_s)) << shell().warnings().join('\n').toStdString();
    shell().settle();
  }
  ShellHarness& shell() { return fixture.shell(); }
  std::optional<QString> clipboardText() { return await(clipboard->text()); }

  std::shared_ptr<platform::FakeExternalLinks> links = std::make_shared<platform::FakeExternalLinks>();
  std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();
  ChatsFixture fixture{withFakes(links, clipboard)};
};

TEST_F(MessageViewsTest, FormattingChatDrawsEachFormatFromCharacterFormats) {
  const QList<QTextDocument*> styles = blockDocuments(shell().visibleItem(u"message-format-1"_s));
  ASSERT_EQ(styles.size(), 1);
  EXPECT_EQ(styles[0]->toPlainText(), u"Bold, italic, underline, strike-through and inline code in one line."_s);
  EXPECT_EQ(formatOf(styles, u"Bold"_s)->fontWeight(), QFont::Bold);
  EXPECT_TRUE(formatOf(styles, u"italic"_s)->fontItalic());
  EXPECT_TRUE(formatOf(styles, u"underline"_s)->fontUnderline());
  EXPECT_TRUE(formatOf(styles, u"strike-through"_s)->fontStrikeOut());
  EXPECT_TRUE(formatOf(styles, u"inline code"_s)->fontFamilies().toStringList().contains(u"Roboto Mono"_s));
  EXPECT_FALSE(formatOf(styles, u"one line"_s)->fontFamilies().toStringList().contains(u"Roboto Mono"_s));

  // Two code blocks between text, in the code font, with their headers.
  QQuickItem* code = shell().visibleItem(u"message-format-2"_s);
  const QList<QTextDocument*> codeBlocks = blockDocuments(code);
  ASSERT_EQ(codeBlocks.size(), 4);
  EXPECT_EQ(codeBlocks[1]->toPlainText(), u"int main() {\n  return velmo::run();\n}"_s);
  EXPECT_TRUE(formatOf({codeBlocks[1]}, u"main"_s)->fontFamilies().toStringList().contains(u"Roboto Mono"_s));
  const QList<QQuickItem*> copyButtons = itemsNamed(code, u"copy-code"_s);
  EXPECT_EQ(std::count_if(copyButtons.cbegin(), copyButtons.cend(), [](QQuickItem* b) { return b->isVisible(); }), 2);

  // The spoiler shows its mask, and a screen reader hears the mask, never the hidden text.
  const QList<QTextDocument*> spoiler = blockDocuments(shell().visibleItem(u"message-format-3"_s));
  EXPECT_EQ(spoiler[0]->toPlainText(), u"The answer is "_s + chats::kSpoilerMask + u" — tap the mask to reveal it."_s);
  EXPECT_FALSE(tileName(shell(), u"format-3"_s).contains(u"42"_s));
  EXPECT_TRUE(tileName(shell(), u"format-3"_s).contains(chats::kSpoilerMask));

  // Dates read as formatted, the relative one against the pinned clock.
  const QString dates = blockDocuments(shell().visibleItem(u"message-format-5"_s))[0]->toPlainText();
  EXPECT_TRUE(dates.endsWith(u"posted 5 minutes ago."_s)) << dates.toStdString();
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

// A new text refills the item of its first block (a reused history row makes no block items for
// a one-block message) and makes items only for the blocks after it; no selection of the old text
// shows on the new one, and each new text rebuilds the blocks once.
TEST_F(MessageViewsTest, ANewTextRefillsTheFirstBlockAndShowsNoOldSelection) {
  QQuickItem* tile = shell().visibleItem(u"message-format-1"_s);
  ASSERT_NE(tile, nullptr);
  auto* content = tile->findChild<MessageContentModel*>();
  ASSERT_NE(content, nullptr);
  auto* view = qobject_cast<QQuickItem*>(content->parent());
  ASSERT_NE(view, nullptr);
  const auto edits = [view] {
    QList<QQuickItem*> shown;
    for (QQuickItem* edit : itemsNamed(view, u"message-block-text"_s)) {
      if (edit->isVisible() && edit->parentItem() && edit->parentItem()->isVisible()) shown << edit;
    }
    return shown;
  };
  const auto texts = [&] {
    QStringList plain;
    for (QTextDocument* document : blockDocuments(view)) plain << document->toPlainText();
    return plain;
  };
  // Texts handed to the view itself (as the chat preview does), not through a tile.
  ASSERT_TRUE(view->setProperty("tile", QVariant::fromValue(static_cast<chats::MessageTileModel*>(nullptr))));
  const auto setText = [&](const FormattedMessageText& text) {
    view->setProperty("text", QVariant::fromValue(FormattedTextRef{text}));
    shell().settle();
  };
  const QList<QQuickItem*> before = edits();
  ASSERT_EQ(before.size(), 1);
  QQuickItem* first = before[0];
  QMetaObject::invokeMethod(first, "select", Q_ARG(int, 0), Q_ARG(int, 4));
  ASSERT_EQ(first->property("selectedText").toString(), u"Bold"_s);

  struct Case {
    FormattedMessageText text;
    QStringList blocks;
  };
  const QString quoted = u"first\nquoted line"_s;
  const Case cases[] = {
      {FormattedMessageText(quoted, {TextEntity::blockquote(6, 11)}), {u"first"_s, u"quoted line"_s}},
      {FormattedMessageText(u"one block again"_s), {u"one block again"_s}},
      {FormattedMessageText(u"text\nline two"_s), {u"text\nline two"_s}},
  };
  for (const Case& c : cases) {
    QSignalSpy rebuilt(content, &MessageContentModel::blocksChanged);
    setText(c.text);
    EXPECT_EQ(rebuilt.count(), 1) << c.text.text().toStdString();
    const QList<QQuickItem*> shown = edits();
    ASSERT_EQ(shown.size(), c.blocks.size()) << c.text.text().toStdString();
    EXPECT_EQ(shown[0], first) << "the first block's item is refilled, not made anew";
    QStringList plain = texts();
    plain.resize(c.blocks.size());
    EXPECT_EQ(plain, c.blocks);
    EXPECT_TRUE(first->property("selectedText").toString().isEmpty()) << c.text.text().toStdString();
    EXPECT_EQ(content->plainText(), c.text.text());
    // Nothing of the old text's formats stays in the refilled document: the bold start of the first
    // text, and every block has the bubble's line height.
    QTextDocument* refilled = blockDocuments(view)[0];
    const std::optional<QTextCharFormat> start = formatOf({refilled}, c.blocks[0].left(3));
    ASSERT_TRUE(start.has_value());
    EXPECT_NE(start->fontWeight(), QFont::Bold) << c.text.text().toStdString();
    EXPECT_FALSE(start->fontUnderline()) << c.text.text().toStdString();
    for (QTextBlock block = refilled->begin(); block.isValid(); block = block.next())
      EXPECT_EQ(block.blockFormat().lineHeightType(), QTextBlockFormat::FixedHeight) << c.text.text().toStdString();
  }
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

// What a tile shows of its text: per block, the document as rich text (every character format
// in it); the names of the shown code headers, quote toggles and link nodes.
struct ShownText {
  QStringList documents;
  QStringList controls;

  friend bool operator==(const ShownText&, const ShownText&) = default;
};

ShownText shownText(QQuickItem* tile) {
  ShownText shown;
  for (QQuickItem* edit : itemsNamed(tile, u"message-block-text"_s)) {
    if (!edit->isVisible() || !edit->parentItem() || !edit->parentItem()->isVisible()) continue;
    shown.documents << edit->property("textDocument").value<QQuickTextDocument*>()->textDocument()->toHtml();
  }
  QList<QQuickItem*> items{tile};
  for (qsizetype i = 0; i < items.size(); ++i) {
    QQuickItem* item = items[i];
    if (!item->isVisible()) continue;
    items.append(item->childItems());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    if (!node) continue;
    const QString name = node->text(QAccessible::Name);
    if (node->role() == QAccessible::Link) shown.controls << u"link "_s + name;
    else if (item->objectName() == u"copy-code"_s || item->objectName() == u"quote-toggle"_s)
      shown.controls << item->objectName() + u' ' + name;
  }
  shown.controls.sort();
  return shown;
}

// A history hands a row's tile one message after another: the tile shows each message's blocks
// with their formats, code headers, quote toggle and link nodes exactly as a tile made for it,
// reads as it, and keeps nothing of the message before.
TEST_F(MessageViewsTest, ATileGivenAnotherMessageShowsItAsATileMadeForIt) {
  QQuickItem* tile = shell().visibleItem(u"message-format-1"_s);
  ASSERT_NE(tile, nullptr);
  auto* model = tile->findChild<chats::MessageTileModel*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(model, nullptr);
  auto* content = tile->findChild<MessageContentModel*>();
  ASSERT_NE(content, nullptr);
  const QVariant own = model->message();
  const ShownText ownShown = shownText(tile);
  const QString ownName = tileName(shell(), u"format-1"_s);
  // The code blocks, the links, the collapsible quote, the spoiler, and back to its own message.
  for (const QString& id : {u"format-2"_s, u"format-6"_s, u"format-4"_s, u"format-3"_s, u"format-1"_s}) {
    SCOPED_TRACE(id.toStdString());
    const bool back = id == u"format-1"_s;
    QQuickItem* made = shell().visibleItem(u"message-"_s + id);
    ASSERT_NE(made, nullptr);
    const ShownText expected = back ? ownShown : shownText(made);
    const QString expectedName = back ? ownName : tileName(shell(), id);
    model->setProperty("message", back ? own
        : made->findChild<chats::MessageTileModel*>(QString(), Qt::FindDirectChildrenOnly)->message());
    shell().settle();
    ASSERT_FALSE(expected.documents.isEmpty());
    EXPECT_EQ(shownText(tile).documents, expected.documents);
    EXPECT_EQ(shownText(tile).controls, expected.controls);
    EXPECT_EQ(content->keyPrefix(), id);
    EXPECT_EQ(tileName(shell(), u"format-1"_s), expectedName);
  }
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

TEST_F(MessageViewsTest, RowsReadAsSenderTextTimeAndStatusAndControlsAreNamed) {
  const QString styles = tileName(shell(), u"format-1"_s);
  EXPECT_TRUE(styles.startsWith(u"You, Bold, italic"_s)) << styles.toStdString();
  EXPECT_TRUE(styles.endsWith(u", 12:00, Delivered"_s)) << styles.toStdString();
  QQuickItem* status = shell().visibleItem(u"message-format-1"_s);
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(accessibilityProblems(shell().window()).isEmpty())
      << accessibilityProblems(shell().window()).join('\n').toStdString();
  EXPECT_NE(findAccessible(shell().window(), QAccessible::Graphic, u"Delivered"_s), nullptr);
  EXPECT_NE(findAccessible(shell().window(), QAccessible::Button, u"Copy code"_s), nullptr);

  // "Expand quote" is pressed like a click and the quote shows whole.
  QAccessibleInterface* expand = findAccessible(shell().window(), QAccessible::Button, u"Expand quote"_s);
  ASSERT_NE(expand, nullptr);
  ASSERT_TRUE(pressAccessible(expand));
  shell().settle();
  EXPECT_NE(findAccessible(shell().window(), QAccessible::Button, u"Collapse quote"_s), nullptr);
  EXPECT_TRUE(tileName(shell(), u"format-4"_s).contains(u"hidden until expanded"_s));
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

TEST_F(MessageViewsTest, TapsOpenLinksCopyTagsAndRevealSpoilers) {
  QQuickItem* links6 = shell().visibleItem(u"message-format-6"_s);
  ASSERT_TRUE(clickText(shell(), links6, u"guide"_s));
  ASSERT_EQ(links->openedLinks(), QList<QUrl>{QUrl(u"https://velmo.example/guide"_s)});
  // The same link through its accessibility node, named by its text.
  QAccessibleInterface* guide = findAccessible(shell().window(), QAccessible::Link, u"guide"_s);
  ASSERT_NE(guide, nullptr) << dumpAccessibleTree(shell().window()).toStdString();
  EXPECT_EQ(guide->text(QAccessible::Description), u"https://velmo.example/guide"_s);
  ASSERT_TRUE(pressAccessible(guide));
  ASSERT_TRUE(processUntil([&] { return links->openedLinks().size() == 2; }));
  EXPECT_EQ(links->openedLinks().last(), QUrl(u"https://velmo.example/guide"_s));

  // A user tag is copied, not opened.
  ASSERT_TRUE(clickText(shell(), links6, u"@grace"_s));
  ASSERT_TRUE(processUntil([&] { return clipboardText() == u"@grace"_s; }));
  EXPECT_EQ(links->openedLinks().size(), 2);

  // The platform refuses: a persistent snack bar offers to copy the link instead.
  links->setRefusing(true);
  ASSERT_TRUE(clickText(shell(), links6, u"ada@velmo"_s));
  ASSERT_TRUE(processUntil([&] {
    QQuickItem* bar = shell().visibleItem(u"snack-bar"_s);
    return bar && QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name) ==
                      u"Couldn't open the link. You can copy it instead."_s;
  }));
  QAccessibleInterface* copy = findAccessible(shell().window(), QAccessible::Button, u"Copy link"_s);
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(pressAccessible(copy));
  ASSERT_TRUE(processUntil([&] { return clipboardText() == u"mailto:ada@velmo.example"_s; }));


  // A tap on the mask reveals the spoiler.
  QQuickItem* spoiler = shell().visibleItem(u"message-format-3"_s);
  ASSERT_TRUE(clickText(shell(), spoiler, chats::kSpoilerMask));
  EXPECT_TRUE(processUntil([&] { return tileName(shell(), u"format-3"_s).contains(u"The answer is 42"_s); }));
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

// A screen reader reaches a spoiler as a button named "Reveal hidden text" over its mask; its press
// reveals it as a tap does, and the button goes with the mask.
TEST_F(MessageViewsTest, ASpoilerIsAButtonThatRevealsItLikeATap) {
  QQuickItem* tile = shell().visibleItem(u"message-format-3"_s);
  ASSERT_NE(tile, nullptr);
  const auto spoilerNode = [&] {
    QAccessibleInterface* found = findAccessible(shell().window(), QAccessible::Button, u"Reveal hidden text"_s);
    return found && tile->isAncestorOf(qobject_cast<QQuickItem*>(found->object())) ? found : nullptr;
  };
  QAccessibleInterface* reveal = spoilerNode();
  ASSERT_NE(reveal, nullptr) << dumpAccessibleTree(shell().window()).toStdString();
  // Over the mask: its box holds the mask's middle.
  const std::optional<QPointF> mask = pointOf(tile, chats::kSpoilerMask);
  ASSERT_TRUE(mask);
  EXPECT_TRUE(reveal->rect().contains(shell().window()->mapToGlobal(mask->toPoint())))
      << reveal->rect().x() << "," << reveal->rect().y() << " " << reveal->rect().width() << "x" << reveal->rect().height();
  EXPECT_FALSE(tileName(shell(), u"format-3"_s).contains(u"The answer is 42"_s));
  ASSERT_TRUE(pressAccessible(reveal));
  EXPECT_TRUE(processUntil([&] { return tileName(shell(), u"format-3"_s).contains(u"The answer is 42"_s); }));
  EXPECT_EQ(spoilerNode(), nullptr) << "no mask, no button";
  EXPECT_TRUE(accessibilityProblems(shell().window()).isEmpty())
      << accessibilityProblems(shell().window()).join('\n').toStdString();
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

// The mouse area over a block's text: hover reaches it only in a block with something a tap acts
// on (the pointing hand over a link, an I-beam elsewhere); the text item itself never takes hover.
// Without hover a plain block still selects by a drag and a link still opens by a click.
TEST_F(MessageViewsTest, OnlyBlocksWithActionsFollowTheHoveringPointer) {
  const auto mouseAreaOf = [](QQuickItem* edit) -> QQuickItem* {
    for (QQuickItem* child : edit->childItems())
      if (child->inherits("QQuickMouseArea")) return child;
    return nullptr;
  };
  QQuickItem* plain = shell().visibleItem(u"message-format-1"_s);
  QQuickItem* linked = shell().visibleItem(u"message-format-6"_s);
  ASSERT_TRUE(plain && linked);
  const QList<QQuickItem*> plainEdits = itemsNamed(plain, u"message-block-text"_s);
  const QList<QQuickItem*> linkedEdits = itemsNamed(linked, u"message-block-text"_s);
  ASSERT_FALSE(plainEdits.isEmpty());
  ASSERT_FALSE(linkedEdits.isEmpty());
  QQuickItem* plainArea = mouseAreaOf(plainEdits[0]);
  QQuickItem* linkedArea = mouseAreaOf(linkedEdits[0]);
  ASSERT_TRUE(plainArea && linkedArea);
  EXPECT_FALSE(plainEdits[0]->acceptHoverEvents());
  EXPECT_FALSE(linkedEdits[0]->acceptHoverEvents());
  EXPECT_FALSE(plainArea->acceptHoverEvents());
  EXPECT_TRUE(linkedArea->acceptHoverEvents());

  const auto hover = [&](QQuickItem* tile, const QString& text) {
    const std::optional<QPointF> point = pointOf(tile, text);
    if (!point) return Qt::BlankCursor;
    // A pointer arrives in steps: the first move into an area is its enter, the next one a move.
    for (const QPointF& step : {*point - QPointF(1, 0), *point}) {
      sendMouse(shell().window(), QEvent::MouseMove, step, Qt::NoButton);
      shell().settle();
    }
    return shell().window()->cursor().shape();
  };
  struct Case {
    QQuickItem* tile;
    QString text;
    Qt::CursorShape shape;
  };
  const Case cases[] = {{linked, u"guide"_s, Qt::PointingHandCursor}, {linked, u"ping"_s, Qt::IBeamCursor},
                        {linked, u"@grace"_s, Qt::PointingHandCursor}, {plain, u"italic"_s, Qt::IBeamCursor}};
  for (const Case& c : cases) EXPECT_EQ(hover(c.tile, c.text), c.shape) << c.text.toStdString();

  // A drag over the plain block selects its text.
  const std::optional<QPointF> from = pointOf(plain, u"Bold"_s);
  const std::optional<QPointF> to = pointOf(plain, u"underline"_s);
  ASSERT_TRUE(from && to);
  dragBetween(shell(), *from, *to);
  EXPECT_TRUE(plainEdits[0]->property("selectedText").toString().contains(u", italic, "_s))
      << plainEdits[0]->property("selectedText").toString().toStdString();

  // The hovered link opens on a click.
  ASSERT_EQ(hover(linked, u"guide"_s), Qt::PointingHandCursor);
  ASSERT_TRUE(clickText(shell(), linked, u"guide"_s));
  EXPECT_EQ(links->openedLinks(), QList<QUrl>{QUrl(u"https://velmo.example/guide"_s)});
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

TEST_F(MessageViewsTest, ADragSelectsAcrossBlocksAndCtrlCCopiesIt) {
  QQuickItem* code = shell().visibleItem(u"message-format-2"_s);
  const std::optional<QPointF> from = pointOf(code, u"fix"_s);
  const std::optional<QPointF> to = pointOf(code, u"main"_s);
  ASSERT_TRUE(from && to);
  dragBetween(shell(), *from, *to);
  QTest::keyClick(shell().window(), Qt::Key_C, Qt::ControlModifier);
  // One selection from inside "fix" in the first block to inside "main" in the code block.
  ASSERT_TRUE(processUntil([&] {
    const std::optional<QString> copied = clipboardText();
    return copied == u"ix:\nint ma"_s;
  })) << clipboardText().value_or(u"(nothing)"_s).toStdString();
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

TEST_F(MessageViewsTest, ADateTapShowsItsDetailsAndCopiesTheUtcInstant) {
  ASSERT_TRUE(clickText(shell(), shell().visibleItem(u"message-format-5"_s), u"Jun 13"_s));
  QAccessibleInterface* copy = nullptr;
  ASSERT_TRUE(processUntil([&] {
    return (copy = findAccessible(shell().window(), QAccessible::Button, u"Copy date"_s)) != nullptr;
  }));
  EXPECT_NE(findAccessible(shell().window(), QAccessible::Dialog, u"Date and time"_s), nullptr);
  ASSERT_TRUE(pressAccessible(copy));
  // Three days after the pinned clock (10 June 2026, 12:00 in Berlin), in UTC.
  ASSERT_TRUE(processUntil([&] { return clipboardText() == u"2026-06-13T10:00:00.000Z"_s; }))
      << clipboardText().value_or(u"(nothing)"_s).toStdString();
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

// Opening, changing and closing the in-chat search rebuilds the highlighted text of a message
// that holds links; the links' boxes never ask for a place past the text being rebuilt.
TEST_F(MessageViewsTest, SearchHighlightOverLinksKeepsEveryPositionInsideTheText) {
  shell().go(u"/chats/saved?search=1"_s);
  ASSERT_TRUE(waitVisible(shell(), u"message-search"_s));
  QQuickItem* field = shell().visibleItem(u"message-search"_s);
  for (const QString& query : {u"site"_s, u"velmo"_s, u"guide"_s, QString()}) {
    field->setProperty("text", query);
    ASSERT_TRUE(processUntil([&] { return shell().visibleItem(u"message-format-6"_s) != nullptr; }));
    shell().settle();
  }
  QTest::keyClick(shell().window(), Qt::Key_Escape);
  shell().settle();
  const QStringList warnings = shell().warnings();
  EXPECT_TRUE(warnings.filter(u"QTextCursor"_s).isEmpty()) << warnings.join('\n').toStdString();
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(MessageViewsTest, ReactionPillsAreToggleButtonsThatToggleTheOwnReaction) {
  auto timeline = shell().scope().read(chats::chatTimelineProvider(kFormattingChatId).controller());
  ASSERT_TRUE(await(timeline->toggleReaction(u"format-1"_s, u"👍"_s)));
  shell().settle();
  QAccessibleInterface* pill = nullptr;
  processUntil([&] { return (pill = findAccessible(shell().window(), QAccessible::Button, u"👍 1"_s)) != nullptr; }, 2000);
  ASSERT_NE(pill, nullptr) << dumpAccessibleTree(shell().window()).toStdString();
  EXPECT_TRUE(pill->state().checkable);
  EXPECT_TRUE(pill->state().checked);
  // The press is offered once and runs one click: one toggle, not two that cancel out.
  EXPECT_EQ(pill->actionInterface()->actionNames().count(QAccessibleActionInterface::pressAction()), 1)
      << pill->actionInterface()->actionNames().join(',').toStdString();
  QSignalSpy toggled(shell().visibleItem(u"reactions-format-1"_s), SIGNAL(toggled(QString)));
  // Pressing the user's own reaction takes it away again.
  ASSERT_TRUE(pressAccessible(pill));
  EXPECT_EQ(toggled.count(), 1);
  ASSERT_TRUE(processUntil([&] { return timeline->state().messages.isEmpty() ||
                                        std::none_of(timeline->state().messages.cbegin(), timeline->state().messages.cend(),
                                                     [](const chats::ChatMessagePtr& m) { return !m->reactions().isEmpty(); }); }));
  shell().settle();
  EXPECT_EQ(findAccessible(shell().window(), QAccessible::Button, u"👍 1"_s), nullptr);
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

// The nearest item around `item` that declares `property`.
QQuickItem* ancestorWith(QQuickItem* item, const char* property) {
  for (QQuickItem* at = item; at; at = at->parentItem()) {
    if (at->metaObject()->indexOfProperty(property) >= 0) return at;
  }
  return nullptr;
}

// Expanding a quote grows the message from the height it had to the new one over an animation
// (clipped meanwhile); with reduced motion it changes at once. The reaction wrap does the same
// when a pill comes or goes.
TEST_F(MessageViewsTest, QuoteExpansionAndTheReactionWrapAnimateTheirHeight) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    shell().accessibility().setDisableAnimations(reduced);
    shell().settle();
    QQuickItem* toggle = nullptr;
    for (QQuickItem* candidate : itemsNamed(shell().visibleItem(u"message-format-4"_s), u"quote-toggle"_s)) {
      if (candidate->isVisible()) toggle = candidate;
    }
    ASSERT_NE(toggle, nullptr);
    QQuickItem* content = ancestorWith(toggle, "_sizing");
    ASSERT_NE(content, nullptr);
    auto* quoteAnimation = content->findChild<QObject*>(u"quote-size-animation"_s);
    ASSERT_NE(quoteAnimation, nullptr);
    const qreal collapsed = content->implicitHeight();
    bool ran = false;
    qreal smallestAfter = 1e9;
    const auto watch = QObject::connect(content, &QQuickItem::implicitHeightChanged, content, [&] {
      ran = ran || quoteAnimation->property("running").toBool();
      smallestAfter = std::min(smallestAfter, content->implicitHeight());
    });
    ASSERT_TRUE(pressAccessible(QAccessible::queryAccessibleInterface(toggle)));
    ASSERT_TRUE(processUntil([&] { return !content->property("_sizing").toBool() &&
                                          content->implicitHeight() > collapsed + 20; }));
    QObject::disconnect(watch);
    EXPECT_EQ(ran, !reduced);
    // Animated, the height passed through values between the two; at once, it jumped.
    if (reduced) EXPECT_GT(smallestAfter, collapsed + 20);
    else EXPECT_LT(smallestAfter, content->implicitHeight() - 1);
    EXPECT_FALSE(content->clip());
    // Collapse again for the next round.
    QQuickItem* collapse = nullptr;
    for (QQuickItem* candidate : itemsNamed(shell().visibleItem(u"message-format-4"_s), u"quote-toggle"_s)) {
      if (candidate->isVisible()) collapse = candidate;
    }
    ASSERT_NE(collapse, nullptr);
    ASSERT_TRUE(pressAccessible(QAccessible::queryAccessibleInterface(collapse)));
    ASSERT_TRUE(processUntil([&] { return !content->property("_sizing").toBool() &&
                                          std::abs(content->implicitHeight() - collapsed) < 0.5; }));
  }

  auto timeline = shell().scope().read(chats::chatTimelineProvider(kFormattingChatId).controller());
  ASSERT_TRUE(await(timeline->toggleReaction(u"format-1"_s, u"👍"_s)));
  ASSERT_TRUE(processUntil([&] { return shell().visibleItem(u"reactions-format-1"_s) != nullptr; }));
  shell().settle();
  QQuickItem* wrap = shell().visibleItem(u"reactions-format-1"_s);
  auto* wrapAnimation = wrap->findChild<QObject*>(u"reactions-size-animation"_s);
  ASSERT_NE(wrapAnimation, nullptr);
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    shell().accessibility().setDisableAnimations(reduced);
    shell().settle();
    // The first pill grows the wrap from no height; measure one line once that has finished.
    ASSERT_TRUE(processUntil([&] { return !wrapAnimation->property("running").toBool() &&
                                          wrap->implicitHeight() > 0; }));
    const qreal oneLine = wrap->implicitHeight();
    // Enough pills to wrap onto a second line.
    bool ran = false;
    const auto watch = QObject::connect(wrap, &QQuickItem::implicitHeightChanged, wrap, [&] {
      ran = ran || wrapAnimation->property("running").toBool();
    });
    const QStringList more{u"🎉"_s, u"❤️"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🙏"_s, u"🔥"_s, u"👏"_s,
                           u"🤔"_s, u"👀"_s, u"💯"_s, u"✨"_s, u"👎"_s, u"😍"_s, u"🤝"_s, u"🥳"_s,
                           u"😎"_s, u"💪"_s, u"🎯"_s, u"🌟"_s};
    for (const QString& emoji : more) ASSERT_TRUE(await(timeline->toggleReaction(u"format-1"_s, emoji)));
    ASSERT_TRUE(processUntil([&] { return !wrapAnimation->property("running").toBool() &&
                                          wrap->implicitHeight() > oneLine + 10; }))
        << wrap->implicitHeight() << " " << oneLine;
    QObject::disconnect(watch);
    EXPECT_EQ(ran, !reduced);
    for (const QString& emoji : more) ASSERT_TRUE(await(timeline->toggleReaction(u"format-1"_s, emoji)));
    ASSERT_TRUE(processUntil([&] { return !wrapAnimation->property("running").toBool() &&
                                          std::abs(wrap->implicitHeight() - oneLine) < 0.5; }));
  }
  shell().accessibility().setDisableAnimations(false);
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

TEST(MessageContentModelTest, RevealsSelectsAcrossBlocksAndRefreshesRelativeDates) {
  auto timers = std::make_shared<async::FakeTimers>();
  FakeClock clock(chatsFixtureNow());
  const auto catalogue = l10n::lookupAppLocalizations(u"en"_s);
  MessageContentModel model;
  model.setDateFormatter([&](const MessageDateTime& date) {
    return chats::formatMessageDateTime(*catalogue, date, QDateTime::fromMSecsSinceEpoch(
                                                              clock.now().microsecondsSinceEpoch() / 1000, QTimeZone::utc()),
                                        QTimeZone::utc());
  });
  model.setTimerService(timers);
  // "secret [now]\nquoted": a spoiler, a relative date and a quote block.
  const qint64 now = clock.now().microsecondsSinceEpoch() / 1'000'000;
  const FormattedMessageText text(u"secret [now]\nquoted"_s,
                                  {TextEntity(TextEntityType::spoiler, 0, 6),
                                   TextEntity::dateTime(7, 5, MessageDateTime(now, MessageDateFormat::relative)),
                                   TextEntity::blockquote(13, 6)});
  model.setText(QVariant::fromValue(FormattedTextRef{text}));
  model.componentComplete();
  EXPECT_EQ(model.plainText(), chats::kSpoilerMask + u" Now\nquoted"_s);
  EXPECT_TRUE(model.refreshing());
  ASSERT_EQ(model.blocks().size(), 2);

  // One selection from the first selected character of the first block to the last of the second;
  // it crosses the mask, so it carries text only.
  model.setBlockSelection(0, 3, 10);
  model.setBlockSelection(model.blocks()[1].toMap().value(u"displayStart"_s).toInt(), 0, 3);
  ASSERT_TRUE(model.selection());
  EXPECT_EQ(model.selectedText(), u"••• Now\nquo"_s);
  EXPECT_FALSE(model.selectionQuotable());

  // A minute later the phrase follows the clock, and the selection is gone with the old blocks.
  clock.advanceMilliseconds(60'000);
  timers->advance(60'000);
  EXPECT_EQ(model.plainText(), chats::kSpoilerMask + u" 1 minute ago\nquoted"_s);
  EXPECT_FALSE(model.hasSelection());

  // A tap on the mask reveals only that spoiler; an offset without one does nothing.
  model.revealSpoiler(3);
  EXPECT_TRUE(model.plainText().startsWith(chats::kSpoilerMask));
  model.revealSpoiler(0);
  EXPECT_EQ(model.plainText(), u"secret 1 minute ago\nquoted"_s);

  // A text without relative dates runs no timer.
  model.setText(QVariant::fromValue(FormattedTextRef{FormattedMessageText(u"plain"_s)}));
  EXPECT_FALSE(model.refreshing());
  EXPECT_EQ(timers->pendingCount(), 0);
}

TEST(MessageTileModelTest, AFailedAlbumItemShowsNotSavedAndRetry) {
  using chats::ChatMessage;
  using chats::ChatMessageStatus;
  const auto item = [](const QString& id, ChatMessageStatus status, const QString& text) {
    return ChatMessage::create({.id = id, .chatId = u"c"_s, .text = text, .outgoing = true, .status = status,
                                .attachment = chats::MessageAttachment::create(
                                    {.name = id + u".pdf"_s, .sizeBytes = 2048, .albumId = u"a"_s})});
  };
  chats::MessageTileModel tile;
  tile.setTile(item(u"a1"_s, ChatMessageStatus::sent, QString()),
               {item(u"a1"_s, ChatMessageStatus::sent, QString()), item(u"a2"_s, ChatMessageStatus::failed, u"cap"_s)});
  EXPECT_EQ(tile.status(), u"failed"_s);
  EXPECT_EQ(tile.statusIcon(), u"warning"_s);
  EXPECT_EQ(tile.statusLabel().en, u"Not saved"_s);
  EXPECT_TRUE(tile.canRetry());
  EXPECT_EQ(tile.text(), u"cap"_s);
  EXPECT_TRUE(tile.fillWidth());
  EXPECT_FALSE(tile.inlineMetadataAllowed());
  ASSERT_EQ(tile.attachments().size(), 2);
  EXPECT_EQ(tile.attachments()[1].toMap().value(u"size"_s).toString(), u"2.0 KiB"_s);
}

TEST(BundledCodeFontTest, RobotoMonoIsRegisteredWithItsLicence) {
  EXPECT_TRUE(theme::registerBundledFonts().contains(QString::fromLatin1(theme::kCodeFontFamily)));
  const QList<services::FontLicense> licences = services::readFontLicenses(services::fontLicenseAssets());
  const auto mono = std::find_if(licences.cbegin(), licences.cend(),
                                 [](const services::FontLicense& l) { return l.packageName == u"Roboto Mono"_s; });
  ASSERT_NE(mono, licences.cend());
  EXPECT_TRUE(mono->text.contains(u"Roboto Mono Project Authors"_s));
  EXPECT_TRUE(mono->text.contains(u"SIL OPEN FONT LICENSE"_s));
}

}  // namespace
}  // namespace velmo::test
