#pragma once

#include "core/platform/file_dialog_look.h"
#include "core/platform/file_dialogs.h"

#include <QPointer>

#include <functional>

class QObject;
class QQmlEngine;
class QQuickWindow;

namespace velmo::platform {

// The file dialogs of Qt Quick Dialogs, shown over the application's window (the application is a
// QGuiApplication, so the widget dialogs are not available). A dialog is a QML object of the
// window's own engine; the call returns at once and its task completes from the dialog's accepted
// or rejected signal, so no event loop runs nested. Without a window of a QML engine the calls
// fail with UnsupportedError "File dialogs need an application window".
class QuickFileDialogs final : public FileDialogs {
 public:
  using WindowSource = std::function<QQuickWindow*()>;
  // The dialog's title, the names of its parts and its colours, in the language and theme of the
  // engine it shows in; read as each dialog opens.
  using LookSource = std::function<FileDialogLook(QQmlEngine*)>;
  // `window` names the window to show dialogs over; by default the focused Qt Quick window, else
  // the first visible one. `look` defaults to the English texts and the toolkit's colours.
  explicit QuickFileDialogs(WindowSource window = {}, LookSource look = {});

  QCoro::Task<std::optional<QStringList>> openFiles(QList<FileTypeGroup> groups) override;
  QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) override;

  // The dialog that is open now, if any (tests drive it through its properties and slots).
  QObject* openDialog() const { return _open.data(); }

  // The name filters of the dialog for these groups: one filter per group from its extensions
  // (in lower and upper case), or from its MIME types when it has no extensions.
  static QStringList nameFilters(const QList<FileTypeGroup>& groups);

 private:
  // The look of a dialog over `window` (the default one without a window of an engine).
  FileDialogLook lookOver(QQuickWindow* window) const;

  WindowSource _window;
  LookSource _look;
  QPointer<QObject> _open;
};

}  // namespace velmo::platform
