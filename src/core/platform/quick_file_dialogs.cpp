#include "core/platform/quick_file_dialogs.h"

#include "core/async/shared_future.h"
#include "core/errors/errors.h"

#include <QDir>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <memory>

namespace velmo::platform {
namespace {

// QtQuick.Dialogs' FileDialog.fileMode values.
enum DialogMode { openFileMode = 0, openFilesMode = 1, saveFileMode = 2 };

QQuickWindow* defaultWindow() {
  if (auto* focused = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow())) return focused;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    auto* quick = qobject_cast<QQuickWindow*>(window);
    if (quick && quick->isVisible()) return quick;
  }
  return nullptr;
}

QStringList globsOf(const FileTypeGroup& group) {
  QStringList globs;
  for (const QString& extension : group.extensions) {
    globs << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
  }
  if (!globs.isEmpty()) return globs;
  const QMimeDatabase mimes;
  for (const QString& name : group.mimeTypes) {
    if (name.endsWith(QStringLiteral("/*"))) {
      const QString prefix = name.chopped(1);
      for (const QMimeType& type : mimes.allMimeTypes()) {
        if (type.name().startsWith(prefix)) globs << type.globPatterns();
      }
    } else {
      globs << mimes.mimeTypeForName(name).globPatterns();
    }
  }
  globs.removeDuplicates();
  return globs;
}

QQmlEngine* engineOf(QQuickWindow* window) {
  QQmlEngine* engine = window ? qmlEngine(window) : nullptr;
  if (engine == nullptr && window != nullptr && window->contentItem() != nullptr) engine = qmlEngine(window->contentItem());
  return engine;
}

// Makes a FileDialog of the window's engine, shown over that window; the caller opens it.
QObject* createDialog(QQuickWindow* window, const QString& title) {
  QQmlEngine* engine = engineOf(window);
  if (engine == nullptr) throw UnsupportedError(QStringLiteral("File dialogs need an application window"));
  QQmlComponent component(engine);
  component.setData("import QtQuick.Dialogs\nFileDialog {}\n", QUrl(QStringLiteral("qrc:/velmo/platform/FileDialog.qml")));
  QObject* dialog = component.create();
  if (dialog == nullptr) throw UnsupportedError(component.errorString().trimmed());
  QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
  dialog->setParent(window);
  dialog->setProperty("parentWindow", QVariant::fromValue(window));
  dialog->setProperty("title", title);
  return dialog;
}

// Answers for one dialog: completes the answer from the dialog's accepted or rejected signal, or
// with none when the dialog goes away unanswered (the relay is the dialog's child).
class DialogRelay final : public QObject {
  Q_OBJECT
 public:
  using Answer = async::SharedPromise<std::optional<QList<QUrl>>>;
  DialogRelay(QObject* dialog, Answer answer) : QObject(dialog), _dialog(dialog), _answer(std::move(answer)) {
    connect(dialog, SIGNAL(accepted()), this, SLOT(accept()));
    connect(dialog, SIGNAL(rejected()), this, SLOT(reject()));
  }
  ~DialogRelay() override { finish(std::nullopt); }

 public slots:
  void accept() {
    QList<QUrl> urls = _dialog->property("selectedFiles").value<QList<QUrl>>();
    // A dialog that holds one choice (the non-native one chooses a single file) reports it here.
    if (urls.isEmpty()) urls.append(_dialog->property("selectedFile").toUrl());
    finish(std::move(urls));
    _dialog->deleteLater();
  }
  void reject() {
    finish(std::nullopt);
    _dialog->deleteLater();
  }

 private:
  void finish(std::optional<QList<QUrl>> urls) {
    if (!_answer.isCompleted()) _answer.setValue(std::move(urls));
  }
  QObject* _dialog;
  Answer _answer;
};

// Opens the dialog, names its parts, and waits for its answer: the chosen URLs, or none when it
// was rejected or went away unanswered. The dialog deletes itself once answered.
QCoro::Task<std::optional<QList<QUrl>>> run(QObject* dialog, FileDialogLook look) {
  DialogRelay::Answer answer;
  const async::SharedFuture<std::optional<QList<QUrl>>> future = answer.future();
  new DialogRelay(dialog, std::move(answer));
  openFileDialogWithLook(dialog, look);
  co_return co_await future;
}

// The one filter of a dialog that offers any file, in place of the toolkit's English one.
QStringList anyFile(const FileDialogTexts& texts) { return {texts.allFiles + QStringLiteral(" (*)")}; }

QStringList localPaths(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

}  // namespace

QuickFileDialogs::QuickFileDialogs(WindowSource window, LookSource look)
    : _window(window ? std::move(window) : defaultWindow),
      _look(look ? std::move(look) : [](QQmlEngine*) { return FileDialogLook{}; }) {}

FileDialogLook QuickFileDialogs::lookOver(QQuickWindow* window) const {
  QQmlEngine* engine = engineOf(window);
  return engine != nullptr ? _look(engine) : FileDialogLook{};
}

QStringList QuickFileDialogs::nameFilters(const QList<FileTypeGroup>& groups) {
  QStringList filters;
  for (const FileTypeGroup& group : groups) {
    const QString globs = globsOf(group).join(QLatin1Char(' '));
    if (globs.isEmpty()) continue;
    filters << (group.label.isEmpty() ? globs : group.label + QStringLiteral(" (") + globs + QLatin1Char(')'));
  }
  return filters;
}

QCoro::Task<std::optional<QStringList>> QuickFileDialogs::openFiles(QList<FileTypeGroup> groups) {
  QQuickWindow* window = _window();
  const FileDialogLook look = lookOver(window);
  const FileDialogTexts& texts = look.texts;
  QObject* dialog = createDialog(window, texts.openTitle);
  dialog->setProperty("fileMode", int(openFilesMode));
  const QStringList filters = nameFilters(groups);
  dialog->setProperty("nameFilters", filters.isEmpty() ? anyFile(texts) : filters);
  _open = dialog;
  const std::optional<QList<QUrl>> urls = co_await run(dialog, look);
  // `this` may be gone by now: touch nothing of it.
  if (!urls) co_return std::nullopt;
  const QStringList paths = localPaths(*urls);
  if (paths.isEmpty()) co_return std::nullopt;
  co_return paths;
}

QCoro::Task<std::optional<QString>> QuickFileDialogs::saveFile(QString suggestedName) {
  QQuickWindow* window = _window();
  const FileDialogLook look = lookOver(window);
  const FileDialogTexts& texts = look.texts;
  QObject* dialog = createDialog(window, texts.saveTitle);
  dialog->setProperty("fileMode", int(saveFileMode));
  dialog->setProperty("nameFilters", anyFile(texts));
  if (!suggestedName.isEmpty()) {
    QString folder = dialog->property("currentFolder").toUrl().toLocalFile();
    if (folder.isEmpty()) folder = QDir::homePath();
    dialog->setProperty("selectedFile", QUrl::fromLocalFile(QDir(folder).filePath(suggestedName)));
  }
  _open = dialog;
  const std::optional<QList<QUrl>> urls = co_await run(dialog, look);
  if (!urls) co_return std::nullopt;
  const QStringList paths = localPaths(*urls);
  if (paths.isEmpty()) co_return std::nullopt;
  co_return paths.first();
}

}  // namespace velmo::platform

#include "quick_file_dialogs.moc"
