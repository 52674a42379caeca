/*
 * Lists one folder as a flat, sorted model and keeps the cursor, the selection and the Shift
 * anchor that mouse and keyboard act on. Every listing goes through list(), which rebuilds the
 * rows inside a model reset, drops the selection and the anchor, and only then emits the change
 * signals. Clicks and key moves first set the current row, then change the selected flags through
 * selectOnly, toggle or selectRange, which skip folders and respect single selection. Between
 * calls the current row is -1 or a valid row.
 */
#include "core/controls/file_dialog/file_dialog_model.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace velmo::controls {
namespace {

// Gives each folder one spelling, so that setFolder can compare by text: "/srv/data/../logs/"
// becomes "/srv/logs". A relative path is resolved against the process's working directory.
QString cleanFolder(const QString& folder) {
  if (folder.isEmpty()) return QDir::homePath();
  return QDir::cleanPath(QDir(folder).absolutePath());
}

}  // namespace

FileDialogModel::FileDialogModel(QObject* parent) : QAbstractListModel(parent) { list(QDir::homePath()); }

int FileDialogModel::rowCount(const QModelIndex& parent) const {
  // A flat list has no children, so a valid parent has zero rows.
  return parent.isValid() ? 0 : int(_entries.size());
}

QVariant FileDialogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= int(_entries.size())) return {};
  const Entry& entry = _entries[std::size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case NameRole:
      return entry.name;
    case PathRole:
      return entry.path;
    case IsFolderRole:
      return entry.folder;
    case SizeTextRole:
      return entry.folder ? QString() : sizeText(entry.size);
    case SelectedRole:
      return entry.selected;
    default:
      return {};
  }
}

QHash<int, QByteArray> FileDialogModel::roleNames() const {
  return {{NameRole, "name"},
          {PathRole, "path"},
          {IsFolderRole, "isFolder"},
          {SizeTextRole, "sizeText"},
          {SelectedRole, "selected"}};
}

void FileDialogModel::setFolder(const QString& folder) {
  const QString clean = cleanFolder(folder);
  // Setting the folder already shown does not read the disk again; refresh() does that.
  if (clean == _folder) return;
  list(clean);
}

bool FileDialogModel::canGoUp() const { return !QDir(_folder).isRoot(); }

void FileDialogModel::setPatterns(const QStringList& patterns) {
  if (patterns == _patterns) return;
  _patterns = patterns;
  emit patternsChanged();
  refresh();
}

void FileDialogModel::setMultipleSelection(bool multiple) {
  if (multiple == _multiple) return;
  _multiple = multiple;
  emit multipleSelectionChanged();
  // With several files selected nothing tells which one to keep, so all are dropped; a single
  // selected file stays.
  if (!_multiple && selectedCount() > 1) clearSelection();
}

void FileDialogModel::setCurrentIndex(int row) {
  // With 5 rows, 9 becomes 4 and -7 becomes -1, which means no current row. Selection and anchor
  // are left alone.
  const int clamped = _entries.empty() ? -1 : std::clamp(row, -1, int(_entries.size()) - 1);
  if (clamped == _current) return;
  _current = clamped;
  emit currentIndexChanged();
}

int FileDialogModel::selectedCount() const {
  return int(std::count_if(_entries.begin(), _entries.end(), [](const Entry& entry) { return entry.selected; }));
}

// The current entry is found again by name, since its row number may shift when files come or go.
// If it has vanished, the first row becomes current. The selection does not survive.
void FileDialogModel::refresh() { list(_folder, nameAt(_current)); }

bool FileDialogModel::goUp() {
  if (!canGoUp()) return false;
  QDir parent(_folder);
  // The name must be read before cdUp moves the directory: leaving "/srv/logs" lists "/srv" with
  // "logs" as the current row.
  const QString left = parent.dirName();
  parent.cdUp();
  list(QDir::cleanPath(parent.absolutePath()), left);
  return true;
}

bool FileDialogModel::enter(int row) {
  if (!isFolderAt(row)) return false;
  list(_entries[std::size_t(row)].path);
  return true;
}

void FileDialogModel::list(const QString& folder, const QString& currentName) {
  beginResetModel();
  // Compared before _folder is overwritten, as folderChanged is emitted only for a real change.
  const bool changed = folder != _folder;
  _folder = folder;
  _entries.clear();
  // Row numbers of the old listing mean nothing in the new one, so the next Shift range needs a
  // new start.
  _anchor = -1;
  const QDir dir(folder);
  _readable = dir.exists() && dir.isReadable();
  if (_readable) {
    QDir listing(folder);
    listing.setNameFilters(_patterns);
    // AllDirs: the patterns choose files; every folder shows.
    listing.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    const QFileInfoList infos = listing.entryInfoList();
    for (const QFileInfo& info : infos) {
      _entries.push_back(Entry{info.fileName(), info.absoluteFilePath(), info.isDir(), info.isDir() ? 0 : info.size()});
    }
    // The user's language orders the names; without one (the C locale) English does, whose
    // collation still reads "scan-9" before "scan-10".
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    // Folders come before files. Names that differ only in case compare equal, and the stable sort
    // keeps them in the order QDir gave.
    std::stable_sort(_entries.begin(), _entries.end(), [&collator](const Entry& a, const Entry& b) {
      if (a.folder != b.folder) return a.folder;
      return collator.compare(a.name, b.name) < 0;
    });
  }
  int current = _entries.empty() ? -1 : 0;
  if (!currentName.isEmpty()) {
    const int found = rowOfName(currentName);
    if (found >= 0) current = found;
  }
  _current = current;
  endResetModel();
  // Emitted even when the number is the same, because the row now stands for another entry. The
  // signals wait until the reset has ended, so that listeners read the complete rows.
  emit currentIndexChanged();
  emit selectionChanged();
  if (changed) emit folderChanged();
}

bool FileDialogModel::isFolderAt(int row) const {
  return row >= 0 && row < int(_entries.size()) && _entries[std::size_t(row)].folder;
}

bool FileDialogModel::isSelectedAt(int row) const {
  return row >= 0 && row < int(_entries.size()) && _entries[std::size_t(row)].selected;
}

QString FileDialogModel::nameAt(int row) const {
  return row >= 0 && row < int(_entries.size()) ? _entries[std::size_t(row)].name : QString();
}

int FileDialogModel::rowOfName(const QString& name) const {
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    if (_entries[i].name == name) return int(i);
  }
  return -1;
}

void FileDialogModel::emitSelection(int from, int to) {
  // Without rows there is no valid index to report, so neither signal is sent. A negative `to`
  // stands for the last row.
  if (_entries.empty()) return;
  if (to < 0) to = int(_entries.size()) - 1;
  emit dataChanged(index(from), index(to), {SelectedRole});
  emit selectionChanged();
}

void FileDialogModel::selectOnly(int row) {
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    // A folder's row, or -1, matches no file and so clears the selection.
    _entries[i].selected = int(i) == row && !_entries[i].folder;
  }
  emitSelection();
}

void FileDialogModel::toggle(int row) {
  // The row must be valid here: press checks it, and toggleCurrent passes the current row.
  Entry& entry = _entries[std::size_t(row)];
  if (entry.folder) return;
  if (!_multiple) {
    // With single selection, toggling the selected file clears it through -1, and toggling another
    // one replaces it.
    selectOnly(entry.selected ? -1 : row);
    return;
  }
  entry.selected = !entry.selected;
  emitSelection(row, row);
}

void FileDialogModel::selectRange(int from, int to, bool keep) {
  if (!_multiple) {
    selectOnly(to);
    return;
  }
  const int low = std::min(from, to);
  const int high = std::max(from, to);
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    const bool inside = int(i) >= low && int(i) <= high;
    // With row 0 selected and the range 4 to 2, rows 2 to 4 end up selected; row 0 stays only when
    // `keep` is set. Folders inside the range are left out.
    _entries[i].selected = !_entries[i].folder && (inside || (keep && _entries[i].selected));
  }
  emitSelection();
}

void FileDialogModel::press(int row, int modifiers) {
  if (row < 0 || row >= int(_entries.size())) return;
  const auto held = Qt::KeyboardModifiers(modifiers);
  setCurrentIndex(row);
  // The anchor stays put during a Shift click, so further Shift clicks grow or shrink the range
  // around the same row. Without an anchor the click is handled as if Shift were not held.
  if ((held & Qt::ShiftModifier) && _anchor >= 0) {
    selectRange(_anchor, row, held & Qt::ControlModifier);
    return;
  }
  _anchor = row;
  if (held & Qt::ControlModifier) {
    toggle(row);
  } else {
    selectOnly(row);
  }
}

void FileDialogModel::moveCurrent(int delta, int modifiers) {
  if (_entries.empty()) return;
  const auto held = Qt::KeyboardModifiers(modifiers);
  const int from = _current < 0 ? 0 : _current;
  // Without a current row the first key press lands on row 0, whatever the delta. Otherwise, from
  // row 3 a delta of -20 also stops at 0.
  const int row = _current < 0 ? 0 : std::clamp(from + delta, 0, int(_entries.size()) - 1);
  setCurrentIndex(row);
  if (held & Qt::ShiftModifier) {
    // The range starts at the row left behind: the first Shift+Down from row 2 selects rows 2 and
    // 3.
    if (_anchor < 0) _anchor = from;
    selectRange(_anchor, row, held & Qt::ControlModifier);
    return;
  }
  // The anchor and the selection stay, so the user can walk to a distant file and add it with
  // toggleCurrent.
  if (held & Qt::ControlModifier) return;
  _anchor = row;
  selectOnly(row);
}

void FileDialogModel::toggleCurrent() {
  if (_current < 0) return;
  _anchor = _current;
  toggle(_current);
}

void FileDialogModel::selectAll() {
  if (!_multiple || _entries.empty()) return;
  // Assigning the flag for every row also keeps folders unselected.
  for (Entry& entry : _entries) entry.selected = !entry.folder;
  emitSelection();
}

void FileDialogModel::clearSelection() {
  for (Entry& entry : _entries) entry.selected = false;
  emitSelection();
}

QStringList FileDialogModel::selectedPaths() const {
  QStringList paths;
  for (const Entry& entry : _entries) {
    if (entry.selected) paths << entry.path;
  }
  return paths;
}

QVariantMap FileDialogModel::resolveName(const QString& typed) const {
  const QString name = typed.trimmed();
  if (name.isEmpty()) return {{QStringLiteral("status"), QStringLiteral("empty")}};
  QString spelled = name;
  // Only "~" alone or before a slash means the home folder; "~notes" is an ordinary file name.
  // mid(1) keeps the slash, so "~/docs" becomes the home path followed by "/docs".
  if (spelled == QStringLiteral("~") || spelled.startsWith(QStringLiteral("~/"))) {
    spelled = QDir::homePath() + spelled.mid(1);
  }
  // absoluteFilePath leaves an absolute path as it is and puts the shown folder before a relative
  // one.
  const QString path = QDir::cleanPath(QDir(_folder).absoluteFilePath(spelled));
  const QFileInfo target(path);
  // cleanPath has removed a trailing slash from the path, so the typed spelling is checked.
  // "report/" asks for a folder and gives "noFolder" even if a file called report exists.
  if (spelled.endsWith(QLatin1Char('/')) || target.isDir()) {
    const QString status = target.isDir() ? QStringLiteral("folder") : QStringLiteral("noFolder");
    return {{QStringLiteral("status"), status}, {QStringLiteral("path"), path}};
  }
  const QFileInfo parent(target.absolutePath());
  if (!parent.isDir()) {
    // The path returned here is the missing parent folder, not the file that was typed.
    return {{QStringLiteral("status"), QStringLiteral("noFolder")}, {QStringLiteral("path"), parent.filePath()}};
  }
  return {{QStringLiteral("status"), QStringLiteral("file")},
          {QStringLiteral("path"), path},
          {QStringLiteral("name"), target.fileName()},
          {QStringLiteral("exists"), target.exists() || target.isSymLink()},
          {QStringLiteral("folderName"), parent.fileName().isEmpty() ? parent.filePath() : parent.fileName()}};
}

QString FileDialogModel::sizeText(qint64 bytes) {
  constexpr double kUnit = 1024;
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  static const char* const units[] = {" KiB", " MiB", " GiB", " TiB"};
  double value = double(bytes) / kUnit;
  int unit = 0;
  // Stops at TiB, so larger sizes stay in that unit. 3482 bytes give 3.4 KiB without entering the
  // loop; 1572864 bytes give 1536, then 1.5 MiB.
  while (value >= kUnit && unit < 3) {
    value /= kUnit;
    ++unit;
  }
  return QString::number(value, 'f', 1) + QLatin1String(units[unit]);
}

}  // namespace velmo::controls

#include "moc_file_dialog_model.cpp"
