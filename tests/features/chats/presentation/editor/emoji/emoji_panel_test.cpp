// The emoji panel in a shown window: the desktop popover with its overlay controller, the
// one-shot picker, the composer's emoji session, search, recent emoji and skin tones.
#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "features/chats/presentation/editor/editing/message_input_controller.h"
#include "features/chats/presentation/editor/emoji/chat_emoji_overlay.h"
#include "features/chats/presentation/editor/emoji/composer_emoji_session.h"
#include "features/chats/presentation/editor/emoji/emoji_picker_model.h"
#include "l10n/localization.h"
#include "support/accessibility_tree.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Velmo_Chats_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

namespace velmo::chats {
namespace {

using namespace Qt::StringLiterals;

QCoro::Task<bool> notTaken() { co_return false; }

// A window with an editor-like text input, an anchor at the bottom (the emoji button), a row
// that joins the popover's tap region (the composer's input row) and an Escape counter standing
// for the chat screen. Preferences are fake; any QML warning fails.
class EmojiPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    preferences = std::make_shared<platform::FakePreferences>();
    scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        platform::preferencesProvider.overrideWithValue(std::shared_ptr<platform::Preferences>(preferences))});
    engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(u"qrc:/"_s);
    services::attachProviderScope(*engine, *scope);
    QObject::connect(engine.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
      for (const QQmlError& error : list) warnings << error.toString();
    });
  }

  void showScene(bool russian = false) {
    if (russian) l10n::Localization::of(engine.get())->setLanguagePreference(theme::LanguagePreference::russian);
    window = std::make_unique<QQuickWindow>();
    window->resize(800, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QQmlComponent component(engine.get());
    component.setData(R"(
import QtQuick
Item {
    width: 800; height: 600
    property int escapes: 0
    Keys.onEscapePressed: escapes += 1
    TextInput { objectName: "editor"; x: 10; y: 560; width: 80; height: 30; focus: true
                Keys.onEscapePressed: (event) => { parent.escapes += 1; event.accepted = true } }
    Item { objectName: "row"; x: 150; y: 550; width: 300; height: 40 }
    Item { objectName: "anchor"; x: 100; y: 550; width: 40; height: 40 }
})",
                      QUrl(u"file:///emoji/Scene.qml"_s));
    scene = qobject_cast<QQuickItem*>(component.create());
    ASSERT_NE(scene, nullptr) << component.errorString().toStdString();
    scene->setParentItem(window->contentItem());
    editor = scene->findChild<QQuickItem*>(u"editor"_s);
    anchor = scene->findChild<QQuickItem*>(u"anchor"_s);
    row = scene->findChild<QQuickItem*>(u"row"_s);
    editor->forceActiveFocus();
    test::drainEvents();
  }

  void TearDown() override {
    controller.reset();
    delete scene;
    if (window) window->hide();
    window.reset();
    test::drainEvents();
    services::detachProviderScope(*engine);
    engine.reset();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
  }

  // The shown popover's panel once its emoji set has loaded.
  QQuickItem* loadedPanel(QObject* popup) {
    if (!popup) return nullptr;
    QQuickItem* panel = nullptr;
    for (QQuickItem* item : popup->findChildren<QQuickItem*>()) {
      if (item->property("picker").isValid() && item->property("searching").isValid()) panel = item;
    }
    auto* picker = panel ? panel->property("picker").value<EmojiPickerModel*>() : nullptr;
    if (!picker) return nullptr;
    EXPECT_TRUE(test::processUntil([&] { return !picker->loading(); }));
    test::drainEvents();
    return panel;
  }
  EmojiPickerModel* pickerOf(QQuickItem* panel) { return panel->property("picker").value<EmojiPickerModel*>(); }

  // Waits for the node: a popover's accessible tree can fill in only after a few more events.
  bool pressNamed(const QString& name, QAccessible::Role role = QAccessible::Button) {
    QAccessibleInterface* node = nullptr;
    test::processUntil([&] { return (node = test::findAccessible(window.get(), role, name)) != nullptr; });
    if (!node) return false;
    const bool pressed = test::pressAccessible(node);
    test::drainEvents();
    return pressed;
  }
  void key(int code) {
    QTest::keyClick(window.get(), Qt::Key(code));
    test::drainEvents();
  }
  void type(const QString& text) {
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(window.get(), &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(window.get(), &release);
    }
    test::drainEvents();
  }
  void click(QPointF point) {
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, point.toPoint());
    test::drainEvents();
  }

  std::shared_ptr<platform::FakePreferences> preferences;
  std::unique_ptr<state::ProviderScope> scope;
  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<ChatEmojiOverlayController> controller;
  QQuickItem* scene = nullptr;
  QQuickItem* editor = nullptr;
  QQuickItem* anchor = nullptr;
  QQuickItem* row = nullptr;
  QStringList warnings;
};

TEST_F(EmojiPanelTest, PopoverSitsAboveALowAnchorAndPicksKeepItOpenWithTheFocusOnTheEditor) {
  showScene();
  controller = std::make_unique<ChatEmojiOverlayController>();
  QStringList picked;
  int closed = 0;
  ChatEmojiOverlayController::Options options;
  options.editorFocus = editor;
  options.onClosed = [&] { ++closed; };
  controller->show(scene, anchor, [&](const QString& emoji) { picked << emoji; }, options);
  ASSERT_TRUE(controller->isShown());
  QObject* popup = controller->popup();
  EXPECT_EQ(QRectF(popup->property("x").toReal(), popup->property("y").toReal(), popup->property("width").toReal(),
                   popup->property("height").toReal()),
            QRectF(100, 550 - 8 - 360, 420, 360));
  QQuickItem* panel = loadedPanel(popup);
  ASSERT_NE(panel, nullptr);
  // A second show while one is open does nothing.
  controller->show(scene, anchor, [](const QString&) {});
  EXPECT_EQ(controller->popup(), popup);

  // It opens on the smileys; cells are named by their annotation name.
  EXPECT_EQ(pickerOf(panel)->categories().at(pickerOf(panel)->currentCategory()), u"smileys"_s);
  ASSERT_TRUE(pressNamed(u"grinning face"_s));
  ASSERT_TRUE(pressNamed(u"grinning face with big eyes"_s));
  EXPECT_EQ(picked, (QStringList{u"😀"_s, u"😃"_s}));
  EXPECT_TRUE(controller->isShown());
  EXPECT_TRUE(editor->hasActiveFocus());
  EXPECT_EQ(closed, 0);
  EXPECT_NE(test::findAccessible(window.get(), QAccessible::Dialog, u"Emoji"_s), nullptr);
  // Recent emoji go to the preferences, the latest first.
  EXPECT_EQ(decodeRecentEmoji(preferences->values().value(u"emoji.recent"_s)), (QStringList{u"😃"_s, u"😀"_s}));
  EXPECT_TRUE(test::expectAccessibleTree(window.get(), u"emoji popover"_s));
  // The category tabs and the emoji grid are named containers.
  EXPECT_NE(test::findAccessible(window.get(), QAccessible::PageTabList, u"Emoji categories"_s), nullptr);
  EXPECT_NE(test::findAccessible(window.get(), QAccessible::List, u"Smileys and people"_s), nullptr);
  const QStringList structure = test::accessibilityStructureProblems(window.get());
  EXPECT_TRUE(structure.isEmpty()) << structure.join(u'\n').toStdString();

  // The close button closes it once; no backspace button was asked for.
  EXPECT_EQ(test::findAccessible(window.get(), QAccessible::Button, u"Delete previous character"_s), nullptr);
  ASSERT_TRUE(pressNamed(u"Close"_s));
  EXPECT_FALSE(controller->isShown());
  EXPECT_EQ(closed, 1);
  controller->hide();
  EXPECT_EQ(closed, 1);
}

TEST_F(EmojiPanelTest, EscapeClosesThePopoverBeforeTheScreenSeesIt) {
  showScene();
  controller = std::make_unique<ChatEmojiOverlayController>();
  int closed = 0;
  ChatEmojiOverlayController::Options options;
  options.onClosed = [&] { ++closed; };
  controller->show(scene, anchor, [](const QString&) {}, options);
  ASSERT_NE(loadedPanel(controller->popup()), nullptr);
  // Focus wandered off; Escape brings it back to the item focused at show.
  scene->forceActiveFocus();
  key(Qt::Key_Escape);
  EXPECT_FALSE(controller->isShown());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(scene->property("escapes").toInt(), 0);
  EXPECT_TRUE(editor->hasActiveFocus());
  // With the popover gone, Escape reaches the screen again.
  key(Qt::Key_Escape);
  EXPECT_EQ(scene->property("escapes").toInt(), 1);
}

TEST_F(EmojiPanelTest, TapsInsideTheTapRegionKeepThePopoverAndOthersCloseIt) {
  showScene();
  controller = std::make_unique<ChatEmojiOverlayController>();
  controller->tapRegion()->add(row);
  int closed = 0;
  ChatEmojiOverlayController::Options options;
  options.onClosed = [&] { ++closed; };
  controller->show(scene, anchor, [](const QString&) {}, options);
  ASSERT_NE(loadedPanel(controller->popup()), nullptr);
  click(QPointF(300, 570));  // the input row
  click(QPointF(120, 300));  // the popover itself
  EXPECT_TRUE(controller->isShown());
  click(QPointF(700, 50));
  EXPECT_FALSE(controller->isShown());
  EXPECT_EQ(closed, 1);
}

TEST_F(EmojiPanelTest, ThePopoverGoesWithItsAnchorsPage) {
  showScene();
  controller = std::make_unique<ChatEmojiOverlayController>();
  int closed = 0;
  ChatEmojiOverlayController::Options options;
  options.onClosed = [&] { ++closed; };
  controller->show(scene, anchor, [](const QString&) {}, options);
  ASSERT_TRUE(controller->isShown());
  anchor->setVisible(false);
  EXPECT_FALSE(controller->isShown());
  EXPECT_EQ(closed, 1);
  // A later popover is not closed by a stale signal of the earlier anchor.
  anchor->setVisible(true);
  controller->show(scene, row, [](const QString&) {}, options);
  ASSERT_TRUE(controller->isShown());
  anchor->setVisible(false);
  EXPECT_TRUE(controller->isShown());
  // Disposal removes it without the close callback.
  controller->dispose();
  EXPECT_FALSE(controller->isShown());
  EXPECT_EQ(closed, 1);
}

TEST_F(EmojiPanelTest, OneShotPickerCompletesWithThePickOrWithNone) {
  showScene();
  // The popup's item lives in the window's overlay, among the content item's children.
  const std::function<QQuickItem*(QQuickItem*)> findPicker = [&](QQuickItem* item) -> QQuickItem* {
    if (item->objectName() == u"message-emoji-picker"_s && item->isVisible()) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = findPicker(child)) return found;
    }
    return nullptr;
  };
  const auto pickerPopup = [&] { return findPicker(window->contentItem()); };
  {
    std::optional<std::optional<QString>> result;
    std::exception_ptr error;
    auto task = test::detail::capture(showChatEmojiPicker(anchor), &result, &error);
    ASSERT_TRUE(test::processUntil([&] { return pickerPopup() != nullptr; }));
    test::processUntil([&] { return test::findAccessible(window.get(), QAccessible::Button, u"grinning face"_s) != nullptr; });
    ASSERT_TRUE(pressNamed(u"grinning face"_s));
    ASSERT_TRUE(test::processUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::optional<QString>(u"😀"_s));
    test::drainEvents();
    EXPECT_EQ(pickerPopup(), nullptr);
  }
  const std::function<void()> closers[] = {
      [&] { key(Qt::Key_Escape); },
      [&] { click(QPointF(790, 5)); },
      [&] { anchor->setVisible(false); },
  };
  for (const auto& close : closers) {
    anchor->setVisible(true);
    test::drainEvents();
    std::optional<std::optional<QString>> result;
    std::exception_ptr error;
    auto task = test::detail::capture(showChatEmojiPicker(anchor), &result, &error);
    ASSERT_TRUE(test::processUntil([&] { return pickerPopup() != nullptr; }));
    close();
    ASSERT_TRUE(test::processUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_FALSE(error);
  }
  // An anchor outside any window shows nothing and gives none at once.
  QQuickItem loose;
  EXPECT_EQ(test::await(showChatEmojiPicker(&loose)), std::nullopt);
}

// The keyboard never gets lost with the popover: the composer's popover leaves it in the editor
// and, when it was moved into the panel, its close button hands it back; the one-shot picker takes
// it inside on opening and gives it back to the anchor when the item focused at the opening is gone.
TEST_F(EmojiPanelTest, TheFocusGoesBackWhenThePopoverCloses) {
  showScene();
  const auto inPopover = [&](QObject* popup) {
    QQuickItem* popupItem = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
    popupItem = popupItem ? popupItem->parentItem() : nullptr;
    for (QQuickItem* at = window->activeFocusItem(); at; at = at->parentItem()) {
      if (at == popupItem) return true;
    }
    return false;
  };
  controller = std::make_unique<ChatEmojiOverlayController>();
  ChatEmojiOverlayController::Options options;
  options.editorFocus = editor;
  controller->show(scene, anchor, [](const QString&) {}, options);
  QQuickItem* panel = loadedPanel(controller->popup());
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(editor->hasActiveFocus());
  // The reader moves into the panel (a category tab), then closes it with its close button.
  const std::function<QQuickItem*(QQuickItem*)> findTab = [&](QQuickItem* item) -> QQuickItem* {
    if (item->objectName().startsWith(u"emoji-category-"_s) && item->activeFocusOnTab() && item->isVisible()) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = findTab(child)) return found;
    }
    return nullptr;
  };
  QQuickItem* tab = findTab(window->contentItem());
  ASSERT_NE(tab, nullptr);
  tab->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(inPopover(controller->popup()));
  ASSERT_TRUE(pressNamed(u"Close"_s));
  EXPECT_FALSE(controller->isShown());
  EXPECT_TRUE(editor->hasActiveFocus());

  // The one-shot picker, opened from an item that goes away meanwhile.
  auto* opener = new QQuickItem(scene);
  opener->setSize(QSizeF(10, 10));
  opener->setActiveFocusOnTab(true);
  opener->forceActiveFocus();
  anchor->setActiveFocusOnTab(true);
  std::optional<std::optional<QString>> result;
  std::exception_ptr error;
  auto task = test::detail::capture(showChatEmojiPicker(anchor), &result, &error);
  ASSERT_TRUE(test::processUntil([&] { return window->activeFocusItem() != opener; }));
  EXPECT_TRUE(test::processUntil([&] {
    QQuickItem* focused = window->activeFocusItem();
    return focused && focused->objectName().startsWith(u"emoji-"_s);
  })) << (window->activeFocusItem() ? window->activeFocusItem()->objectName().toStdString() : "none");
  delete opener;
  key(Qt::Key_Escape);
  ASSERT_TRUE(test::processUntil([&] { return result.has_value(); }));
  EXPECT_TRUE(anchor->hasActiveFocus());
}

TEST_F(EmojiPanelTest, RussianSearchRecentListAndSkinTones) {
  preferences->setValue(u"emoji.recent"_s, encodeRecentEmoji({u"🎄"_s}));
  showScene(true);
  controller = std::make_unique<ChatEmojiOverlayController>();
  QStringList picked;
  controller->show(scene, anchor, [&](const QString& emoji) { picked << emoji; });
  QQuickItem* panel = loadedPanel(controller->popup());
  ASSERT_NE(panel, nullptr);
  EmojiPickerModel* picker = pickerOf(panel);
  // The recent category is the first tab and holds the stored list.
  EXPECT_EQ(picker->categories().front(), u"recent"_s);
  EXPECT_EQ(picker->recent(), QStringList{u"🎄"_s});
  ASSERT_TRUE(pressNamed(u"Недавние"_s));
  EXPECT_EQ(picker->currentCategory(), 0);
  ASSERT_TRUE(pressNamed(u"новогодняя елка"_s));

  // Search in Russian through the search view.
  ASSERT_TRUE(pressNamed(u"Поиск"_s));
  EXPECT_TRUE(panel->property("searching").toBool());
  auto* input = panel->findChild<QQuickItem*>(u"emoji-search-input"_s);
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->hasActiveFocus());
  type(u"привет"_s);
  test::drainEvents();
  EXPECT_EQ(picker->searchText(), u"привет"_s);
  EXPECT_TRUE(picker->searchResults()->emoji().contains(u"👋"_s));
  // A waving hand with a skin tone from the chooser: inserted with its tone, recorded without.
  const QVariantList tones = picker->variantsOf(u"👋"_s);
  ASSERT_EQ(tones.size(), 6);
  EXPECT_EQ(tones.at(3).toMap().value(u"name"_s).toString(), u"машет рукой: средний тон кожи"_s);
  picker->pick(tones.at(3).toMap().value(u"emoji"_s).toString());
  EXPECT_EQ(picked, (QStringList{u"🎄"_s, u"👋🏽"_s}));
  EXPECT_EQ(picker->recent(), (QStringList{u"👋"_s, u"🎄"_s}));
  input->forceActiveFocus();
  type(u"ззз"_s);
  test::drainEvents();
  EXPECT_EQ(picker->searchResults()->count(), 0);
  EXPECT_TRUE(panel->findChild<QQuickItem*>(u"emoji-search-empty"_s)->isVisible());
  ASSERT_TRUE(pressNamed(u"Закрыть поиск"_s));
  EXPECT_FALSE(panel->property("searching").toBool());
  EXPECT_TRUE(picker->searchText().isEmpty());
  EXPECT_TRUE(test::expectAccessibleTree(window.get(), u"Russian emoji panel"_s));
}

// The search runs on every edit of the query: a long paste is cut to the bound, in the field as
// in the query, so it cannot stall the window. Every name of the set still fits whole.
TEST_F(EmojiPanelTest, APastedQueryIsCutToTheSearchBound) {
  showScene();
  controller = std::make_unique<ChatEmojiOverlayController>();
  controller->show(scene, anchor, [](const QString&) {});
  QQuickItem* panel = loadedPanel(controller->popup());
  ASSERT_NE(panel, nullptr);
  EmojiPickerModel* picker = pickerOf(panel);
  ASSERT_TRUE(pressNamed(u"Search"_s));
  auto* input = panel->findChild<QQuickItem*>(u"emoji-search-input"_s);
  ASSERT_NE(input, nullptr);

  QGuiApplication::clipboard()->setText(u"heart "_s + QString(32'000, u'x'));
  ASSERT_TRUE(QMetaObject::invokeMethod(input, "paste"));
  test::drainEvents();
  ASSERT_EQ(picker->searchText().size(), maxEmojiQueryLength);
  EXPECT_EQ(picker->searchText(), u"heart "_s + QString(58, u'x'));
  EXPECT_EQ(input->property("text").toString(), picker->searchText());

  // Set from elsewhere, the query is cut too, before a surrogate pair that straddles the bound.
  picker->setSearchText(QString(63, u'a') + u"😀b"_s);
  test::drainEvents();
  EXPECT_EQ(picker->searchText(), QString(63, u'a'));
  EXPECT_EQ(input->property("text").toString(), QString(63, u'a'));

  picker->setSearchText(u"flag: South Georgia & South Sandwich Islands"_s);
  EXPECT_EQ(picker->searchResults()->emoji().value(0), u"🇬🇸"_s);
}

TEST_F(EmojiPanelTest, EmptyRecentListAndALowPanel) {
  showScene();
  QQmlComponent component(engine.get());
  component.setData("import Velmo.Chats.Editor\nEmojiPanel { width: 300; height: 100; showKeyboardButton: true }",
                    QUrl(u"file:///emoji/Panel.qml"_s));
  auto* panel = qobject_cast<QQuickItem*>(component.create());
  ASSERT_NE(panel, nullptr) << component.errorString().toStdString();
  panel->setParentItem(window->contentItem());
  EmojiPickerModel* picker = pickerOf(panel);
  ASSERT_TRUE(test::processUntil([&] { return !picker->loading(); }));
  test::drainEvents();
  // Offered 100 pixels, it lays out at 160 and scrolls.
  auto* surface = panel->findChild<QQuickItem*>(u"message-emoji-picker"_s)->parentItem();
  EXPECT_EQ(surface->height(), 160);
  EXPECT_NE(test::findAccessible(window.get(), QAccessible::Button, u"Keyboard"_s), nullptr);
  EXPECT_EQ(test::findAccessible(window.get(), QAccessible::Button, u"Close"_s), nullptr);
  picker->setCurrentCategory(0);
  test::drainEvents();
  EXPECT_TRUE(picker->recent().isEmpty());
  EXPECT_EQ(picker->page(0)->count(), 0);
  delete panel;
}

// The composer's session over a bare input controller.
TEST_F(EmojiPanelTest, ComposerSessionOnDesktopInsertsAtTheCaret) {
  showScene();
  editor::MessageInputController input(FormattedMessageText(u"ab"_s, {}), notTaken);
  input.editor().updateSelection(editor::TextSelection::collapsed(1));
  ComposerEmojiSession session(input, true);
  int changes = 0;
  QObject::connect(&session, &ComposerEmojiSession::changed, [&] { ++changes; });
  // No emoji button yet: nothing opens.
  session.toggle(scene);
  EXPECT_FALSE(session.desktopOpen());
  session.setAnchor(anchor);
  session.setEditorFocus(editor);
  session.toggle(scene);
  ASSERT_TRUE(session.desktopOpen());
  QObject* popup = session.overlay().popup();
  ASSERT_NE(loadedPanel(popup), nullptr);
  EXPECT_TRUE(popup->property("showBackspace").toBool());
  // Two picks and a deletion, as the panel reports them.
  QMetaObject::invokeMethod(popup, "selected", Q_ARG(QString, u"😀"_s));
  QMetaObject::invokeMethod(popup, "selected", Q_ARG(QString, u"😀"_s));
  EXPECT_EQ(input.published().text(), u"a😀😀b"_s);
  QMetaObject::invokeMethod(popup, "backspaceRequested");
  EXPECT_EQ(input.published().text(), u"a😀b"_s);
  EXPECT_TRUE(session.desktopOpen());
  EXPECT_TRUE(editor->hasActiveFocus());
  session.toggle(scene);
  EXPECT_FALSE(session.desktopOpen());
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(session.dismissMobile());
  session.dispose();
}

TEST_F(EmojiPanelTest, ComposerSessionDockEditsTheRememberedSelection) {
  editor::MessageInputController input(FormattedMessageText(u"hello"_s, {}), notTaken);
  input.editor().updateSelection(editor::TextSelection::collapsed(5));
  ComposerEmojiSession session(input, false);
  EXPECT_FALSE(session.dismissMobile());
  session.toggle(nullptr);
  EXPECT_TRUE(session.mobileOpen());
  EXPECT_FALSE(input.keyboardEnabled());
  // The caret moves away while the dock is open: edits still go where it was.
  input.editor().updateSelection(editor::TextSelection::collapsed(0));
  session.insert(u"🎄"_s);
  session.insert(u"👋"_s);
  EXPECT_EQ(input.published().text(), u"hello🎄👋"_s);
  session.deletePrevious();
  EXPECT_EQ(input.published().text(), u"hello🎄"_s);
  EXPECT_FALSE(input.keyboardEnabled());
  // The emoji button again brings the keyboard back.
  session.toggle(nullptr);
  EXPECT_FALSE(session.mobileOpen());
  EXPECT_TRUE(input.keyboardEnabled());
  session.toggle(nullptr);
  EXPECT_TRUE(session.dismissMobile());
  EXPECT_FALSE(session.dismissMobile());
  session.toggle(nullptr);
  session.reset();
  EXPECT_FALSE(session.mobileOpen());
  EXPECT_TRUE(input.keyboardEnabled());
}

}  // namespace
}  // namespace velmo::chats
