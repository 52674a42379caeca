// Text that a user or a peer wrote is shown as it was written, never read as markup: captions,
// sender names, file names, the reply and edit bars and contact names, in the whole main window.
// A text that looks like markup would otherwise be drawn styled, and its pictures fetched.
#include "features/chats/presentation/chats_fixture.h"

#include "features/chats/application/chat_providers.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/conversation/conversation_gallery.h"
#include "features/chats/presentation/media_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>

#include <memory>

#include "support/accessibility_tree.h"
#include "support/test_support.h"

namespace velmo::test {
namespace {

using chats::ChatMessage;
using chats::ChatMessagePtr;

// Texts that read as markup: a picture from the network, styles, an entity, a link, a style sheet.
QStringList hostileTexts(quint16 port) {
  return {
      QStringLiteral("look <img src=\"http://127.0.0.1:%1/x.png\"> <b>bold</b>").arg(port),
      QStringLiteral("<b>bold</b> and <i>slanted</i>"),
      QStringLiteral("1 &lt; 2 &amp;&amp; 3 &gt; 2"),
      QStringLiteral("<a href=\"https://example.com\">press here</a>"),
      QStringLiteral("<style>*{color:red}</style>plain"),
  };
}

// The shown text items (Text, Label, TextEdit and what derives from them) under `item` whose
// text holds `text`, each as "<object name or class> <format>"; a format other than plain text
// means the item draws the text as markup.
void collectShowing(QQuickItem* item, const QString& text, QStringList* plain, QStringList* markup) {
  if (!item || !item->isVisible()) return;
  if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
    if (item->property("text").toString().contains(text)) {
      const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                        : item->objectName();
      // PlainText is 0 for both Text and TextEdit.
      (item->property("textFormat").toInt() == 0 ? plain : markup)->append(name);
    }
  }
  for (QQuickItem* child : item->childItems()) collectShowing(child, text, plain, markup);
}

// The names of the shown items that show `text` as plain text; fails the test for every item
// that shows it as markup.
QStringList shownPlain(ShellHarness& shell, const QString& text) {
  QStringList plain;
  QStringList markup;
  collectShowing(shell.window()->contentItem(), text, &plain, &markup);
  EXPECT_TRUE(markup.isEmpty()) << "read as markup by " << markup.join(", ").toStdString() << ": "
                                << text.toStdString();
  return plain;
}

// A shown accessibility node whose name holds `text` as it was written.
bool readOutLiterally(ShellHarness& shell, const QString& text) {
  for (QAccessibleInterface* node : shownAccessibleNodes(shell.window())) {
    if (node->text(QAccessible::Name).contains(text)) return true;
  }
  return false;
}

// A local listener that counts who reaches it (it never answers).
class Listener {
 public:
  Listener() {
    EXPECT_TRUE(_server.listen(QHostAddress::LocalHost));
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      while (_server.hasPendingConnections()) {
        _server.nextPendingConnection()->setParent(&_server);
        ++_connections;
      }
    });
  }
  quint16 port() const { return _server.serverPort(); }
  int connections() const { return _connections; }

 private:
  QTcpServer _server;
  int _connections = 0;
};

const QStringList kGroups{QStringLiteral("team"), QStringLiteral("weekend"), QStringLiteral("design"),
                          QStringLiteral("family"), QStringLiteral("books")};

// Each group receives, from a member named by its hostile text, a picture captioned with that
// text and a file named by it; the user has sent the text there too.
void seedHostileMessages(chats::MockChatRepository& repository, const QStringList& texts) {
  chats::WorkspaceArchive archive = repository.exportArchive();
  const DateTime now = chatsFixtureNow();
  for (qsizetype i = 0; i < texts.size(); ++i) {
    const QString chat = kGroups[i];
    const auto received = [&](const QString& id, const QString& text, chats::MessageAttachmentPtr attachment) {
      ChatMessage::Fields fields;
      fields.id = id;
      fields.chatId = chat;
      fields.text = text;
      fields.createdAt = now.addMicroseconds(-qint64(3 - archive.messages.size() % 2) * 1'000'000);
      fields.senderName = texts[i];
      fields.status = chats::ChatMessageStatus::sent;
      fields.attachment = std::move(attachment);
      archive.messages.append(ChatMessage::create(std::move(fields)));
    };
    received(chat + QStringLiteral("-picture"), texts[i], fixturePicture(QStringLiteral("harbour")));
    received(chat + QStringLiteral("-file"), QString(),
             fixtureFile(chats::MessageAttachmentKind::file, texts[i], 2048));
  }
  archive.histories = nullptr;
  repository.restoreArchive(archive);
  for (qsizetype i = 0; i < texts.size(); ++i) {
    await(repository.sendText(kGroups[i], kGroups[i] + QStringLiteral("-own"), texts[i], {}));
  }
}

ChatMessagePtr messageIn(ShellHarness& shell, const QString& chat, const QString& id) {
  const chats::ChatTimelineState state = shell.scope().read(chats::chatTimelineProvider(chat));
  return state.find(id);
}

TEST(ShownTextTest, WhatPeopleWroteIsShownAsWrittenAndFetchesNothing) {
  Listener listener;
  const QStringList texts = hostileTexts(listener.port());
  ChatsFixtureOptions options;
  options.shell.size = QSize(1280, 1000);
  options.shell.overrides.push_back(mediaStoreOverride(mediaFixtureStore()));
  ChatsFixture fixture(std::move(options));
  ShellHarness& shell = fixture.shell();
  seedHostileMessages(fixture.repository(), texts);
  for (qsizetype i = 0; i < texts.size(); ++i) {
    await(fixture.repository().saveContact(
        chats::ContactProfile::create({.id = QStringLiteral("hostile-%1").arg(i), .name = texts[i]})));
  }
  shell.openSession();
  auto compositions = shell.scope().read(chats::chatCompositionProvider.controller());

  for (qsizetype i = 0; i < texts.size(); ++i) {
    const QString& text = texts[i];
    const QString chat = kGroups[i];
    SCOPED_TRACE(text.toStdString());
    shell.go(QStringLiteral("/chats/") + chat);
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-") + chat + QStringLiteral("-own"), 10000));
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-attachment-file-name"), 10000));
    shell.settle();

    // The history: the sender's name over each bubble, the caption, the file's name.
    EXPECT_TRUE(shownPlain(shell, text).contains(QStringLiteral("message-attachment-file-name")));
    EXPECT_TRUE(readOutLiterally(shell, text));

    // The reply bar names whom the reply goes to and quotes the caption.
    ASSERT_TRUE(compositions->startReply(chat, messageIn(shell, chat, chat + QStringLiteral("-picture"))));
    shell.settle();
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-context-preview")));
    QStringList shown = shownPlain(shell, text);
    EXPECT_TRUE(shown.contains(QStringLiteral("message-context-title"))) << shown.join(", ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("message-context-preview"))) << shown.join(", ").toStdString();
    compositions->cancelContext(chat);
    shell.settle();

    // The edit bar quotes the message being edited.
    ASSERT_TRUE(compositions->startEdit(chat, messageIn(shell, chat, chat + QStringLiteral("-own"))));
    shell.settle();
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-context-preview")));
    shown = shownPlain(shell, text);
    EXPECT_TRUE(shown.contains(QStringLiteral("message-context-preview"))) << shown.join(", ").toStdString();
    compositions->cancelContext(chat);
    shell.settle();

    // The gallery shows the author and the caption.
    QQuickItem* history = shell.visibleItem(QStringLiteral("conversation-history"));
    ASSERT_NE(history, nullptr);
    auto* gallery = qvariant_cast<chats::ConversationGallery*>(history->property("mediaGallery"));
    ASSERT_NE(gallery, nullptr);
    ASSERT_TRUE(gallery->open(shell.visibleItem(QStringLiteral("message-attachment-image")),
                              chat + QStringLiteral("-picture")));
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("media-gallery-caption-text"), 10000));
    shell.settle();
    shown = shownPlain(shell, text);
    EXPECT_TRUE(shown.contains(QStringLiteral("media-gallery-caption-text"))) << shown.join(", ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("media-gallery-author"))) << shown.join(", ").toStdString();
    QTest::keyClick(shell.window(), Qt::Key_Escape);
    ASSERT_TRUE(processUntil([&] { return !gallery->isOpen(); }, 10000));
  }

  // Contacts, by name.
  shell.go(QStringLiteral("/contacts"));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("contact-hostile-0"), 10000));
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_FALSE(shownPlain(shell, text).isEmpty());
    EXPECT_TRUE(readOutLiterally(shell, text));
  }

  // Nothing of it reached the network, and the window's engine refuses any request.
  settleFor(300);
  EXPECT_EQ(listener.connections(), 0);
  std::unique_ptr<QNetworkReply> reply(
      shell.engine().networkAccessManager()->get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/direct")
                                                                           .arg(listener.port())))));
  EXPECT_TRUE(processUntil([&] { return reply->isFinished(); }, 3000));
  EXPECT_EQ(reply->error(), QNetworkReply::ContentAccessDenied);
  EXPECT_EQ(listener.connections(), 0);
}

}  // namespace
}  // namespace velmo::test
