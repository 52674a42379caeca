/*
 * Reads the accessibility settings from the environment for the platform class, and lets the
 * fake's setters change them with a signal. The parsing helpers turn unset or unreadable variables
 * into nullopt, and the constructor then fills in the default. One scale check serves both
 * classes, but a bad value is dropped when it comes from the environment and throws in the fake's
 * setter.
 */
#include "core/platform/accessibility_settings.h"

#include "core/errors/errors.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <optional>

namespace velmo::platform {
namespace {

std::optional<bool> switchFromEnvironment(const char* name) {
  const QString value = qEnvironmentVariable(name).trimmed().toLower();
  if (value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("yes") ||
      value == QLatin1String("on")) {
    return true;
  }
  if (value == QLatin1String("0") || value == QLatin1String("false") || value == QLatin1String("no") ||
      value == QLatin1String("off")) {
    return false;
  }
  return std::nullopt;
}

// Infinity would pass the comparison with zero, so isfinite has to rule it out.
bool isValidScale(double value) { return std::isfinite(value) && value > 0.0; }

std::optional<double> scaleFromEnvironment(const char* name) {
  bool ok = false;
  const double value = qEnvironmentVariable(name).trimmed().toDouble(&ok);
  if (!ok || !isValidScale(value)) return std::nullopt;
  return value;
}

}  // namespace

PlatformAccessibilitySettings::PlatformAccessibilitySettings(QObject* parent) : AccessibilitySettings(parent) {
  _disableAnimations = switchFromEnvironment("VELMO_REDUCED_MOTION").value_or(false);
  _highContrast = switchFromEnvironment("VELMO_HIGH_CONTRAST").value_or(false);
  _textScaleFactor = scaleFromEnvironment("VELMO_TEXT_SCALE").value_or(1.0);
}

void FakeAccessibilitySettings::setDisableAnimations(bool value) {
  if (value == _disableAnimations) return;
  _disableAnimations = value;
  Q_EMIT changed();
}

void FakeAccessibilitySettings::setHighContrast(bool value) {
  if (value == _highContrast) return;
  _highContrast = value;
  Q_EMIT changed();
}

void FakeAccessibilitySettings::setTextScaleFactor(double value) {
  // Checked before anything is stored, so a refused factor leaves the old one in place and emits
  // nothing.
  if (!isValidScale(value)) {
    throw ArgumentError(QStringLiteral("Text scale factor must be above zero"), QStringLiteral("value"),
                        QString::number(value));
  }
  if (value == _textScaleFactor) return;
  _textScaleFactor = value;
  Q_EMIT changed();
}

}  // namespace velmo::platform

#include "moc_accessibility_settings.cpp"
