/*
 * Opens the application's file dialog over a real window twice, in English and then in Russian,
 * and compares its title. The language is switched on the localization object of the engine that
 * made the window, while the dialogs object stays the same. A title fixed when the provider was
 * first read would thus fail the second check.
 */
#include "app/wiring/file_dialog_texts.h"
#include "core/platform/platform_providers.h"
#include "core/platform/quick_file_dialogs.h"
#include "core/state/provider_scope.h"
#include "l10n/localization.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "support/test_support.h"

namespace velmo::app {
namespace {

// The application's dialogs take their title from the language of the window they show over, as
// it is when each opens.
TEST(LocalizedFileDialogs, FollowTheWindowsLanguageWhenTheyOpen) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nWindow { width: 900; height: 700 }\n", QUrl(QStringLiteral("qrc:/test/Window.qml")));
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
  ASSERT_TRUE(window) << component.errorString().toStdString();
  window->show();
  // The dialogs are given no window by the test, so one has to be shown and active before the
  // first opens.
  window->requestActivate();
  ASSERT_TRUE(test::processUntil([&] { return window->isExposed(); }, 2000));
  state::ProviderScope scope({localizedFileDialogsOverride()});
  const std::shared_ptr<platform::FileDialogs> dialogs = scope.read(platform::fileDialogsProvider);
  auto* quick = dynamic_cast<platform::QuickFileDialogs*>(dialogs.get());
  ASSERT_NE(quick, nullptr);

  // The title is read while the dialog is open. Rejecting it then ends the picking, which lets the
  // await return and leaves nothing open for the next call. Without a dialog the title stays empty
  // and the comparison fails.
  const auto titleWhenOpened = [&] {
    QCoro::Task<std::optional<QStringList>> picking = quick->openFiles({});
    const QString title = quick->openDialog() ? quick->openDialog()->property("title").toString() : QString();
    if (quick->openDialog()) QMetaObject::invokeMethod(quick->openDialog(), "reject");
    test::await(std::move(picking));
    return title;
  };
  l10n::Localization* localization = l10n::Localization::of(&engine);
  localization->setLanguagePreference(theme::LanguagePreference::english);
  EXPECT_EQ(titleWhenOpened(), QStringLiteral("Choose files"));
  localization->setLanguagePreference(theme::LanguagePreference::russian);
  EXPECT_EQ(titleWhenOpened(), QStringLiteral("Выбрать файлы"));
}

}  // namespace
}  // namespace velmo::app
