/*
 * Drives the real QML editor field with key presses, input-method events and pastes, and checks
 * that three things stay equal: the text shown by the view, the document in the controller, and
 * the message it publishes. The fixture builds a window, an engine and a provider scope whose
 * clipboard is a fake one, then takes the model from the field. Tests act through helpers that
 * drain the event loop before returning, and call expectAgree after a step to compare the sides.
 * Pastes finish asynchronously, so those steps wait for a visible result first.
 */
#include "features/chats/presentation/editor/editor_test_support.h"

#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "features/chats/presentation/editor/clipboard/message_clipboard.h"
#include "features/chats/presentation/editor/surface/message_editor_model.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QInputMethodEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML plugins are not registered by linking alone; without these imports the
// engine could not load the modules.
Q_IMPORT_QML_PLUGIN(Velmo_Chats_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)

namespace velmo::chats::editor::test {
namespace {

using namespace Qt::StringLiterals;

// A bare editor in a shown offscreen window, with a fake clipboard; any QML warning fails.
class MessageEditorViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clipboard = std::make_shared<platform::FakeClipboard>();
    // The override has to exist before the field is created, so that the editor's copy and paste
    // reach the fake and not the system clipboard.
    scope = std::make_unique<state::ProviderScope>(
        std::vector<state::Override>{platform::clipboardProvider.overrideWithValue(
            std::shared_ptr<platform::Clipboard>(clipboard))});
    engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(u"qrc:/"_s);
    services::attachProviderScope(*engine, *scope);
    // Warnings are collected, not failed on the spot, so that TearDown can report them together,
    // including those raised during destruction.
    QObject::connect(engine.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
      for (const QQmlError& error : list) warnings << error.toString();
    });
    window = std::make_unique<QQuickWindow>();
    window->resize(480, 240);
    window->show();
    window->requestActivate();
    // Key events and active focus depend on a window that is really shown, hence the wait before
    // the field is made.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QQmlComponent component(engine.get());
    component.setData("import Velmo.Chats.Editor\nMessageEditorField { width: 480; height: 240; hintText: \"Message\" }",
                      QUrl(u"file:///editor/Test.qml"_s));
    // The object from create() belongs to the caller. The parent item set below is a visual parent
    // and does not take ownership, which is why TearDown deletes the field.
    field = qobject_cast<QQuickItem*>(component.create());
    ASSERT_NE(field, nullptr) << component.errorString().toStdString();
    field->setParentItem(window->contentItem());
    model = field->property("model").value<MessageEditorModel*>();
    ASSERT_NE(model, nullptr);
    // Replaces the real dialog with a record of which one was asked for, so a shortcut that opens
    // a dialog does not wait for a user.
    model->setDialogOpener([this](MessageFormatDialog dialog, EditorController&, std::function<void()>) {
      dialogs.push_back(dialog);
    });
    field->forceActiveFocus();
    velmo::test::drainEvents();
    // Without focus the key presses would go nowhere and later checks would fail for a misleading
    // reason, so SetUp stops here.
    ASSERT_TRUE(field->hasActiveFocus());
  }
  void TearDown() override {
    // The field goes first, while its window, scope and engine still exist. The engine is
    // destroyed here and not with the members, because its warning handler writes to the warnings
    // list, which is declared later and so would be destroyed before it. The check comes last to
    // include warnings from the teardown itself.
    delete field;
    window.reset();
    services::detachProviderScope(*engine);
    engine.reset();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
  }

  MessageInputController& input() { return model->input(); }
  QString viewText() const { return field->property("text").toString(); }
  // The model, the view and `published` agree on the text and the selection.
  void expectAgree(const char* step) {
    SCOPED_TRACE(step);
    // The document keeps a final newline that the view does not show, so an empty view still
    // stands for "\n".
    EXPECT_EQ(input().editor().plainText(), viewText() + u"\n"_s);
    // Reading the document afresh shows that the published message is not left over from an
    // earlier edit.
    EXPECT_EQ(MessageDeltaReader::read(*input().editor().document()), input().published());
    const TextSelection s = input().editor().selection();
    EXPECT_EQ(field->property("selectionStart").toInt(), s.start());
    EXPECT_EQ(field->property("selectionEnd").toInt(), s.end());
  }
  // Sends the key to the window, as a keyboard would, so it travels through focus and shortcut
  // handling. Draining afterwards lets queued updates between model and view settle before a
  // check.
  void key(int key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window.get(), Qt::Key(key), modifiers);
    velmo::test::drainEvents();
  }
  void select(int start, int end) {
    QMetaObject::invokeMethod(field, "select", Q_ARG(int, start), Q_ARG(int, end));
    velmo::test::drainEvents();
  }
  // An empty commit leaves a composition in progress; an empty preedit with a commit ends it and
  // inserts the text.
  void inputMethod(const QString& preedit, const QString& commit) {
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QCoreApplication::sendEvent(field, &event);
    velmo::test::drainEvents();
  }
  // A command and its undo: the command's result, then exactly the text before it.
  void commandAndUndo(const char* name, int k, Qt::KeyboardModifiers modifiers, const FormattedMessageText& expected) {
    SCOPED_TRACE(name);
    // The text before is taken from the controller, so the helper works from whatever state the
    // test has reached. A single Ctrl+Z must bring it back, which means that a command has to be
    // one undo step.
    const FormattedMessageText before = input().published();
    key(k, modifiers);
    EXPECT_EQ(input().published(), expected);
    expectAgree(name);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(input().published(), before);
    expectAgree(name);
  }

  std::shared_ptr<platform::FakeClipboard> clipboard;
  std::unique_ptr<state::ProviderScope> scope;
  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QQuickWindow> window;
  // Owned by the fixture, though a raw pointer. It stays null if SetUp fails early, and deleting
  // null does nothing.
  QQuickItem* field = nullptr;
  MessageEditorModel* model = nullptr;
  std::vector<MessageFormatDialog> dialogs;
  QStringList warnings;
};

TEST_F(MessageEditorViewTest, TypingCommandsAndPastesKeepModelViewAndPublishedEqual) {
  for (const QChar c : u"hello world"_s) {
    QTest::keyClick(window.get(), c.toLatin1());
  }
  velmo::test::drainEvents();
  EXPECT_EQ(input().published(), plain(u"hello world"_s));
  expectAgree("typing");

  // An input-method composition, then its commit: a flag emoji of two code points.
  inputMethod(u"fl"_s, QString());
  EXPECT_TRUE(input().isComposing());
  // Text being composed is not part of the message yet; it is published on commit.
  EXPECT_EQ(input().published(), plain(u"hello world"_s));
  inputMethod(QString(), u"\U0001F1FA\U0001F1E6"_s);
  EXPECT_FALSE(input().isComposing());
  EXPECT_EQ(input().published(), plain(u"hello world\U0001F1FA\U0001F1E6"_s));
  expectAgree("commit");
  // The flag is two code points and four UTF-16 units, yet one Backspace must remove it whole and
  // not leave half a flag.
  key(Qt::Key_Backspace);
  EXPECT_EQ(input().published(), plain(u"hello world"_s));
  expectAgree("backspace over the flag");

  select(0, 5);
  const auto styled = [](TextEntityType type) { return FormattedMessageText(u"hello world"_s, {TextEntity(type, 0, 5)}); };
  // The selection is made once, above, so these commands rely on the undo before them to leave it
  // at 0 to 5 as well as to restore the plain text.
  commandAndUndo("bold", Qt::Key_B, Qt::ControlModifier, styled(TextEntityType::bold));
  commandAndUndo("italic", Qt::Key_I, Qt::ControlModifier, styled(TextEntityType::italic));
  commandAndUndo("underline", Qt::Key_U, Qt::ControlModifier, styled(TextEntityType::underline));
  commandAndUndo("strike", Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, styled(TextEntityType::strikethrough));

  key(Qt::Key_K, Qt::ControlModifier);
  // Comparing the whole list also shows that the shortcut opened the dialog once.
  EXPECT_EQ(dialogs, std::vector{MessageFormatDialog::link});
  expectAgree("link dialog");

  // A rich paste over the selection: sanitised, the caret right after it.
  velmo::test::await(clipboard->setData({{u"text/html"_s, "<b>bye</b> <span style=\"color:red\">x</span>"}}));
  key(Qt::Key_V, Qt::ControlModifier);
  // The paste reads the clipboard asynchronously, so the test pumps events until the text arrives;
  // draining once after the key might be too early.
  ASSERT_TRUE(velmo::test::processUntil([&] { return input().published().text() == u"bye x world"_s; }));
  EXPECT_EQ(input().published(), FormattedMessageText(u"bye x world"_s, {TextEntity(TextEntityType::bold, 0, 3)}));
  EXPECT_TRUE(input().formattingRemoved());
  // The pasted "bye x" has five characters and replaces "hello" at 0, so the caret lands at 5. The
  // red colour is dropped, which is what sets formattingRemoved, while the bold on the first three
  // characters stays.
  EXPECT_EQ(input().editor().selection(), TextSelection::collapsed(5));
  expectAgree("rich paste");
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(input().published(), plain(u"hello world"_s));
  expectAgree("undo of the paste");

  // An image is refused.
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  velmo::test::await(clipboard->setImage(image));
  key(Qt::Key_V, Qt::ControlModifier);
  // A refused paste changes no text, so the flag is the sign that handling has finished. Checking
  // the text without waiting could pass before the paste was even read.
  ASSERT_TRUE(velmo::test::processUntil([&] { return input().pasteRejected(); }));
  EXPECT_EQ(input().published(), plain(u"hello world"_s));
  expectAgree("image paste");
}

TEST_F(MessageEditorViewTest, ARefusedEditLeavesTheViewAsTheModel) {
  // 4000 characters are accepted, and one more must be refused. Loading them through the
  // controller also tests updates going from the model to the view.
  input().replaceFormatted(plain(QString(4000, u'a')), false);
  velmo::test::drainEvents();
  expectAgree("loaded");
  key(Qt::Key_B);
  EXPECT_TRUE(input().messageLengthExceeded());
  // The view may take the typed letter first, so its length is checked on its own to show that the
  // letter was taken out again.
  EXPECT_EQ(viewText().size(), 4000);
  expectAgree("refused");
  // An edit that bypasses the model is put back at once.
  QMetaObject::invokeMethod(field, "insert", Q_ARG(int, 0), Q_ARG(QString, u"zz"_s));
  velmo::test::drainEvents();
  EXPECT_EQ(viewText().size(), 4000);
  expectAgree("foreign edit");
}

TEST_F(MessageEditorViewTest, CopyWritesPlainTextAndTheEditorFormat) {
  input().replaceFormatted(FormattedMessageText(u"abc"_s, {TextEntity(TextEntityType::bold, 0, 3)}), false);
  velmo::test::drainEvents();
  // Copies the last two of three bold characters, so the fragment starts in the middle of a styled
  // run.
  select(1, 3);
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(velmo::test::await(clipboard->text()), u"bc"_s);
  EXPECT_TRUE(velmo::test::await(clipboard->formats()).contains(kMessageDeltaMimeType));
  // End collapses the selection, so the paste appends instead of replacing "bc".
  key(Qt::Key_End);
  key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(velmo::test::processUntil([&] { return input().published().text() == u"abcbc"_s; }));
  // One bold entity from 0 to 5 shows that the formatting survived the copy and that the pasted
  // run joined the one beside it.
  EXPECT_EQ(input().published(), FormattedMessageText(u"abcbc"_s, {TextEntity(TextEntityType::bold, 0, 5)}));
  expectAgree("paste of a copy");
}

TEST_F(MessageEditorViewTest, ShowsAnotherControllersEditor) {
  auto external = std::make_unique<MessageInputController>(
      FormattedMessageText(u"caption"_s, {TextEntity(TextEntityType::italic, 0, 7)}), []() -> QCoro::Task<bool> {
        co_return false;
      });
  // The model borrows this controller; the test keeps ownership and destroys it further down while
  // the model is still alive.
  model->setInput(external.get());
  velmo::test::drainEvents();
  EXPECT_EQ(viewText(), u"caption"_s);
  key(Qt::Key_End);
  key(Qt::Key_S);
  // A letter typed at the end of the italic run takes on its style, so the entity grows from 7 to
  // 8.
  EXPECT_EQ(external->published(), FormattedMessageText(u"captions"_s, {TextEntity(TextEntityType::italic, 0, 8)}));
  EXPECT_EQ(&model->input(), external.get());
  // The controller may go first; the view then takes no more edits.
  external.reset();
  key(Qt::Key_T);
  // The key press after the controller is gone must neither crash nor change the text last shown.
  EXPECT_EQ(viewText(), u"captions"_s);
}

TEST_F(MessageEditorViewTest, TheEditorIsAnEditableTextNamedByItsHint) {
  // Asks the way a screen reader does. The name is the hint text set in SetUp, since the field has
  // no label of its own.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::EditableText);
  EXPECT_EQ(accessible->text(QAccessible::Name), u"Message"_s);
}

}  // namespace
}  // namespace velmo::chats::editor::test
