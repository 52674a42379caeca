#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace velmo::controls {

// What the file dialog shows of one folder and what the user picked in it: the folder's
// sub-folders first, then its files (only those matching `patterns` when any are given), each
// group in the locale's order, ignoring case; hidden entries are left out.
//
// Files can be selected, folders only opened. A click selects one file, Ctrl adds or removes one,
// Shift takes the range from the last plain or Ctrl click; the keyboard does the same from the
// current row. Where the dialog chooses one file (`multipleSelection` false) every selection
// holds at most one.
class FileDialogModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  // The shown folder, absolute and clean (the home folder when none was given).
  Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
  Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
  // False when the folder cannot be listed (no access).
  Q_PROPERTY(bool folderReadable READ folderReadable NOTIFY folderChanged)
  // Name patterns of the files shown ("*.png"); empty: every file.
  Q_PROPERTY(QStringList patterns READ patterns WRITE setPatterns NOTIFY patternsChanged)
  Q_PROPERTY(bool multipleSelection READ multipleSelection WRITE setMultipleSelection NOTIFY multipleSelectionChanged)
  Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)

 public:
  enum Role { NameRole = Qt::UserRole + 1, PathRole, IsFolderRole, SizeTextRole, SelectedRole };

  explicit FileDialogModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QString folder() const { return _folder; }
  void setFolder(const QString& folder);
  bool canGoUp() const;
  bool folderReadable() const { return _readable; }
  QStringList patterns() const { return _patterns; }
  void setPatterns(const QStringList& patterns);
  bool multipleSelection() const { return _multiple; }
  void setMultipleSelection(bool multiple);
  int currentIndex() const { return _current; }
  void setCurrentIndex(int row);
  int selectedCount() const;

  // Lists the folder again (a file saved or removed meanwhile).
  Q_INVOKABLE void refresh();
  // Shows the parent folder with the folder just left as the current row; false at the root.
  Q_INVOKABLE bool goUp();
  // Opens the folder of `row`; false for a file or a row outside the list.
  Q_INVOKABLE bool enter(int row);
  // A click on `row` with the keyboard modifiers held (Qt::KeyboardModifiers as an int).
  Q_INVOKABLE void press(int row, int modifiers);
  // Up, Down, Page Up/Down, Home and End: moves the current row by `delta` (clamped to the list),
  // selecting as a click there would; with Shift the range grows, with Ctrl only the current row
  // moves.
  Q_INVOKABLE void moveCurrent(int delta, int modifiers);
  // Space: adds or removes the current file (selects it alone where one file is chosen).
  Q_INVOKABLE void toggleCurrent();
  // Ctrl+A: every file of the folder, where several may be chosen.
  Q_INVOKABLE void selectAll();
  Q_INVOKABLE void clearSelection();
  // The selected files' paths, in the list's order.
  Q_INVOKABLE QStringList selectedPaths() const;
  Q_INVOKABLE bool isFolderAt(int row) const;
  Q_INVOKABLE bool isSelectedAt(int row) const;
  Q_INVOKABLE QString nameAt(int row) const;
  Q_INVOKABLE int rowOfName(const QString& name) const;

  // Where a name typed into the save dialog leads, taken from the shown folder ("~/" is the home
  // folder; a name with slashes is a path):
  //   {status: "empty"}                      nothing but blanks
  //   {status: "folder", path}              an existing folder: the dialog opens it
  //   {status: "noFolder", path}            the folder it names does not exist
  //   {status: "file", path, name, exists, folderName}
  //                                         the file to write; `exists` when one is there already
  Q_INVOKABLE QVariantMap resolveName(const QString& typed) const;

  // "12 B", "3.4 KiB", "1.2 MiB", "2.0 GiB".
  static QString sizeText(qint64 bytes);

 signals:
  void folderChanged();
  void patternsChanged();
  void multipleSelectionChanged();
  void currentIndexChanged();
  void selectionChanged();

 private:
  struct Entry {
    QString name;
    QString path;
    bool folder = false;
    qint64 size = 0;
    bool selected = false;
  };

  void list(const QString& folder, const QString& currentName = {});
  // Selects the files of rows [from, to] (either order); `keep` keeps what is selected already.
  void selectRange(int from, int to, bool keep);
  void selectOnly(int row);
  void toggle(int row);
  void emitSelection(int from = 0, int to = -1);

  QString _folder;
  bool _readable = true;
  QStringList _patterns;
  bool _multiple = false;
  int _current = -1;
  // Where a Shift range starts.
  int _anchor = -1;
  std::vector<Entry> _entries;
};

}  // namespace velmo::controls
