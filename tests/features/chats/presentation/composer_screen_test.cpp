// The composer in the whole main window over the demonstration chats: typing and sending with
// Enter (Shift+Enter breaks the line), the draft kept across a chat switch, the reply and edit
// bars with their cancel buttons and "Save message".
#include "chats_fixture.h"

#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/message_composer.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QQuickWindow>

#include "support/accessibility_tree.h"
#include "support/test_support.h"

namespace velmo::test {
namespace {

// Drives the composer as a user would: openChat navigates and returns the focused editor, key and
// typeText send it key events, and press triggers controls by their accessible action. Items are
// found by object name in the live window, and results are read both from what is shown and from
// the chat providers behind it. Changes that arrive later are polled with processUntil, while
// settle lets the shell catch up after a direct step. Each test builds its own ChatsFixture and
// must open a session and a chat before typing. The emoji test is the exception in using two
// fixtures, joined by one preferences object.
bool waitVisible(ShellHarness& shell, const QString& name) {
  return processUntil([&] { return shell.visibleItem(name) != nullptr; }, 3000);
}

// A missing item gives a marker text instead of a crash, so the comparison in the test fails with
// a readable value.
QString accessibleName(ShellHarness& shell, const QString& name) {
  QQuickItem* item = shell.visibleItem(name);
  if (!item) return QStringLiteral("<missing>");
  return QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name);
}

// Returns void because the ASSERT macros leave the enclosing function with a plain return. A
// failed assertion here ends press, not the calling test, which goes on to its next line. Pressing
// by the accessible action needs no coordinates and also proves that the control offers one.
void press(ShellHarness& shell, const QString& name) {
  QQuickItem* item = shell.visibleItem(name);
  ASSERT_NE(item, nullptr) << name.toStdString();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  ASSERT_NE(accessible->actionInterface(), nullptr);
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  shell.settle();
}

// Sends the events straight to the item and synchronously, past the window's focus handling and
// Qt's shortcut map. A shortcut tested this way must therefore be handled by the target's own key
// handling. sendEvent does not take ownership, so both events can live on the stack.
void key(QQuickItem* target, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent down(QEvent::KeyPress, code, modifiers, text);
  QCoreApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, code, modifiers, text);
  QCoreApplication::sendEvent(target, &up);
}

// Each character other than a space goes out as Key_A, even "!"; what gets inserted comes from the
// event's text, not from its key code. Line breaks do not go through here, as Enter needs its real
// key code.
void typeText(QQuickItem* editor, const QString& text) {
  for (const QChar c : text) key(editor, c == u' ' ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(c));
}

// The marker keeps a missing editor apart from an empty one, so a check for an empty draft cannot
// pass when no editor is shown.
QString editorText(ShellHarness& shell) {
  QQuickItem* editor = shell.visibleItem(QStringLiteral("message-editor"));
  return editor ? editor->property("text").toString() : QStringLiteral("<missing>");
}

// Returns a snapshot; the polling lambdas call it again on each pass to see later changes.
chats::ChatTimelineState timeline(ShellHarness& shell, const QString& chatId) {
  return shell.scope().read(chats::chatTimelineProvider(chatId));
}

// Returns null if no editor shows up within 3 s, which callers assert on. The editor is looked up
// once more after the history has loaded and the shell has settled, so the pointer handed out is
// the one shown at the end and not one from before the switch.
QQuickItem* openChat(ShellHarness& shell, const QString& chatId) {
  shell.go(QStringLiteral("/chats/") + chatId);
  if (!waitVisible(shell, QStringLiteral("message-editor"))) return nullptr;
  processUntil([&] { return timeline(shell, chatId).loaded; });
  shell.settle();
  QQuickItem* editor = shell.visibleItem(QStringLiteral("message-editor"));
  editor->forceActiveFocus();
  return editor;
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
  // The event carries a carriage return, as the Enter key does, but the text is expected to hold
  // "\n".
  key(editor, Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
  typeText(editor, QStringLiteral("there"));
  shell.settle();
  EXPECT_EQ(editorText(shell), QStringLiteral("Hello\nthere"));
  EXPECT_EQ(accessibleName(shell, QStringLiteral("send-message")), QStringLiteral("Send message"));
  EXPECT_TRUE(shell.visibleItem(QStringLiteral("send-message"))->isEnabled());

  // Counting relative to the current size keeps the test independent of how many messages the
  // demonstration chat holds.
  const qsizetype before = timeline(shell, QStringLiteral("irva")).messages.size();
  key(editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  ASSERT_TRUE(processUntil([&] { return timeline(shell, QStringLiteral("irva")).messages.size() == before + 1; }));
  // The timeline keeps the newest message first, so the one just sent is at the front.
  const chats::ChatMessagePtr sent = timeline(shell, QStringLiteral("irva")).messages.first();
  EXPECT_EQ(sent->text(), QStringLiteral("Hello\nthere"));
  EXPECT_TRUE(sent->outgoing());
  // Polled separately, because the editor may be cleared later than the message appears in the
  // timeline.
  ASSERT_TRUE(processUntil([&] { return editorText(shell).isEmpty(); }));
  // The bubble lands in the history.
  ASSERT_TRUE(processUntil([&] { return shell.visibleItem(QStringLiteral("message-") + sent->id()) != nullptr; }));
  // The copy lands and the real bubble shows again.
  EXPECT_TRUE(processUntil([&] {
    // Looked up on each pass instead of being held, so a bubble item that gets replaced meanwhile
    // leaves no stale pointer. An opacity of 1 marks the end of the flight, during which the
    // bubble is hidden.
    QQuickItem* bubble = shell.visibleItem(QStringLiteral("message-") + sent->id());
    return bubble && bubble->opacity() == 1;
  }, 3000));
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
  // The other chat must start empty: this shows that the draft belongs to its chat and is not
  // simply left in a shared editor.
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
  // Reply and edit are started on the composition controller, so the test does not depend on the
  // message menu.
  auto compositions = shell.scope().read(chats::chatCompositionProvider.controller());
  const chats::ChatTimelineState state = timeline(shell, chat);
  chats::ChatMessagePtr incoming;
  chats::ChatMessagePtr outgoing;
  // Takes the first match of each kind. The outgoing one must be text without an attachment,
  // because its text is compared in the editor, the preview and the saved message.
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
  EXPECT_EQ(accessibleName(shell, QStringLiteral("cancel-message-context")), QStringLiteral("Cancel reply"));
  press(shell, QStringLiteral("cancel-message-context"));
  EXPECT_EQ(shell.visibleItem(QStringLiteral("message-context-title")), nullptr);

  ASSERT_TRUE(compositions->startEdit(chat, outgoing));
  shell.settle();
  EXPECT_EQ(shell.visibleItem(QStringLiteral("message-context-title"))->property("text").toString(),
            QStringLiteral("Editing message"));
  // Starting an edit loads the message's text into the editor in place of the draft.
  EXPECT_EQ(editorText(shell), outgoing->text());
  EXPECT_EQ(accessibleName(shell, QStringLiteral("cancel-message-context")), QStringLiteral("Cancel editing"));
  EXPECT_EQ(accessibleName(shell, QStringLiteral("send-message")), QStringLiteral("Save message"));
  editor->forceActiveFocus();
  // Appended without moving the caret, so startEdit is expected to leave it at the end of the
  // loaded text.
  typeText(editor, QStringLiteral("!"));
  shell.settle();
  // The preview follows the unsaved text. It is a single line, hence simplified(), which turns
  // line breaks and runs of spaces into single spaces.
  EXPECT_EQ(shell.visibleItem(QStringLiteral("message-context-preview"))->property("text").toString(),
            outgoing->text().simplified() + QStringLiteral("!"));
  press(shell, QStringLiteral("send-message"));
  ASSERT_TRUE(processUntil([&] {
    // Found by the old id, so saving must change the message in place and not add a new one. The
    // outgoing pointer still holds the text from before the edit, which makes the comparison
    // valid.
    const chats::ChatMessagePtr edited = timeline(shell, chat).find(outgoing->id());
    return edited && edited->text() == outgoing->text() + QStringLiteral("!");
  }));
  ASSERT_TRUE(processUntil([&] { return shell.visibleItem(QStringLiteral("message-context-title")) == nullptr; }));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ComposerScreenTest, ShortcutsOpenTheLinkAndDateDialogs) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  QQuickItem* editor = openChat(shell, QStringLiteral("irva"));
  ASSERT_NE(editor, nullptr);
  typeText(editor, QStringLiteral("docs"));
  // The link is put on the selection, so the whole word is selected before the shortcut.
  QMetaObject::invokeMethod(editor, "selectAll");
  key(editor, Qt::Key_K, Qt::ControlModifier);
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-link-input")));
  // A word is no address: the dialog stays and shows the example.
  shell.visibleItem(QStringLiteral("message-link-input"))->setProperty("text", QStringLiteral("docs"));
  press(shell, QStringLiteral("message-link-apply"));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-link-error")));
  // The spaces around the address are deliberate: the stored url is expected without them.
  shell.visibleItem(QStringLiteral("message-link-input"))->setProperty("text", QStringLiteral(" https://docs.example "));
  press(shell, QStringLiteral("message-link-apply"));
  ASSERT_TRUE(processUntil([&] { return shell.visibleItem(QStringLiteral("message-link-input")) == nullptr; }));
  // Focus must return to the editor once the dialog closes, so that the user can go on typing.
  EXPECT_TRUE(processUntil([&] { return editor->hasActiveFocus(); }));
  const chats::ChatComposition composition =
      shell.scope().read(chats::chatCompositionProvider.controller())->read(QStringLiteral("irva"));
  // One entity, although the dialog was applied twice: the refused attempt must leave no trace in
  // the composition.
  ASSERT_EQ(composition.formatted.entities().size(), 1);
  EXPECT_EQ(composition.formatted.entities().first().url(), QStringLiteral("https://docs.example"));

  // Ctrl+Shift+D inserts a date atom at the caret; Cancel leaves the text and refocuses.
  key(editor, Qt::Key_End);
  key(editor, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("insert-message-date")));
  press(shell, QStringLiteral("message-date-cancel"));
  ASSERT_TRUE(processUntil([&] { return shell.visibleItem(QStringLiteral("insert-message-date")) == nullptr; }));
  EXPECT_EQ(editorText(shell), QStringLiteral("docs"));
  key(editor, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("insert-message-date")));
  press(shell, QStringLiteral("insert-message-date"));
  // "docs" has 4 characters, so any longer text means that the date went in. Its wording is not
  // compared.
  ASSERT_TRUE(processUntil([&] { return editorText(shell).size() > 4; }));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// The composer through accessibility alone: every control is named, the notice is an alert, and
// the editor menu's Formatting items run through their press action.
TEST(ComposerScreenTest, AccessibleNamesAlertAndMenuPress) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  QQuickItem* editor = openChat(shell, QStringLiteral("irva"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(accessibleName(shell, QStringLiteral("composer-voice-action")), QStringLiteral("Record voice message"));
  EXPECT_FALSE(shell.visibleItem(QStringLiteral("composer-voice-action"))->isEnabled());

  typeText(editor, QStringLiteral("word"));
  QMetaObject::invokeMethod(editor, "selectAll");
  // The menus are found as child objects of the editor by name, which works while they are still
  // closed and visibleItem could not see their contents.
  QObject* menu = editor->findChild<QObject*>(QStringLiteral("message-editor-menu"));
  QObject* formatting = editor->findChild<QObject*>(QStringLiteral("message-format-menu"));
  ASSERT_TRUE(menu && formatting);
  // Functions written in QML without typed parameters take QVariant, so the arguments have to be
  // passed as such for the call to be found.
  QMetaObject::invokeMethod(menu, "popupAt", Q_ARG(QVariant, 10.0), Q_ARG(QVariant, 0.0));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("editor-menu-undo")));
  EXPECT_EQ(accessibleName(shell, QStringLiteral("editor-menu-cut")), QStringLiteral("Cut"));
  // The shortcut is exposed as the accessible description, apart from the name.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(shell.visibleItem(QStringLiteral("editor-menu-select-all")))
                ->text(QAccessible::Description),
            QStringLiteral("Ctrl+A"));
  QMetaObject::invokeMethod(formatting, "open");
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("menu-format-bold")));
  press(shell, QStringLiteral("menu-format-bold"));
  // Picking a format must close the submenu and the menu it belongs to, not just the inner one.
  ASSERT_TRUE(processUntil([&] { return !formatting->property("visible").toBool() && !menu->property("visible").toBool(); }));
  const chats::ChatComposition composition =
      shell.scope().read(chats::chatCompositionProvider.controller())->read(QStringLiteral("irva"));
  ASSERT_EQ(composition.formatted.entities().size(), 1);
  EXPECT_EQ(composition.formatted.entities().first().type(), chats::TextEntityType::bold);

  // A refused edit shows the notice as an alert named by its text.
  auto* composer = qobject_cast<chats::MessageComposerModel*>(
      shell.visibleItem(QStringLiteral("message-composer"))->property("model").value<QObject*>());
  ASSERT_NE(composer, nullptr);
  // Inserts at offset 4, right after "word", replacing nothing: 4 + 4001 = 4005 characters, over
  // the limit of 4000. Going to the editor object directly spares thousands of key events.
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

// Climbs from the shown popover through its visual parents to the nearest one whose "picker"
// property holds an object. An item without that property yields an invalid QVariant and so null,
// and the climb goes on. Returns null while the popover is closed.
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
  // A hidden item ends the search of its whole branch, so cells inside a closed popover are not
  // found.
  if (!item || !item->isVisible()) return nullptr;
  // The name alone is not enough, as other items may carry the same one; a cell must also have an
  // "emoji" property.
  if (item->property("name").toString() == name && item->property("emoji").isValid()) return item;
  // Depth first in child order; the first match wins.
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = emojiCell(child, name)) return found;
  }
  return nullptr;
}

// False both when the cell is not shown and when its press action fails, so one assertion in the
// test covers the two.
bool pressEmoji(ShellHarness& shell, const QString& name) {
  QQuickItem* cell = emojiCell(shell.window()->contentItem(), name);
  return cell && pressAccessible(QAccessible::queryAccessibleInterface(cell));
}

// The emoji button opens the popover; picks go in at the caret one after another while it stays
// open, and the recent emoji come back in a new window over the same preferences.
TEST(ComposerScreenTest, EmojiButtonInsertsAtTheCaretAndRecentEmojiOutliveTheWindow) {
  // Held outside both fixtures, so it is the one thing that carries over from the first window to
  // the second.
  auto preferences = std::make_shared<platform::FakePreferences>();
  {
    // The first fixture lives in this inner block, which destroys its window before the second one
    // is built. The recent emoji must therefore come from the preferences and not from a live
    // object.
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
    // The popover may be open before its emoji are loaded, so the wait covers the model, its
    // loading flag and the cell itself.
    ASSERT_TRUE(processUntil([&] {
      QObject* picker = emojiPicker(shell);
      return picker && !picker->property("loading").toBool() &&
             emojiCell(shell.window()->contentItem(), QStringLiteral("grinning face"));
    })) << shell.warnings().join('\n').toStdString();
    // The second pick works only if the popover stayed open after the first, and its place in the
    // text shows that the caret moved on behind the inserted emoji.
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(pressEmoji(shell, QStringLiteral("grinning face")));
      shell.settle();
    }
    EXPECT_EQ(editorText(shell), QStringLiteral("ab\U0001F600\U0001F600"));
    EXPECT_NE(shell.visibleItem(QStringLiteral("message-emoji-picker")), nullptr);
    // Picking must leave the keyboard focus in the editor even though the popover is still open.
    EXPECT_TRUE(editor->hasActiveFocus());
    // The same button closes the popover again.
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
    // Two picks of the same emoji give a single recent entry. Polled, since the list may be filled
    // after the popover opens.
    return picker && picker->property("recent").toStringList() == QStringList{QStringLiteral("\U0001F600")};
  })) << shell.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
