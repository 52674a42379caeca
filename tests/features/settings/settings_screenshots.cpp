// velmo_settings_screenshots <output folder> [page ...]: renders the settings pages in the signed-in
// main window offscreen at 1280 × 800 and 700 × 800, light and dark, English and Russian, as PNG
// files. Pages: home, language, devices, devices-waiting, notifications-loading, notifications,
// notifications-off, notifications-error, storage-empty, storage, appearance, appearance-mist,
// appearance-plum, appearance-preset, appearance-custom, picker, picker-sheet, preview (all when none is
// named).
// Theme and language come from in-memory preferences through the real settings controllers, so the
// selections match what is drawn.
#include "app/router/app_routes.h"
#include "app/screen_table.h"
#include "app/shell_harness.h"
#include "core/cache/cache_providers.h"
#include "core/settings/settings_controllers.h"
#include "core/state/override.h"
#include "core/state/pending_value.h"
#include "core/state/ref.h"
#include "core/state/subscription.h"
#include "features/auth/auth_providers.h"
#include "features/notifications/notification_providers.h"
#include "screenshot/render_qml.h"
#include "support/test_support.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(Velmo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_NotificationsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_AuthPlugin)

namespace {

using velmo::theme::LanguagePreference;
using velmo::theme::ThemePreference;
namespace cache = velmo::cache;
namespace notifications = velmo::notifications;
namespace state = velmo::state;

// The notification service of a desktop: it answers at once, or not yet.
class PictureNotifications final : public notifications::LocalNotifications {
 public:
  explicit PictureNotifications(bool answers) : _answers(answers) {}
  // Ends the wait of an availability() call that is still pending; with _answers false nothing
  // else in this class resolves the gate.
  ~PictureNotifications() override { _gate.resolve(notifications::NotificationAvailability::systemManaged); }
  QCoro::Task<notifications::NotificationAvailability> availability() override {
    if (_answers) co_return notifications::NotificationAvailability::systemManaged;
    // This copy lives in the coroutine frame, so resuming after the wait doesn't touch a member of
    // a service that may already be destroyed.
    const state::PendingValue<notifications::NotificationAvailability> gate = _gate;
    co_return co_await gate.get();
  }
  QCoro::Task<void> openSystemSettings() override { co_return; }
  void dispose() override {}

 private:
  bool _answers;
  state::PendingValue<notifications::NotificationAvailability> _gate =
      state::PendingValue<notifications::NotificationAvailability>::create();
};

// A media file cache holding some files, a few of them in use.
class PictureFileCache final : public cache::ManagedFileCache {
 public:
  // The figures are constants, and refresh, applyPolicy and clear below do nothing, so no action
  // on the page can change what is drawn.
  cache::CacheUsage usage() const override { return {769654784, 12582912, 214, 0}; }
  QCoro::Task<void> refresh() override { co_return; }
  QCoro::Task<void> applyPolicy(cache::CachePolicy) override { co_return; }
  QCoro::Task<void> clear() override { co_return; }
};

// The registry with a fixed size of the stored messages and attachments.
state::Override pictureRegistry() {
  return cache::cacheRegistryProvider.overrideWith([](state::Ref& ref) {
    auto registry = std::make_shared<cache::CacheRegistry>([]() -> QCoro::Task<qint64> { co_return 50960384; });
    // The callback holds its own shared pointer, which keeps the registry alive at least until
    // dispose() has run on it.
    ref.onDispose([registry] { registry->dispose(); });
    return registry;
  });
}

// Adds the file cache to whichever registry the same scope provides. In render that is the one
// from pictureRegistry, pushed for every page, so "storage" differs from "storage-empty" only by
// this override.
state::Override pictureFileCache() {
  return cache::mediaFileCacheHookProvider.overrideWith([](state::Ref& ref) -> std::shared_ptr<cache::ManagedFileCache> {
    auto files = std::make_shared<PictureFileCache>();
    const std::shared_ptr<cache::CacheRegistry> registry = ref.read(cache::cacheRegistryProvider);
    registry->registerFiles(files);
    // Undoes the registration when the provider goes away; capturing both pointers keeps registry
    // and files alive until then.
    ref.onDispose([registry, files] { registry->unregisterFiles(files); });
    return files;
  });
}

// One entry of the plain page table. The name both selects the page on the command line and goes
// into the file name; several entries may share a location and differ only in prepare or drive.
// Either function may be left empty, and render tests for that before calling.
struct Page {
  QString name;
  QString location;
  // Prepares the options before the window exists.
  std::function<void(velmo::test::ShellHarness::Options&)> prepare;
  // Drives the shown page before the picture is taken; what it returns lives until the picture is
  // taken.
  std::function<std::shared_ptr<void>(velmo::test::ShellHarness&)> drive;
};

bool render(const Page& page, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  using velmo::router::ScreenNames;
  velmo::test::ShellHarness::Options options;
  options.themeSettings.preference = dark ? ThemePreference::dark : ThemePreference::light;
  options.language = russian ? LanguagePreference::russian : LanguagePreference::english;
  // New preferences for each picture, so a value stored for one page can't show up in the next.
  // They must exist before prepare runs, since notificationsOf writes into them.
  options.preferences = std::make_shared<velmo::platform::FakePreferences>();
  options.realWindowManager = false;
  options.load = false;
  auto settingsPage = [](const char* file) {
    return velmo::app::ScreenComponent{QUrl(QStringLiteral("qrc:/Velmo/Settings/") + QLatin1String(file)), {}};
  };
  options.screens.set(ScreenNames::settingsHome, settingsPage("SettingsHomeScreen.qml"));
  options.screens.set(ScreenNames::language, settingsPage("LanguageScreen.qml"));
  options.screens.set(ScreenNames::devices, settingsPage("DeviceRequestsPage.qml"));
  options.screens.set(ScreenNames::notifications, settingsPage("NotificationSettingsScreen.qml"));
  options.screens.set(ScreenNames::storage, settingsPage("ApplicationCacheSettings.qml"));
  options.overrides.push_back(pictureRegistry());
  // Has to come before the harness is built from these options; overrides and stored preferences
  // added here are what the page starts with.
  if (page.prepare) page.prepare(options);
  velmo::test::ShellHarness harness(options);
  harness.openSession();
  harness.router().go(page.location);
  // Declared after the harness, so it is released before the harness is destroyed, but only once
  // the return expression below has finished drawing.
  const std::shared_ptr<void> held = page.drive ? page.drive(harness) : nullptr;
  return velmo::screenshot::renderPictureToFile(harness.engine(), velmo::app::AppRoot::mainQml, size, harness.warnings(),
                                                 folder, velmo::screenshot::pictureFileName(page.name, size, dark, russian),
                                                 out);
}

// The appearance pictures: the page in a look (palette, accent), scrolled to its accent section,
// with the picker open, or the interface preview.
struct AppearancePicture {
  QString name;
  velmo::theme::VelmoDarkPalette palette = velmo::theme::VelmoDarkPalette::graphite;
  // As alpha, red, green, blue; without a value the controller's accent is left as it is.
  std::optional<quint32> accent;
  // accents scrolls to the accent section, picker also opens the colour picker there, pickerSheet
  // does the same with Android as the platform, and preview goes to a route of its own.
  enum class Show { page, accents, picker, pickerSheet, preview } show = Show::page;
};

bool renderAppearance(const AppearancePicture& picture, QSize size, bool dark, bool russian, const QDir& folder,
                      QTextStream& out) {
  using velmo::router::ScreenNames;
  velmo::test::ShellHarness::Options options;
  options.themeSettings.preference = dark ? ThemePreference::dark : ThemePreference::light;
  options.language = russian ? LanguagePreference::russian : LanguagePreference::english;
  options.preferences = std::make_shared<velmo::platform::FakePreferences>();
  options.realWindowManager = false;
  // The harness window itself is grabbed here, so the size belongs in the options; render passes
  // it to the screenshot helper instead.
  options.size = size;
  // The picker as a phone shows it: a bottom sheet.
  if (picture.show == AppearancePicture::Show::pickerSheet) options.platform = velmo::platform::TargetPlatform::Android;
  options.screens.set(ScreenNames::appearance, {QUrl(QStringLiteral("qrc:/Velmo/Settings/AppearanceScreen.qml")), {}});
  options.screens.set(ScreenNames::interfacePreview,
                      {QUrl(QStringLiteral("qrc:/Velmo/Settings/InterfacePreviewScreen.qml")), {}});
  velmo::test::ShellHarness harness(options);
  auto controller = harness.scope().read(velmo::settings::themeSettingsControllerProvider.controller());
  // Set in the light pictures too. The look is in place before the session opens and the page is
  // shown.
  controller->setDarkPalette(picture.palette);
  if (picture.accent) controller->setCustomAccentArgb(*picture.accent);
  // Keeps the grab from catching the page or the picker halfway through a transition.
  harness.accessibility().setDisableAnimations(true);
  harness.openSession();
  const bool preview = picture.show == AppearancePicture::Show::preview;
  harness.go(preview ? QStringLiteral("/settings/appearance/preview") : QStringLiteral("/settings/appearance"));
  const bool picker = picture.show == AppearancePicture::Show::picker || picture.show == AppearancePicture::Show::pickerSheet;
  if (picture.show == AppearancePicture::Show::accents || picker) {
    QQuickItem* body = harness.visibleItem(QStringLiteral("content-page-body"));
    QQuickItem* accents = harness.visibleItem(QStringLiteral("accent-preset-lavender"));
    if (body && accents) {
      // Measured in the coordinates of the scrolled content rather than the window, so the result
      // doesn't depend on the current scroll position.
      const qreal top = accents->mapToItem(body->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
      // The furthest the page can scroll; zero when the content is shorter than the view.
      const qreal most = std::max(0.0, body->property("contentHeight").toReal() - body->height());
      // Leaves 120 above the preset, within the scroll range. With content 1500 high in a view of
      // 700, the furthest is 800: a preset at 900 gives 780, one at 1000 gives 800 instead of 880,
      // and one at 50 gives 0.
      body->setProperty("contentY", std::min(most, std::max(0.0, top - 120)));
    }
  }
  if (picker) {
    QQuickItem* choose = harness.visibleItem(QStringLiteral("choose-custom-color"));
    // Emits the button's signal directly, so no pointer position or hit test is involved.
    if (choose) QMetaObject::invokeMethod(choose, "clicked");
    velmo::test::processUntil([&] { return harness.visibleItem(QStringLiteral("apply-color")) != nullptr; });
  }
  harness.settle();
  const QString file = velmo::screenshot::pictureFileName(picture.name, size, dark, russian);
  const QImage image = harness.window()->grabWindow();
  // Read after the grab, so that warnings raised while drawing count as well.
  const QStringList warnings = harness.warnings();
  for (const QString& warning : warnings) out << file << ": " << warning << '\n';
  const QString path = folder.filePath(file);
  // A null image is never handed to save; either failure is reported with the path.
  if (image.isNull() || !image.save(path, "PNG")) {
    out << "could not write " << path << '\n';
    return false;
  }
  out << path << '\n';
  // A picture with warnings is still written and listed, but counts as failed.
  return warnings.isEmpty();
}

// Returns a prepare step that captures its arguments by value, so it stays valid after this call.
// The service is made when the step runs, giving each picture its own.
std::function<void(velmo::test::ShellHarness::Options&)> notificationsOf(bool answers, const QString& stored = {}) {
  return [answers, stored](velmo::test::ShellHarness::Options& options) {
    options.overrides.push_back(notifications::localNotificationsProvider.overrideWithValue(
        std::static_pointer_cast<notifications::LocalNotifications>(std::make_shared<PictureNotifications>(answers))));
    // With nothing stored the key stays unset, so the page starts without saved settings.
    if (!stored.isEmpty()) options.preferences->setValue(QStringLiteral("settings.notifications"), stored);
  };
}

bool renderAll(const QDir& folder, const QStringList& wanted, QTextStream& out) {
  const QList<Page> pages{
      {QStringLiteral("home"), QStringLiteral("/settings"), {}, {}},
      {QStringLiteral("language"), QStringLiteral("/settings/language"), {}, {}},
      {QStringLiteral("devices"), QStringLiteral("/settings/devices"), {}, {}},
      {QStringLiteral("devices-waiting"), QStringLiteral("/settings/devices"), {},
       [](velmo::test::ShellHarness& harness) -> std::shared_ptr<void> {
         // The approval lives while someone watches it: this subscription keeps the previewed
         // request until the page subscribes.
         auto approval = std::make_shared<state::Subscription<velmo::auth::DeviceApprovalState>>(
             harness.scope().subscribe(velmo::auth::deviceApprovalControllerProvider,
                                       [](const velmo::auth::DeviceApprovalState&) {}));
         harness.scope().read(velmo::auth::deviceApprovalControllerProvider.controller())->previewRequest();
         return approval;
       }},
      {QStringLiteral("notifications-loading"), QStringLiteral("/settings/notifications"), notificationsOf(false), {}},
      {QStringLiteral("notifications"), QStringLiteral("/settings/notifications"), notificationsOf(true), {}},
      {QStringLiteral("notifications-off"), QStringLiteral("/settings/notifications"),
       notificationsOf(true, QStringLiteral(R"({"personal":false,"names":false})")), {}},
      {QStringLiteral("notifications-error"), QStringLiteral("/settings/notifications"),
       notificationsOf(true, QStringLiteral("[1]")), {}},
      {QStringLiteral("storage-empty"), QStringLiteral("/settings/storage"), {}, {}},
      {QStringLiteral("storage"), QStringLiteral("/settings/storage"),
       [](velmo::test::ShellHarness::Options& options) { options.overrides.push_back(pictureFileCache()); }, {}},
  };
  bool ok = true;
  for (const Page& page : pages) {
    // No names means all pages. Names must match in full: "storage" doesn't also draw
    // "storage-empty".
    if (!wanted.isEmpty() && !wanted.contains(page.name)) continue;
    for (QSize size : {QSize(1280, 800), QSize(700, 800)}) {
      for (bool dark : {false, true}) {
        // The call stands left of && so that it runs even when ok is already false; swapped, the
        // first failure would skip all later pictures.
        for (bool russian : {false, true}) ok = render(page, size, dark, russian, folder, out) && ok;
      }
    }
  }
  using Show = AppearancePicture::Show;
  using velmo::theme::VelmoDarkPalette;
  const QList<AppearancePicture> appearance{
      {QStringLiteral("appearance"), VelmoDarkPalette::graphite, std::nullopt, Show::page},
      {QStringLiteral("appearance-mist"), VelmoDarkPalette::mist, std::nullopt, Show::page},
      {QStringLiteral("appearance-plum"), VelmoDarkPalette::plum, std::nullopt, Show::page},
      {QStringLiteral("appearance-preset"), VelmoDarkPalette::graphite, 0xFF8FD4CEu, Show::accents},
      {QStringLiteral("appearance-custom"), VelmoDarkPalette::mist, 0xFF2E8B57u, Show::accents},
      {QStringLiteral("picker"), VelmoDarkPalette::plum, 0xFFE8AAC1u, Show::picker},
      {QStringLiteral("picker-sheet"), VelmoDarkPalette::graphite, 0xFF8FD4CEu, Show::pickerSheet},
      {QStringLiteral("preview"), VelmoDarkPalette::graphite, std::nullopt, Show::preview},
  };
  for (const AppearancePicture& picture : appearance) {
    // The same list of names filters both tables, so asking for "picker" alone passes over the
    // whole first one.
    if (!wanted.isEmpty() && !wanted.contains(picture.name)) continue;
    for (QSize size : {QSize(1280, 800), QSize(700, 800)}) {
      for (bool dark : {false, true}) {
        for (bool russian : {false, true}) ok = renderAppearance(picture, size, dark, russian, folder, out) && ok;
      }
    }
  }
  return ok;
}

}  // namespace

// The usage text repeats the names from both tables in renderAll by hand; a page added or renamed
// there has to be changed here too.
int main(int argc, char** argv) {
  return velmo::screenshot::runScreenshotTool(
      argc, argv,
      QStringLiteral("velmo_settings_screenshots <output folder> [home|language|devices|devices-waiting|"
                     "notifications-loading|notifications|notifications-off|notifications-error|storage-empty|"
                     "storage|appearance|appearance-mist|appearance-plum|appearance-preset|appearance-custom|"
                     "picker|picker-sheet|preview ...]"),
      renderAll);
}
