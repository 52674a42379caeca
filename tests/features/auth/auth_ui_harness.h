#pragma once

#include "auth_test_support.h"
#include "core/platform/preferences.h"
#include "core/platform/target_platform.h"
#include "core/state/provider_scope.h"
#include "core/state/subscription.h"
#include "core/theme/theme.h"
#include "core/theme/theme_settings.h"

#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QStringList>

#include <memory>

namespace velmo::auth::test {

// The sign-in screen in an offscreen window over its own provider scope: fake time for the
// account service and the forms, in-memory preferences for the theme and language settings, and
// the application root's part of following the effective theme and language.
class AuthUiHarness {
 public:
  struct Options {
    platform::TargetPlatform platform = platform::TargetPlatform::Windows;
    theme::ThemePreference theme = theme::ThemePreference::light;
    theme::LanguagePreference language = theme::LanguagePreference::english;
    QSize size{1280, 860};
  };

  explicit AuthUiHarness(Options options);
  AuthUiHarness() : AuthUiHarness(Options{}) {}
  ~AuthUiHarness();
  AuthUiHarness(const AuthUiHarness&) = delete;
  AuthUiHarness& operator=(const AuthUiHarness&) = delete;

  // Creates the screen from its resource URL in the shown window.
  QQuickItem* showScreen();

  FakeTime& time() { return _time; }
  state::ProviderScope& scope() { return *_scope; }
  QQmlEngine& engine() { return *_engine; }
  QQuickWindow& window() { return *_window; }
  theme::Theme& theme() { return *_theme; }
  platform::FakePreferences& preferences() { return *_preferences; }
  AuthController& controller();
  AuthState state();

  // The visible item named `objectName` anywhere in the window (overlay included), or null.
  QQuickItem* find(const QString& objectName) const;
  // A property of that item (an invalid variant without the item).
  QVariant property(const QString& objectName, const char* name) const;
  // Clicks the middle of the item; false when it is missing or disabled.
  bool click(const QString& objectName);
  // Gives the text field the focus and types `text` as keystrokes.
  bool type(const QString& objectName, const QString& text);
  void pressKey(Qt::Key key);
  // The item that has the keyboard focus, by object name.
  QString focusedName() const;
  // Lets the fake time pass (and the event loop settle).
  void advance(qint64 ms);
  void settle();

  // Every QML or Qt warning since the harness started.
  const QStringList& warnings() const;

 private:
  FakeTime _time;
  std::shared_ptr<platform::FakePreferences> _preferences;
  std::unique_ptr<state::ProviderScope> _scope;
  std::unique_ptr<QQmlEngine> _engine;
  std::unique_ptr<QQuickWindow> _window;
  theme::Theme* _theme = nullptr;
  QQuickItem* _screen = nullptr;
  state::Subscription<theme::ThemeSettings> _themeFeed;
  state::Subscription<theme::LanguagePreference> _languageFeed;
  platform::ScopedTargetPlatformOverride _platform;
};

}  // namespace velmo::auth::test
