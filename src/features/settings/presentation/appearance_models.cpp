/*
 * Gives QML the appearance settings, an accent colour picker and the state of an interface
 * preview. The settings model keeps a copy of the effective theme settings, plus the loading and
 * error flags of the controller's state, both refreshed by subscriptions made in
 * componentComplete. Its setters only call the controller; the copy changes when a subscription
 * reports back. The picker works on an HSV draft of its own and writes nothing to the settings.
 * Palettes and theme preferences cross to QML as names, which are matched exactly.
 */
#include "features/settings/presentation/appearance_models.h"

#include "core/navigation/navigation.h"
#include "core/services/qml_scope.h"
#include "core/settings/effective_settings.h"
#include "core/settings/settings_controllers.h"
#include "core/theme/color_tokens.h"
#include "features/settings/presentation/settings_labels.h"

#include <QVariantMap>

namespace velmo::settings {

namespace {

const QString kAppearanceLocation = QStringLiteral("/settings/appearance");
const QString kPreviewLocation = QStringLiteral("/settings/appearance/preview");

// palettes() lists the names in this order, and paletteNamed finds just what is listed here, so a
// palette left out would be treated as an unknown name.
constexpr theme::VelmoDarkPalette kPalettes[] = {theme::VelmoDarkPalette::graphite, theme::VelmoDarkPalette::mist,
                                                 theme::VelmoDarkPalette::plum};
constexpr theme::ThemePreference kPreferences[] = {theme::ThemePreference::dark, theme::ThemePreference::light,
                                                   theme::ThemePreference::system};

// Only the exact names of the values: anything else is a caller's mistake and is ignored.
std::optional<theme::VelmoDarkPalette> paletteNamed(const QString& name) {
  for (theme::VelmoDarkPalette palette : kPalettes) {
    if (theme::darkPaletteName(palette) == name) return palette;
  }
  return std::nullopt;
}

std::optional<theme::ThemePreference> preferenceNamed(const QString& name) {
  for (theme::ThemePreference preference : kPreferences) {
    if (theme::themePreferenceName(preference) == name) return preference;
  }
  return std::nullopt;
}

// Null until componentComplete has found a scope, which makes the setters do nothing before then.
// The pointer does not own the controller, so callers use it at once and do not keep it.
ThemeSettingsController* controllerOf(state::ProviderScope* scope) {
  return scope ? scope->read(themeSettingsControllerProvider.controller()).get() : nullptr;
}

}  // namespace

// ---- AppearanceSettingsModel -----------------------------------------------------------------

void AppearanceSettingsModel::componentComplete() {
  _scope = services::providerScopeOrWarn(this, "AppearanceSettingsModel:");
  if (!_scope) return;
  _effectiveSubscription = _scope->subscribe(effectiveThemeSettingsProvider, [this](const theme::ThemeSettings& next) {
    _settings = next;
    emit changed();
  });
  // Emits nothing itself, so the first reading at the end can set all the fields and signal once.
  auto applyState = [this](const state::AsyncValue<theme::ThemeSettings>& next) {
    _loading = next.isLoading();
    _saveFailed = next.hasError();
  };
  _stateSubscription = _scope->subscribe(themeSettingsControllerProvider,
                                         [this, applyState](const state::AsyncValue<theme::ThemeSettings>& next) {
                                           applyState(next);
                                           emit changed();
                                         });
  // Reads the current values now, so the page does not depend on a later change to show them.
  _settings = _effectiveSubscription.read();
  applyState(_stateSubscription.read());
  emit changed();
}

void AppearanceSettingsModel::setPage(QQuickItem* page) {
  if (_page == page) return;
  _page = page;
  emit pageChanged();
}

QString AppearanceSettingsModel::preference() const { return theme::themePreferenceName(_settings.preference); }

QString AppearanceSettingsModel::darkPalette() const { return theme::darkPaletteName(_settings.darkPalette); }

QColor AppearanceSettingsModel::customAccent() const {
  return theme::customAccentColor(_settings).value_or(QColor());
}

QString AppearanceSettingsModel::selectedPreset() const {
  const std::optional<AccentPreset> preset = selectedAccentPreset(_settings);
  return preset ? QString::fromLatin1(preset->name) : QString();
}

QVariantList AppearanceSettingsModel::presets() const {
  QVariantList list;
  for (const AccentPreset& preset : kAccentPresets) {
    // fromRgba keeps the alpha of the packed value, which the QColor constructor taking a QRgb
    // would ignore.
    list.append(QVariantMap{{QStringLiteral("name"), QString::fromLatin1(preset.name)},
                            {QStringLiteral("color"), QColor::fromRgba(preset.argb)}});
  }
  return list;
}

QStringList AppearanceSettingsModel::palettes() const {
  QStringList names;
  for (theme::VelmoDarkPalette palette : kPalettes) names << theme::darkPaletteName(palette);
  return names;
}

bool AppearanceSettingsModel::segmentedSelector(bool desktop, qreal width, qreal textScale) const {
  return useSegmentedThemeSelector(desktop, width, textScale);
}

// A label has to be returned for whatever name comes in, so an unknown one falls back to dark
// here, whereas setThemePreference ignores it.
l10n::LocalizedText AppearanceSettingsModel::preferenceLabel(const QString& name) const {
  return themePreferenceText(preferenceNamed(name).value_or(theme::ThemePreference::dark));
}

l10n::LocalizedText AppearanceSettingsModel::paletteLabel(const QString& name) const {
  switch (paletteNamed(name).value_or(theme::VelmoDarkPalette::graphite)) {
    case theme::VelmoDarkPalette::mist:
      return {QStringLiteral("Mist"), QStringLiteral("Дымка")};
    case theme::VelmoDarkPalette::plum:
      return {QStringLiteral("Plum"), QStringLiteral("Слива")};
    case theme::VelmoDarkPalette::graphite:
      break;
  }
  return {QStringLiteral("Graphite"), QStringLiteral("Графит")};
}

l10n::LocalizedText AppearanceSettingsModel::paletteDescription(const QString& name) const {
  switch (paletteNamed(name).value_or(theme::VelmoDarkPalette::graphite)) {
    case theme::VelmoDarkPalette::mist:
      return {QStringLiteral("Lighter surfaces with soft lavender."),
              QStringLiteral("Более светлые поверхности и мягкая лаванда.")};
    case theme::VelmoDarkPalette::plum:
      return {QStringLiteral("Plum undertones and rosy lavender."),
              QStringLiteral("Сливовый подтон и розоватая лаванда.")};
    case theme::VelmoDarkPalette::graphite:
      break;
  }
  return {QStringLiteral("Warm graphite and calm lavender."),
          QStringLiteral("Тёплый графит и спокойная лаванда.")};
}

// Taken from the named palette's dark tokens, not from the current settings, so palettes that are
// not selected show their own colours too.
QColor AppearanceSettingsModel::paletteSwatchStart(const QString& name) const {
  return theme::VelmoColorTokens::dark(paletteNamed(name).value_or(theme::VelmoDarkPalette::graphite)).surfaceRaised;
}

QColor AppearanceSettingsModel::paletteSwatchEnd(const QString& name) const {
  return theme::VelmoColorTokens::dark(paletteNamed(name).value_or(theme::VelmoDarkPalette::graphite)).accent;
}

QColor AppearanceSettingsModel::pickerInitialColor(const QColor& themePrimary) const {
  return theme::customAccentColor(_settings).value_or(themePrimary);
}

void AppearanceSettingsModel::setThemePreference(const QString& name) {
  const std::optional<theme::ThemePreference> preference = preferenceNamed(name);
  if (ThemeSettingsController* controller = controllerOf(_scope); controller && preference)
    controller->setThemePreference(*preference);
}

void AppearanceSettingsModel::setDarkPalette(const QString& name) {
  const std::optional<theme::VelmoDarkPalette> palette = paletteNamed(name);
  if (ThemeSettingsController* controller = controllerOf(_scope); controller && palette)
    controller->setDarkPalette(*palette);
}

// A preset is passed on as a plain custom accent without its name; selectedPreset works the name
// out again from the settings.
void AppearanceSettingsModel::choosePreset(const QString& name) {
  const std::optional<AccentPreset> preset = accentPresetNamed(name);
  if (ThemeSettingsController* controller = controllerOf(_scope); controller && preset)
    controller->setCustomAccentArgb(preset->argb);
}

// An invalid colour is ignored. rgba() packs as 0xAARRGGBB, so opaque red is passed on as
// 0xFFFF0000.
void AppearanceSettingsModel::setCustomAccent(const QColor& colour) {
  if (ThemeSettingsController* controller = controllerOf(_scope); controller && colour.isValid())
    controller->setCustomAccentArgb(quint32(colour.rgba()));
}

void AppearanceSettingsModel::clearCustomAccent() {
  if (ThemeSettingsController* controller = controllerOf(_scope)) controller->clearCustomAccent();
}

void AppearanceSettingsModel::retry() {
  // Setting the applied preference again saves the whole applied settings.
  if (ThemeSettingsController* controller = controllerOf(_scope))
    controller->setThemePreference(controller->applied().preference);
}

void AppearanceSettingsModel::openInterfacePreview() const {
  const navigation::ScreenContext context = services::screenContextFor(_page);
  if (context.navigation) context.navigation->push(kPreviewLocation);
}

// ---- AccentPickerModel -----------------------------------------------------------------------

AccentPickerModel::AccentPickerModel(QObject* parent) : QObject(parent) { start(_initial); }

// Begins a new draft and drops the old one. An invalid colour, such as a default-constructed
// QColor, becomes white so that the draft has a real colour to start from.
void AccentPickerModel::start(const QColor& initial) {
  _initial = initial.isValid() ? initial : QColor(Qt::white);
  _draft = hsvDraftOf(_initial);
  refreshPreview();
  emit draftChanged();
}

void AccentPickerModel::setDark(bool dark) {
  if (_dark == dark) return;
  _dark = dark;
  refreshPreview();
  emit draftChanged();
}

QString AccentPickerModel::darkPalette() const { return theme::darkPaletteName(_palette); }

void AccentPickerModel::setDarkPalette(const QString& name) {
  // Unlike the settings model's setter, an unknown name selects graphite here instead of being
  // ignored.
  const theme::VelmoDarkPalette palette = paletteNamed(name).value_or(theme::VelmoDarkPalette::graphite);
  if (palette == _palette) return;
  _palette = palette;
  refreshPreview();
  emit draftChanged();
}

void AccentPickerModel::setAreaWidth(qreal width) {
  // qFuzzyCompare is relative, so against 0 even a tiny difference would count as a change; adding
  // 1 to both sides avoids that. The preview is left alone below because its colours do not depend
  // on the width.
  if (qFuzzyCompare(width + 1, _areaWidth + 1)) return;
  _areaWidth = width;
  emit draftChanged();
}

void AccentPickerModel::setHueFraction(qreal fraction) {
  HsvDraft next = _draft;
  // Maps the fraction onto degrees: 0.25 gives 90, while 1.4 is clamped to 1 and gives 360, which
  // is not wrapped round to 0.
  next.hue = std::clamp(double(fraction), 0.0, 1.0) * 360.0;
  setDraft(next);
}

void AccentPickerModel::setSaturation(qreal saturation) {
  HsvDraft next = _draft;
  next.saturation = std::clamp(double(saturation), 0.0, 1.0);
  setDraft(next);
}

void AccentPickerModel::setBrightness(qreal value) {
  HsvDraft next = _draft;
  next.value = std::clamp(double(value), 0.0, 1.0);
  setDraft(next);
}

// The point is read against the width last given to setAreaWidth, so that must be kept up to date
// for picks to match the area.
void AccentPickerModel::pickAt(qreal x, qreal y) { setDraft(draftAtPoint(_draft, QPointF(x, y), _areaWidth)); }

// Changes of hue, saturation or value after start come through here. An equal draft ends early, so
// dragging on past a clamped edge emits no repeated signals.
void AccentPickerModel::setDraft(const HsvDraft& draft) {
  if (draft == _draft) return;
  _draft = draft;
  refreshPreview();
  emit draftChanged();
}

// Depends on the draft, the dark flag and the palette; a method that changes one of them must call
// this before emitting draftChanged, or bindings would read stale colours.
void AccentPickerModel::refreshPreview() { _preview = accentPreviewColours(colourOf(_draft), _dark, _palette); }

// ---- InterfacePreviewModel -------------------------------------------------------------------

void InterfacePreviewModel::setPage(QQuickItem* page) {
  if (_page == page) return;
  _page = page;
  emit pageChanged();
}

// Other names leave the status as it was, without a signal.
void InterfacePreviewModel::setStatus(const QString& status) {
  if (status != QLatin1String("loading") && status != QLatin1String("empty") && status != QLatin1String("error"))
    return;
  if (status == _status) return;
  _status = status;
  emit statusChanged();
}

void InterfacePreviewModel::returnToAppearance() const {
  const navigation::ScreenContext context = services::screenContextFor(_page);
  if (!context.navigation) return;
  // With nothing to pop there is no earlier page to return to, so the appearance location is
  // opened directly and the user is not left stuck on the preview.
  if (context.navigation->canPop()) {
    context.navigation->pop();
  } else {
    context.navigation->go(kAppearanceLocation);
  }
}

}  // namespace velmo::settings

#include "moc_appearance_models.cpp"
