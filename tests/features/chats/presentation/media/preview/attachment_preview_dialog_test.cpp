/*
 * Shows the attachment preview in a QML window over a real preparation session and checks its
 * layout, accessibility tree, keys, drags and the value its promise gives. A test stages files
 * through the session, then open() loads an opener item, calls its show function and rebuilds the
 * dialog's model with a sender that only records plans. The opener's result property starts as
 * "pending" and takes the promise's value, so waiting for it to change is how a test sees the
 * preview close. Staging again while the preview is open changes it live, since both use the same
 * session. Derived fixtures run the phone page with several looks and drag tiles by invoking their
 * signals.
 */
#include "core/controls/qml_fixture.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/application/media/staging/attachment_staging_providers.h"
#include "features/chats/application/media/staging/staging_test_support.h"
#include "features/chats/presentation/media/preview/attachment_preview_model.h"
#include "preview_test_support.h"
#include "support/accessibility_tree.h"

#include <QPointer>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QTest>

// The plugins are linked statically; without these macros the linker may drop them and the QML
// imports below would not resolve.
Q_IMPORT_QML_PLUGIN(Velmo_Chats_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_EditorPlugin)

namespace velmo::chats::media {
namespace {

using namespace staging_test;

// The dialog in a window over a real preparation session; the account's sender is replaced by
// one that records the plans it is given.
class AttachmentPreviewDialogTest : public test::QmlFixture {
 protected:
  std::shared_ptr<FakeAttachmentStore> store = std::make_shared<FakeAttachmentStore>();
  std::shared_ptr<FakeSources> sources = std::make_shared<FakeSources>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 10, 12));
  std::shared_ptr<preview_test::TextClipboard> clipboard = std::make_shared<preview_test::TextClipboard>();
  std::unique_ptr<AttachmentPreparationSession> session;
  // Detached from the engine in TearDown but destroyed only with the fixture.
  std::unique_ptr<state::ProviderScope> scope;
  QList<AttachmentSendPlan> plans;
  QQuickItem* opener = nullptr;

  void SetUp() override {
    QmlFixture::SetUp();
    // The attachment controller is overridden with a null pointer, so no account stands behind the
    // dialog; open() supplies the sender instead. The clipboard and clock are the fakes that the
    // tests steer.
    scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        attachmentControllerProvider.overrideWithValue(std::shared_ptr<AttachmentController>()),
        platform::clipboardProvider.overrideWithValue(std::static_pointer_cast<platform::Clipboard>(clipboard)),
        chatClockProvider.overrideWithValue(std::static_pointer_cast<const Clock>(clock))});
    services::attachProviderScope(engine(), *scope);
    session = std::make_unique<AttachmentPreparationSession>(store, sources, sources, namingImporter(), clock, [] {});
  }

  // Pending requests and gates are released first so that no import stays suspended. The opener
  // holds a pointer to the session in its property, so it is deleted, and its events drained,
  // before the session is reset.
  void TearDown() override {
    sources->answerRemaining();
    store->gates.openAll();
    // A dialog still open finishes before its opener goes.
    if (QQuickItem* dialog = dialogItem()) {
      // A QML function takes its untyped parameters as QVariant, so the argument has to be wrapped
      // as one for the call to find it.
      QMetaObject::invokeMethod(dialog, "finish", Q_ARG(QVariant, QVariant(false)));
      settled();
    }
    if (opener) delete opener;
    test::drainEvents();
    session.reset();
    services::detachProviderScope(engine());
    QmlFixture::TearDown();
  }

  // Works before open() and also while the preview is shown, where the new items appear in it at
  // once.
  void stage(const QStringList& names) {
    QCoro::Task<bool> pick = session->chooseFiles();
    sources->answer(sources->requests() - 1, readySelection(names));
    ASSERT_TRUE(test::await(std::move(pick)));
  }

  // Opens the dialog through its opener; the promise's value lands in the opener's `result`.
  // Returns once the popup has opened: during its opening transition it starts at opacity 0, which
  // a screen reader (and the tree walker) takes for hidden.
  QQuickItem* open() {
    opener = load(R"(
      import Velmo.Chats.Media.Preview
      Item {
        id: host
        property var result: "pending"
        property var session: null
        width: 10; height: 10
        AttachmentPreviewOpener { id: previewOpener }
        function show() {
          previewOpener.previewAttachments(host, "alpha", host.session).then((value) => { host.result = value })
        }
      })");
    if (!opener) return nullptr;
    // Set before show runs, because show reads host.session when it asks for the preview.
    opener->setProperty("session", QVariant::fromValue<QObject*>(session.get()));
    QMetaObject::invokeMethod(opener, "show");
    test::drainEvents();
    QQuickItem* dialog = dialogItem();
    if (auto* model = dialog ? dialog->findChild<AttachmentPreviewModel*>() : nullptr) {
      // Gives the model the recording sender, the fake clipboard and the fake clock. This has to
      // happen before a test presses Send, or its plan would not land in plans.
      model->build(
          [this](AttachmentSendPlan plan) -> QCoro::Task<void> {
            plans.append(plan);
            co_return;
          },
          clipboard, clock);
      test::drainEvents();
    }
    // A fatal assertion cannot be used in a function that returns a value, so a popup that never
    // opens is recorded as a failure and the dialog is still returned.
    if (dialog && !opened(dialog)) ADD_FAILURE() << "the preview's popup never finished opening";
    return dialog;
  }

  // Whether the popup around `form` is open, its opening transition done (waits for it).
  static bool opened(QQuickItem* form) {
    // The popup is not an item, so it is reached by way of the items around the form: the form's
    // parent is the content, the content's parent is the popup's own item, and that item's QObject
    // parent is the popup.
    QQuickItem* content = form->parentItem();
    QQuickItem* popupItem = content ? content->parentItem() : nullptr;
    // Guarded because the popup may be destroyed while events run; the condition then stays false
    // and the wait ends with false.
    QPointer<QObject> popup = popupItem ? popupItem->parent() : nullptr;
    return popup && test::processUntil([&] { return popup && popup->property("opened").toBool(); });
  }

  // A button of the dialog by its accessible name, once the opening popup shows it.
  QAccessibleInterface* button(const QString& name) {
    QAccessibleInterface* found = nullptr;
    // The result of the wait is not needed: after a timeout found is still null, and that is what
    // the caller gets.
    test::processUntil([&] {
      found = test::findAccessible(&window(), QAccessible::Button, name);
      return found != nullptr;
    });
    return found;
  }

  // Waits until the opener's promise has settled.
  bool settled() {
    // A promise settled without a value counts too: an invalid variant turns into an empty string,
    // which differs from "pending".
    return test::processUntil([&] { return opener->property("result").toString() != QLatin1String("pending"); });
  }

  // Presses Send through its accessibility action and waits until the preview has closed.
  bool pressSend() {
    QAccessibleInterface* send = button(QStringLiteral("Send message"));
    // Stops at the first step that fails, so a missing button or a refused press returns false
    // without waiting for a close that cannot come.
    return send != nullptr && test::pressAccessible(send) && settled();
  }

  // The form lives in the window's overlay: the dialog, or the phones' page.
  QQuickItem* dialogItem() { return findItem(window().contentItem()); }
  // Searches depth first and accepts either object name, so the same helpers serve the desktop
  // dialog and the phone page. Null means that no preview is open.
  static QQuickItem* findItem(QQuickItem* item) {
    if (!item) return nullptr;
    if (item->objectName() == QLatin1String("attachment-preview-dialog") ||
        item->objectName() == QLatin1String("attachment-preview-page"))
      return item;
    for (QQuickItem* next : item->childItems()) {
      if (QQuickItem* found = findItem(next)) return found;
    }
    return nullptr;
  }
};

TEST_F(AttachmentPreviewDialogTest, TwoImagesSendAsOneAlbumAndTheDialogFinishesWithTrue) {
  stage({QStringLiteral("a.png"), QStringLiteral("b.png")});
  QQuickItem* dialog = open();
  ASSERT_NE(dialog, nullptr);
  // Media gets the wide form of 760; a list of files gets 520.
  EXPECT_EQ(dialog->width(), 760) << "media";
  EXPECT_LE(dialog->height(), window().height() - 64);
  EXPECT_TRUE(child(dialog, "attachment-preview-gallery")->isVisible());
  EXPECT_FALSE(child(dialog, "attachment-preview-files")->isVisible());
  EXPECT_TRUE(test::expectAccessibleTree(&window(), QStringLiteral("preview, media")));

  ASSERT_TRUE(pressSend());
  EXPECT_EQ(opener->property("result"), QVariant(true));
  ASSERT_EQ(plans.size(), 1);
  // Both images share one group, while the plan still holds a message for each of them.
  ASSERT_EQ(plans[0].groups().size(), 1) << "one album";
  const QList<PreparedAttachmentMessage> messages = plans[0].messages();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[0].staged.attachment->name(), QStringLiteral("a.png"));
}

TEST_F(AttachmentPreviewDialogTest, FilesShowAsAListSizedByTheirCountAndSwitchToTheMosaic) {
  stage({QStringLiteral("a.pdf"), QStringLiteral("b.pdf")});
  QQuickItem* dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->width(), 520);
  EXPECT_EQ(dialog->property("boxHeight").toDouble(), 384) << "two files";
  EXPECT_TRUE(child(dialog, "attachment-preview-files")->isVisible());
  EXPECT_TRUE(test::expectAccessibleTree(&window(), QStringLiteral("preview, files")));

  // One image among three items is enough to leave the file list. The dialog is already open here,
  // so it has to change its width and view in place.
  stage({QStringLiteral("c.png")});
  EXPECT_EQ(dialog->width(), 760) << "an image makes it media";
  EXPECT_TRUE(child(dialog, "attachment-preview-gallery")->isVisible());
}

// A paste or a choice takes at most ten files; the dialog says how many the last one left out.
TEST_F(AttachmentPreviewDialogTest, TheFilesAPickLeftOutAreToldUntilTheNextPick) {
  // Written out instead of calling stage(), because the selection needs its last argument: ten
  // files are taken and 5 is the number left out that the notice has to name.
  QCoro::Task<bool> pick = session->chooseFiles();
  QList<AttachmentInputPtr> inputs;
  for (int i = 0; i < 10; ++i) inputs.append(readyInput(QStringLiteral("%1.pdf").arg(i)));
  sources->answer(sources->requests() - 1, AttachmentSelection(std::move(inputs), {}, 5));
  ASSERT_TRUE(test::await(std::move(pick)));
  QQuickItem* dialog = open();
  ASSERT_NE(dialog, nullptr);
  const QString told = QStringLiteral("5 files were left out: at most 10 files are added at a time.");
  QAccessibleInterface* notice = nullptr;
  EXPECT_TRUE(test::processUntil([&] {
    notice = test::findAccessible(&window(), QAccessible::AlertMessage, told);
    return notice != nullptr;
  }));
  EXPECT_TRUE(test::expectAccessibleTree(&window(), QStringLiteral("preview with the notice")));

  // This pick leaves nothing out, so the notice of the earlier one must go.
  stage({QStringLiteral("more.pdf")});
  EXPECT_TRUE(test::processUntil([&] { return !test::findAccessible(&window(), QAccessible::AlertMessage, told); }));
}

TEST_F(AttachmentPreviewDialogTest, GroupIsOfferedOnlyForTwoOrMoreItems) {
  stage({QStringLiteral("a.png")});
  QQuickItem* dialog = open();
  ASSERT_NE(dialog, nullptr);
  // The option exists even with a single item, so the test looks at its visibility, not at its
  // presence.
  QQuickItem* group = child(dialog, "attachment-option-group");
  ASSERT_NE(group, nullptr);
  QAccessibleInterface* options =
      button(QStringLiteral("Attachment options"));
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(test::pressAccessible(options));
  test::drainEvents();
  EXPECT_FALSE(group->isVisible());
  EXPECT_TRUE(child(dialog, "attachment-option-files")->isVisible());
  // Staged while the options are open, so the group option has to appear without opening them
  // again.
  stage({QStringLiteral("b.png")});
  EXPECT_TRUE(group->isVisible());
}

TEST_F(AttachmentPreviewDialogTest, RemovingTheOnlyItemClosesWithFalse) {
  stage({QStringLiteral("a.pdf")});
  ASSERT_NE(open(), nullptr);
  QAccessibleInterface* remove = button(QStringLiteral("Remove attachment"));
  ASSERT_TRUE(test::pressAccessible(remove));
  // No button closes the preview here; taking away its last item with no import pending does.
  ASSERT_TRUE(settled());
  EXPECT_EQ(opener->property("result"), QVariant(false));
  EXPECT_TRUE(plans.isEmpty());
}

TEST_F(AttachmentPreviewDialogTest, CtrlVOutsideTheCaptionPastesTheClipboardsTextIntoIt) {
  stage({QStringLiteral("a.pdf")});
  QQuickItem* dialog = open();
  ASSERT_NE(dialog, nullptr);
  clipboard->value = QStringLiteral("hello");
  // The focus has to be outside the caption, since a press inside it is the caption's own paste
  // and would not take this path.
  child(dialog, "attachment-preview-body")->forceActiveFocus();
  test::drainEvents();
  QTest::keyClick(&window(), Qt::Key_V, Qt::ControlModifier);
  // The attachment paste asks the clipboard first; it holds none.
  ASSERT_TRUE(test::processUntil([&] { return sources->requests() == 2; }));
  // Request 0 was the staging and request 1 is this paste. The empty answer lets the clipboard's
  // text go into the caption.
  sources->answer(1, AttachmentSelection());
  auto* model = dialog->findChild<AttachmentPreviewModel*>();
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(test::processUntil([&] { return model->controller()->caption()->published().text() == "hello"; }));
}

TEST_F(AttachmentPreviewDialogTest, ATileOpensItsOriginalUntilBackAndASingleItemShowsAtFullSize) {
  stage({QStringLiteral("a.png"), QStringLiteral("b.png")});
  QQuickItem* dialog = open();
  ASSERT_NE(dialog, nullptr);
  // The full-size view is there from the start and hidden while two items show as a mosaic.
  QQuickItem* single = child(dialog, "attachment-preview-single");
  ASSERT_NE(single, nullptr);
  EXPECT_FALSE(single->isVisible());

  QAccessibleInterface* tile = button(QStringLiteral("b.png"));
  ASSERT_NE(tile, nullptr);
  ASSERT_TRUE(test::pressAccessible(tile));
  ASSERT_TRUE(test::processUntil([&] { return single->isVisible(); }));
  EXPECT_FALSE(child(dialog, "attachment-preview-mosaic")->isVisible());
  // The tile and the opened original carry the same name; the role tells them apart, a button for
  // the tile and a graphic for the original.
  EXPECT_NE(test::findAccessible(&window(), QAccessible::Graphic, QStringLiteral("b.png")), nullptr) << "its original";
  EXPECT_TRUE(test::expectAccessibleTree(&window(), QStringLiteral("opened original")));

  QAccessibleInterface* back = button(QStringLiteral("Back"));
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(test::pressAccessible(back));
  ASSERT_TRUE(test::processUntil([&] { return !single->isVisible(); }));

  // Removing one of the two leaves the other at full size, without "Back".
  ASSERT_TRUE(test::pressAccessible(button(QStringLiteral("a.png"))));
  ASSERT_TRUE(test::processUntil([&] { return single->isVisible(); }));
  ASSERT_TRUE(test::pressAccessible(button(QStringLiteral("Remove attachment"))));
  // The press only starts the removal, so the test waits for the session to drop the item before
  // it looks at the view.
  ASSERT_TRUE(test::processUntil([&] { return session->items().size() == 1; }));
  test::drainEvents();
  EXPECT_TRUE(single->isVisible());
  EXPECT_FALSE(child(dialog, "attachment-preview-back")->isVisible()) << "nothing to go back to";
  EXPECT_NE(test::findAccessible(&window(), QAccessible::Graphic, QStringLiteral("b.png")), nullptr);
}

TEST_F(AttachmentPreviewDialogTest, FileRowsReorderFromTheKeyboardAndScreenReaderAndScrollPastThree) {
  stage({QStringLiteral("a.pdf"), QStringLiteral("b.pdf")});
  QQuickItem* dialog = open();
  ASSERT_NE(dialog, nullptr);
  QQuickItem* files = child(dialog, "attachment-preview-files");
  const double row = files->property("rowHeight").toDouble();
  EXPECT_DOUBLE_EQ(row, 104) << "64 and the desktop's touch target";
  // Two rows of 104 make 208, and the seven rows further down make 728.
  EXPECT_DOUBLE_EQ(files->property("contentHeight").toDouble(), 2 * row);

  QAccessibleInterface* first = test::findAccessible(&window(), QAccessible::ListItem, QStringLiteral("a.pdf"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text(QAccessible::Description), QStringLiteral("1 / 2, Drag to reorder"));
  // Lowering the first row's place must change nothing. The step after it moves the row one place
  // later, giving b.pdf, a.pdf; a first step that wrapped round would end elsewhere.
  first->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());  // already first
  first->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  // Reads the session, so the wait below checks the order that was committed and not just the rows
  // on screen.
  const auto names = [&] {
    QStringList list;
    for (const StagedAttachment& item : session->items()) list << item.attachment->name();
    return list;
  };
  ASSERT_TRUE(test::processUntil([&] { return names() == QStringList{"b.pdf", "a.pdf"}; }));

  stage({QStringLiteral("c.pdf"), QStringLiteral("d.pdf"), QStringLiteral("e.pdf"), QStringLiteral("f.pdf"),
         QStringLiteral("g.pdf")});
  test::drainEvents();
  EXPECT_DOUBLE_EQ(files->property("contentHeight").toDouble(), 7 * row);
  EXPECT_LT(files->height(), files->property("contentHeight").toDouble()) << "seven rows scroll";
  EXPECT_TRUE(test::expectAccessibleTree(&window(), QStringLiteral("seven files")));
}

// The files show whole, up to three of them, each row with its order actions above the caption;
// more scroll inside the list, whose bar then shows, and the actions of rows out of its view are
// neither seen nor exposed.
TEST_F(AttachmentPreviewDialogTest, UpToThreeFilesShowWholeAndMoreScrollWithTheirBarShown) {
  QStringList names;
  for (int count = 1; count <= 5; ++count) {
    SCOPED_TRACE(count);
    names << QStringLiteral("file-%1.pdf").arg(count);
    // Adds one file a round to the same session, so round n checks a list of n rows.
    stage({names.last()});
    // The opener is null only in the first round; later rounds find the preview that is already
    // open.
    QQuickItem* dialog = opener ? dialogItem() : open();
    ASSERT_NE(dialog, nullptr);
    test::drainEvents();
    QQuickItem* files = child(dialog, "attachment-preview-files");
    const double row = files->property("rowHeight").toDouble();
    // The height stops growing at three rows: with 104 a row, two files take 208 and five take
    // 312.
    EXPECT_DOUBLE_EQ(files->height(), std::min(count, 3) * row);
    const QRectF list = files->mapRectToScene(QRectF(0, 0, files->width(), files->height()));
    QQuickItem* caption = child(dialog, "attachment-caption-bar");
    EXPECT_LE(list.bottom(), caption->mapToScene(QPointF(0, 0)).y()) << "the list ends above the caption";
    int shownLater = 0;
    for (QAccessibleInterface* node : test::shownAccessibleNodes(&window())) {
      // Each row has one such button, so counting those exposed tells how many rows a screen
      // reader can reach.
      if (node->role() != QAccessible::Button || node->text(QAccessible::Name) != QStringLiteral("Move later")) continue;
      ++shownLater;
      const QRect box = node->rect();
      // An accessible node gives its box in screen coordinates, while the list's box is in the
      // scene, so the corner is mapped into the window before the two are compared.
      const QRectF inWindow(window().mapFromGlobal(box.topLeft()), box.size());
      EXPECT_TRUE(list.contains(inWindow)) << "a shown action lies in the list's view";
    }
    EXPECT_EQ(shownLater, std::min(count, 3));
    QQuickItem* bar = child(dialog, "attachment-preview-files-scroll-bar");
    ASSERT_NE(bar, nullptr);
    // False in rounds one to three and true in four and five. Both visibility and the persistent
    // flag are needed, so a bar that is there without being kept shown does not pass.
    EXPECT_EQ(bar->isVisible() && bar->property("persistent").toBool(), count > 3) << "the bar shows when the rows scroll";
  }
}

// On phones the preview is a page over the whole window: the same controls in its top bar, media on
// the near-black backdrop with a light title in either theme, a list of files on the theme's page.
struct PageCase {
  // Names the case in failure messages and in the label of the accessibility check.
  const char* what;
  QStringList names;
  // The look that is expected, not an input: one image among the names is enough to make it true.
  bool media;
  bool darkTheme;
  QString title;
};

// GoogleTest finds this function by argument type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const PageCase& c, std::ostream* out) { *out << c.what; }

// The base already is a fixture, so only the parameter interface is added, and the helpers for
// opening and sending stay in use.
class AttachmentPreviewPageTest : public AttachmentPreviewDialogTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(AttachmentPreviewPageTest, PhonesGetAFullPageWithTheSameControlsThatSends) {
  const PageCase& c = GetParam();
  // The platform and theme are set before open(), so the preview comes up as a page from the
  // start.
  setPlatform(platform::TargetPlatform::Android);
  theme::ThemeSettings settings;
  settings.preference = c.darkTheme ? theme::ThemePreference::dark : theme::ThemePreference::light;
  setThemeSettings(settings);
  stage(c.names);
  QQuickItem* page = open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->objectName(), QStringLiteral("attachment-preview-page"));
  ASSERT_TRUE(test::processUntil([&] { return page->width() == window().width(); }));
  EXPECT_EQ(page->height(), window().height());
  const QColor background = child(page, "attachment-preview-page-background")->property("color").value<QColor>();
  // The media backdrop is one fixed colour, expected in the light and in the dark case alike; a
  // list of files takes the background of the current theme.
  EXPECT_EQ(background, c.media ? QColor(0x0D, 0x0C, 0x10) : theme().background());
  const QColor title = child(page, "attachment-preview-title")->property("color").value<QColor>();
  // The lightness is checked only over the backdrop, where a title in the light theme's dark text
  // could not be read.
  if (c.media) {
    EXPECT_GT(title.lightnessF(), 0.8) << "light over the backdrop";
  }
  EXPECT_EQ(child(page, "attachment-preview-files")->isVisible(), !c.media);
  EXPECT_EQ(child(page, "attachment-preview-gallery")->isVisible(), c.media);

  EXPECT_NE(test::findAccessible(&window(), QAccessible::Heading, c.title), nullptr);
  for (const char* name : {"Cancel", "Add", "Attachment options"}) {
    EXPECT_NE(button(QLatin1String(name)), nullptr) << name;
  }
  EXPECT_TRUE(test::expectAccessibleTree(&window(), QStringLiteral("phone page, ") + QLatin1String(c.what)));

  ASSERT_TRUE(pressSend());
  EXPECT_EQ(opener->property("result"), QVariant(true));
  ASSERT_EQ(plans.size(), 1);
  EXPECT_EQ(plans[0].messages().size(), c.names.size());
}

INSTANTIATE_TEST_SUITE_P(
    Looks, AttachmentPreviewPageTest,
    ::testing::Values(PageCase{"media, light theme", {"a.png", "b.pdf"}, true, false, "2 attachments selected"},
                      PageCase{"media, dark theme", {"a.png"}, true, true, "1 attachment selected"},
                      PageCase{"files", {"a.pdf", "b.pdf"}, false, false, "2 attachments selected"}),
    [](const ::testing::TestParamInfo<PageCase>& info) {
      // Gives MediaLight, MediaDark and FilesLight. The names must differ within the suite, so
      // another case with the same two flags would need a further part in its name.
      return std::string(info.param.media ? "Media" : "Files") + (info.param.darkTheme ? "Dark" : "Light");
    });

TEST_F(AttachmentPreviewDialogTest, OnPhonesBackLeavesThePageWithoutAValueAndCancelClosesWithFalse) {
  setPlatform(platform::TargetPlatform::Android);
  stage({QStringLiteral("a.png")});
  ASSERT_NE(open(), nullptr);
  ASSERT_NE(button(QStringLiteral("Cancel")), nullptr);
  QTest::keyClick(&window(), Qt::Key_Back);
  ASSERT_TRUE(settled());
  // Back settles the promise without a value, so the result is an invalid variant, unlike the
  // false that Cancel gives.
  EXPECT_FALSE(opener->property("result").isValid()) << "no value";
  test::drainEvents();
  EXPECT_EQ(dialogItem(), nullptr);

  // Loads a new opener whose result is "pending" again, so settled() waits for this second
  // preview. The check above makes sure the first page is gone and cannot be taken for the new
  // one.
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(test::pressAccessible(button(QStringLiteral("Cancel"))));
  ASSERT_TRUE(settled());
  EXPECT_EQ(opener->property("result"), QVariant(false));
  EXPECT_TRUE(plans.isEmpty());
}

// The pointer of a drag over the tiles. A long press is the tile's own 500 ms timer; the test
// hands its signals the points the pointer would pass, in the tile's drag area's coordinates.
class AttachmentPreviewDragTest : public AttachmentPreviewDialogTest {
 protected:
  QQuickItem* dialog = nullptr;
  // Comes from the dialog's model and is null until openThree has run.
  AttachmentPreviewMosaic* mosaic = nullptr;

  // Its assertions leave only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // before they use a null dialog or mosaic.
  void openThree() {
    setAnimationsDisabled(true);  // tiles stand at their places at once
    stage({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")});
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    mosaic = dialog->findChild<AttachmentPreviewModel*>()->mosaic();
    // Waits for the last of the three tiles, because the tests take a tile by name right after
    // this.
    ASSERT_TRUE(test::processUntil([&] { return tile(QStringLiteral("c.png")) != nullptr; }));
    test::drainEvents();
  }

  // Searches breadth first through the window's visual tree and returns the item itself, not its
  // accessible node, because the drag signals are invoked on the item. Null when no tile has the
  // name.
  QQuickItem* tile(const QString& name) {
    QList<QQuickItem*> pending{window().contentItem()};
    while (!pending.isEmpty()) {
      QQuickItem* item = pending.takeFirst();
      if (item->objectName() == QLatin1String("attachment-preview-tile") && item->property("name") == name) return item;
      pending.append(item->childItems());
    }
    return nullptr;
  }
  QQuickItem* areaOf(QQuickItem* tile) { return findNamed(tile, "attachment-preview-drag-area"); }
  // In the window's overlay, above the dialog.
  QQuickItem* card() { return findNamed(window().contentItem(), "attachment-preview-drag-card"); }
  // Accepts a null root and returns null when nothing matches, so card() can be asked for at any
  // time and the tests check its result.
  static QQuickItem* findNamed(QQuickItem* root, const char* name) {
    if (!root) return nullptr;
    if (root->objectName() == QLatin1String(name)) return root;
    for (QQuickItem* next : root->childItems()) {
      if (QQuickItem* found = findNamed(next, name)) return found;
    }
    return nullptr;
  }
  // The centre of `over` in the coordinates of `area`.
  static QPointF centreOf(QQuickItem* over, QQuickItem* area) {
    return area->mapFromItem(over, QPointF(over->width() / 2, over->height() / 2));
  }
  // Invokes one of the tile's signals by name with its drag area and a point in that area's
  // coordinates. The drain afterwards lets what the signal set off finish before the test looks.
  void signal(QQuickItem* tile, const char* name, QPointF point) {
    QMetaObject::invokeMethod(tile, name, Q_ARG(QQuickItem*, areaOf(tile)), Q_ARG(double, point.x()),
                              Q_ARG(double, point.y()));
    test::drainEvents();
  }
  // The committed order, read from the session. The order shown during a drag is the mosaic's
  // orderedItems, and the two differ until a drop.
  QStringList order() const {
    QStringList names;
    for (const StagedAttachment& item : session->items()) names << item.attachment->name();
    return names;
  }
};

TEST_F(AttachmentPreviewDragTest, TheCardFollowsThePointerAndADropCommitsTheOrderShownOnce) {
  ASSERT_NO_FATAL_FAILURE(openThree());
  QQuickItem* first = tile(QStringLiteral("a.png"));
  QQuickItem* last = tile(QStringLiteral("c.png"));
  QQuickItem* area = areaOf(first);
  ASSERT_NE(area, nullptr);
  // The drag is taken up at (20, 20) in the tile, the point from which the card's later shift is
  // measured.
  signal(first, "longPressed", QPointF(20, 20));
  ASSERT_TRUE(mosaic->isDragging());
  QQuickItem* floating = card();
  ASSERT_NE(floating, nullptr);
  EXPECT_TRUE(floating->isVisible());
  // The parent is the window's overlay, so the card can float above the dialog and is not clipped
  // to the tile it came from.
  EXPECT_TRUE(floating->parentItem()->inherits("QQuickOverlay"));
  const QPointF start = floating->position();

  const QPointF target = centreOf(last, area);
  // Kept in scene coordinates before the move: the dragged tile takes its new place under the
  // pointer, and its area moves along. The same spot on screen then has other coordinates in the
  // area, so the release has to be mapped back from the scene.
  const QPointF targetInScene = area->mapToScene(target);
  signal(first, "pointerMoved", target);
  // The card shifts by exactly the pointer's own way, the target less the starting point (20, 20).
  EXPECT_EQ(floating->position() - start, target - QPointF(20, 20)) << "the card moves with the pointer";
  EXPECT_EQ(order(), (QStringList{"a.png", "b.png", "c.png"})) << "nothing is committed while dragging";
  EXPECT_EQ(mosaic->orderedItems().last().attachment->name(), QStringLiteral("a.png")) << "the order shown follows";

  // The pointer stays where it is while the dragged tile moves away under it.
  signal(first, "pointerReleased", area->mapFromScene(targetInScene));
  EXPECT_FALSE(floating->isVisible());
  EXPECT_TRUE(test::processUntil([&] { return order() == QStringList{"b.png", "c.png", "a.png"}; })) << order().join(',').toStdString();
  EXPECT_FALSE(mosaic->isDragging());
}

TEST_F(AttachmentPreviewDragTest, ADropOutsideTheMosaicMovesNothing) {
  ASSERT_NO_FATAL_FAILURE(openThree());
  QQuickItem* first = tile(QStringLiteral("a.png"));
  signal(first, "longPressed", QPointF(20, 20));
  // Goes over the last tile first, so that the shown order has changed and the drop outside has
  // something to take back.
  signal(first, "pointerMoved", centreOf(tile(QStringLiteral("c.png")), areaOf(first)));
  // A point 40 to the left of and above the mosaic's corner. It is mapped only after the first
  // move, since the area may have moved with its tile.
  const QPointF outside = areaOf(first)->mapFromItem(child(dialog, "attachment-preview-mosaic"), QPointF(-40, -40));
  signal(first, "pointerMoved", outside);
  signal(first, "pointerReleased", outside);
  EXPECT_FALSE(mosaic->isDragging());
  ASSERT_NE(card(), nullptr);
  EXPECT_FALSE(card()->isVisible());
  EXPECT_EQ(order(), (QStringList{"a.png", "b.png", "c.png"}));
  EXPECT_EQ(mosaic->orderedItems().first().attachment->name(), QStringLiteral("a.png")) << "the tiles go back";
}

TEST_F(AttachmentPreviewDragTest, NewItemsCancelTheDragUnderWay) {
  ASSERT_NO_FATAL_FAILURE(openThree());
  QQuickItem* first = tile(QStringLiteral("a.png"));
  signal(first, "longPressed", QPointF(20, 20));
  ASSERT_NE(card(), nullptr);
  ASSERT_TRUE(card()->isVisible());
  // The new item arrives in mid-drag, with no release sent yet, so the mosaic has to end the drag
  // and hide the card by itself.
  stage({QStringLiteral("d.png")});
  test::drainEvents();
  EXPECT_FALSE(mosaic->isDragging());
  EXPECT_FALSE(card()->isVisible());
  // The pointer is let go only after the drag was cancelled. Over c.png this would have moved
  // a.png in a live drag; here the order keeps a, b, c with d at the end.
  signal(first, "pointerReleased", centreOf(tile(QStringLiteral("c.png")), areaOf(first)));
  EXPECT_EQ(order(), (QStringList{"a.png", "b.png", "c.png", "d.png"})) << "the late release moves nothing";
}

}  // namespace
}  // namespace velmo::chats::media
