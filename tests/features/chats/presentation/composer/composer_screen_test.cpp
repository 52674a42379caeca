// The composer in the whole main window over the demonstration chats: typing and sending with
// Enter (Shift+Enter breaks the line), the draft kept across a chat switch, the reply and edit
// bars with their cancel buttons and "Save message".
#include "features/chats/presentation/chats_fixture.h"

#include "core/navigation/navigation_providers.h"
#include "core/platform/external_links.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/composer/message_composer_model.h"
#include "features/chats/presentation/composer/outgoing_message_transition_coordinator.h"
#include "features/chats/presentation/conversation/conversation_history_model.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QHash>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTest>

#include "support/accessibility_tree.h"
#include "support/test_support.h"

#include <tuple>

namespace velmo::test {
namespace {

QString accessibleName(ShellHarness& shell, const QString& name) {
  QQuickItem* item = shell.visibleItem(name);
  if (!item) return QStringLiteral("<missing>");
  return QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name);
}

void press(ShellHarness& shell, const QString& name) {
  QQuickItem* item = shell.visibleItem(name);
  ASSERT_NE(item, nullptr) << name.toStdString();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  ASSERT_NE(accessible->actionInterface(), nullptr);
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  shell.settle();
}

void key(QQuickItem* target, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent down(QEvent::KeyPress, code, modifiers, text);
  QCoreApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, code, modifiers, text);
  QCoreApplication::sendEvent(target, &up);
}

void typeText(QQuickItem* editor, const QString& text) {
  for (const QChar c : text) key(editor, c == u' ' ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(c));
}

QString editorText(ShellHarness& shell) {
  QQuickItem* editor = shell.visibleItem(QStringLiteral("message-editor"));
  return editor ? editor->property("text").toString() : QStringLiteral("<missing>");
}

chats::ChatTimelineState timeline(ShellHarness& shell, const QString& chatId) {
  return shell.scope().read(chats::chatTimelineProvider(chatId));
}

QQuickItem* openChat(ShellHarness& shell, const QString& chatId) {
  shell.go(QStringLiteral("/chats/") + chatId);
  if (!waitVisible(shell, QStringLiteral("message-editor"))) return nullptr;
  processUntil([&] { return timeline(shell, chatId).loaded; });
  shell.settle();
  QQuickItem* editor = shell.visibleItem(QStringLiteral("message-editor"));
  editor->forceActiveFocus();
  return editor;
}

QQuickItem* findUnder(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findUnder(child, name)) return found;
  }
  return nullptr;
}

chats::OutgoingMessageTransitionCoordinator* flightsOf(ShellHarness& shell) {
  return qobject_cast<chats::OutgoingMessageTransitionCoordinator*>(
      shell.visibleItem(QStringLiteral("message-composer"))->property("coordinator").value<QObject*>());
}

// Types and sends a text; the message just sent, once its flight is registered (null if none).
chats::ChatMessagePtr sendAndCatchTheFlight(ShellHarness& shell, QQuickItem* editor, const QString& chat,
                                            const QString& text) {
  editor->forceActiveFocus();
  typeText(editor, text);
  const qsizetype before = timeline(shell, chat).messages.size();
  key(editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  if (!processUntil([&] { return timeline(shell, chat).messages.size() == before + 1; })) return nullptr;
  chats::ChatMessagePtr sent = timeline(shell, chat).messages.first();
  if (!processUntil([&] { return flightsOf(shell)->contains(sent->id()); }, 1000)) return nullptr;
  return sent;
}

TEST(ComposerScreenTest, TypesAndSendsWithEnter) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  QQuickItem* editor = openChat(shell, QStringLiteral("irva"));
  ASSERT_NE(editor, nullptr) << shell.warnings().join('\n').toStdString();
  EXPECT_EQ(accessibleName(shell, QStringLiteral("message-editor")), QStringLiteral("Message…"));
  // Nothing to send: the (disabled) record button stands in for the send button.
  EXPECT_EQ(shell.visibleItem(QStringLiteral("send-message")), nullptr);
  EXPECT_NE(shell.visibleItem(QStringLiteral("composer-voice-action")), nullptr);

  typeText(editor, QStringLiteral("Hello"));
  key(editor, Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
  typeText(editor, QStringLiteral("there"));
  shell.settle();
  EXPECT_EQ(editorText(shell), QStringLiteral("Hello\nthere"));
  EXPECT_EQ(accessibleName(shell, QStringLiteral("send-message")), QStringLiteral("Send message"));
  EXPECT_TRUE(shell.visibleItem(QStringLiteral("send-message"))->isEnabled());

  auto* flights = flightsOf(shell);
  ASSERT_NE(flights, nullptr);
  // Where each copy is in the change that starts it: it sets off from the text field, so it sits
  // on the field's rectangle then, not already on the bubble it flies to.
  QHash<QString, std::pair<QPointF, QPointF>> startOf;
  const QMetaObject::Connection onStart =
      QObject::connect(flights, &chats::OutgoingMessageTransitionCoordinator::flightsChanged, flights, [&] {
        for (const QString& id : flights->running()) {
          QQuickItem* copy = shell.anyItem(QStringLiteral("outgoing-flight-") + id);
          if (startOf.contains(id) || !copy) continue;
          startOf.insert(id, {copy->parentItem()->position(),
                              flights->flightOf(id).value(QStringLiteral("source")).toRectF().topLeft()});
        }
      });

  const qsizetype before = timeline(shell, QStringLiteral("irva")).messages.size();
  key(editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  ASSERT_TRUE(processUntil([&] { return timeline(shell, QStringLiteral("irva")).messages.size() == before + 1; }));
  const chats::ChatMessagePtr sent = timeline(shell, QStringLiteral("irva")).messages.first();
  EXPECT_EQ(sent->text(), QStringLiteral("Hello\nthere"));
  EXPECT_TRUE(sent->outgoing());
  ASSERT_TRUE(processUntil([&] { return editorText(shell).isEmpty(); }));
  // The bubble lands in the history. While the copy flies, only the bubble is hidden: the row
  // (its date pill, its reactions) stays, and the copy lands on the bubble's box.
  ASSERT_TRUE(processUntil([&] { return shell.visibleItem(QStringLiteral("message-") + sent->id()) != nullptr; }));
  QQuickItem* row = shell.visibleItem(QStringLiteral("message-") + sent->id());
  QQuickItem* box = shell.anyItem(QStringLiteral("bubble-") + sent->id());
  ASSERT_NE(box, nullptr);
  QQuickItem* bubble = box->parentItem();
  bool sawBubbleOnly = false;
  bool landedOnBox = false;
  // Sampled on every frame and every change of the flights as well as between polls: a short
  // flight on a busy machine can start and land between two polls.
  const auto sample = [&] {
    if (!flights->hiddenIds().contains(sent->id())) return false;
    sawBubbleOnly = sawBubbleOnly || (bubble->opacity() == 0 && row->opacity() == 1);
    const QRectF destination = flights->destinationOf(sent->id());
    if (flights->running().contains(sent->id()) && !destination.isEmpty()) {
      // The copy is laid out as wide as the landing bubble, so it wraps as that bubble does.
      landedOnBox = landedOnBox || (destination.size() == box->size() && box->size() != row->size() &&
                                    flights->flightOf(sent->id()).value(QStringLiteral("width")).toReal() ==
                                        bubble->width());
    }
    return true;
  };
  sample();
  const QMetaObject::Connection onFrame = QObject::connect(shell.window(), &QQuickWindow::afterAnimating, flights, sample);
  const QMetaObject::Connection onChange =
      QObject::connect(flights, &chats::OutgoingMessageTransitionCoordinator::flightsChanged, flights, sample);
  const bool landed = processUntil([&] { return !sample(); }, 3000);
  QObject::disconnect(onFrame);
  QObject::disconnect(onChange);
  QObject::disconnect(onStart);
  ASSERT_TRUE(landed);
  ASSERT_TRUE(startOf.contains(sent->id())) << "the copy flew";
  const auto [copyStart, fieldCorner] = startOf.value(sent->id());
  EXPECT_TRUE(copyStart == fieldCorner) << "the copy set off at " << copyStart.x() << "," << copyStart.y()
                                        << ", not at the text field's " << fieldCorner.x() << "," << fieldCorner.y();
  EXPECT_TRUE(sawBubbleOnly);
  EXPECT_TRUE(landedOnBox);
  // The copy landed and the real bubble shows again.
  EXPECT_EQ(bubble->opacity(), 1);
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// Tab leaves the editor for its buttons (a message has no use for a tab character) and goes on to
// the send button; Shift+Tab comes back the same way.
TEST(ComposerScreenTest, TabLeavesTheEditorForItsButtonsAndShiftTabComesBack) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  QQuickItem* editor = openChat(shell, QStringLiteral("irva"));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(shell.activate());
  editor->forceActiveFocus();
  typeText(editor, QStringLiteral("Hi"));
  shell.settle();
  const auto focusedName = [&] {
    QQuickItem* focused = shell.window()->activeFocusItem();
    return focused ? focused->objectName() : QStringLiteral("(none)");
  };
  const QStringList forward{QStringLiteral("message-attach"), QStringLiteral("message-emoji"),
                            QStringLiteral("send-message")};
  for (const QString& name : forward) {
    QTest::keyClick(shell.window(), Qt::Key_Tab);
    EXPECT_EQ(focusedName(), name);
  }
  const QStringList back{QStringLiteral("message-emoji"), QStringLiteral("message-attach"),
                         QStringLiteral("message-editor")};
  for (const QString& name : back) {
    QTest::keyClick(shell.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedName(), name);
  }
  EXPECT_EQ(editorText(shell), QStringLiteral("Hi")) << "no tab character went in";
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ComposerScreenTest, TheCopyIsTheFormattedBubbleAndGivesWayToMovesOfTheHistory) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  const QString chat = QStringLiteral("irva");
  QQuickItem* editor = openChat(shell, chat);
  ASSERT_NE(editor, nullptr);
  chats::OutgoingMessageTransitionCoordinator* flights = flightsOf(shell);
  ASSERT_NE(flights, nullptr);

  // A formatted message: the copy carries its formatted blocks, laid out exactly as the bubble it
  // lands on (a plain-text copy of "**Bold** and `code`" would be wider and show the markers).
  // Each frame is grabbed while the copy flies; a busy machine can take the whole flight in one
  // frame, so the send is repeated until a frame showed the copy in flight.
  bool seen = false;
  bool sameLayout = true;
  bool sameText = true;
  for (int attempt = 0; attempt < 4 && !seen; ++attempt) {
    const chats::ChatMessagePtr formatted = sendAndCatchTheFlight(shell, editor, chat, QStringLiteral("**Bold** and `code`"));
    ASSERT_NE(formatted, nullptr);
    ASSERT_FALSE(formatted->formattedText().entities().isEmpty());
    ASSERT_TRUE(processUntil([&] {
      if (!flights->contains(formatted->id())) return true;
      QQuickItem* copyBox = shell.anyItem(QStringLiteral("outgoing-flight-box-") + formatted->id());
      QQuickItem* landing = shell.anyItem(QStringLiteral("bubble-") + formatted->id());
      if (copyBox && landing && copyBox->isVisible() && copyBox->width() > 0) {
        // What the next frame shows (layouts settle as the frame is prepared).
        std::ignore = shell.window()->grabWindow();
        if (!flights->contains(formatted->id())) return true;
        seen = true;
        sameLayout = sameLayout && copyBox->size() == landing->size();
        QQuickItem* copyText = findUnder(copyBox, QStringLiteral("message-block-text"));
        QQuickItem* landingText = findUnder(landing, QStringLiteral("message-block-text"));
        sameText = sameText && copyText && landingText && !copyText->property("text").toString().contains(u'*') &&
                   copyText->property("text") == landingText->property("text");
      }
      return false;
    }, 3000));
  }
  EXPECT_TRUE(seen);
  EXPECT_TRUE(sameLayout);
  EXPECT_TRUE(sameText);

  // Whatever takes the history away while a copy is pending or flying ends every flight at once
  // and shows the real bubble.
  QQuickItem* view = shell.visibleItem(QStringLiteral("conversation-history"))->parentItem();
  auto* history = qobject_cast<chats::ConversationHistoryModel*>(
      shell.visibleItem(QStringLiteral("conversation-history"))->property("history").value<QObject*>());
  ASSERT_NE(history, nullptr);
  struct Case {
    const char* name;
    std::function<void()> move;
    std::function<void()> undo;
  };
  const QString oldest = timeline(shell, chat).messages.last()->id();
  const Case cases[] = {
      {"a jump to a message", [&] { history->openMessage(oldest); }, [&] { history->goToLatest(); }},
      {"the chat goes off stage", [&] { view->setVisible(false); }, [&] { view->setVisible(true); }},
      {"the application goes to the background",
       [&] { shell.lifecycle().setState(platform::AppLifecycle::State::Paused); },
       [&] { shell.lifecycle().setState(platform::AppLifecycle::State::Resumed); }},
      {"a window resize", [&] { shell.resize(1200, 800); }, [&] { shell.resize(1280, 800); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const chats::ChatMessagePtr sent = sendAndCatchTheFlight(shell, editor, chat, QStringLiteral("m") + QString::number(++n));
    ASSERT_NE(sent, nullptr);
    c.move();
    EXPECT_FALSE(flights->contains(sent->id()));
    EXPECT_TRUE(flights->hiddenIds().isEmpty());
    c.undo();
    shell.settle();
    ASSERT_TRUE(processUntil([&] { return shell.visibleItem(QStringLiteral("message-editor")) != nullptr; }));
    editor = shell.visibleItem(QStringLiteral("message-editor"));
  }
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ComposerScreenTest, TheDraftSurvivesAChatSwitch) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  QQuickItem* editor = openChat(shell, QStringLiteral("irva"));
  ASSERT_NE(editor, nullptr);
  typeText(editor, QStringLiteral("kept"));
  shell.settle();
  ASSERT_NE(openChat(shell, QStringLiteral("team")), nullptr);
  EXPECT_EQ(editorText(shell), QString());
  ASSERT_NE(openChat(shell, QStringLiteral("irva")), nullptr);
  EXPECT_EQ(editorText(shell), QStringLiteral("kept"));

  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ComposerScreenTest, ReplyAndEditBars) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  const QString chat = QStringLiteral("irva");
  QQuickItem* editor = openChat(shell, chat);
  ASSERT_NE(editor, nullptr);
  auto compositions = shell.scope().read(chats::chatCompositionProvider.controller());
  const chats::ChatTimelineState state = timeline(shell, chat);
  chats::ChatMessagePtr incoming;
  chats::ChatMessagePtr outgoing;
  for (const chats::ChatMessagePtr& m : state.messages) {
    if (!m->outgoing() && !incoming && !m->text().isEmpty()) incoming = m;
    if (m->outgoing() && !outgoing && !m->text().isEmpty() && !m->attachment()) outgoing = m;
  }
  ASSERT_TRUE(incoming && outgoing);

  ASSERT_TRUE(compositions->startReply(chat, incoming));
  shell.settle();
  QQuickItem* title = shell.visibleItem(QStringLiteral("message-context-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->property("text").toString().startsWith(QStringLiteral("Reply to ")));
  // The bar reads as what it shows: whom the reply goes to, then the quoted text.
  const QString preview = shell.visibleItem(QStringLiteral("message-context-preview"))->property("text").toString();
  EXPECT_FALSE(preview.isEmpty());
  EXPECT_EQ(accessibleName(shell, QStringLiteral("message-context")),
            title->property("text").toString() + QStringLiteral(": ") + preview);
  EXPECT_EQ(accessibleName(shell, QStringLiteral("cancel-message-context")), QStringLiteral("Cancel reply"));
  press(shell, QStringLiteral("cancel-message-context"));
  EXPECT_EQ(shell.visibleItem(QStringLiteral("message-context-title")), nullptr);

  // A sent reply reads its quote in the history, after who wrote it.
  ASSERT_TRUE(compositions->startReply(chat, incoming));
  shell.settle();
  editor->forceActiveFocus();
  typeText(editor, QStringLiteral("Agreed"));
  shell.settle();
  press(shell, QStringLiteral("send-message"));
  chats::ChatMessagePtr reply;
  ASSERT_TRUE(processUntil([&] {
    for (const chats::ChatMessagePtr& m : timeline(shell, chat).messages)
      if (m->text() == QStringLiteral("Agreed") && m->replyTo()) reply = m;
    return reply != nullptr && shell.visibleItem(QStringLiteral("message-") + reply->id()) != nullptr;
  }));
  const QString tile = accessibleName(shell, QStringLiteral("message-") + reply->id());
  EXPECT_TRUE(tile.startsWith(QStringLiteral("You, Reply to ") + reply->replyTo()->author() + QStringLiteral(": ")))
      << tile.toStdString();
  EXPECT_TRUE(tile.contains(QStringLiteral(", Agreed, "))) << tile.toStdString();

  ASSERT_TRUE(compositions->startEdit(chat, outgoing));
  shell.settle();
  EXPECT_EQ(shell.visibleItem(QStringLiteral("message-context-title"))->property("text").toString(),
            QStringLiteral("Editing message"));
  EXPECT_EQ(editorText(shell), outgoing->text());
  EXPECT_EQ(accessibleName(shell, QStringLiteral("cancel-message-context")), QStringLiteral("Cancel editing"));
  EXPECT_EQ(accessibleName(shell, QStringLiteral("send-message")), QStringLiteral("Save message"));
  editor->forceActiveFocus();
  typeText(editor, QStringLiteral("!"));
  shell.settle();
  EXPECT_EQ(shell.visibleItem(QStringLiteral("message-context-preview"))->property("text").toString(),
            outgoing->text().simplified() + QStringLiteral("!"));
  press(shell, QStringLiteral("send-message"));
  ASSERT_TRUE(processUntil([&] {
    const chats::ChatMessagePtr edited = timeline(shell, chat).find(outgoing->id());
    return edited && edited->text() == outgoing->text() + QStringLiteral("!");
  }));
  ASSERT_TRUE(processUntil([&] { return shell.visibleItem(QStringLiteral("message-context-title")) == nullptr; }));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ComposerScreenTest, TheFormatDialogsOpenFromTheEditor) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  QQuickItem* editor = openChat(shell, QStringLiteral("irva"));
  ASSERT_NE(editor, nullptr);
  typeText(editor, QStringLiteral("docs"));
  QMetaObject::invokeMethod(editor, "selectAll");
  key(editor, Qt::Key_K, Qt::ControlModifier);
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-link-input")));
  // A word is no address: the dialog stays and shows the example.
  shell.visibleItem(QStringLiteral("message-link-input"))->setProperty("text", QStringLiteral("docs"));
  press(shell, QStringLiteral("message-link-apply"));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-link-error")));
  shell.visibleItem(QStringLiteral("message-link-input"))->setProperty("text", QStringLiteral(" https://docs.example "));
  press(shell, QStringLiteral("message-link-apply"));
  ASSERT_TRUE(processUntil([&] { return shell.visibleItem(QStringLiteral("message-link-input")) == nullptr; }));
  EXPECT_TRUE(processUntil([&] { return editor->hasActiveFocus(); }));
  const auto composition = [&] {
    return shell.scope().read(chats::chatCompositionProvider.controller())->read(QStringLiteral("irva"));
  };
  // The composition follows the editor on a later turn; a loaded machine may take a moment.
  ASSERT_TRUE(processUntil([&] { return composition().formatted.entities().size() == 1; }));
  EXPECT_EQ(composition().formatted.entities().first().url(), QStringLiteral("https://docs.example"));

  // Ctrl+Shift+D inserts a date atom at the caret; Cancel leaves the text and refocuses.
  key(editor, Qt::Key_End);
  key(editor, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("insert-message-date")));
  press(shell, QStringLiteral("message-date-cancel"));
  ASSERT_TRUE(processUntil([&] { return shell.visibleItem(QStringLiteral("insert-message-date")) == nullptr; }));
  EXPECT_EQ(editorText(shell), QStringLiteral("docs"));
  // The editor takes the focus back on a later turn; the shortcut goes to whatever has it. The
  // cancelled run ends only once its popup has closed, and a shortcut before that opens nothing.
  auto* editorModel = editor->property("model").value<QObject*>();
  ASSERT_NE(editorModel, nullptr);
  ASSERT_TRUE(processUntil([&] { return editor->hasActiveFocus() && !editorModel->property("dialogOpen").toBool(); }));
  key(editor, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("insert-message-date")));
  press(shell, QStringLiteral("insert-message-date"));
  ASSERT_TRUE(processUntil([&] { return editorText(shell).size() > 4; }));

  // The editor menu's "Code language" opens its dialog too; Cancel closes it.
  ASSERT_TRUE(processUntil([&] { return !editorModel->property("dialogOpen").toBool(); }));
  QMetaObject::invokeMethod(editorModel, "captureMenuSelection");
  QMetaObject::invokeMethod(editorModel, "runMenuCommand", Q_ARG(QString, QStringLiteral("code-language")));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-code-language-dialog")));
  press(shell, QStringLiteral("message-code-language-cancel"));
  ASSERT_TRUE(processUntil([&] { return shell.visibleItem(QStringLiteral("message-code-language-dialog")) == nullptr; }));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// A link in the editor opens on Ctrl+click (a plain click only places the caret); when the
// platform refuses it, the snack bar offers no silent failure.
TEST(ComposerScreenTest, EditorLinksOpenOnCtrlClick) {
  auto links = std::make_shared<platform::FakeExternalLinks>();
  ChatsFixtureOptions options;
  options.shell.overrides.push_back(
      navigation::externalLinksProvider.overrideWithValue(std::shared_ptr<navigation::ExternalLinks>(links)));
  ChatsFixture fixture(options);
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  QQuickItem* editor = openChat(shell, QStringLiteral("irva"));
  ASSERT_NE(editor, nullptr);
  typeText(editor, QStringLiteral("docs here"));
  editor->setProperty("cursorPosition", 0);
  QMetaObject::invokeMethod(editor, "select", Q_ARG(int, 0), Q_ARG(int, 4));
  key(editor, Qt::Key_K, Qt::ControlModifier);
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-link-input")));
  shell.visibleItem(QStringLiteral("message-link-input"))->setProperty("text", QStringLiteral("https://docs.example"));
  press(shell, QStringLiteral("message-link-apply"));
  ASSERT_TRUE(processUntil([&] { return shell.visibleItem(QStringLiteral("message-link-input")) == nullptr; }));
  shell.settle();

  const auto pointOf = [&](int index) {
    QRectF box;
    QMetaObject::invokeMethod(editor, "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, index));
    return editor->mapToScene(QPointF(box.x() + 3, box.center().y())).toPoint();
  };
  // The character under the pointer decides, not the nearest caret position: the right half of
  // the link's last character is still the link, the left half of the blank after it is not.
  const auto linkAt = [&](int index, qreal dx) {
    QRectF box;
    QMetaObject::invokeMethod(editor, "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, index));
    QVariant link;
    QMetaObject::invokeMethod(editor, "linkAtPoint", Q_RETURN_ARG(QVariant, link), Q_ARG(QVariant, box.x() + dx),
                              Q_ARG(QVariant, box.center().y()));
    return link.toString();
  };
  EXPECT_EQ(linkAt(4, -1), QStringLiteral("https://docs.example"));
  EXPECT_EQ(linkAt(4, 1), QString());
  EXPECT_EQ(linkAt(0, 1), QStringLiteral("https://docs.example"));

  QTest::mouseClick(shell.window(), Qt::LeftButton, Qt::NoModifier, pointOf(2));
  shell.settle();
  EXPECT_TRUE(links->openedLinks().isEmpty());
  QTest::mouseClick(shell.window(), Qt::LeftButton, Qt::ControlModifier, pointOf(6));  // "here": no link
  shell.settle();
  EXPECT_TRUE(links->openedLinks().isEmpty());
  QTest::mouseClick(shell.window(), Qt::LeftButton, Qt::ControlModifier, pointOf(2));
  ASSERT_TRUE(processUntil([&] { return !links->openedLinks().isEmpty(); }));
  EXPECT_EQ(links->openedLinks(), QList<QUrl>{QUrl(QStringLiteral("https://docs.example"))});
  EXPECT_EQ(editorText(shell), QStringLiteral("docs here"));

  links->setRefusing(true);
  QTest::mouseClick(shell.window(), Qt::LeftButton, Qt::ControlModifier, pointOf(1));
  ASSERT_TRUE(processUntil([&] {
    QQuickItem* bar = shell.visibleItem(QStringLiteral("snack-bar"));
    return bar && QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name) ==
                      QStringLiteral("Couldn't open the link. You can copy it instead.");
  }));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// On a phone with large text the editor takes the box's width with the short placeholder; with
// normal text, or on the desktop, it stands in one line with the buttons.
TEST(ComposerScreenTest, PhoneWithLargeTextStacksTheEditor) {
  for (const auto& [platform, scale, stacked] :
       {std::tuple{platform::TargetPlatform::Android, 1.5, true}, std::tuple{platform::TargetPlatform::Android, 1.0, false},
        std::tuple{platform::TargetPlatform::Linux, 1.5, false}}) {
    SCOPED_TRACE(testing::Message() << platform::targetPlatformName(platform).toStdString() << " " << scale);
    ChatsFixtureOptions options;
    options.shell.platform = platform;
    options.shell.size = QSize(420, 800);
    ChatsFixture fixture(options);
    ShellHarness& shell = fixture.shell();
    shell.accessibility().setTextScaleFactor(scale);
    shell.openSession();
    QQuickItem* editor = openChat(shell, QStringLiteral("irva"));
    ASSERT_NE(editor, nullptr) << shell.warnings().join('\n').toStdString();
    QQuickItem* scroll = shell.visibleItem(QStringLiteral("message-composer-scroll"));
    ASSERT_NE(scroll, nullptr);
    QQuickItem* box = scroll->parentItem();
    QQuickItem* attach = shell.visibleItem(platform == platform::TargetPlatform::Linux
                                               ? QStringLiteral("message-attach")
                                               : QStringLiteral("message-attach-mobile"));
    ASSERT_NE(attach, nullptr);
    // In one line the attach button starts the box and the emoji button ends it.
    EXPECT_EQ(scroll->x(), stacked ? 16 : 4 + attach->width());
    QQuickItem* emoji = shell.visibleItem(QStringLiteral("message-emoji"));
    ASSERT_NE(emoji, nullptr);
    EXPECT_EQ(scroll->width(),
              stacked ? box->width() - 2 * scroll->x() : box->width() - scroll->x() - 4 - emoji->width());
    EXPECT_EQ(accessibleName(shell, QStringLiteral("message-editor")),
              stacked ? QStringLiteral("Message") : QStringLiteral("Message…"));
    // Stacked, the emoji button moves to the line under the editor; in one line that line takes no room.
    QQuickItem* line = shell.visibleItem(QStringLiteral("message-composer-stacked-controls"));
    EXPECT_EQ(line != nullptr, stacked);
    EXPECT_EQ(emoji->parentItem() == line, stacked);
    EXPECT_EQ(attach->parentItem()->parentItem() == line, stacked) << "the attach button starts that line";
    EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
  }
}

// The composer through accessibility alone: every control is named, the notice is an alert, and
// the editor menu's Formatting items run through their press action.
TEST(ComposerScreenTest, AccessibleNamesAlertAndMenuPress) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  QQuickItem* editor = openChat(shell, QStringLiteral("irva"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(accessibleName(shell, QStringLiteral("record-voice")), QStringLiteral("Record voice message"));
  EXPECT_TRUE(shell.visibleItem(QStringLiteral("record-voice"))->isEnabled());

  typeText(editor, QStringLiteral("word"));
  QMetaObject::invokeMethod(editor, "selectAll");
  QObject* menu = editor->findChild<QObject*>(QStringLiteral("message-editor-menu"));
  QObject* formatting = editor->findChild<QObject*>(QStringLiteral("message-format-menu"));
  ASSERT_TRUE(menu && formatting);
  QMetaObject::invokeMethod(menu, "popupAt", Q_ARG(QVariant, 10.0), Q_ARG(QVariant, 0.0));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("editor-menu-undo")));
  EXPECT_EQ(accessibleName(shell, QStringLiteral("editor-menu-cut")), QStringLiteral("Cut"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(shell.visibleItem(QStringLiteral("editor-menu-select-all")))
                ->text(QAccessible::Description),
            QStringLiteral("Ctrl+A"));
  QMetaObject::invokeMethod(formatting, "open");
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("menu-format-bold")));
  press(shell, QStringLiteral("menu-format-bold"));
  ASSERT_TRUE(processUntil([&] { return !formatting->property("visible").toBool() && !menu->property("visible").toBool(); }));
  const chats::ChatComposition composition =
      shell.scope().read(chats::chatCompositionProvider.controller())->read(QStringLiteral("irva"));
  ASSERT_EQ(composition.formatted.entities().size(), 1);
  EXPECT_EQ(composition.formatted.entities().first().type(), chats::TextEntityType::bold);

  // A refused edit shows the notice as an alert named by its text.
  auto* composer = qobject_cast<chats::MessageComposerModel*>(
      shell.visibleItem(QStringLiteral("message-composer"))->property("model").value<QObject*>());
  ASSERT_NE(composer, nullptr);
  composer->controller()->input().editor().replaceText(4, 0, QString(4001, u'a'));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-composer-notice")));
  QAccessibleInterface* notice =
      QAccessible::queryAccessibleInterface(shell.visibleItem(QStringLiteral("message-composer-notice")));
  EXPECT_EQ(notice->role(), QAccessible::AlertMessage);
  EXPECT_EQ(notice->text(QAccessible::Name), QStringLiteral("Use no more than 4000 characters."));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test

namespace velmo::test {
namespace {

QObject* emojiPicker(ShellHarness& shell) {
  QQuickItem* picker = shell.visibleItem(QStringLiteral("message-emoji-picker"));
  if (!picker) return nullptr;
  for (QQuickItem* item = picker; item; item = item->parentItem()) {
    if (QObject* model = item->property("picker").value<QObject*>()) return model;
  }
  return nullptr;
}

// A shown emoji cell of the popover by its name.
QQuickItem* emojiCell(QQuickItem* item, const QString& name) {
  if (!item || !item->isVisible()) return nullptr;
  if (item->property("name").toString() == name && item->property("emoji").isValid()) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = emojiCell(child, name)) return found;
  }
  return nullptr;
}

bool pressEmoji(ShellHarness& shell, const QString& name) {
  QQuickItem* cell = emojiCell(shell.window()->contentItem(), name);
  return cell && pressAccessible(QAccessible::queryAccessibleInterface(cell));
}

// The emoji button opens the popover; picks go in at the caret one after another while it stays
// open, and the recent emoji come back in a new window over the same preferences.
TEST(ComposerScreenTest, EmojiButtonInsertsAtTheCaretAndRecentEmojiOutliveTheWindow) {
  auto preferences = std::make_shared<platform::FakePreferences>();
  {
    ChatsFixtureOptions options;
    options.shell.preferences = preferences;
    ChatsFixture fixture(options);
    ShellHarness& shell = fixture.shell();
    shell.openSession();
    QQuickItem* editor = openChat(shell, QStringLiteral("irva"));
    ASSERT_NE(editor, nullptr);
    typeText(editor, QStringLiteral("ab"));
    EXPECT_EQ(accessibleName(shell, QStringLiteral("message-emoji")), QStringLiteral("Emoji"));
    press(shell, QStringLiteral("message-emoji"));
    ASSERT_TRUE(processUntil([&] {
      QObject* picker = emojiPicker(shell);
      return picker && !picker->property("loading").toBool() &&
             emojiCell(shell.window()->contentItem(), QStringLiteral("grinning face"));
    })) << shell.warnings().join('\n').toStdString();
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(pressEmoji(shell, QStringLiteral("grinning face")));
      shell.settle();
    }
    EXPECT_EQ(editorText(shell), QStringLiteral("ab\U0001F600\U0001F600"));
    EXPECT_NE(shell.visibleItem(QStringLiteral("message-emoji-picker")), nullptr);
    EXPECT_TRUE(editor->hasActiveFocus());
    press(shell, QStringLiteral("message-emoji"));
    ASSERT_TRUE(processUntil([&] { return !shell.visibleItem(QStringLiteral("message-emoji-picker")); }));
    EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
  }
  ChatsFixtureOptions options;
  options.shell.preferences = preferences;
  ChatsFixture fixture(options);
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  ASSERT_NE(openChat(shell, QStringLiteral("irva")), nullptr);
  press(shell, QStringLiteral("message-emoji"));
  ASSERT_TRUE(processUntil([&] {
    QObject* picker = emojiPicker(shell);
    return picker && picker->property("recent").toStringList() == QStringList{QStringLiteral("\U0001F600")};
  })) << shell.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
