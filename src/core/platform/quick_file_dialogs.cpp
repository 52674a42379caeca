#include "core/platform/quick_file_dialogs.h"

#include "core/async/shared_future.h"
#include "core/errors/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

namespace velmo::platform {
namespace {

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
  return globs;
}

// The engine of the window, or of the first QML item shown in it (a window made in C++).
QQmlEngine* engineOf(QQuickWindow* window) {
  if (window == nullptr) return nullptr;
  if (QQmlEngine* engine = qmlEngine(window)) return engine;
  QQuickItem* content = window->contentItem();
  if (content == nullptr) return nullptr;
  if (QQmlEngine* engine = qmlEngine(content)) return engine;
  for (QQuickItem* item : content->childItems()) {
    if (QQmlEngine* engine = qmlEngine(item)) return engine;
  }
  return nullptr;
}

// Makes a dialog of the window's engine in that window; the caller opens it. Its parent item is
// the window's content, so it finds the window's overlay as it is made.
QObject* createDialog(QQuickWindow* window, const QVariantMap& properties) {
  QQmlEngine* engine = engineOf(window);
  if (engine == nullptr) throw UnsupportedError(QStringLiteral("File dialogs need an application window"));
  QQmlComponent component(engine);
  component.setData("import Velmo.Controls\nVelmoFileDialog {}\n", QUrl(QStringLiteral("qrc:/velmo/platform/FileDialog.qml")));
  if (component.isError()) throw UnsupportedError(component.errorString().trimmed());
  QObject* dialog = component.beginCreate(engine->rootContext());
  if (dialog == nullptr) throw UnsupportedError(component.errorString().trimmed());
  QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
  dialog->setParent(window->contentItem());
  component.completeCreate();
  for (auto it = properties.cbegin(); it != properties.cend(); ++it) dialog->setProperty(it.key().toUtf8(), it.value());
  return dialog;
}

// Answers for one dialog: completes from the dialog's `finished` (the chosen paths, or null when
// it was cancelled), or with none when the dialog goes away unanswered (the relay is the dialog's
// child). The next dialog opens where this one's choice lies, or where it was left.
class DialogRelay final : public QObject {
  Q_OBJECT
 public:
  using Answer = async::SharedPromise<std::optional<QStringList>>;
  DialogRelay(QObject* dialog, Answer answer, std::shared_ptr<QString> folder)
      : QObject(dialog), _dialog(dialog), _answer(std::move(answer)), _folder(std::move(folder)) {
    connect(dialog, SIGNAL(finished(QVariant)), this, SLOT(finish(QVariant)));
  }
  ~DialogRelay() override { complete(std::nullopt); }

 public slots:
  void finish(const QVariant& paths) {
    const QStringList chosen = paths.toStringList();
    if (!chosen.isEmpty()) {
      *_folder = QFileInfo(chosen.first()).absolutePath();
    } else if (QObject* model = _dialog->property("model").value<QObject*>()) {
      *_folder = model->property("folder").toString();
    }
    complete(paths.isNull() ? std::nullopt : std::optional<QStringList>(chosen));
    // It has closed: it leaves with its popups already out of the window's overlay.
    _dialog->deleteLater();
  }

 private:
  void complete(std::optional<QStringList> paths) {
    if (!_answer.isCompleted()) _answer.setValue(std::move(paths));
  }
  QObject* _dialog;
  Answer _answer;
  std::shared_ptr<QString> _folder;
};

// Opens the dialog and waits for its answer. The dialog deletes itself once answered.
QCoro::Task<std::optional<QStringList>> run(QObject* dialog, std::shared_ptr<QString> folder) {
  DialogRelay::Answer answer;
  const async::SharedFuture<std::optional<QStringList>> future = answer.future();
  new DialogRelay(dialog, std::move(answer), std::move(folder));
  QMetaObject::invokeMethod(dialog, "open");
  co_return co_await future;
}

}  // namespace

QuickFileDialogs::QuickFileDialogs(WindowSource window)
    : _window(window ? std::move(window) : defaultWindow), _folder(std::make_shared<QString>()) {}

QStringList QuickFileDialogs::patterns(const QList<FileTypeGroup>& groups) {
  QStringList all;
  for (const FileTypeGroup& group : groups) all << globsOf(group);
  all.removeDuplicates();
  return all;
}

QCoro::Task<std::optional<QStringList>> QuickFileDialogs::openFiles(QList<FileTypeGroup> groups) {
  QObject* dialog = createDialog(_window(), {{QStringLiteral("mode"), QStringLiteral("open")},
                                             {QStringLiteral("startFolder"), _folder->isEmpty() ? QDir::currentPath() : *_folder},
                                             {QStringLiteral("patterns"), patterns(groups)}});
  _open = dialog;
  // `this` may be gone once the dialog answers: the task holds what it needs.
  const std::optional<QStringList> paths = co_await run(dialog, _folder);
  if (!paths || paths->isEmpty()) co_return std::nullopt;
  co_return paths;
}

QCoro::Task<std::optional<QString>> QuickFileDialogs::saveFile(QString suggestedName) {
  QObject* dialog = createDialog(_window(), {{QStringLiteral("mode"), QStringLiteral("save")},
                                             {QStringLiteral("startFolder"), _folder->isEmpty() ? QDir::currentPath() : *_folder},
                                             {QStringLiteral("suggestedName"), suggestedName}});
  _open = dialog;
  const std::optional<QStringList> paths = co_await run(dialog, _folder);
  if (!paths || paths->isEmpty()) co_return std::nullopt;
  co_return paths->first();
}

}  // namespace velmo::platform

#include "quick_file_dialogs.moc"
