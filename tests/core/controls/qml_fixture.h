#pragma once

#include "core/platform/target_platform.h"
#include "core/theme/fonts.h"
#include "core/theme/theme.h"
#include "l10n/localization.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

#include "support/test_support.h"

namespace velmo::test {

// One QML engine with the controls, theme and text modules, and a shown offscreen window to put
// items in. Every QML warning (and every Qt warning) while a test runs fails it.
class QmlFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates `body` (a QML document without imports) under the window's content item.
  QQuickItem* load(const QByteArray& body);
  // A QML item below `root` by objectName.
  static QQuickItem* child(QObject* root, const char* objectName);

  void setPlatform(platform::TargetPlatform platform) { _theme->setPlatform(platform); }
  void setAnimationsDisabled(bool disabled) { _theme->setAnimationsDisabled(disabled); }
  void setRussian(bool russian);
  // Applies theme settings at once (no colour transition).
  void setThemeSettings(const theme::ThemeSettings& settings);

  QQmlEngine& engine() { return *_engine; }
  QQuickWindow& window() { return *_window; }
  theme::Theme& theme() { return *_theme; }
  QStringList& warnings();

 private:
  std::unique_ptr<QQmlEngine> _engine;
  std::unique_ptr<QQuickWindow> _window;
  theme::Theme* _theme = nullptr;
  // Created roots; tests may delete them earlier.
  std::vector<QPointer<QObject>> _created;
  // The application object's children before the test: QML items added to them and still there
  // after the teardown were left behind.
  QObjectList _applicationChildren;
};

}  // namespace velmo::test
