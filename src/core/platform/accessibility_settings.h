#pragma once

#include <QObject>

namespace velmo::platform {

// The accessibility settings that the platform exposes to the application. Defaults: animations
// enabled, no high contrast, text scale 1.0.
class AccessibilitySettings : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool disableAnimations READ disableAnimations NOTIFY changed)
  Q_PROPERTY(bool highContrast READ highContrast NOTIFY changed)
  Q_PROPERTY(double textScaleFactor READ textScaleFactor NOTIFY changed)
 public:
  using QObject::QObject;

  // The platform asks applications to reduce motion: every animation duration becomes zero.
  virtual bool disableAnimations() const = 0;
  virtual bool highContrast() const = 0;
  // The factor the platform asks text to be scaled by; always finite and above zero.
  virtual double textScaleFactor() const = 0;

 Q_SIGNALS:
  // Emitted after any of the settings changed.
  void changed();
};

// The platform's settings. Qt 6.4 offers none of the three to applications, so the values come
// from the environment when it sets them, and are the defaults otherwise:
//   VELMO_REDUCED_MOTION  "1", "true", "yes" or "on" disables animations ("0", "false", "no",
//                         "off" keep them)
//   VELMO_HIGH_CONTRAST   the same words switch high contrast on or off
//   VELMO_TEXT_SCALE      a decimal number above zero, e.g. "1.3"
// Anything else is ignored. The environment is read once, on construction; there are no changes.
class PlatformAccessibilitySettings final : public AccessibilitySettings {
  Q_OBJECT
 public:
  explicit PlatformAccessibilitySettings(QObject* parent = nullptr);
  bool disableAnimations() const override { return _disableAnimations; }
  bool highContrast() const override { return _highContrast; }
  double textScaleFactor() const override { return _textScaleFactor; }

 private:
  bool _disableAnimations = false;
  bool _highContrast = false;
  double _textScaleFactor = 1.0;
};

// Settings that tests change; each setter emits `changed` when the value differs.
class FakeAccessibilitySettings final : public AccessibilitySettings {
  Q_OBJECT
 public:
  explicit FakeAccessibilitySettings(QObject* parent = nullptr) : AccessibilitySettings(parent) {}
  bool disableAnimations() const override { return _disableAnimations; }
  bool highContrast() const override { return _highContrast; }
  double textScaleFactor() const override { return _textScaleFactor; }

  void setDisableAnimations(bool value);
  void setHighContrast(bool value);
  // Refuses a factor that is not finite or not above zero with an ArgumentError.
  void setTextScaleFactor(double value);

 private:
  bool _disableAnimations = false;
  bool _highContrast = false;
  double _textScaleFactor = 1.0;
};

}  // namespace velmo::platform
