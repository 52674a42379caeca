#include "core/platform/quick_file_dialogs.h"
#include "support/accessibility_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

namespace velmo::platform {
namespace {

TEST(QuickFileDialogs, NameFiltersComeFromExtensionsElseFromMimeTypes) {
  const QStringList filters = QuickFileDialogs::nameFilters(
      {FileTypeGroup{{}, {QStringLiteral("audio/*")}, {}, {QStringLiteral("mp3"), QStringLiteral("wav")}},
       FileTypeGroup{QStringLiteral("Documents"), {QStringLiteral("application/pdf")}, {}, {}}, FileTypeGroup{}});
  ASSERT_EQ(filters.size(), 2) << "a group without types filters nothing";
  EXPECT_EQ(filters[0], QStringLiteral("*.mp3 *.MP3 *.wav *.WAV"));
  EXPECT_EQ(filters[1], QStringLiteral("Documents (*.pdf)"));
}

class QuickFileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.setOutputWarningsToStandardError(false);
    QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
      for (const QQmlError& warning : list) warnings << warning.toString();
    });
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nWindow { width: 900; height: 700 }\n", QUrl(QStringLiteral("qrc:/test/Window.qml")));
    window.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
  }
  void TearDown() override {
    window.reset();
    test::deleteDeferred();
    test::drainEvents();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
  }

  // What a user's click in the window's dialog popup chooses.
  void chooseInPopup(const QUrl& file) {
    QObject* popup = nullptr;
    for (QObject* child : window->findChildren<QObject*>()) {
      if (child->inherits("QQuickFileDialogImpl")) popup = child;
    }
    ASSERT_NE(popup, nullptr) << "the dialog shows in the window";
    popup->setProperty("selectedFile", file);
  }

  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QStringList warnings;
  QuickFileDialogs dialogs{[this] { return window.get(); }};
};

TEST_F(QuickFileDialogsTest, AnOpenDialogAnswersWhenAcceptedAndNothingWhenRejected) {
  QCoro::Task<std::optional<QStringList>> picking = dialogs.openFiles(
      {FileTypeGroup{{}, {QStringLiteral("image/*")}, {}, {QStringLiteral("png")}}});
  QObject* dialog = dialogs.openDialog();
  ASSERT_NE(dialog, nullptr) << "the call returned at once with its dialog open";
  EXPECT_EQ(dialog->property("fileMode").toInt(), 1) << "several files";
  EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{QStringLiteral("*.png *.PNG")});
  QTemporaryDir folder;
  const QString chosen = folder.filePath(QStringLiteral("picked.png"));
  QFile file(chosen);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  chooseInPopup(QUrl::fromLocalFile(chosen));
  QMetaObject::invokeMethod(dialog, "accept");
  EXPECT_EQ(test::await(std::move(picking)), QStringList{chosen});

  QCoro::Task<std::optional<QStringList>> cancelled = dialogs.openFiles({});
  ASSERT_NE(dialogs.openDialog(), nullptr);
  QMetaObject::invokeMethod(dialogs.openDialog(), "reject");
  EXPECT_EQ(test::await(std::move(cancelled)), std::nullopt);
}

TEST_F(QuickFileDialogsTest, TheSaveDialogProposesTheNameAndAnswersItsPlace) {
  QCoro::Task<std::optional<QString>> saving = dialogs.saveFile(QStringLiteral("report.pdf"));
  QObject* dialog = dialogs.openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->property("fileMode").toInt(), 2);
  EXPECT_EQ(dialog->property("selectedFile").toUrl().fileName(), QStringLiteral("report.pdf"));
  QMetaObject::invokeMethod(dialog, "accept");
  const std::optional<QString> place = test::await(std::move(saving));
  ASSERT_TRUE(place);
  EXPECT_TRUE(place->endsWith(QStringLiteral("/report.pdf")));

  // A window that closes under an open dialog ends it unanswered.
  QCoro::Task<std::optional<QString>> orphaned = dialogs.saveFile(QStringLiteral("x.txt"));
  window.reset();
  EXPECT_EQ(test::await(std::move(orphaned)), std::nullopt);
}

// The toolkit's dialog names none of its parts; a screen-reader user must still know where the
// dialog is and what each control and row is, in the application's language.
TEST_F(QuickFileDialogsTest, TheDialogAndItsPartsCarryNamesInTheApplicationsLanguage) {
  const FileDialogTexts russian{.openTitle = QStringLiteral("Выбрать файлы"),
                                .saveTitle = QStringLiteral("Сохранить копию"),
                                .parentFolder = QStringLiteral("Родительская папка"),
                                .folder = QStringLiteral("Папка"),
                                .files = QStringLiteral("Файлы"),
                                .fileType = QStringLiteral("Тип файлов"),
                                .allFiles = QStringLiteral("Все файлы"),
                                .fileName = QStringLiteral("Имя файла"),
                                .open = QStringLiteral("Открыть"),
                                .save = QStringLiteral("Сохранить"),
                                .cancel = QStringLiteral("Отмена")};
  QQmlEngine* askedFor = nullptr;
  QuickFileDialogs localized([this] { return window.get(); }, [&](QQmlEngine* engine) {
    askedFor = engine;
    return FileDialogLook{.texts = russian};
  });
  QTemporaryDir folder;
  // More files than the list shows at once, so that its scroll bar shows as well.
  QStringList names{QStringLiteral("notes.txt"), QStringLiteral("photo.png")};
  for (int i = 0; i < 40; ++i) names << QStringLiteral("scan-%1.pdf").arg(i, 2, 10, QLatin1Char('0'));
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const auto named = [this](QAccessible::Role role, const QString& name) {
    return test::findAccessible(window.get(), role, name) != nullptr;
  };
  // The texts the dialog shows on its labels and buttons.
  const auto shown = [this] {
    QStringList texts;
    for (QObject* impl : window->children()) {
      if (!impl->inherits("QQuickFileDialogImpl") || !impl->property("visible").toBool()) continue;
      for (QQuickItem* item : impl->findChildren<QQuickItem*>()) {
        if ((item->inherits("QQuickLabel") || item->inherits("QQuickAbstractButton")) && item->isVisible())
          texts << item->property("text").toString();
      }
    }
    return texts;
  };

  // The dialog opens in the working folder, here one called like the accept button: the path bar
  // keeps the folder's name while the button reads in the application's language.
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Open")));
  const QString working = QDir::currentPath();
  QDir::setCurrent(folder.filePath(QStringLiteral("Open")));
  QCoro::Task<std::optional<QStringList>> picking = localized.openFiles({});
  QDir::setCurrent(working);
  EXPECT_EQ(askedFor, &engine) << "the texts come from the window's engine";
  for (const QString& text : {russian.openTitle, russian.fileType, russian.open, russian.cancel})
    EXPECT_TRUE(shown().contains(text)) << text.toStdString() << " in " << shown().join(", ").toStdString();
  EXPECT_TRUE(shown().contains(QStringLiteral("Open"))) << "the folder's name: " << shown().join(", ").toStdString();
  for (const char* english : {"Filter", "Cancel"}) EXPECT_FALSE(shown().contains(QLatin1String(english)));
  // Rows made after the dialog opened are named too: those of another folder.
  localized.openDialog()->setProperty("currentFolder", QUrl::fromLocalFile(folder.path()));
  EXPECT_TRUE(test::processUntil([&] { return named(QAccessible::ListItem, QStringLiteral("photo.png")); }, 3000))
      << test::dumpAccessibleTree(window.get()).toStdString();
  EXPECT_TRUE(named(QAccessible::ListItem, QStringLiteral("notes.txt")));
  EXPECT_TRUE(named(QAccessible::Dialog, russian.openTitle));
  EXPECT_TRUE(named(QAccessible::Button, russian.parentFolder));
  EXPECT_TRUE(named(QAccessible::List, russian.files));
  EXPECT_TRUE(named(QAccessible::ScrollBar, russian.files)) << test::dumpAccessibleTree(window.get()).toStdString();
  EXPECT_TRUE(named(QAccessible::ComboBox, russian.fileType));
  EXPECT_EQ(localized.openDialog()->property("nameFilters").toStringList(), QStringList{QStringLiteral("Все файлы (*)")})
      << "a dialog for any file offers that in the application's language";
  QMetaObject::invokeMethod(localized.openDialog(), "reject");
  test::await(std::move(picking));

  QCoro::Task<std::optional<QString>> saving = localized.saveFile(QStringLiteral("report.pdf"));
  EXPECT_TRUE(named(QAccessible::Dialog, russian.saveTitle));
  EXPECT_TRUE(named(QAccessible::EditableText, russian.fileName));
  for (const QString& text : {russian.saveTitle, russian.fileName, russian.save, russian.cancel})
    EXPECT_TRUE(shown().contains(text)) << text.toStdString() << " in " << shown().join(", ").toStdString();
  QMetaObject::invokeMethod(localized.openDialog(), "reject");
  test::await(std::move(saving));
  // Both dialogs go now, their lists still holding rows drawn and named.
  test::deleteDeferred();
}

// The toolkit keeps each dialog it showed in the window until the window closes; an answered
// dialog must not stay there, hidden, with its list and rows.
TEST_F(QuickFileDialogsTest, AnsweredDialogsLeaveNothingInTheWindow) {
  const auto shownDialogs = [this] {
    int count = 0;
    for (QObject* child : window->children()) count += child->inherits("QQuickFileDialogImpl") ? 1 : 0;
    return count;
  };
  for (int round = 0; round < 3; ++round) {
    QCoro::Task<std::optional<QStringList>> picking = dialogs.openFiles({});
    ASSERT_EQ(shownDialogs(), 1);
    QMetaObject::invokeMethod(dialogs.openDialog(), "reject");
    test::await(std::move(picking));
    test::deleteDeferred();
    EXPECT_EQ(shownDialogs(), 0) << "after dialog " << round + 1;
  }
}

TEST(QuickFileDialogsWithoutWindow, FailsClearly) {
  QuickFileDialogs dialogs([] { return nullptr; });
  EXPECT_TRUE(test::failsWith<UnsupportedError>(dialogs.openFiles({})));
  EXPECT_TRUE(test::failsWith<UnsupportedError>(dialogs.saveFile(QStringLiteral("a"))));
}

}  // namespace
}  // namespace velmo::platform
