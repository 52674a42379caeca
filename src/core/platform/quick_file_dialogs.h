#pragma once

#include "core/platform/file_dialog_names.h"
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
  // The dialog's title and the names of its parts, in the language of the engine it shows in.
  using TextSource = std::function<FileDialogTexts(QQmlEngine*)>;
  // `window` names the window to show dialogs over; by default the focused Qt Quick window, else
  // the first visible one. `texts` defaults to the English texts.
  explicit QuickFileDialogs(WindowSource window = {}, TextSource texts = {});

  QCoro::Task<std::optional<QStringList>> openFiles(QList<FileTypeGroup> groups) override;
  QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) override;

  // The dialog that is open now, if any (tests drive it through its properties and slots).
  QObject* openDialog() const { return _open.data(); }

  // The name filters of the dialog for these groups: one filter per group from its extensions
  // (in lower and upper case), or from its MIME types when it has no extensions.
  static QStringList nameFilters(const QList<FileTypeGroup>& groups);

 private:
  WindowSource _window;
  TextSource _texts;
  QPointer<QObject> _open;
};

}  // namespace velmo::platform
