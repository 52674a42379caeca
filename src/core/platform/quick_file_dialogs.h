#pragma once

#include "core/platform/file_dialogs.h"

#include <QPointer>

#include <functional>
#include <memory>

class QObject;
class QQuickWindow;

namespace velmo::platform {

// The application's own file dialog (VelmoFileDialog of Velmo.Controls), shown over the
// application's window in its language and theme. A dialog is a QML object of the window's own
// engine; the call returns at once and its task completes from the dialog's answer, so no event
// loop runs nested. Each dialog opens where the previous one's choice lies, or where it was left
// (the working folder at first). Without a window of a QML engine the calls fail with UnsupportedError "File dialogs
// need an application window".
class QuickFileDialogs final : public FileDialogs {
 public:
  using WindowSource = std::function<QQuickWindow*()>;
  // `window` names the window to show dialogs over; by default the focused Qt Quick window, else
  // the first visible one.
  explicit QuickFileDialogs(WindowSource window = {});

  QCoro::Task<std::optional<QStringList>> openFiles(QList<FileTypeGroup> groups) override;
  QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) override;

  // The dialog that is open now, if any (tests drive it through its properties and functions).
  QObject* openDialog() const { return _open.data(); }

  // The file-name patterns of a dialog restricted to these groups: each group's extensions (in
  // lower and upper case), or the patterns of its MIME types when it has no extensions. Empty:
  // every file.
  static QStringList patterns(const QList<FileTypeGroup>& groups);

 private:
  WindowSource _window;
  QPointer<QObject> _open;
  // Where the next dialog opens.
  std::shared_ptr<QString> _folder;
};

}  // namespace velmo::platform
