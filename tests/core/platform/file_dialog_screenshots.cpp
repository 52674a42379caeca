#include "core/platform/quick_file_dialogs.h"
#include "screenshot/picture_look.h"
#include "screenshot/render_qml.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

#include <optional>

Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

// Pictures of the file dialogs as the application shows them (its texts and its theme's colours)
// over a folder of a few files and a sub-folder: velmo_file_dialog_screenshots <folder>
// [open-files|save-copy].

using namespace velmo;
using namespace Qt::StringLiterals;

namespace {

struct Picture {
  QString name;
  bool save = false;
};

QList<Picture> allPictures() { return {{u"open-files"_s, false}, {u"save-copy"_s, true}}; }

// The same folder, names and dates on every run, so that pictures of two runs compare.
QString pictureFolder() {
  QDir folder(QDir::temp().filePath(u"velmo-file-dialog-pictures"_s));
  folder.removeRecursively();
  folder.mkpath(u"."_s);
  folder.mkpath(u"receipts"_s);
  const QDateTime modified(QDate(2024, 3, 1), QTime(12, 30), Qt::UTC);
  for (const QString& name : {u"meeting-agenda.txt"_s, u"quarterly-notes.txt"_s, u"receipt.pdf"_s}) {
    QFile file(folder.filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(1200, 'x'));
    file.close();
    // Dated once written: closing the written file would date it again.
    if (file.open(QIODevice::ReadWrite)) file.setFileTime(modified, QFileDevice::FileModificationTime);
  }
  return folder.path();
}

bool renderPicture(const Picture& picture, QSize size, bool dark, bool russian, const QDir& out, QTextStream& log) {
  QQmlEngine engine;
  engine.addImportPath(u"qrc:/"_s);
  engine.setOutputWarningsToStandardError(false);
  screenshot::applyPictureLook(engine, dark, russian);
  const QString folder = pictureFolder();
  std::optional<QCoro::Task<std::optional<QStringList>>> picking;
  std::optional<QCoro::Task<std::optional<QString>>> saving;
  std::unique_ptr<platform::QuickFileDialogs> dialogs;
  bool opened = false;
  // Dialogs open in the working folder: the save dialog proposes its name there.
  const QString working = QDir::currentPath();
  screenshot::setBeforeGrab([&](QQuickWindow& window) {
    QDir::setCurrent(folder);
    dialogs = std::make_unique<platform::QuickFileDialogs>([&window] { return &window; });
    if (picture.save) {
      saving.emplace(dialogs->saveFile(u"receipt-copy.pdf"_s));
    } else {
      picking.emplace(dialogs->openFiles({}));
      // Two of the files chosen, as a Ctrl+click does.
      if (QObject* model = dialogs->openDialog() ? dialogs->openDialog()->property("model").value<QObject*>() : nullptr) {
        QMetaObject::invokeMethod(model, "press", Q_ARG(int, 1), Q_ARG(int, 0));
        QMetaObject::invokeMethod(model, "press", Q_ARG(int, 3), Q_ARG(int, int(Qt::ControlModifier)));
      }
    }
    QDir::setCurrent(working);
    opened = dialogs->openDialog() != nullptr;
    velmo::test::processUntil([] { return false; }, 500);
  });
  const bool written = screenshot::renderPictureToFile(
      engine, QUrl::fromLocalFile(QStringLiteral(VELMO_FILE_DIALOG_SCENE)), size, {}, out,
      screenshot::pictureFileName(picture.name, size, dark, russian), log);
  screenshot::setBeforeGrab({});
  if (!opened) log << "no dialog opened over the window of " << picture.name << Qt::endl;
  // The window has gone, and the dialog with it: the tasks end unanswered.
  if (opened && picking) velmo::test::await(std::move(*picking));
  if (opened && saving) velmo::test::await(std::move(*saving));
  velmo::test::deleteDeferred();
  return written && opened;
}

}  // namespace

int main(int argc, char** argv) {
  return screenshot::runPictureTool(argc, argv, u"velmo_file_dialog_screenshots <output folder> [picture ...]"_s,
                                    allPictures(), &renderPicture);
}
