// The history list over a long chat: pages reach the list as one insert each and leave the
// message the reader looks at where it was; a tile the list reuses for another message shows
// nothing of the message it showed before.
#include "core/platform/target_platform.h"
#include "core/services/qml_scope.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/state/ref.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_timeline_controller.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/conversation/conversation_history_model.h"
#include "features/chats/presentation/conversation/message_swipe_reply.h"
#include "features/chats/presentation/message_views/message_content_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "support/test_support.h"

namespace velmo::test {
namespace {

using namespace velmo::chats;

const QString kChat = QStringLiteral("long");

// Every message of the chat carries a spoiler and a collapsible quote, and its number on the first
// line; every third one has a reaction, so the list has tiles with and without them side by side.
const QString kQuote = QStringLiteral("A quoted line that is long enough to collapse into a short preview of the "
                                      "quote, with more words after it to fill a second and a third line.");
QString textOf(int i) { return QStringLiteral("Secret inside message %1\n").arg(i) + kQuote; }
// Or, for a plain chat, a few words without formatting: each fits on one line beside its time,
// next to texts of other widths.
QString plainTextOf(int i) { return QStringLiteral("Message %1%2").arg(i).arg(QStringLiteral(" word").repeated(i % 4)); }
const QString kTallText = QStringLiteral("Two lines\nof text");

std::shared_ptr<MockChatRepository> longChat(int count, const Clock& clock, bool plain) {
  auto repository = std::make_shared<MockChatRepository>(QStringLiteral("Me"), false, clock);
  WorkspaceArchive archive;
  ChatSummary::Fields chat;
  chat.id = kChat;
  chat.name = QStringLiteral("Long chat");
  chat.updatedAt = clock.now();
  archive.chats.append(ChatSummary::create(chat));
  const DateTime start = clock.now().addSeconds(-count * 600);
  for (int i = 0; i < count; ++i) {
    ChatMessage::Fields fields;
    fields.id = QStringLiteral("m%1").arg(i);
    fields.chatId = kChat;
    // The newest plain message is on two lines.
    fields.text = !plain ? textOf(i) : i == count - 1 ? kTallText : plainTextOf(i);
    if (!plain) {
      fields.entities = {TextEntity(TextEntityType::spoiler, 0, 6),
                         TextEntity::blockquote(fields.text.size() - kQuote.size(), kQuote.size(), true)};
    }
    if (i % 3 == 0) fields.reactions = {MessageReaction{QStringLiteral("👍"), true, 2}};
    // Ten minutes apart: no two messages group, every tile has its own sender line and bubble.
    fields.createdAt = start.addSeconds(i * 600);
    fields.outgoing = i % 2 == 0;
    archive.messages.append(ChatMessage::create(std::move(fields)));
  }
  repository->restoreArchive(archive);
  return repository;
}

class HistoryListTest : public ::testing::Test {
 protected:
  virtual int messageCount() const { return 200; }
  virtual bool plainMessages() const { return false; }

  void SetUp() override {
    _repository = longChat(messageCount(), _clock, plainMessages());
    _scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        chatRepositoryProvider.overrideWith([repository = _repository](state::Ref&) { return repository; }),
        chatClockProvider.overrideWithValue(std::shared_ptr<const Clock>(&_clock, [](const Clock*) {}))});
    _qml.addImportPath(QStringLiteral("qrc:/"));
    services::attachProviderScope(_qml, *_scope);
    _window.resize(600, 500);
    _window.show();
    QQmlComponent component(&_qml);
    component.setData("import QtQuick\nimport Velmo.Chats.Conversation\nConversationHistory { chatId: \"long\" }",
                      QUrl(QStringLiteral("file:///test/History.qml")));
    _history.reset(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_NE(_history, nullptr) << component.errorString().toStdString();
    _history->setParentItem(_window.contentItem());
    _history->setSize(QSizeF(600, 500));
    _list = _history->findChild<QQuickItem*>(QStringLiteral("history-list"));
    ASSERT_NE(_list, nullptr);
    _model = _history->property("history").value<ConversationHistoryModel*>();
    ASSERT_NE(_model, nullptr);
    ASSERT_TRUE(processUntil([&] { return _list->property("count").toInt() > 0 && itemAt(0); }));
    drainEvents();
  }

  void expectAReusedTileShowsNothingOfThePreviousMessage(bool phone);

  void TearDown() override {
    _history.reset();
    drainEvents();
    services::detachProviderScope(_qml);
  }

  QQuickItem* itemAt(int index) const {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(_list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
  }
  // The row items (the list's delegates) on screen now, by the message each shows: a row the list
  // keeps in its pool still carries the message it showed last, and a row beyond the viewport is
  // not seen.
  QList<QQuickItem*> shownRows() const {
    QList<QQuickItem*> rows;
    for (QQuickItem* child : _list->property("contentItem").value<QQuickItem*>()->childItems()) {
      if (!child->isVisible() || child->opacity() == 0 || !child->property("messageId").isValid()) continue;
      const double top = child->mapToItem(_list, QPointF()).y();
      if (top < _list->height() && top + child->height() > 0) rows.append(child);
    }
    return rows;
  }
  QQuickItem* shownRow(const QString& messageId) const {
    for (QQuickItem* row : shownRows()) {
      if (row->property("messageId").toString() == messageId) return row;
    }
    return nullptr;
  }
  // The tile of a row: the one child item that carries the row's message.
  static QQuickItem* tileIn(QQuickItem* row) {
    const QString name = QStringLiteral("message-") + row->property("messageId").toString();
    return row->findChild<QQuickItem*>(name);
  }
  // Lays the list out as a frame would, without letting the event loop run (a page asked for
  // meanwhile would land in between): rows made, their own layouts done, the list laid out again.
  void settle() {
    for (int pass = 0; pass < 4; ++pass) {
      QMetaObject::invokeMethod(_list, "forceLayout");
      polishTree(_list);
    }
  }
  static void polishTree(QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) polishTree(child);
    item->ensurePolished();
  }
  void layout() {
    QMetaObject::invokeMethod(_list, "forceLayout");
    drainEvents(2);
  }
  double contentY() const { return _list->property("contentY").toDouble(); }
  void scrollTo(double y) {
    const double top = _list->property("originY").toDouble();
    _list->setProperty("contentY", std::max(top, y));
    layout();
  }

  FakeClock _clock{DateTime::utc(2026, 6, 10, 12)};
  std::shared_ptr<MockChatRepository> _repository;
  std::unique_ptr<state::ProviderScope> _scope;
  QQmlEngine _qml;
  QQuickWindow _window;
  std::unique_ptr<QQuickItem> _history;
  QQuickItem* _list = nullptr;
  ConversationHistoryModel* _model = nullptr;
};

// Opening a chat makes only what it shows: the selection's bar, the failed and empty states, the
// older page's spinner, the floating buttons and the tooltips are made the first time they show
// (then kept, hidden, for the next time).
TEST_F(HistoryListTest, WhatShowsNowAndThenIsMadeTheFirstTimeItShows) {
  for (const char* name : {"selection-toolbar", "history-failed", "history-empty", "load-older-messages",
                           "back-to-position", "latest-messages"}) {
    EXPECT_EQ(_history->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
  }
  const auto toolTips = [&] {
    int count = 0;
    for (QObject* object : _window.contentItem()->findChildren<QObject*>()) count += object->inherits("QQuickToolTip");
    for (QObject* object : _history->findChildren<QObject*>()) count += object->inherits("QQuickToolTip");
    return count;
  };
  EXPECT_EQ(toolTips(), 0);

  const QString id = itemAt(0)->property("messageId").toString();
  _model->toggleSelection(id);
  drainEvents();
  auto* toolbar = _history->findChild<QQuickItem*>(QStringLiteral("selection-toolbar"));
  ASSERT_NE(toolbar, nullptr);
  EXPECT_TRUE(toolbar->isVisible());
  EXPECT_GT(toolbar->height(), 0);
  // The list starts under the bar, as it did when the bar was made with the history.
  EXPECT_EQ(_list->mapToItem(_history.get(), QPointF()).y(), toolbar->height());

  EXPECT_TRUE(_model->clearSelection());
  drainEvents();
  EXPECT_EQ(_history->findChild<QQuickItem*>(QStringLiteral("selection-toolbar")), toolbar);
  EXPECT_FALSE(toolbar->isVisible());
  EXPECT_EQ(_list->mapToItem(_history.get(), QPointF()).y(), 0);
}

TEST_F(HistoryListTest, AnOlderPageArrivesAsOneInsertAndTheReadMessageStays) {
  struct Insert {
    int first, last, rows;
  };
  std::vector<Insert> inserts;
  QObject::connect(_model, &QAbstractItemModel::rowsInserted, _list, [&](const QModelIndex&, int first, int last) {
    inserts.push_back({first, last, _model->rowCount()});
  });
  const int before = _list->property("count").toInt();
  // Up to the oldest loaded rows, as a reader scrolls: the next older page is asked for once the
  // list is laid out there. Rows made on the way take their real heights, which moves the list's
  // origin, so the reader goes on until the settled list is near it.
  const auto fromOldest = [&] { return contentY() - _list->property("originY").toDouble(); };
  for (int step = 0; step < 200 && fromOldest() > 200; ++step) {
    _list->setProperty("contentY", std::max(_list->property("originY").toDouble(), contentY() - 100));
    settle();
  }
  ASSERT_LE(fromOldest(), 200);
  // The message the reader looks at: the topmost row whose top is on screen.
  QString readId;
  double readY = std::numeric_limits<double>::max();
  for (QQuickItem* row : shownRows()) {
    const double top = row->mapToItem(_list, QPointF()).y();
    if (top >= 0 && top < readY) {
      readY = top;
      readId = row->property("messageId").toString();
    }
  }
  ASSERT_FALSE(readId.isEmpty());
  readY = shownRow(readId)->mapToScene(QPointF()).y();
  ASSERT_TRUE(processUntil([&] { return !inserts.empty(); }));
  layout();
  settle();
  // The whole page in one signal, at the oldest end (the reader may already be near the next one).
  EXPECT_EQ(inserts[0].first, before);
  EXPECT_GT(inserts[0].last, inserts[0].first);
  EXPECT_EQ(inserts[0].rows, inserts[0].last + 1);
  // The message the reader was looking at has not moved on screen.
  QQuickItem* row = shownRow(readId);
  ASSERT_NE(row, nullptr) << readId.toStdString();
  EXPECT_NEAR(row->mapToScene(QPointF()).y(), readY, 0.5);
}

// A page that came is counted where the reader is before the list's next frame: a reader whom the
// page took far from the oldest end gets no second page until they scroll near its end again.
TEST_F(HistoryListTest, AnOlderPageThatTakesTheReaderFarFromTheOldestEndIsTheOnlyOneAskedFor) {
  int inserts = 0;
  QObject::connect(_model, &QAbstractItemModel::rowsInserted, _list, [&] { ++inserts; });
  const auto fromOldest = [&] { return contentY() - _list->property("originY").toDouble(); };
  for (int step = 0; step < 200 && fromOldest() > 200; ++step) {
    _list->setProperty("contentY", std::max(_list->property("originY").toDouble(), contentY() - 100));
    settle();
  }
  ASSERT_LE(fromOldest(), 200);
  const int before = _model->rowCount();
  ASSERT_TRUE(processUntil([&] { return inserts > 0; }));
  // What the page's arrival set off runs to its end (a further page comes a turn of the event loop
  // after it was asked for), with no frame in between to lay the list out.
  drainEvents(20);
  EXPECT_EQ(inserts, 1);
  const int page = _model->rowCount() - before;
  EXPECT_GT(page, 1);
  settle();
  // The one page was enough: the reader is now further from the oldest end than a page is asked for
  // within, and the frames that follow ask for none.
  EXPECT_GT(fromOldest(), 400);
  layout();
  layout();
  EXPECT_EQ(inserts, 1);
  EXPECT_EQ(_model->rowCount(), before + page);
}

// The item of that objectName under `root` (at any depth), or null.
QQuickItem* itemNamed(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = itemNamed(child, name)) return found;
  }
  return nullptr;
}

// The shown items of that objectName under `root`, in tree order.
void shownItemsNamed(QQuickItem* root, const QString& name, QList<QQuickItem*>& found) {
  if (!root->isVisible()) return;
  if (root->objectName() == name) found.append(root);
  for (QQuickItem* child : root->childItems()) shownItemsNamed(child, name, found);
}

// The text model of a tile's bubble.
MessageContentModel* contentOf(QQuickItem* tile) {
  QObject* actions = tile->property("actions").value<QObject*>();
  return actions ? qobject_cast<MessageContentModel*>(actions->property("content").value<QObject*>()) : nullptr;
}

// The expandable block of a text, or an empty map.
QVariantMap quoteBlock(const MessageContentModel& content) {
  for (const QVariant& block : content.blocks()) {
    if (block.toMap().value(QStringLiteral("expandable")).toBool()) return block.toMap();
  }
  return {};
}

// The same history on a phone, where a tile also follows a swipe to reply.
class PhoneHistoryListTest : public HistoryListTest {
 protected:
  platform::ScopedTargetPlatformOverride _phone{platform::TargetPlatform::Android};
};

// A message with a reaction, the row above the newest: the reader reveals its spoiler, expands its
// quote, swipes it halfway (on a phone; a desktop tile makes no swipe at all) and selects it. The
// tile then reused for another message shows none of it.
void HistoryListTest::expectAReusedTileShowsNothingOfThePreviousMessage(bool phone) {
  QQuickItem* row = itemAt(1);
  ASSERT_NE(row, nullptr);
  const QString first = row->property("messageId").toString();
  ASSERT_EQ(first, QStringLiteral("m198"));
  QQuickItem* tile = tileIn(row);
  ASSERT_NE(tile, nullptr);
  auto* content = contentOf(tile);
  ASSERT_NE(content, nullptr);
  auto* swipe = tile->findChild<MessageSwipeReply*>();
  ASSERT_EQ(swipe != nullptr, phone);
  content->revealSpoiler(0);
  content->toggleQuote(quoteBlock(*content).value(QStringLiteral("entityKey")).toString());
  if (swipe) swipe->setOffset(40);
  _model->toggleSelection(first);
  drainEvents();
  ASSERT_TRUE(content->plainText().contains(QStringLiteral("Secret")));
  ASSERT_TRUE(quoteBlock(*content).value(QStringLiteral("expanded")).toBool());
  ASSERT_NE(itemNamed(tile, QStringLiteral("reaction-m198-👍")), nullptr);

  // Scrolled toward older messages until the list shows the same row item for another message.
  const QPointer<QQuickItem> reused(row);
  ASSERT_TRUE(processUntil([&] {
    if (reused && reused->isVisible() && reused->property("messageId").toString() != first) return true;
    scrollTo(contentY() - 120);
    return false;
  }, 20000));
  const QString second = reused->property("messageId").toString();
  SCOPED_TRACE(second.toStdString());
  tile = tileIn(reused);
  ASSERT_NE(tile, nullptr);
  content = contentOf(tile);
  swipe = tile->findChild<MessageSwipeReply*>();
  EXPECT_FALSE(content->plainText().contains(QStringLiteral("Secret")));
  EXPECT_FALSE(quoteBlock(*content).value(QStringLiteral("expanded")).toBool());
  ASSERT_EQ(swipe != nullptr, phone);
  if (swipe) EXPECT_EQ(swipe->offset(), 0);
  EXPECT_EQ(reused->opacity(), 1);
  // The check box shows this message's selection, which is none.
  QQuickItem* check = itemNamed(tile, QStringLiteral("select-message-") + second);
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->property("checked").toBool());
  // The reactions are this message's, laid out at once.
  const bool hasReaction = second.mid(1).toInt() % 3 == 0;
  EXPECT_EQ(itemNamed(tile, QStringLiteral("reaction-m198-👍")), nullptr);
  EXPECT_EQ(itemNamed(tile, QStringLiteral("reaction-") + second + QStringLiteral("-👍")) != nullptr,
            hasReaction);
  auto* reactions = itemNamed(tile, QStringLiteral("reactions-") + second);
  ASSERT_NE(reactions, nullptr);
  EXPECT_FALSE(reactions->findChild<QObject*>(QStringLiteral("reactions-size-animation"))->property("running").toBool());
  EXPECT_EQ(reactions->height() > 0, hasReaction);

  // The text and time are the new message's, its text laid out at the width the tile has now.
  QQuickItem* edit = itemNamed(tile, QStringLiteral("message-block-text"));
  ASSERT_NE(edit, nullptr);
  QTextDocument* document = edit->property("textDocument").value<QQuickTextDocument*>()->textDocument();
  EXPECT_TRUE(document->toPlainText().endsWith(QStringLiteral(" inside message ") + second.mid(1)))
      << document->toPlainText().toStdString();
  // Its spoiler is masked again and its quote shows collapsed, with "Expand quote".
  EXPECT_FALSE(document->toPlainText().contains(QStringLiteral("Secret"))) << document->toPlainText().toStdString();
  QList<QQuickItem*> edits;
  shownItemsNamed(tile, QStringLiteral("message-block-text"), edits);
  ASSERT_EQ(edits.size(), 2);
  const QString collapsed = quoteBlock(*content).value(QStringLiteral("plain")).toString();
  EXPECT_TRUE(std::any_of(edits.cbegin(), edits.cend(), [&](QQuickItem* edit) {
    return edit->property("textDocument").value<QQuickTextDocument*>()->textDocument()->toPlainText() == collapsed;
  })) << collapsed.toStdString();
  QQuickItem* toggle = itemNamed(tile, QStringLiteral("quote-toggle"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Expand quote"));
  EXPECT_NEAR(document->textWidth(), edit->width(), 0.5);
  EXPECT_NEAR(edit->implicitHeight(), document->size().height(), 0.5);
  QQuickItem* time = itemNamed(tile, QStringLiteral("bubble-time"));
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->property("text").toString(),
            _model->data(_model->index(_model->indexOf(second)), ConversationHistoryModel::TimeRole).toString());
  EXPECT_NE(time->property("text").toString(),
            _model->data(_model->index(_model->indexOf(first)), ConversationHistoryModel::TimeRole).toString());

  // So does every row on screen, reused or made.
  for (QQuickItem* shown : shownRows()) {
    QQuickItem* shownEdit = itemNamed(tileIn(shown), QStringLiteral("message-block-text"));
    ASSERT_NE(shownEdit, nullptr);
    const QString id = shown->property("messageId").toString();
    EXPECT_TRUE(shownEdit->property("textDocument").value<QQuickTextDocument*>()->textDocument()->toPlainText().endsWith(
        QStringLiteral(" inside message ") + id.mid(1)))
        << id.toStdString();
  }

  // A narrower list lays the text out again at the tile's new width. (On a phone the taller rows
  // of the narrow list can take this row off screen, into the pool.)
  if (phone) return;
  const int lines = edit->property("lineCount").toInt();
  _history->setWidth(140);
  layout();
  EXPECT_NEAR(document->textWidth(), edit->width(), 0.5);
  EXPECT_GT(edit->property("lineCount").toInt(), lines);
}

TEST_F(HistoryListTest, ATileReusedForAnotherMessageShowsNothingOfThePreviousOne) {
  expectAReusedTileShowsNothingOfThePreviousMessage(false);
}

TEST_F(PhoneHistoryListTest, ATileReusedForAnotherMessageShowsNothingOfThePreviousOne) {
  expectAReusedTileShowsNothingOfThePreviousMessage(true);
}

// On a phone a message follows a drag towards the end edge and, let go past the reply distance,
// is replied to; a long press opens the message's menu where the finger is. (A desktop tile makes
// neither handler.)
TEST_F(PhoneHistoryListTest, ASwipeRepliesAndALongPressOpensTheMenu) {
  QQuickItem* row = itemAt(1);
  ASSERT_NE(row, nullptr);
  const QString id = row->property("messageId").toString();
  QQuickItem* tile = tileIn(row);
  ASSERT_NE(tile, nullptr);
  // Outgoing: the bubble is at the end, and the start of the row is free of text to select.
  ASSERT_TRUE(tile->property("tile").value<QObject*>()->property("outgoing").toBool());
  const QPoint from = tile->mapToScene(QPointF(24, tile->height() / 2)).toPoint();
  QTest::mousePress(&_window, Qt::LeftButton, {}, from);
  for (int dx = 8; dx <= 96; dx += 8) QTest::mouseMove(&_window, from + QPoint(dx, 0), 16);
  QTest::mouseRelease(&_window, Qt::LeftButton, {}, from + QPoint(96, 0), 16);
  auto composition = _scope->read(chatCompositionProvider.controller());
  ASSERT_TRUE(processUntil([&] { return composition->read(kChat).replyTo.has_value(); }));
  EXPECT_EQ(composition->read(kChat).replyTo->sourceMessageId(), id);

  const auto menuShown = [&] {
    QList<QQuickItem*> entries;
    shownItemsNamed(_window.contentItem(), QStringLiteral("message-menu-reply"), entries);
    return !entries.isEmpty();
  };
  ASSERT_FALSE(menuShown());
  QTest::mousePress(&_window, Qt::LeftButton, {}, from, 400);
  EXPECT_TRUE(processUntil(menuShown, 3000));
  QTest::mouseRelease(&_window, Qt::LeftButton, {}, from, 16);
}

// A message's focus ring is made the first time the message takes the keyboard focus, around its
// whole tile, and shows only while the message has the focus.
TEST_F(HistoryListTest, AMessageShowsItsFocusRingWhileItHasTheFocus) {
  QQuickItem* newest = tileIn(itemAt(0));
  QQuickItem* older = tileIn(itemAt(1));
  ASSERT_TRUE(newest && older);
  const QString ring = QStringLiteral("message-focus-") + itemAt(0)->property("messageId").toString();
  EXPECT_EQ(itemNamed(newest, ring), nullptr);

  newest->forceActiveFocus();
  ASSERT_TRUE(newest->hasActiveFocus());
  QQuickItem* shown = itemNamed(newest, ring);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(shown->width(), newest->width());
  // Over the message, not the gap under it.
  EXPECT_GT(shown->height(), 0);
  EXPECT_LT(shown->height(), newest->height());

  older->forceActiveFocus();
  EXPECT_FALSE(shown->isVisible());
  newest->forceActiveFocus();
  EXPECT_EQ(itemNamed(newest, ring), shown);
  EXPECT_TRUE(shown->isVisible());
}

// The list reads a row's height as soon as it makes the row or binds a pooled one to another
// message: the row has its drawn height then, not only after the frame's polish (the list would
// fill its view with the heights rows had before their contents came in, make rows it does not
// show, and move them all a frame later).
TEST_F(HistoryListTest, ARowHasTheHeightItIsDrawnAtWhenTheListTakesIt) {
  // Up through the chat a screen at a time, older pages coming in: rows with and without
  // reactions, made and reused.
  QSet<QString> seen;
  EXPECT_TRUE(processUntil([&] {
    const double top = _list->property("originY").toDouble();
    _list->setProperty("contentY", std::max(top, contentY() - _list->height()));
    // The list makes and binds the rows for the new place; nothing else is laid out yet.
    QMetaObject::invokeMethod(_list, "forceLayout");
    QHash<QQuickItem*, qreal> taken;
    for (QQuickItem* row : shownRows()) taken.insert(row, row->height());
    polishTree(_list);
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
      const QString id = it.key()->property("messageId").toString();
      seen.insert(id);
      EXPECT_EQ(it.key()->height(), it.value()) << id.toStdString();
    }
    return seen.size() > 40 || ::testing::Test::HasFailure();
  }, 20000)) << seen.size();
}

// A row's date pill or unread divider comes or goes with the history's data (an older page makes
// a row no longer the first of its day): the row has its new height at once, before any polish.
TEST_F(HistoryListTest, ARowTakesItsNewHeightAtOnceWhenItsPillOrDividerComesOrGoes) {
  QQuickItem* row = itemAt(2);
  ASSERT_NE(row, nullptr);
  for (const char* property : {"showDatePill", "showUnreadDivider"}) {
    SCOPED_TRACE(property);
    const bool shown = row->property(property).toBool();
    const qreal before = row->height();
    // As the history's data change would set it, then back.
    for (const bool show : {!shown, shown}) {
      row->setProperty(property, show);
      const qreal taken = row->height();
      polishTree(_list);
      EXPECT_EQ(taken, row->height()) << show;
      EXPECT_EQ(row->height() == before, show == shown) << show;
    }
  }
}

// Hover handlers among an item's descendants (the history's rows must have none: hover reaches
// every handler under the pointer on each frame).
int hoverHandlersIn(QObject* root) {
  int count = 0;
  for (QObject* object : root->findChildren<QObject*>()) {
    if (qstrcmp(object->metaObject()->className(), "QQuickHoverHandler") == 0) ++count;
  }
  return count;
}

// The tooltip a delivery status made for itself, or null.
QObject* toolTipOf(QQuickItem* status) { return status->property("_toolTip").value<QObject*>(); }
bool toolTipShown(QQuickItem* status) {
  QObject* tip = toolTipOf(status);
  return tip && tip->property("visible").toBool();
}

TEST_F(HistoryListTest, TheHistoryShowsTheStatusTooltipOfTheOutgoingMessageUnderThePointer) {
  // The delivery status of the newest outgoing message on screen, and an incoming message's bubble.
  QQuickItem* status = nullptr;
  QQuickItem* incoming = nullptr;
  for (QQuickItem* row : shownRows()) {
    EXPECT_EQ(hoverHandlersIn(row), 0) << row->property("messageId").toString().toStdString();
    const int number = row->property("messageId").toString().mid(1).toInt();
    QQuickItem* tile = tileIn(row);
    if (number % 2 == 0 && !status) status = itemNamed(tile, QStringLiteral("message-status-icon"))->parentItem();
    if (number % 2 == 1 && !incoming) incoming = itemNamed(tile, QStringLiteral("bubble-m%1").arg(number));
  }
  ASSERT_TRUE(status && incoming);
  const QString label = status->property("label").toString();
  ASSERT_FALSE(label.isEmpty());
  const auto centreOf = [](QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  };

  // Resting on the icon: its own label, under it.
  QTest::mouseMove(&_window, centreOf(status));
  ASSERT_TRUE(processUntil([&] { return toolTipShown(status); }, 3000));
  QObject* tip = toolTipOf(status);
  EXPECT_EQ(tip->property("text").toString(), label);
  EXPECT_EQ(tip->property("parent").value<QQuickItem*>(), status);
  // Onto an incoming message: gone.
  QTest::mouseMove(&_window, centreOf(incoming));
  EXPECT_TRUE(processUntil([&] { return !toolTipShown(status); }, 3000));

  // Back on the icon, then the rows move under the resting pointer: it goes with the icon.
  QTest::mouseMove(&_window, centreOf(status));
  ASSERT_TRUE(processUntil([&] { return toolTipShown(status); }, 3000));
  scrollTo(contentY() - 150);
  EXPECT_TRUE(processUntil([&] { return !toolTipShown(status); }, 3000));
  // The pointer leaving the window takes any status tooltip with it.
  QTest::mouseMove(&_window, centreOf(status));
  ASSERT_TRUE(processUntil([&] { return toolTipShown(status); }, 3000));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&_window, &leave);
  EXPECT_TRUE(processUntil([&] { return !toolTipShown(status); }, 3000));
}

// Outside a history a delivery status (a chat list row's) follows the pointer itself.
TEST_F(HistoryListTest, AStatusOnItsOwnShowsItsTooltipOnHover) {
  QQmlComponent component(&_qml);
  component.setData("import QtQuick\nimport Velmo.Chats.MessageViews\n"
                    "MessageDeliveryStatus { x: 20; y: 20; iconName: \"checks\"; label: \"Read\" }",
                    QUrl(QStringLiteral("file:///test/Status.qml")));
  std::unique_ptr<QQuickItem> status(qobject_cast<QQuickItem*>(component.create()));
  ASSERT_NE(status, nullptr) << component.errorString().toStdString();
  status->setParentItem(_window.contentItem());
  status->setZ(10);
  EXPECT_EQ(hoverHandlersIn(status.get()), 1);
  drainEvents();
  QTest::mouseMove(&_window, QPoint(27, 27));
  ASSERT_TRUE(processUntil([&] { return toolTipShown(status.get()); }, 3000));
  EXPECT_EQ(toolTipOf(status.get())->property("text").toString(), QStringLiteral("Read"));
  QTest::mouseMove(&_window, QPoint(300, 300));
  EXPECT_TRUE(processUntil([&] { return !toolTipShown(status.get()); }, 3000));
}


// What a screen reader finds in the history: the list's accessibility children are exactly the
// nodes of the rows on screen (their date pills and tiles), top to bottom, whatever the list did to
// its rows before (scrolled, pooled and reused them, took an older page in).
TEST_F(HistoryListTest, TheAccessibilityChildrenAreTheRowsOnScreenTopToBottom) {
  QAccessible::setActive(true);
  const auto check = [&](const char* where) {
    SCOPED_TRACE(where);
    settle();
    // The rows on screen that the list holds for a message now (a pooled one may stand where a
    // message was, undrawn).
    QList<QQuickItem*> rows = shownRows();
    rows.removeIf([&](QQuickItem* row) { return itemAt(row->property("index").toInt()) != row; });
    std::sort(rows.begin(), rows.end(), [&](QQuickItem* a, QQuickItem* b) {
      return a->mapToItem(_list, QPointF()).y() < b->mapToItem(_list, QPointF()).y();
    });
    QStringList expected;
    for (QQuickItem* row : rows) expected << QAccessible::queryAccessibleInterface(tileIn(row))->text(QAccessible::Name);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(_list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Messages"));
    QStringList tiles;
    QStringList strays;
    for (int i = 0; i < list->childCount(); ++i) {
      QAccessibleInterface* child = list->child(i);
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(list->indexOfChild(child), i);
      EXPECT_EQ(child->parent(), list);
      auto* item = qobject_cast<QQuickItem*>(child->object());
      if (child->role() == QAccessible::ListItem) tiles << child->text(QAccessible::Name);
      if (!item || std::none_of(rows.begin(), rows.end(), [&](QQuickItem* row) { return row->isAncestorOf(item); }))
        strays << child->text(QAccessible::Name).left(40);
    }
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(tiles, expected);
    EXPECT_TRUE(strays.isEmpty()) << "nodes of rows not on screen: " << strays.join(QStringLiteral(" | ")).toStdString();
  };
  check("opened at the newest end");
  scrollTo(contentY() - 1500);
  check("scrolled up");
  scrollTo(contentY() + 700);
  check("scrolled back down, rows reused");
  // Up to the oldest loaded rows: an older page comes.
  const int before = _model->rowCount();
  for (int step = 0; step < 300 && _model->rowCount() == before; ++step) {
    _list->setProperty("contentY", std::max(_list->property("originY").toDouble(), contentY() - 200));
    settle();
    drainEvents(2);
  }
  ASSERT_GT(_model->rowCount(), before);
  check("after an older page");

  // A message sent while the reader is up there, and the list taken back to it.
  _scope->read(chatCompositionProvider.controller())->updateFormatted(kChat, FormattedMessageText(QStringLiteral("Sent from far up")));
  auto timeline = _scope->read(chatTimelineProvider(kChat).controller());
  ASSERT_TRUE(await(timeline->sendDraft()));
  QString sent;
  ASSERT_TRUE(processUntil([&] {
    for (const ChatMessagePtr& message : timeline->state().messages) {
      if (message->text() == QLatin1String("Sent from far up")) sent = message->id();
    }
    return !sent.isEmpty() && _model->indexOf(sent) >= 0;
  }));
  _model->goToLatest();
  // The list has come to rest at the newest end, the sent message whole on screen.
  ASSERT_TRUE(processUntil([&] {
    layout();
    QQuickItem* newest = itemAt(0);
    if (!newest || newest->property("messageId").toString() != timeline->state().messages.first()->id()) return false;
    const QRectF box = newest->mapRectToItem(_list, QRectF(0, 0, newest->width(), newest->height()));
    return box.top() >= 0 && box.bottom() <= _list->height() && newest->opacity() == 1;
  }, 3000));
  check("after a send, back at the newest end");
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(_list);
  QAccessibleInterface* last = list->child(list->childCount() - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->text(QAccessible::Name).contains(QStringLiteral("Sent from far up")))
      << last->text(QAccessible::Name).toStdString();
}

// A chat short enough for every row to be made at once: a removed row is never needed again, so
// nothing takes it back out of the list's pool.
class ShortHistoryTest : public HistoryListTest {
 protected:
  int messageCount() const override { return 4; }
};

TEST_F(ShortHistoryTest, ADeletedMessageLeavesTheScreenAndTheAccessibilityTree) {
  const QString deleted = QStringLiteral("m2");
  ASSERT_NE(shownRow(deleted), nullptr);
  auto timeline = _scope->read(chatTimelineProvider(kChat).controller());
  ASSERT_TRUE(await(timeline->deleteMessage(deleted)));
  ASSERT_TRUE(processUntil([&] { return _model->indexOf(deleted) < 0; }));
  // Past the row's fade-out.
  ASSERT_TRUE(processUntil([&] {
    layout();
    return shownRow(deleted) == nullptr;
  }, 3000)) << "a row still shows the deleted message";
  // The rows left show kept messages, each once.
  QStringList shown;
  for (QQuickItem* row : shownRows()) {
    const QString id = row->property("messageId").toString();
    EXPECT_GE(_model->indexOf(id), 0) << id.toStdString();
    EXPECT_FALSE(shown.contains(id)) << id.toStdString();
    shown << id;
  }
  EXPECT_FALSE(shown.isEmpty());
  // Nothing of it stays readable: every tile a screen reader can reach is a kept message's.
  for (QQuickItem* tile : _list->findChildren<QQuickItem*>(QStringLiteral("message-") + deleted)) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tile);
    EXPECT_TRUE(!tile->isVisible() || (accessible && accessible->state().invisible));
  }
}

// A chat of short plain messages, each on one line beside its metadata but the newest.
class PlainHistoryTest : public HistoryListTest {
 protected:
  bool plainMessages() const override { return true; }
};

// The text of a message beside its metadata takes the width its bubble measured for it: laid out
// at that width only as its row is bound to another message, never at its natural width first (a
// second layout, and a second shaping, of every text). A text on lines of its own still has its
// bubble hug its natural width.
// The tile of the newest message, on two lines with its metadata under them: its bubble is as
// wide as its text.
void expectTallHugsItsText(QQuickItem* tall) {
  ASSERT_NE(tall, nullptr);
  auto* bubble = tall->property("bubbleItem").value<QQuickItem*>();
  auto* box = bubble->property("bubbleBox").value<QQuickItem*>();
  QQuickItem* edit = itemNamed(tall, QStringLiteral("message-block-text"));
  ASSERT_TRUE(box && edit);
  EXPECT_FALSE(bubble->property("metadataInline").toBool());
  EXPECT_LT(box->width(), bubble->property("maxWidth").toReal() / 2);
  EXPECT_GE(edit->width(), edit->implicitWidth());
  EXPECT_EQ(edit->property("lineCount").toInt(), 2);
}

TEST_F(PlainHistoryTest, AShortTextIsLaidOutOnlyAtItsWidthAndATallerOneHugsItsBubble) {
  QQuickItem* tall = tileIn(itemAt(0));
  expectTallHugsItsText(tall);
  QQuickItem* tallEdit = itemNamed(tall, QStringLiteral("message-block-text"));

  // Every other text, as its row is made or bound to another message. (The row that showed the
  // tall text measures its texts' natural widths from then on: it is left out.)
  int layouts = 0;
  QStringList atAnotherWidth;
  QSet<QTextDocument*> followed{tallEdit->property("textDocument").value<QQuickTextDocument*>()->textDocument()};
  const auto follow = [&] {
    for (QQuickItem* row : _list->property("contentItem").value<QQuickItem*>()->childItems()) {
      QQuickItem* tile = row->property("messageId").isValid() ? tileIn(row) : nullptr;
      QQuickItem* edit = tile ? itemNamed(tile, QStringLiteral("message-block-text")) : nullptr;
      if (!edit) continue;
      QTextDocument* document = edit->property("textDocument").value<QQuickTextDocument*>()->textDocument();
      if (followed.contains(document)) continue;
      followed.insert(document);
      QObject::connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, edit,
                       [&, edit, document](const QSizeF& size) {
                         ++layouts;
                         if (std::abs(size.width() - edit->width()) > 0.5) {
                           atAnotherWidth << QStringLiteral("'%1' at %2, shown at %3")
                                                 .arg(document->toPlainText())
                                                 .arg(size.width())
                                                 .arg(edit->width());
                         }
                       });
    }
  };
  // Up through the chat, rows reused for other messages and made.
  for (int step = 0; step < 12; ++step) {
    follow();
    scrollTo(contentY() - 150);
    for (QQuickItem* row : shownRows()) {
      if (row->property("messageId").toString() == QStringLiteral("m%1").arg(messageCount() - 1)) continue;
      auto* shownBubble = tileIn(row)->property("bubbleItem").value<QQuickItem*>();
      ASSERT_NE(shownBubble, nullptr);
      EXPECT_TRUE(shownBubble->property("metadataInline").toBool())
          << row->property("messageId").toString().toStdString();
    }
  }
  EXPECT_GT(layouts, 10);
  EXPECT_TRUE(atAnotherWidth.isEmpty()) << atAnotherWidth.join(QLatin1Char('\n')).toStdString();

  // Back down: the tall message again, in whichever row the list binds it to now.
  const QString tallId = QStringLiteral("m%1").arg(messageCount() - 1);
  ASSERT_TRUE(processUntil([&] {
    scrollTo(contentY() + 300);
    return shownRow(tallId) != nullptr;
  }, 10000));
  expectTallHugsItsText(tileIn(shownRow(tallId)));
}

}  // namespace
}  // namespace velmo::test
