/*
 * Holds the live theme of a QML engine and moves its colours from one theme to the next. Settings
 * and the system's dark state lead to rebuild(), which flattens the new material theme into a
 * fixed-order colour array and starts a transition. Each animation step goes through
 * applyProgress(), which mixes the start and target arrays into the shown one that the colour
 * getters read. Text scale, platform and motion changes skip the rebuild and only emit their own
 * signals.
 */
#include "core/theme/theme.h"

#include "core/theme/fonts.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <QQmlEngine>
#include <QVariantAnimation>
#include <QtDebug>

#include <cmath>
#include <cstring>

namespace velmo::theme {

namespace {

// Index in the colour set of the VelmoTheme field that carries `token`.
int indexOfToken(QColor VelmoColorTokens::*token) {
  const char* name = nullptr;
  // Matches by name because the two records have different member-pointer types, and their
  // positions differ: controlColor sits in between, so onAccent is token 10 but record field 11. A
  // token without a match falls back to index 0, the background.
  for (const auto& field : VelmoColorTokens::fields) {
    if (field.member == token) name = field.name;
  }
  for (std::size_t i = 0; i < VelmoTheme::fields.size(); ++i) {
    if (name != nullptr && std::strcmp(VelmoTheme::fields[i].name, name) == 0) return int(i);
  }
  return 0;
}

const VelmoTextStyle& styleNamed(const QString& role) {
  if (const VelmoTextStyle* style = VelmoTypography::find(role)) return *style;
  qWarning("Theme: unknown text role \"%s\"", qPrintable(role));
  return VelmoTypography::style(VelmoTextRole::bodyMedium);
}

bool paletteIsDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

}  // namespace

Theme::Theme(QObject* parent) : QObject(parent), _platform(platform::targetPlatform()) {
  // Every engine that shows a theme draws in Inter.
  registerBundledFonts();
  // Qt 6.4 has no colour-scheme hint; a dark window palette is the platform's dark mode.
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    _systemDark = paletteIsDark(QGuiApplication::palette());
    // "System" follows a desktop switch while running: the platform theme hands the new palette
    // to the application, which announces it with this event.
    application->installEventFilter(this);
  }
  _transition = new QVariantAnimation(this);
  _transition->setStartValue(0.0);
  _transition->setEndValue(1.0);
  _transition->setEasingCurve(QEasingCurve::Linear);
  _transition->setDuration(int(VelmoMotion::kThemeChange.count()));
  connect(_transition, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { applyProgress(value.toDouble()); });
  rebuild();
}

Theme::~Theme() = default;

bool Theme::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application object sees events for other objects too, hence the check on
  // watched.
  if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
    setSystemDark(paletteIsDark(QGuiApplication::palette()));
  return QObject::eventFilter(watched, event);
}

Theme* Theme::of(QQmlEngine* engine) {
  if (engine == nullptr) return nullptr;
  if (auto* existing = engine->findChild<Theme*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
  return new Theme(engine);
}

Theme* Theme::create(QQmlEngine* qmlEngine, QJSEngine* jsEngine) {
  Q_UNUSED(jsEngine);
  Theme* theme = of(qmlEngine);
  // The engine already owns the theme as its QObject parent, so the JavaScript garbage collector
  // must not delete it as well.
  QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
  return theme;
}

void Theme::setSettings(const ThemeSettings& settings) {
  if (settings == _settings) return;
  _settings = settings;
  rebuild();
}

void Theme::setSystemDark(bool dark) {
  if (dark == _systemDark) return;
  _systemDark = dark;
  rebuild();
}

void Theme::setAnimationsDisabled(bool disabled) {
  if (disabled == _animationsDisabled) return;
  _animationsDisabled = disabled;
  // Stopping alone would freeze the colours halfway, so a running transition jumps to its target.
  if (disabled && _transition->state() != QAbstractAnimation::Stopped) {
    _transition->stop();
    applyProgress(1.0);
  }
  emit motionChanged();
}

void Theme::setTextScaleFactor(qreal factor) {
  // Rejecting zero also keeps qFuzzyCompare meaningful, since its tolerance is relative.
  if (!std::isfinite(factor) || factor <= 0) return;
  if (qFuzzyCompare(factor, _textScale)) return;
  _textScale = factor;
  emit typographyChanged();
}

void Theme::setPlatform(TargetPlatform platform) {
  if (platform == _platform) return;
  _platform = platform;
  emit platformChanged();
}

void Theme::followAccessibility(platform::AccessibilitySettings* settings) {
  // Drops the previous source first, so two sources never compete; passing null leaves the last
  // applied values in force.
  disconnect(_accessibilityConnection);
  _accessibilityConnection = {};
  if (settings == nullptr) return;
  const auto apply = [this, settings] {
    setAnimationsDisabled(settings->disableAnimations());
    setTextScaleFactor(settings->textScaleFactor());
  };
  _accessibilityConnection = connect(settings, &platform::AccessibilitySettings::changed, this, apply);
  apply();
}

VelmoTheme Theme::velmoTheme() const {
  VelmoTheme theme;
  for (std::size_t i = 0; i < VelmoTheme::fields.size(); ++i) theme.*(VelmoTheme::fields[i].member) = _shown[i];
  return theme;
}

QAbstractAnimation* Theme::colorTransition() const { return _transition; }

QFont Theme::styledFont(const QString& role, qreal size, int weight, qreal textScale) const {
  return styleNamed(role).with(size, weight).font(textScale > 0 ? textScale : 1.0);
}

qreal Theme::styledLineHeight(const QString& role, qreal size, qreal textScale) const {
  return styleNamed(role).with(size, 0).lineHeight(textScale > 0 ? textScale : 1.0);
}

QColor Theme::roleColor(VelmoTextRole role) const {
  // Reads the shown set, so text colours fade together with the rest.
  return _shown[std::size_t(indexOfToken(VelmoTypography::style(role).colour))];
}

// 19 record fields plus 34 scheme roles, less the shared surface, make 52.
static_assert(std::tuple_size_v<decltype(VelmoTheme::fields)> + std::tuple_size_v<decltype(VelmoColorScheme::fields)> - 1 ==
              Theme::kColorCount);

// The order is a contract: the getters in theme.h read fixed indices, so reordering either fields
// table would silently swap colours. The first scheme role lands at index 19, right after the
// record.
Theme::ColorSet Theme::colorsOf(const VelmoMaterialTheme& theme) {
  ColorSet colours{};
  std::size_t i = 0;
  for (const auto& field : VelmoTheme::fields) colours[i++] = theme.velmo.*(field.member);
  for (const auto& field : VelmoColorScheme::fields) {
    // The scheme's surface is the surface token, already in the set.
    if (field.member == &VelmoColorScheme::surface) continue;
    colours[i++] = theme.scheme.*(field.member);
  }
  Q_ASSERT(i == colours.size());
  return colours;
}

void Theme::rebuild() {
  const bool wantDark = _settings.preference == ThemePreference::dark ||
                        (_settings.preference == ThemePreference::system && _systemDark);
  const std::optional<QColor> accent = customAccentColor(_settings);
  // A default QColor is invalid, so this holds only until the first target is stored; that first
  // set is shown without animation or signals.
  const bool first = !_to[0].isValid();
  // Must be read before _material is replaced, because dark() looks at it.
  const bool wasDark = dark();
  _material = wantDark ? VelmoAppTheme::dark(accent, _settings.darkPalette) : VelmoAppTheme::light(accent);
  const ColorSet target = colorsOf(_material);
  if (first) {
    _from = _to = _shown = target;
    return;
  }
  if (wasDark != dark()) emit darkChanged();
  // For example, a system switch under a fixed light preference yields the same target, and any
  // running transition carries on.
  if (target == _to) return;
  _transition->stop();
  // Starts from what is on screen, so a change in mid-transition does not jump.
  _from = _shown;
  _to = target;
  if (_animationsDisabled) {
    applyProgress(1.0);
    return;
  }
  _transition->setDuration(themeChangeDuration());
  _transition->start();
}

void Theme::applyProgress(double t) {
  for (std::size_t i = 0; i < _shown.size(); ++i) {
    // The end copies the target itself, so the final colours carry no interpolation rounding.
    _shown[i] = t >= 1.0 ? _to[i] : lerpColor(_from[i], _to[i], t);
  }
  emit colorsChanged();
}

}  // namespace velmo::theme

#include "moc_theme.cpp"
