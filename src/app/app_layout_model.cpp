/*
 * Turns the router's location, the platform and the available width into the arrangement and
 * destination that QML binds to, and carries out switches between destinations. classBegin
 * connects to the router and theme and reads the starting destination; componentComplete adds what
 * needs the provider scope. From then on location, platform and width changes go through _rebuild,
 * which emits layoutChanged only for a real difference. Navigation only instructs the router, and
 * the model's own state follows when locationChanged comes back.
 */
#include "app/app_layout_model.h"

#include "app/app_shell.h"
#include "app/router_presenter.h"
#include "core/errors/errors.h"
#include "core/navigation/location.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"
#include "core/theme/theme.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

namespace velmo::app {

AppLayoutModel::Arrangement AppLayoutModel::arrangementFor(bool desktop, qreal availableWidth) {
  if (!desktop) return Arrangement::Mobile;
  // The limit itself is wide: 759 gives CompactDesktop, 760 gives WideDesktop.
  return availableWidth < compactBelow ? Arrangement::CompactDesktop : Arrangement::WideDesktop;
}

// A scale of 1.5 gives 108; 0.8 stays at 72 and 3 stops at 144.
qreal AppLayoutModel::railWidthFor(qreal textScaleFactor) { return 72 * std::clamp(textScaleFactor, 1.0, 2.0); }

bool AppLayoutModel::bottomBarIconsOnlyFor(qreal textScaleFactor) {
  // 1.3 × 10 is not exactly 13 in binary: a scale of 1.3 keeps its labels.
  return 10 * textScaleFactor - 13 > 1e-9;
}

const std::array<AppDestination, 4>& AppLayoutModel::bottomBarDestinations() {
  static const std::array<AppDestination, 4> order{AppDestination::contacts, AppDestination::calls,
                                                   AppDestination::chats, AppDestination::settings};
  return order;
}

AppLayoutModel::AppLayoutModel(QObject* parent) : QObject(parent), _searchFocus(new SearchFocusNode(this)) {}

AppLayoutModel::~AppLayoutModel() = default;

void AppLayoutModel::setHost(QQuickItem* host) {
  if (host == _host) return;
  _host = host;
  emit hostChanged();
}

void AppLayoutModel::setAvailableWidth(qreal width) {
  if (width == _width) return;
  const bool wasReady = ready();
  _width = width;
  emit availableWidthChanged();
  // Runs before readyChanged, so that pages created on that signal already find the arrangement
  // for the new width.
  _rebuild();
  if (ready() != wasReady) emit readyChanged();
}

void AppLayoutModel::classBegin() {
  // The router and the theme are known from the start, so the first bindings already see the
  // current destination rather than a default that then animates away.
  QQmlEngine* engine = qmlEngine(this);
  if (AppShell* shell = AppShell::of(engine)) {
    _router = shell->router();
    if (_router) connect(_router, &RouterPresenter::locationChanged, this, &AppLayoutModel::_rebuild);
  }
  _theme = theme::Theme::of(engine);
  if (_theme) {
    connect(_theme, &theme::Theme::platformChanged, this, &AppLayoutModel::_rebuild);
    // Goes straight to the signal: the text scale feeds railWidth and bottomBarIconsOnly, which
    // _rebuild does not compare, so it would return without emitting.
    connect(_theme, &theme::Theme::typographyChanged, this, &AppLayoutModel::layoutChanged);
  }
  const QString path = navigation::Location::parse(_location()).path();
  _current = destinations::fromPath(path);
  _atRoot = path == destinations::rootPath(_current);
}

void AppLayoutModel::componentComplete() {
  // Set first, since _rebuild and ready() both do nothing useful until it is true.
  _complete = true;
  try {
    state::ProviderScope& scope = services::providerScopeFor(this);
    _accessibility = scope.read(platform::accessibilitySettingsProvider);
    if (_accessibility) {
      connect(_accessibility.get(), &platform::AccessibilitySettings::changed, this, &AppLayoutModel::layoutChanged);
    }
    // The callback handles later session changes, including a change to null, after which the
    // account getters use their fallbacks; the session present now is taken by the read below.
    _session = scope.subscribe(sessionControllerProvider, [this](const ClientSessionPtr&, const ClientSessionPtr& next) {
      _profileSession = next;
      emit accountChanged();
    });
    _profileSession = _session.read();
  } catch (const VelmoError& error) {
    // A provider that fails leaves the shell usable: the code below still runs, and the members
    // not yet assigned stay null, which the getters accept.
    qWarning().noquote() << "AppLayoutModel:" << error.message();
  }
  _rebuild();
  emit accountChanged();
  // A width bound before completion could not announce readiness, because ready() was still false
  // then, so it is announced here.
  if (ready()) emit readyChanged();
}

QString AppLayoutModel::_location() const { return _router ? _router->location() : QString(); }

void AppLayoutModel::_rebuild() {
  if (!_complete) return;
  const QString path = navigation::Location::parse(_location()).path();
  const AppDestination current = destinations::fromPath(path);
  const bool atRoot = path == destinations::rootPath(current);
  const bool desktop = _theme ? _theme->isDesktop() : platform::isDesktop();
  const Arrangement arrangement = arrangementFor(desktop, _width);
  // Moving between two pages of one destination, neither of them its root, ends here and causes no
  // binding updates.
  if (current == _current && atRoot == _atRoot && arrangement == _arrangement) return;
  _current = current;
  _atRoot = atRoot;
  _arrangement = arrangement;
  emit layoutChanged();
}

bool AppLayoutModel::showTopBar() const {
  // Only the chats draw no header of their own: every other destination is a content page whose
  // header carries the drawer button, and a second bar above it would repeat the title.
  return _arrangement == Arrangement::CompactDesktop && _current == AppDestination::chats;
}

qreal AppLayoutModel::railWidth() const { return railWidthFor(_theme ? _theme->textScaleFactor() : 1.0); }

bool AppLayoutModel::bottomBarIconsOnly() const {
  return bottomBarIconsOnlyFor(_theme ? _theme->textScaleFactor() : 1.0);
}

bool AppLayoutModel::highContrast() const { return _accessibility && _accessibility->highContrast(); }

QVariantList AppLayoutModel::destinations() const {
  QVariantList list;
  for (AppDestination destination : destinations::all()) {
    list.append(QVariantMap{{QStringLiteral("index"), int(destination)},
                            {QStringLiteral("iconName"), destinations::iconName(destination)},
                            {QStringLiteral("english"), destinations::englishLabel(destination)},
                            {QStringLiteral("russian"), destinations::russianLabel(destination)},
                            {QStringLiteral("path"), destinations::rootPath(destination)}});
  }
  return list;
}

QList<int> AppLayoutModel::mobileDestinations() const {
  QList<int> list;
  for (AppDestination destination : bottomBarDestinations()) list.append(int(destination));
  return list;
}

QString AppLayoutModel::accountInitials() const {
  if (!_profileSession) return QStringLiteral("V");
  const QString initials = _profileSession->profile().initials();
  // A profile can exist and still yield no initials, so the empty string gets the same fallback as
  // a missing session.
  return initials.isEmpty() ? QStringLiteral("V") : initials;
}

QString AppLayoutModel::accountLabel() const {
  if (!_profileSession) return QStringLiteral("Velmo");
  return _profileSession->profile().displayName();
}

void AppLayoutModel::_afterFrame(std::function<void()> action) {
  // With this model as the timer's context, the action is dropped if the model is destroyed first,
  // so callers may capture `this`.
  QTimer::singleShot(0, this, std::move(action));
}

void AppLayoutModel::navigate(int destination) {
  if (!_router || destination < 0 || destination >= destinations::count) return;
  const AppDestination requested = destinations::fromIndex(destination);
  const AppDestination current = destinations::fromPath(navigation::Location::parse(_location()).path());
  if (requested == current) return;
  QQuickWindow* window = _host ? _host->window() : nullptr;
  // The window's content item having the focus means that no particular control has it, so there
  // is nothing to remember.
  if (QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
      focused && focused != window->contentItem() && focused->window() != nullptr) {
    // Must happen before the branch changes, while the focused item still belongs to the
    // destination being left. The slot is a QPointer and turns null if the page is destroyed
    // meanwhile.
    _remembered.at(size_t(current)) = focused;
    focused->setFocus(false);
  }
  _router->goBranch(destinations::branchIndex(requested));
  // The saved-messages chat lives in the chats stack, so restoring that stack can land on the
  // saved destination again (or, with the stack already active, not move at all): the chats
  // button must still show the chats.
  if (destinations::fromPath(navigation::Location::parse(_location()).path()) != requested) {
    // For example, with "/chats/saved" on top of the chats stack, goBranch(0) lands there,
    // fromPath answers saved rather than chats, and this goes to "/chats".
    _router->go(destinations::rootPath(requested));
  }
  _afterFrame([this, requested] {
    QQuickItem* remembered = _remembered.at(size_t(requested));
    // The item may have been destroyed, taken out of its window or hidden since it was remembered;
    // in those cases the focus is left alone.
    if (remembered && remembered->window() != nullptr && remembered->isVisible()) remembered->forceActiveFocus();
  });
}

void AppLayoutModel::focusChatSearch() {
  if (!_router) return;
  // The path test alone is not enough: an open chat also lies below "/chats", possibly without an
  // attached search field.
  if (!_location().startsWith(destinations::rootPath(AppDestination::chats)) || !_searchFocus->isAttached()) {
    _router->go(destinations::rootPath(AppDestination::chats));
  }
  // Deferred even without navigation, so a search field created by the route change has a chance
  // to attach first.
  _afterFrame([this] { _searchFocus->requestFocus(); });
}

}  // namespace velmo::app

#include "moc_app_layout_model.cpp"
