/*
 * Opens the application's file dialog over a real window, first in English with the light theme
 * and then in Russian with the dark one. Each time the title comes from the dialog object, and the
 * background from the palette of the dialog item found under the window. Language and theme are
 * changed on the objects of the window's engine, while the same dialogs object is used throughout,
 * so values kept from the first opening would fail the second round.
 */
#include "app/wiring/localized_file_dialogs.h"
#include "core/platform/platform_providers.h"
#include "core/platform/quick_file_dialogs.h"
#include "core/state/provider_scope.h"
#include "core/theme/theme.h"
#include "l10n/localization.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QAbstractAnimation>
#include <QQuickWindow>

#include "support/test_support.h"

namespace velmo::app {
namespace {

// The application's dialogs take their title and colours from the language and theme of the
// window they show over, as they are when each opens.
TEST(LocalizedFileDialogs, FollowTheWindowsLanguageAndThemeWhenTheyOpen) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nWindow { width: 900; height: 700 }\n", QUrl(QStringLiteral("qrc:/test/Window.qml")));
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
  ASSERT_TRUE(window) << component.errorString().toStdString();
  window->show();
  window->requestActivate();
  ASSERT_TRUE(test::processUntil([&] { return window->isExposed(); }, 2000));
  state::ProviderScope scope({localizedFileDialogsOverride()});
  const std::shared_ptr<platform::FileDialogs> dialogs = scope.read(platform::fileDialogsProvider);
  auto* quick = dynamic_cast<platform::QuickFileDialogs*>(dialogs.get());
  ASSERT_NE(quick, nullptr);

  // If no dialog is found, the title stays empty and the colour invalid, so neither matches what
  // is expected.
  struct Opened {
    QString title;
    QColor background;
  };
  const auto whenOpened = [&] {
    QCoro::Task<std::optional<QStringList>> picking = quick->openFiles({});
    Opened opened;
    if (QObject* dialog = quick->openDialog()) {
      opened.title = dialog->property("title").toString();
      // The visibility test skips dialog items under the window that are not the one now showing.
      for (QObject* shown : window->children()) {
        if (shown->inherits("QQuickFileDialogImpl") && shown->property("visible").toBool())
          opened.background = shown->property("palette").value<QObject*>()->property("window").value<QColor>();
      }
      QMetaObject::invokeMethod(dialog, "reject");
    }
    // The task finishes once the dialog is rejected, so the next call starts with none open.
    test::await(std::move(picking));
    return opened;
  };
  l10n::Localization* localization = l10n::Localization::of(&engine);
  theme::Theme* theme = theme::Theme::of(&engine);
  localization->setLanguagePreference(theme::LanguagePreference::english);
  theme->setSettings(theme::ThemeSettings{.preference = theme::ThemePreference::light});
  // Jumps the colour animation to its end. Otherwise surface() could still return a colour between
  // the old theme and the new one.
  theme->colorTransition()->setCurrentTime(theme->colorTransition()->totalDuration());
  const QColor light = theme->surface();
  Opened opened = whenOpened();
  EXPECT_EQ(opened.title, QStringLiteral("Choose files"));
  EXPECT_EQ(opened.background, light);

  localization->setLanguagePreference(theme::LanguagePreference::russian);
  theme->setSettings(theme::ThemeSettings{.preference = theme::ThemePreference::dark});
  theme->colorTransition()->setCurrentTime(theme->colorTransition()->totalDuration());
  // If both themes had the same surface, the last check would pass even with the light colour
  // kept.
  ASSERT_NE(theme->surface(), light);
  opened = whenOpened();
  EXPECT_EQ(opened.title, QStringLiteral("Выбрать файлы"));
  EXPECT_EQ(opened.background, theme->surface());
}

}  // namespace
}  // namespace velmo::app
