// The application's own file dialog: what a folder lists and how files are chosen (the model), and
// the dialog itself shown by the platform's file dialogs over a window, driven with the mouse and
// the keyboard as a user does: several files at once, the save dialog's name field, folders that
// keep the typed name, the question before a file is replaced, the focus, and what a screen reader
// is shown of the list.
#include "qml_fixture.h"

#include "core/controls/file_dialog/file_dialog_model.h"
#include "core/platform/quick_file_dialogs.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "support/accessibility_tree.h"

namespace velmo::test {
namespace {

using controls::FileDialogModel;

// Makes files (and folders, for names ending in "/") in `dir`.
void makeEntries(const QTemporaryDir& dir, const QStringList& names) {
  // ASSERT_TRUE leaves only this helper when it fails; the calling test goes on with the entries
  // made so far.
  for (const QString& name : names) {
    if (name.endsWith(QLatin1Char('/'))) {
      ASSERT_TRUE(QDir(dir.path()).mkpath(name));
      continue;
    }
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name is also the content, so no file is empty. The data reaches the disk when `file` is
    // destroyed at the end of this turn of the loop.
    file.write(name.toUtf8());
  }
}

// Keeps the order of the rows, so comparing the result checks sorting and filtering at once.
QStringList shownNames(const FileDialogModel& model) {
  QStringList names;
  for (int row = 0; row < model.rowCount(); ++row) names << model.nameAt(row);
  return names;
}

// Drops the folder part, which differs on each run because the folder is a temporary one. The
// order of the paths is kept.
QStringList fileNames(const QStringList& paths) {
  QStringList names;
  for (const QString& path : paths) names << QFileInfo(path).fileName();
  return names;
}

TEST(FileDialogModel, ListsFoldersFirstInNaturalOrderAndFiltersOnlyFiles) {
  QTemporaryDir dir;
  // Each name is here for a rule: capitals against small letters, 9 against 10, a leading dot, and
  // a folder whose name looks like an image.
  makeEntries(dir, {"b.txt", "A.txt", "scan-10.pdf", "scan-9.pdf", ".hidden", "photos/", "Archive.png/", "c.PNG"});
  FileDialogModel model;
  model.setFolder(dir.path());
  // Letter case does not matter to the order, so A.txt comes before b.txt. Numbers compare by
  // value, so scan-9 comes before scan-10, although "1" sorts before "9" as text. The dot file is
  // left out.
  EXPECT_EQ(shownNames(model), (QStringList{"Archive.png", "photos", "A.txt", "b.txt", "c.PNG", "scan-9.pdf",
                                            "scan-10.pdf"}));
  model.setPatterns({"*.png", "*.PNG"});
  EXPECT_EQ(shownNames(model), (QStringList{"Archive.png", "photos", "c.PNG"})) << "every folder shows";
  // An empty list lifts the filter. b.txt has to be listed again for the check below that a file
  // cannot be entered.
  model.setPatterns({});

  // Up from a folder lands on it in its parent.
  ASSERT_TRUE(model.enter(model.rowOfName("photos")));
  EXPECT_EQ(model.folder(), QDir(dir.filePath("photos")).absolutePath());
  // The folder is empty, and no row stands for the parent, so the count is really zero.
  EXPECT_EQ(model.rowCount(), 0);
  ASSERT_TRUE(model.goUp());
  EXPECT_EQ(model.nameAt(model.currentIndex()), QStringLiteral("photos"));
  EXPECT_FALSE(model.enter(model.rowOfName("b.txt"))) << "a file is no folder";

  // A folder that cannot be read leaves an empty list and a flag, not the rows of the folder shown
  // before.
  model.setFolder(dir.filePath("missing"));
  EXPECT_FALSE(model.folderReadable());
  EXPECT_EQ(model.rowCount(), 0);
}

TEST(FileDialogModel, ClicksAndKeysSelectAsDesktopListsDo) {
  QTemporaryDir dir;
  makeEntries(dir, {"docs/", "a.txt", "b.txt", "c.txt", "d.txt"});
  FileDialogModel model;
  model.setFolder(dir.path());
  model.setMultipleSelection(true);
  // Asks the model anew at each call. The paths come in row order, not in the order of the clicks,
  // as the Ctrl+Shift step below shows.
  const auto selected = [&] { return fileNames(model.selectedPaths()); };
  // Row numbers hold as long as the folder is not listed again. Here docs is row 0, a.txt 1, b.txt
  // 2, c.txt 3 and d.txt 4.
  const int a = model.rowOfName("a.txt");
  const int c = model.rowOfName("c.txt");
  const int d = model.rowOfName("d.txt");

  model.press(a, 0);
  EXPECT_EQ(selected(), QStringList{"a.txt"});
  model.press(c, Qt::ControlModifier);
  EXPECT_EQ(selected(), (QStringList{"a.txt", "c.txt"}));
  // The Ctrl click on c.txt moved the start of the range to row 3, so Shift on row 4 gives rows 3
  // to 4 and drops a.txt, which was selected before.
  model.press(d, Qt::ShiftModifier);
  EXPECT_EQ(selected(), (QStringList{"c.txt", "d.txt"})) << "Shift takes the range from the last click";
  // The range now runs upwards, to row 1, and is joined to c.txt and d.txt instead of taking their
  // place.
  model.press(a, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(selected(), (QStringList{"a.txt", "b.txt", "c.txt", "d.txt"})) << "Ctrl+Shift adds the range";
  model.press(c, Qt::ControlModifier);
  EXPECT_EQ(selected(), (QStringList{"a.txt", "b.txt", "d.txt"})) << "Ctrl takes one out";
  model.press(model.rowOfName("docs"), 0);
  EXPECT_TRUE(selected().isEmpty()) << "a folder is never chosen";
  // The folder in row 0 is passed over, so only the four files come back.
  model.selectAll();
  EXPECT_EQ(selected(), (QStringList{"a.txt", "b.txt", "c.txt", "d.txt"}));

  // The keyboard: Down selects the next row alone, Shift+Down grows the range, Ctrl+Down only
  // moves, Space adds the current row.
  model.press(a, 0);
  // The press left the current row at 1, so one step down is row 2, b.txt.
  model.moveCurrent(1, 0);
  EXPECT_EQ(selected(), QStringList{"b.txt"});
  model.moveCurrent(1, Qt::ShiftModifier);
  EXPECT_EQ(selected(), (QStringList{"b.txt", "c.txt"}));
  // Moves to row 4 without touching b.txt and c.txt. The toggle that follows then adds d.txt to
  // them.
  model.moveCurrent(1, Qt::ControlModifier);
  EXPECT_EQ(model.currentIndex(), d);
  model.toggleCurrent();
  EXPECT_EQ(selected(), (QStringList{"b.txt", "c.txt", "d.txt"}));
  // A step past the first row stops there: 4 - 100 gives row 0, so a large negative step serves as
  // Home.
  model.moveCurrent(-100, 0);
  EXPECT_EQ(model.currentIndex(), 0) << "Home";

  // Where one file is chosen, every selection holds one.
  model.setMultipleSelection(false);
  // The plain move just before ended on docs, and a folder does not count as chosen, so single
  // choice starts with no file.
  EXPECT_TRUE(selected().isEmpty());
  // Ctrl and Shift act as plain clicks now: each press takes the place of the one before.
  // Selecting all does not widen the choice either, so the last press, d.txt, stays.
  model.press(a, 0);
  model.press(c, Qt::ControlModifier);
  model.press(d, Qt::ShiftModifier);
  model.selectAll();
  EXPECT_EQ(selected(), QStringList{"d.txt"});
}

TEST(FileDialogModel, ATypedNameLeadsToAFileOrAFolder) {
  QTemporaryDir dir;
  makeEntries(dir, {"docs/", "report.pdf"});
  FileDialogModel model;
  model.setFolder(dir.path());
  // resolveName answers with a map. Its status tells the cases apart, while path, exists and
  // folderName describe where the name leads.
  const auto status = [&](const QString& typed) { return model.resolveName(typed).value("status").toString(); };
  const auto path = [&](const QString& typed) { return model.resolveName(typed).value("path").toString(); };
  EXPECT_EQ(status("  "), "empty");
  EXPECT_EQ(status("docs"), "folder");
  // The slash at the end makes this a folder's name, so it is not taken as a new file called
  // "missing".
  EXPECT_EQ(status("missing/"), "noFolder");
  EXPECT_EQ(status("missing/copy.pdf"), "noFolder");
  // A file need not exist to be a valid answer, since a save dialog mostly names new ones. Only
  // its folder has to be there; "exists" tells the two cases apart.
  EXPECT_EQ(status("copy.pdf"), "file");
  EXPECT_EQ(path("copy.pdf"), dir.filePath("copy.pdf"));
  EXPECT_FALSE(model.resolveName("copy.pdf").value("exists").toBool());
  EXPECT_TRUE(model.resolveName("report.pdf").value("exists").toBool());
  EXPECT_EQ(path("docs/../docs/copy.pdf"), dir.filePath("docs/copy.pdf")) << "a path from the shown folder";
  EXPECT_EQ(model.resolveName("docs/copy.pdf").value("folderName").toString(), "docs");
  EXPECT_EQ(path("~/x.pdf"), QDir::home().filePath("x.pdf"));
  // The largest size still given in bytes, one below 1024.
  EXPECT_EQ(FileDialogModel::sizeText(1023), "1023 B");
  // 3 * 1048576 + 524288 = 3670016 bytes, and 3670016 / 1048576 = 3.5.
  EXPECT_EQ(FileDialogModel::sizeText(3 * 1024 * 1024 + 512 * 1024), "3.5 MiB");
}

// The dialog over a window, through the platform's file dialogs as the application opens it.
class FileDialogQml : public QmlFixture {
 protected:
  void SetUp() override {
    QmlFixture::SetUp();
    setAnimationsDisabled(true);
    scene = load("Item { width: 900; height: 700\n"
                 "  VelmoButton { objectName: 'opener'; text: 'Save a copy' } }");
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // `scene` and `opener` unchecked.
    ASSERT_NE(scene, nullptr);
    opener = child(scene, "opener");
    // Gives the focus a known place before any dialog opens, which the tests later expect it to
    // return to.
    opener->forceActiveFocus();
    // The working folder belongs to the whole process, so it is kept here and put back in
    // TearDown.
    working = QDir::currentPath();
    // Dialogs open in the working folder at first.
    QDir::setCurrent(dir.path());
  }
  void TearDown() override {
    // `dir` is removed when the fixture is destroyed, which is after TearDown. The process has to
    // be out of that folder by then, as some platforms refuse to remove a working folder.
    QDir::setCurrent(working);
    QmlFixture::TearDown();
  }

  QObject* dialog() { return dialogs.openDialog(); }
  // Looked up at each call because every dialog has its own model. Null when no dialog is open, so
  // a pointer must not be kept from one dialog to the next.
  FileDialogModel* model() { return dialog() ? dialog()->property("model").value<FileDialogModel*>() : nullptr; }
  QQuickItem* part(const char* name) { return child(window().contentItem(), name); }
  // False both for a part that does not exist and for one that is hidden.
  bool shows(const char* name) {
    QQuickItem* item = part(name);
    return item && item->isVisible();
  }
  // Finds a row by its file name among the items the list has created. A list view creates items
  // only around the visible part and needs events to do so, hence null at first and for rows far
  // away; tests wait with processUntil.
  QQuickItem* row(const QString& name) {
    QQuickItem* list = part("file-dialog-list");
    auto* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content) return nullptr;
    // The content item can hold children other than rows, so the object name is checked as well as
    // the file name.
    for (QQuickItem* item : content->childItems()) {
      if (item->objectName() == QLatin1String("file-dialog-row") && item->property("name").toString() == name)
        return item;
    }
    return nullptr;
  }
  // Scene coordinates are those of the window, which is what the mouse events need.
  QPoint centre(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }
  void click(QQuickItem* item, Qt::KeyboardModifiers modifiers = {}) {
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(&window(), Qt::LeftButton, modifiers, centre(item));
    drainEvents();
  }
  void doubleClick(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    QTest::mouseDClick(&window(), Qt::LeftButton, {}, centre(item));
    drainEvents();
  }
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(&window(), key, modifiers);
    drainEvents();
  }
  // Sends each UTF-16 unit as the text of a key event with an unknown key code, so the result does
  // not depend on a keyboard layout. Shortcuts need key() instead.
  void type(const QString& text) {
    for (const QChar unit : text) QTest::sendKeyEvent(QTest::Click, &window(), Qt::Key_unknown, QString(unit), Qt::NoModifier);
    drainEvents();
  }
  // Needs an open dialog with a name field; there is no null check.
  QString nameText() { return part("file-dialog-name")->property("text").toString(); }

  QTemporaryDir dir;
  QString working;
  QQuickItem* scene = nullptr;
  QQuickItem* opener = nullptr;
  // The window is asked for through a function, when the dialogs need it, not while the fixture is
  // being constructed.
  platform::QuickFileDialogs dialogs{[this] { return &window(); }};
};

TEST_F(FileDialogQml, TheOpenDialogChoosesSeveralFilesWithTheMouseAndTheKeyboard) {
  makeEntries(dir, {"docs/", "a.txt", "b.txt", "c.txt"});
  // The task starts running at the call, so the dialog is open before anything awaits it. The
  // answer is collected further down, after the user's steps.
  QCoro::Task<std::optional<QStringList>> picking = dialogs.openFiles({});
  ASSERT_NE(dialog(), nullptr);
  ASSERT_TRUE(processUntil([&] { return row("c.txt") != nullptr; }));
  EXPECT_TRUE(part("file-dialog-list")->hasActiveFocus()) << "the list takes the keyboard";
  EXPECT_NE(findAccessible(&window(), QAccessible::Dialog, QStringLiteral("Choose files")), nullptr);

  click(row("a.txt"));
  click(row("c.txt"), Qt::ControlModifier);
  EXPECT_EQ(fileNames(model()->selectedPaths()), (QStringList{"a.txt", "c.txt"}));
  QAccessibleInterface* chosen = findAccessible(&window(), QAccessible::ListItem, QStringLiteral("c.txt"));
  ASSERT_NE(chosen, nullptr);
  EXPECT_TRUE(chosen->state().selected);
  // The range starts at c.txt, the last row clicked, and runs up to b.txt; a.txt drops out.
  click(row("b.txt"), Qt::ShiftModifier);
  EXPECT_EQ(fileNames(model()->selectedPaths()), (QStringList{"b.txt", "c.txt"}));
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(fileNames(model()->selectedPaths()), (QStringList{"a.txt", "b.txt", "c.txt"}));
  EXPECT_TRUE(expectAccessibleTree(&window(), QStringLiteral("open dialog")));

  click(part("file-dialog-accept"));
  // A task can only be moved, and its answer is taken once.
  const std::optional<QStringList> picked = await(std::move(picking));
  ASSERT_TRUE(picked);
  EXPECT_EQ(*picked, (QStringList{dir.filePath("a.txt"), dir.filePath("b.txt"), dir.filePath("c.txt")}));
  // Runs the pending deferred deletes. The check that the dialog is gone depends on it, and so
  // does finding the parts of the next dialog rather than those of this one.
  deleteDeferred();
  EXPECT_EQ(dialog(), nullptr) << "an answered dialog goes";
  EXPECT_TRUE(opener->hasActiveFocus()) << "the focus goes back to where it was";

  // Return on a folder opens it; Return on a file takes it; the next dialog opens where this
  // one ended; Escape answers nothing.
  QCoro::Task<std::optional<QStringList>> second = dialogs.openFiles({});
  ASSERT_TRUE(processUntil([&] { return row("docs") != nullptr; }));
  // The first row is current from the start, so Return opens docs without an arrow key.
  EXPECT_EQ(model()->nameAt(model()->currentIndex()), QStringLiteral("docs"));
  key(Qt::Key_Return);
  EXPECT_EQ(model()->folder(), QDir(dir.filePath("docs")).absolutePath());
  key(Qt::Key_Escape);
  EXPECT_EQ(await(std::move(second)), std::nullopt);
  deleteDeferred();
  QCoro::Task<std::optional<QStringList>> third = dialogs.openFiles({});
  EXPECT_EQ(model()->folder(), QDir(dir.filePath("docs")).absolutePath());
  // Going up makes docs, row 0, the current row again. Two steps down then pass a.txt and end on
  // b.txt.
  key(Qt::Key_Backspace);
  ASSERT_TRUE(processUntil([&] { return row("b.txt") != nullptr; }));
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_EQ(await(std::move(third)), QStringList{dir.filePath("b.txt")});
  deleteDeferred();
}

TEST_F(FileDialogQml, TheSaveDialogWritesWhereTheUserSaysAndAsksBeforeReplacing) {
  makeEntries(dir, {"docs/", "report.pdf"});
  // A new name typed over the proposed one, Return saves: the focus starts in the name field
  // with the name before its extension selected.
  QCoro::Task<std::optional<QString>> saving = dialogs.saveFile(QStringLiteral("report.pdf"));
  ASSERT_NE(dialog(), nullptr);
  QQuickItem* field = part("file-dialog-name");
  ASSERT_TRUE(processUntil([&] { return field->hasActiveFocus(); }));
  // The extension stays out of the selection, so typing "copy2" over "report" leaves "copy2.pdf".
  EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("report"));
  type(QStringLiteral("copy2"));
  EXPECT_EQ(nameText(), QStringLiteral("copy2.pdf"));
  key(Qt::Key_Return);
  EXPECT_EQ(await(std::move(saving)), dir.filePath("copy2.pdf"));
  deleteDeferred();
  EXPECT_TRUE(opener->hasActiveFocus());

  // Opening a folder keeps the typed name; the copy goes there.
  saving = dialogs.saveFile(QStringLiteral("report.pdf"));
  // The earlier field went with its dialog, so it has to be looked up again.
  field = part("file-dialog-name");
  ASSERT_TRUE(processUntil([&] { return row("docs") != nullptr && field->hasActiveFocus(); }));
  // Selects the whole text, extension included, unlike the selection at the start. Otherwise
  // typing "notes.pdf" would give "notes.pdf.pdf".
  key(Qt::Key_A, Qt::ControlModifier);
  type(QStringLiteral("notes.pdf"));
  doubleClick(row("docs"));
  EXPECT_EQ(model()->folder(), QDir(dir.filePath("docs")).absolutePath());
  EXPECT_EQ(nameText(), QStringLiteral("notes.pdf"));
  click(part("file-dialog-accept"));
  EXPECT_EQ(await(std::move(saving)), dir.filePath("docs/notes.pdf"));
  deleteDeferred();

  // A folder that does not exist is said so; a name that is there is replaced only after the
  // user agrees, and "Cancel" there leaves the dialog open with nothing chosen.
  saving = dialogs.saveFile(QStringLiteral("report.pdf"));
  field = part("file-dialog-name");
  ASSERT_TRUE(processUntil([&] { return field->hasActiveFocus(); }));
  EXPECT_EQ(model()->folder(), QDir(dir.filePath("docs")).absolutePath()) << "where the last one ended";
  key(Qt::Key_A, Qt::ControlModifier);
  // Taken from docs, the folder shown, this leads to "missing" beside docs, which was not created.
  type(QStringLiteral("../missing/report.pdf"));
  key(Qt::Key_Return);
  EXPECT_TRUE(shows("file-dialog-error"));
  EXPECT_EQ(part("file-dialog-error")->property("text").toString(), QStringLiteral("Folder not found"));
  key(Qt::Key_A, Qt::ControlModifier);
  // From docs this is the report.pdf made at the start of the test, so the name exists and the
  // question comes up.
  type(QStringLiteral("../report.pdf"));
  key(Qt::Key_Return);
  ASSERT_TRUE(processUntil([&] { return shows("alert-dialog-confirm"); }));
  EXPECT_NE(findAccessible(&window(), QAccessible::Dialog, QStringLiteral("Replace “report.pdf”?")), nullptr)
      << dumpAccessibleTree(&window()).toStdString();
  click(part("alert-dialog-cancel"));
  ASSERT_TRUE(processUntil([&] { return !shows("alert-dialog-confirm"); }));
  // The task must still be waiting: an answer here, even an empty one, would have ended the save.
  EXPECT_FALSE(saving.isReady()) << "Cancel chose nothing";
  EXPECT_TRUE(shows("file-dialog-name"));
  EXPECT_TRUE(part("file-dialog-name")->hasActiveFocus()) << "back to the name";
  // The typed name is still in the field, so Return alone brings the same question back.
  key(Qt::Key_Return);
  ASSERT_TRUE(processUntil([&] { return shows("alert-dialog-confirm"); }));
  click(part("alert-dialog-confirm"));
  EXPECT_EQ(await(std::move(saving)), dir.filePath("report.pdf"));
  deleteDeferred();
}

// A screen reader meets the rows in view only: a row scrolled out of the list is not reported as
// shown (at a place under the dialog's buttons, where a press would land outside the list).
TEST_F(FileDialogQml, RowsOutOfViewAreNotShown) {
  QStringList names;
  // Two digits with a leading zero: scan-00.pdf to scan-59.pdf, far more rows than the list can
  // show.
  for (int i = 0; i < 60; ++i) names << QStringLiteral("scan-%1.pdf").arg(i, 2, 10, QLatin1Char('0'));
  makeEntries(dir, names);
  QCoro::Task<std::optional<QStringList>> picking = dialogs.openFiles({});
  ASSERT_TRUE(processUntil([&] { return row("scan-00.pdf") != nullptr; }));
  QQuickItem* list = part("file-dialog-list");
  const QRectF listBox = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
  int shown = 0;
  for (QAccessibleInterface* node : shownAccessibleNodes(&window())) {
    if (node->role() != QAccessible::ListItem) continue;
    ++shown;
    const QRect box = node->rect();
    // Accessible rectangles are in screen coordinates, while `listBox` is in the window's, so the
    // corner is converted before they are compared.
    const QPoint topLeft = window().mapFromGlobal(box.topLeft());
    // Overlap is enough, because a row cut by the edge of the list is still partly in view.
    EXPECT_TRUE(QRectF(topLeft, box.size()).intersects(listBox)) << node->text(QAccessible::Name).toStdString();
  }
  // Without a lower bound the test would pass with no rows reported at all, since the loop would
  // then check nothing.
  EXPECT_GT(shown, 3);
  EXPECT_LT(shown, 30) << "only the rows in view";
  EXPECT_EQ(findAccessible(&window(), QAccessible::ListItem, QStringLiteral("scan-59.pdf")), nullptr);
  // End goes there, and the row shows.
  key(Qt::Key_End);
  EXPECT_TRUE(processUntil([&] {
    return findAccessible(&window(), QAccessible::ListItem, QStringLiteral("scan-59.pdf")) != nullptr;
  }));
  EXPECT_EQ(findAccessible(&window(), QAccessible::ListItem, QStringLiteral("scan-00.pdf")), nullptr);
  key(Qt::Key_Escape);
  // Lets the task finish before the fixture is taken down; the answer itself does not matter here.
  await(std::move(picking));
  deleteDeferred();
}

TEST_F(FileDialogQml, TheDialogReadsInTheApplicationsLanguage) {
  // Set before the dialog opens, so its texts are made in Russian from the start.
  setRussian(true);
  makeEntries(dir, {"папка/", "отчёт.pdf"});
  QCoro::Task<std::optional<QString>> saving = dialogs.saveFile(QStringLiteral("отчёт.pdf"));
  ASSERT_TRUE(processUntil([&] { return row(QStringLiteral("папка")) != nullptr; }));
  // Pairs of role and name, covering the dialog itself, its controls and one row. The row's name
  // is the folder's own and is not translated.
  const QList<std::pair<QAccessible::Role, QString>> expected{
      {QAccessible::Dialog, QStringLiteral("Сохранить копию")},   {QAccessible::Button, QStringLiteral("Родительская папка")},
      {QAccessible::List, QStringLiteral("Файлы")},              {QAccessible::EditableText, QStringLiteral("Имя файла")},
      {QAccessible::Button, QStringLiteral("Сохранить")},         {QAccessible::Button, QStringLiteral("Отмена")},
      {QAccessible::ListItem, QStringLiteral("папка")}};
  for (const auto& [role, name] : expected)
    EXPECT_NE(findAccessible(&window(), role, name), nullptr) << name.toStdString() << "\n"
                                                              << dumpAccessibleTree(&window()).toStdString();
  // The description tells a folder from a file to someone who cannot see the row, and it is
  // translated, unlike the name.
  EXPECT_EQ(findAccessible(&window(), QAccessible::ListItem, QStringLiteral("папка"))->text(QAccessible::Description),
            QStringLiteral("Папка"));
  EXPECT_TRUE(expectAccessibleTree(&window(), QStringLiteral("save dialog in Russian")));
  key(Qt::Key_Escape);
  EXPECT_EQ(await(std::move(saving)), std::nullopt);
  deleteDeferred();
}

}  // namespace
}  // namespace velmo::test
