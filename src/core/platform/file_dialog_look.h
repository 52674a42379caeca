#pragma once

#include <QPalette>
#include <QString>

#include <optional>

class QObject;

namespace velmo::platform {

// What a file dialog and its parts are called, in the application's language. The toolkit's own
// dialog has no title, leaves its frame, its parent-folder button, its folder bar, its list and
// rows, its type filter and its file-name field without a name for assistive technologies, and
// labels its buttons and fields in English whatever the application's language.
struct FileDialogTexts {
  QString openTitle = QStringLiteral("Choose files");
  QString saveTitle = QStringLiteral("Save a copy");
  QString parentFolder = QStringLiteral("Parent folder");
  QString folder = QStringLiteral("Folder");
  QString files = QStringLiteral("Files");
  QString fileType = QStringLiteral("File type");
  // The type filter's one choice when the dialog offers any file ("All files (*)").
  QString allFiles = QStringLiteral("All files");
  QString fileName = QStringLiteral("File name");
  QString open = QStringLiteral("Open");
  QString save = QStringLiteral("Save");
  QString cancel = QStringLiteral("Cancel");
};

// How a file dialog reads and looks in the window it shows over.
struct FileDialogLook {
  FileDialogTexts texts{};
  // The colours of the dialog and its controls (the toolkit's own light ones when none, whatever
  // the application's theme).
  std::optional<QPalette> palette{};
};

// Opens `dialog` (a QtQuick.Dialogs FileDialog whose parent is the window it shows over), labels
// and names the parts of the dialog it shows from the look's texts, names each row of its file
// list after the file it shows, the rows made later included (a folder opened, the list
// scrolled), and colours it with the look's palette. The dialog's title names its frame; set it
// before.
void openFileDialogWithLook(QObject* dialog, const FileDialogLook& look);

}  // namespace velmo::platform
