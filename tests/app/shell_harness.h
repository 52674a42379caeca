#pragma once

#include "app/application.h"
#include "core/platform/accessibility_settings.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/preferences.h"
#include "core/platform/target_platform.h"
#include "core/services/call_launcher.h"
#include "core/services/workspace_flush.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/theme/theme_settings.h"
#include "fake_window_manager.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSize>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace velmo::app {
class QtWindowManager;
}

namespace velmo::test {

// Records the steps of the workspace flush and of closing the call windows, in order:
// "drafts", "workspace", "references", "assets:<ids>", "closeAll", "open:<chat id>". A step named
// in `failures` records itself and then throws its failure.
struct FlushRecorder {
  QStringList log;
  QHash<QString, std::exception_ptr> failures;
  // The asset ids the stored workspace reports as referenced.
  QSet<QString> referencedAssets{QStringLiteral("asset-1")};
  // Whether the session's chat repository is the stored one.
  bool storedWorkspace = true;

  void record(const QString& step);
  services::WorkspaceFlushTargets targets();
  std::shared_ptr<services::CallLauncher> callLauncher();
};

// The whole main window over a provider scope of fakes: the lifecycle, the accessibility
// settings, the call launcher and the flush targets are fakes the test drives; the theme and the
// language are fixed by the options. Every Qt or QML warning while it lives is collected;
// `warnings()` holds them and the tests expect none.
class ShellHarness {
 public:
  struct Options {
    platform::TargetPlatform platform = platform::TargetPlatform::Linux;
    theme::ThemeSettings themeSettings{theme::ThemePreference::light};
    theme::LanguagePreference language = theme::LanguagePreference::english;
    // The real window management over the loaded window, or a FakeWindowManager.
    bool realWindowManager = true;
    app::ScreenTable screens = app::ScreenTable::defaults();
    // Load and show Main.qml (false: the caller renders it itself).
    bool load = true;
    QSize size{1280, 800};
    // Given: the theme and language come from these preferences through the real settings
    // controllers (seeded with `themeSettings` and `language`), so that a page can change them.
    std::shared_ptr<platform::FakePreferences> preferences;
    // More overrides of the root scope (a chat repository, a clock, a time zone), applied after
    // the harness's own fakes.
    std::vector<state::Override> overrides;
  };

  explicit ShellHarness(Options options);
  ShellHarness() : ShellHarness(Options{}) {}
  ~ShellHarness();
  ShellHarness(const ShellHarness&) = delete;
  ShellHarness& operator=(const ShellHarness&) = delete;

  state::ProviderScope& scope() { return *_scope; }
  QQmlEngine& engine() { return *_engine; }
  QQuickWindow* window() const { return _window; }
  app::AppShell* shell() const { return _root->shell(); }
  router::AppRouter& router() const { return shell()->router()->router(); }
  app::DesktopWindow& desktopWindow() const { return *_desktopWindow; }
  app::QtWindowManager* realManager() const { return _realManager.get(); }
  FakeWindowManager* fakeManager() const { return _fakeManager.get(); }
  FlushRecorder& flush() { return *_flush; }
  platform::FakeAppLifecycle& lifecycle() { return *_lifecycle; }
  platform::FakeAccessibilitySettings& accessibility() { return *_accessibility; }

  void openSession(const QString& displayName = QStringLiteral("Ada Lovelace"));
  void closeSession();
  void go(const QString& location);
  // Resizes the window and lets the layout follow.
  void resize(int width, int height);
  // Makes the window the focus window (shortcuts and focus need it).
  bool activate();
  void settle();

  // The first visible item of that name below the window's content (any item with `visible`
  // false: none).
  QQuickItem* visibleItem(const QString& objectName) const;
  // Any item of that name, shown or not.
  QQuickItem* anyItem(const QString& objectName) const;

  QStringList warnings() const;

 private:
  Options _options;
  platform::ScopedTargetPlatformOverride _platform;
  std::shared_ptr<FlushRecorder> _flush;
  std::shared_ptr<platform::FakeAppLifecycle> _lifecycle;
  std::shared_ptr<platform::FakeAccessibilitySettings> _accessibility;
  std::unique_ptr<state::ProviderScope> _scope;
  std::unique_ptr<QQmlEngine> _engine;
  std::shared_ptr<app::QtWindowManager> _realManager;
  std::shared_ptr<FakeWindowManager> _fakeManager;
  std::shared_ptr<app::WindowManagerDesktopWindow> _desktopWindow;
  std::unique_ptr<app::AppRoot> _root;
  QPointer<QQuickWindow> _window;
};

}  // namespace velmo::test
