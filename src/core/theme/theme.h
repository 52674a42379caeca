#pragma once

// QML API of `Theme` (import Velmo.Theme). One instance per QML engine (a singleton created per
// engine, never a process-wide global), so a call window or a second engine carries its own theme.
// C++ reaches an engine's instance with Theme::of(engine). Every property below is read-only in
// QML and notifies; the names are stable.
//
// Colour tokens (color; animated over 200 ms, linear, when the theme changes; at once when
// animations are disabled):
//   background sidebar surface surfaceRaised field border textPrimary textSecondary textMuted
//   accent controlColor onAccent accentSoft bubbleIncoming bubbleOutgoing onBubbleOutgoing
//   danger warning surfaceTranslucent
//   (controlColor = the accent made readable on the surface: focused field borders, text and
//   outlined buttons, sliders, selected radios, accent-coloured text on surfaces)
// Colour-scheme roles (color; animated the same way; "surface" is the token above):
//   primary onPrimary primaryContainer onPrimaryContainer secondary onSecondary
//   secondaryContainer onSecondaryContainer tertiary onTertiary tertiaryContainer
//   onTertiaryContainer error onError errorContainer onErrorContainer onSurface onSurfaceVariant
//   surfaceDim surfaceBright surfaceContainerLowest surfaceContainerLow surfaceContainer
//   surfaceContainerHigh surfaceContainerHighest surfaceTint outline outlineVariant shadow scrim
//   inverseSurface onInverseSurface inversePrimary
// Typography, for each role R of displayLarge displayMedium displaySmall headlineLarge
//   headlineMedium headlineSmall titleLarge titleMedium titleSmall bodyLarge bodyMedium bodySmall
//   labelLarge labelMedium labelSmall:
//   R            font: family "Inter", pixelSize = round(size × textScaleFactor), weight, letter spacing
//   RSize        real: size × textScaleFactor
//   RLineHeight  real: the fixed line height in px (use lineHeightMode: Text.FixedHeight)
//   RColor       color: the role's colour token
//   fontFamily (string, "Inter"), textScaleFactor (real, the accessibility text scale)
// State and platform:
//   dark (bool), isDesktop (bool), isMacOS (bool), platformName (string),
//   actionTarget (int: 40 on desktop, 48 on mobile), animationsDisabled (bool),
//   themeChangeDuration (int ms: 200, or 0 when animations are disabled)
// Helpers (QML singletons whose functions track the properties above, so
// bindings that call them update when the setting changes):
//   VelmoMotion.effective(ms)          ms, or 0 when animations are disabled
//   VelmoMotion.menuHasOwnStyle        false on mobile with animations on: keep the toolkit's popup animation
//   VelmoMotion.menuEnterDuration / menuExitDuration   120 on desktop, 0 with animations disabled
//   VelmoType (module Velmo.Controls; a second singleton here would form an import cycle):
//   VelmoType.font(role, size, weight) the role's font with another size (unscaled px; 0 keeps)
//                                      and weight (0 keeps), text scale applied
//   VelmoType.lineHeight(role, size)   the role's fixed line height at that size, text scale applied
// C++ inputs (the application root or the call window feeds them): setSettings(ThemeSettings),
// setSystemDark, followAccessibility(AccessibilitySettings*) or setAnimationsDisabled /
// setTextScaleFactor, setPlatform (defaults to the platform target, override included).

#include "core/platform/accessibility_settings.h"
#include "core/platform/target_platform.h"
#include "core/theme/color_tokens.h"
#include "core/theme/layout_motion.h"
#include "core/theme/material_theme.h"
#include "core/theme/theme_settings.h"
#include "core/theme/typography.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <array>

class QQmlEngine;
class QJSEngine;
class QVariantAnimation;
class QAbstractAnimation;

namespace velmo::theme {

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(QColor background READ background NOTIFY colorsChanged)
  Q_PROPERTY(QColor sidebar READ sidebar NOTIFY colorsChanged)
  Q_PROPERTY(QColor surface READ surface NOTIFY colorsChanged)
  Q_PROPERTY(QColor surfaceRaised READ surfaceRaised NOTIFY colorsChanged)
  Q_PROPERTY(QColor field READ field NOTIFY colorsChanged)
  Q_PROPERTY(QColor border READ border NOTIFY colorsChanged)
  Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY colorsChanged)
  Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY colorsChanged)
  Q_PROPERTY(QColor textMuted READ textMuted NOTIFY colorsChanged)
  Q_PROPERTY(QColor accent READ accent NOTIFY colorsChanged)
  Q_PROPERTY(QColor controlColor READ controlColor NOTIFY colorsChanged)
  Q_PROPERTY(QColor onAccent READ onAccent NOTIFY colorsChanged)
  Q_PROPERTY(QColor accentSoft READ accentSoft NOTIFY colorsChanged)
  Q_PROPERTY(QColor bubbleIncoming READ bubbleIncoming NOTIFY colorsChanged)
  Q_PROPERTY(QColor bubbleOutgoing READ bubbleOutgoing NOTIFY colorsChanged)
  Q_PROPERTY(QColor onBubbleOutgoing READ onBubbleOutgoing NOTIFY colorsChanged)
  Q_PROPERTY(QColor danger READ danger NOTIFY colorsChanged)
  Q_PROPERTY(QColor warning READ warning NOTIFY colorsChanged)
  Q_PROPERTY(QColor surfaceTranslucent READ surfaceTranslucent NOTIFY colorsChanged)
  Q_PROPERTY(QColor primary READ primary NOTIFY colorsChanged)
  Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY colorsChanged)
  Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY colorsChanged)
  Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY colorsChanged)
  Q_PROPERTY(QColor secondary READ secondary NOTIFY colorsChanged)
  Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY colorsChanged)
  Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY colorsChanged)
  Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY colorsChanged)
  Q_PROPERTY(QColor tertiary READ tertiary NOTIFY colorsChanged)
  Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY colorsChanged)
  Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY colorsChanged)
  Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY colorsChanged)
  Q_PROPERTY(QColor error READ error NOTIFY colorsChanged)
  Q_PROPERTY(QColor onError READ onError NOTIFY colorsChanged)
  Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY colorsChanged)
  Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY colorsChanged)
  Q_PROPERTY(QColor onSurface READ onSurface NOTIFY colorsChanged)
  Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY colorsChanged)
  Q_PROPERTY(QColor surfaceDim READ surfaceDim NOTIFY colorsChanged)
  Q_PROPERTY(QColor surfaceBright READ surfaceBright NOTIFY colorsChanged)
  Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY colorsChanged)
  Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY colorsChanged)
  Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY colorsChanged)
  Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY colorsChanged)
  Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY colorsChanged)
  Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY colorsChanged)
  Q_PROPERTY(QColor outline READ outline NOTIFY colorsChanged)
  Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY colorsChanged)
  Q_PROPERTY(QColor shadow READ shadow NOTIFY colorsChanged)
  Q_PROPERTY(QColor scrim READ scrim NOTIFY colorsChanged)
  Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY colorsChanged)
  Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY colorsChanged)
  Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY colorsChanged)

  Q_PROPERTY(QFont displayLarge READ displayLarge NOTIFY typographyChanged)
  Q_PROPERTY(qreal displayLargeSize READ displayLargeSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal displayLargeLineHeight READ displayLargeLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor displayLargeColor READ displayLargeColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont displayMedium READ displayMedium NOTIFY typographyChanged)
  Q_PROPERTY(qreal displayMediumSize READ displayMediumSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal displayMediumLineHeight READ displayMediumLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor displayMediumColor READ displayMediumColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont displaySmall READ displaySmall NOTIFY typographyChanged)
  Q_PROPERTY(qreal displaySmallSize READ displaySmallSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal displaySmallLineHeight READ displaySmallLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor displaySmallColor READ displaySmallColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont headlineLarge READ headlineLarge NOTIFY typographyChanged)
  Q_PROPERTY(qreal headlineLargeSize READ headlineLargeSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal headlineLargeLineHeight READ headlineLargeLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor headlineLargeColor READ headlineLargeColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont headlineMedium READ headlineMedium NOTIFY typographyChanged)
  Q_PROPERTY(qreal headlineMediumSize READ headlineMediumSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal headlineMediumLineHeight READ headlineMediumLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor headlineMediumColor READ headlineMediumColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont headlineSmall READ headlineSmall NOTIFY typographyChanged)
  Q_PROPERTY(qreal headlineSmallSize READ headlineSmallSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal headlineSmallLineHeight READ headlineSmallLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor headlineSmallColor READ headlineSmallColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont titleLarge READ titleLarge NOTIFY typographyChanged)
  Q_PROPERTY(qreal titleLargeSize READ titleLargeSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal titleLargeLineHeight READ titleLargeLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor titleLargeColor READ titleLargeColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont titleMedium READ titleMedium NOTIFY typographyChanged)
  Q_PROPERTY(qreal titleMediumSize READ titleMediumSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal titleMediumLineHeight READ titleMediumLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor titleMediumColor READ titleMediumColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont titleSmall READ titleSmall NOTIFY typographyChanged)
  Q_PROPERTY(qreal titleSmallSize READ titleSmallSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal titleSmallLineHeight READ titleSmallLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor titleSmallColor READ titleSmallColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont bodyLarge READ bodyLarge NOTIFY typographyChanged)
  Q_PROPERTY(qreal bodyLargeSize READ bodyLargeSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal bodyLargeLineHeight READ bodyLargeLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor bodyLargeColor READ bodyLargeColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont bodyMedium READ bodyMedium NOTIFY typographyChanged)
  Q_PROPERTY(qreal bodyMediumSize READ bodyMediumSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal bodyMediumLineHeight READ bodyMediumLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor bodyMediumColor READ bodyMediumColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont bodySmall READ bodySmall NOTIFY typographyChanged)
  Q_PROPERTY(qreal bodySmallSize READ bodySmallSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal bodySmallLineHeight READ bodySmallLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor bodySmallColor READ bodySmallColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont labelLarge READ labelLarge NOTIFY typographyChanged)
  Q_PROPERTY(qreal labelLargeSize READ labelLargeSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal labelLargeLineHeight READ labelLargeLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor labelLargeColor READ labelLargeColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont labelMedium READ labelMedium NOTIFY typographyChanged)
  Q_PROPERTY(qreal labelMediumSize READ labelMediumSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal labelMediumLineHeight READ labelMediumLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor labelMediumColor READ labelMediumColor NOTIFY colorsChanged)
  Q_PROPERTY(QFont labelSmall READ labelSmall NOTIFY typographyChanged)
  Q_PROPERTY(qreal labelSmallSize READ labelSmallSize NOTIFY typographyChanged)
  Q_PROPERTY(qreal labelSmallLineHeight READ labelSmallLineHeight NOTIFY typographyChanged)
  Q_PROPERTY(QColor labelSmallColor READ labelSmallColor NOTIFY colorsChanged)
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
  Q_PROPERTY(qreal textScaleFactor READ textScaleFactor NOTIFY typographyChanged)

  Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
  Q_PROPERTY(bool isDesktop READ isDesktop NOTIFY platformChanged)
  Q_PROPERTY(bool isMacOS READ isMacOS NOTIFY platformChanged)
  Q_PROPERTY(QString platformName READ platformName NOTIFY platformChanged)
  Q_PROPERTY(int actionTarget READ actionTarget NOTIFY platformChanged)
  Q_PROPERTY(bool animationsDisabled READ animationsDisabled NOTIFY motionChanged)
  Q_PROPERTY(int themeChangeDuration READ themeChangeDuration NOTIFY motionChanged)

 public:
  static constexpr int kColorCount = 52;

  // Not default-constructible on purpose: the QML engine then creates its singleton through
  // create(), which hands out the engine's instance.
  explicit Theme(QObject* parent);
  ~Theme() override;

  // The instance of `engine`, created on first use and owned by the engine.
  static Theme* of(QQmlEngine* engine);
  // Called by the QML engine for the singleton.
  static Theme* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

  // Inputs. The application root (or the call window) feeds them from the effective settings and
  // the platform's accessibility settings.
  const ThemeSettings& settings() const { return _settings; }
  void setSettings(const ThemeSettings& settings);
  // The platform's brightness, followed when the preference is `system` (read from the
  // application palette at first and again whenever the application palette changes).
  bool systemDark() const { return _systemDark; }
  void setSystemDark(bool dark);
  bool animationsDisabled() const { return _animationsDisabled; }
  void setAnimationsDisabled(bool disabled);
  qreal textScaleFactor() const { return _textScale; }
  void setTextScaleFactor(qreal factor);
  TargetPlatform platform() const { return _platform; }
  void setPlatform(TargetPlatform platform);
  // Follows the platform's reduced-motion and text-scale settings from now on (none stops).
  void followAccessibility(platform::AccessibilitySettings* settings);

  // The theme being shown (the target of a running transition).
  const VelmoMaterialTheme& material() const { return _material; }
  // The record as drawn at this moment (interpolated while a transition runs).
  VelmoTheme velmoTheme() const;
  // The colour transition; tests drive it with setCurrentTime.
  QAbstractAnimation* colorTransition() const;

  QString fontFamily() const { return QString::fromLatin1(kFontFamily); }
  bool dark() const { return _material.brightness == Brightness::dark; }
  bool isDesktop() const { return VelmoLayout::isDesktop(_platform); }
  bool isMacOS() const { return _platform == TargetPlatform::Macos; }
  QString platformName() const { return platform::targetPlatformName(_platform); }
  int actionTarget() const { return VelmoLayout::actionTarget(_platform); }
  int themeChangeDuration() const { return int(VelmoMotion::effective(VelmoMotion::kThemeChange, _animationsDisabled).count()); }

  // Untracked in bindings: QML goes through VelmoType, which passes the scale explicitly.
  Q_INVOKABLE QFont styledFont(const QString& role, qreal size, int weight, qreal textScale) const;
  Q_INVOKABLE qreal styledLineHeight(const QString& role, qreal size, qreal textScale) const;

  QColor background() const { return _shown[0]; }
  QColor sidebar() const { return _shown[1]; }
  QColor surface() const { return _shown[2]; }
  QColor surfaceRaised() const { return _shown[3]; }
  QColor field() const { return _shown[4]; }
  QColor border() const { return _shown[5]; }
  QColor textPrimary() const { return _shown[6]; }
  QColor textSecondary() const { return _shown[7]; }
  QColor textMuted() const { return _shown[8]; }
  QColor accent() const { return _shown[9]; }
  QColor controlColor() const { return _shown[10]; }
  QColor onAccent() const { return _shown[11]; }
  QColor accentSoft() const { return _shown[12]; }
  QColor bubbleIncoming() const { return _shown[13]; }
  QColor bubbleOutgoing() const { return _shown[14]; }
  QColor onBubbleOutgoing() const { return _shown[15]; }
  QColor danger() const { return _shown[16]; }
  QColor warning() const { return _shown[17]; }
  QColor surfaceTranslucent() const { return _shown[18]; }
  QColor primary() const { return _shown[19]; }
  QColor onPrimary() const { return _shown[20]; }
  QColor primaryContainer() const { return _shown[21]; }
  QColor onPrimaryContainer() const { return _shown[22]; }
  QColor secondary() const { return _shown[23]; }
  QColor onSecondary() const { return _shown[24]; }
  QColor secondaryContainer() const { return _shown[25]; }
  QColor onSecondaryContainer() const { return _shown[26]; }
  QColor tertiary() const { return _shown[27]; }
  QColor onTertiary() const { return _shown[28]; }
  QColor tertiaryContainer() const { return _shown[29]; }
  QColor onTertiaryContainer() const { return _shown[30]; }
  QColor error() const { return _shown[31]; }
  QColor onError() const { return _shown[32]; }
  QColor errorContainer() const { return _shown[33]; }
  QColor onErrorContainer() const { return _shown[34]; }
  QColor onSurface() const { return _shown[35]; }
  QColor onSurfaceVariant() const { return _shown[36]; }
  QColor surfaceDim() const { return _shown[37]; }
  QColor surfaceBright() const { return _shown[38]; }
  QColor surfaceContainerLowest() const { return _shown[39]; }
  QColor surfaceContainerLow() const { return _shown[40]; }
  QColor surfaceContainer() const { return _shown[41]; }
  QColor surfaceContainerHigh() const { return _shown[42]; }
  QColor surfaceContainerHighest() const { return _shown[43]; }
  QColor surfaceTint() const { return _shown[44]; }
  QColor outline() const { return _shown[45]; }
  QColor outlineVariant() const { return _shown[46]; }
  QColor shadow() const { return _shown[47]; }
  QColor scrim() const { return _shown[48]; }
  QColor inverseSurface() const { return _shown[49]; }
  QColor onInverseSurface() const { return _shown[50]; }
  QColor inversePrimary() const { return _shown[51]; }

  QFont displayLarge() const { return roleFont(VelmoTextRole::displayLarge); }
  qreal displayLargeSize() const { return roleSize(VelmoTextRole::displayLarge); }
  qreal displayLargeLineHeight() const { return roleLineHeight(VelmoTextRole::displayLarge); }
  QColor displayLargeColor() const { return roleColor(VelmoTextRole::displayLarge); }
  QFont displayMedium() const { return roleFont(VelmoTextRole::displayMedium); }
  qreal displayMediumSize() const { return roleSize(VelmoTextRole::displayMedium); }
  qreal displayMediumLineHeight() const { return roleLineHeight(VelmoTextRole::displayMedium); }
  QColor displayMediumColor() const { return roleColor(VelmoTextRole::displayMedium); }
  QFont displaySmall() const { return roleFont(VelmoTextRole::displaySmall); }
  qreal displaySmallSize() const { return roleSize(VelmoTextRole::displaySmall); }
  qreal displaySmallLineHeight() const { return roleLineHeight(VelmoTextRole::displaySmall); }
  QColor displaySmallColor() const { return roleColor(VelmoTextRole::displaySmall); }
  QFont headlineLarge() const { return roleFont(VelmoTextRole::headlineLarge); }
  qreal headlineLargeSize() const { return roleSize(VelmoTextRole::headlineLarge); }
  qreal headlineLargeLineHeight() const { return roleLineHeight(VelmoTextRole::headlineLarge); }
  QColor headlineLargeColor() const { return roleColor(VelmoTextRole::headlineLarge); }
  QFont headlineMedium() const { return roleFont(VelmoTextRole::headlineMedium); }
  qreal headlineMediumSize() const { return roleSize(VelmoTextRole::headlineMedium); }
  qreal headlineMediumLineHeight() const { return roleLineHeight(VelmoTextRole::headlineMedium); }
  QColor headlineMediumColor() const { return roleColor(VelmoTextRole::headlineMedium); }
  QFont headlineSmall() const { return roleFont(VelmoTextRole::headlineSmall); }
  qreal headlineSmallSize() const { return roleSize(VelmoTextRole::headlineSmall); }
  qreal headlineSmallLineHeight() const { return roleLineHeight(VelmoTextRole::headlineSmall); }
  QColor headlineSmallColor() const { return roleColor(VelmoTextRole::headlineSmall); }
  QFont titleLarge() const { return roleFont(VelmoTextRole::titleLarge); }
  qreal titleLargeSize() const { return roleSize(VelmoTextRole::titleLarge); }
  qreal titleLargeLineHeight() const { return roleLineHeight(VelmoTextRole::titleLarge); }
  QColor titleLargeColor() const { return roleColor(VelmoTextRole::titleLarge); }
  QFont titleMedium() const { return roleFont(VelmoTextRole::titleMedium); }
  qreal titleMediumSize() const { return roleSize(VelmoTextRole::titleMedium); }
  qreal titleMediumLineHeight() const { return roleLineHeight(VelmoTextRole::titleMedium); }
  QColor titleMediumColor() const { return roleColor(VelmoTextRole::titleMedium); }
  QFont titleSmall() const { return roleFont(VelmoTextRole::titleSmall); }
  qreal titleSmallSize() const { return roleSize(VelmoTextRole::titleSmall); }
  qreal titleSmallLineHeight() const { return roleLineHeight(VelmoTextRole::titleSmall); }
  QColor titleSmallColor() const { return roleColor(VelmoTextRole::titleSmall); }
  QFont bodyLarge() const { return roleFont(VelmoTextRole::bodyLarge); }
  qreal bodyLargeSize() const { return roleSize(VelmoTextRole::bodyLarge); }
  qreal bodyLargeLineHeight() const { return roleLineHeight(VelmoTextRole::bodyLarge); }
  QColor bodyLargeColor() const { return roleColor(VelmoTextRole::bodyLarge); }
  QFont bodyMedium() const { return roleFont(VelmoTextRole::bodyMedium); }
  qreal bodyMediumSize() const { return roleSize(VelmoTextRole::bodyMedium); }
  qreal bodyMediumLineHeight() const { return roleLineHeight(VelmoTextRole::bodyMedium); }
  QColor bodyMediumColor() const { return roleColor(VelmoTextRole::bodyMedium); }
  QFont bodySmall() const { return roleFont(VelmoTextRole::bodySmall); }
  qreal bodySmallSize() const { return roleSize(VelmoTextRole::bodySmall); }
  qreal bodySmallLineHeight() const { return roleLineHeight(VelmoTextRole::bodySmall); }
  QColor bodySmallColor() const { return roleColor(VelmoTextRole::bodySmall); }
  QFont labelLarge() const { return roleFont(VelmoTextRole::labelLarge); }
  qreal labelLargeSize() const { return roleSize(VelmoTextRole::labelLarge); }
  qreal labelLargeLineHeight() const { return roleLineHeight(VelmoTextRole::labelLarge); }
  QColor labelLargeColor() const { return roleColor(VelmoTextRole::labelLarge); }
  QFont labelMedium() const { return roleFont(VelmoTextRole::labelMedium); }
  qreal labelMediumSize() const { return roleSize(VelmoTextRole::labelMedium); }
  qreal labelMediumLineHeight() const { return roleLineHeight(VelmoTextRole::labelMedium); }
  QColor labelMediumColor() const { return roleColor(VelmoTextRole::labelMedium); }
  QFont labelSmall() const { return roleFont(VelmoTextRole::labelSmall); }
  qreal labelSmallSize() const { return roleSize(VelmoTextRole::labelSmall); }
  qreal labelSmallLineHeight() const { return roleLineHeight(VelmoTextRole::labelSmall); }
  QColor labelSmallColor() const { return roleColor(VelmoTextRole::labelSmall); }


 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void colorsChanged();
  void typographyChanged();
  void darkChanged();
  void platformChanged();
  void motionChanged();

 private:
  using ColorSet = std::array<QColor, kColorCount>;
  static ColorSet colorsOf(const VelmoMaterialTheme& theme);
  void rebuild();
  void applyProgress(double t);

  QFont roleFont(VelmoTextRole role) const { return VelmoTypography::style(role).font(_textScale); }
  qreal roleSize(VelmoTextRole role) const { return VelmoTypography::style(role).scaledSize(_textScale); }
  qreal roleLineHeight(VelmoTextRole role) const { return VelmoTypography::style(role).lineHeight(_textScale); }
  QColor roleColor(VelmoTextRole role) const;

  ThemeSettings _settings;
  bool _systemDark = false;
  bool _animationsDisabled = false;
  qreal _textScale = 1.0;
  TargetPlatform _platform;
  VelmoMaterialTheme _material;
  ColorSet _from{};
  ColorSet _to{};
  ColorSet _shown{};
  QVariantAnimation* _transition = nullptr;
  QMetaObject::Connection _accessibilityConnection;
};

}  // namespace velmo::theme
