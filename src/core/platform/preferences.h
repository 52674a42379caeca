#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class QSettings;

namespace velmo::platform {

// Asynchronous key-value preferences. Keys are dotted texts ("settings.theme.mode").
//
// Every value is kept as text, so a value reads back under any getter that can parse it: a bool
// is "true" or "false", an int is its decimal digits. A value that the getter cannot parse reads
// as absent, like a missing key, so callers fall back to their defaults. An empty key is refused
// with an ArgumentError.
class Preferences {
 public:
  virtual ~Preferences() = default;

  virtual QCoro::Task<std::optional<QString>> getString(QString key) = 0;
  virtual QCoro::Task<std::optional<bool>> getBool(QString key) = 0;
  virtual QCoro::Task<std::optional<qint64>> getInt(QString key) = 0;

  virtual QCoro::Task<void> setString(QString key, QString value) = 0;
  virtual QCoro::Task<void> setBool(QString key, bool value) = 0;
  virtual QCoro::Task<void> setInt(QString key, qint64 value) = 0;

  // Removing an absent key is no error.
  virtual QCoro::Task<void> remove(QString key) = 0;
};

// The text form of each value type, shared by every implementation.
namespace preference_text {
QString fromBool(bool value);
QString fromInt(qint64 value);
std::optional<bool> toBool(const std::optional<QString>& text);
std::optional<qint64> toInt(const std::optional<QString>& text);
}  // namespace preference_text

// Preferences in an INI file, written to the disk on every change. A failed write throws a
// FileSystemError "Preferences could not be saved".
class PlatformPreferences final : public Preferences {
 public:
  // The default file: "preferences.ini" in the application's configuration directory.
  PlatformPreferences();
  // An explicit INI file (tests).
  explicit PlatformPreferences(const QString& filePath);
  ~PlatformPreferences() override;

  static QString defaultFilePath();
  QString filePath() const;

  QCoro::Task<std::optional<QString>> getString(QString key) override;
  QCoro::Task<std::optional<bool>> getBool(QString key) override;
  QCoro::Task<std::optional<qint64>> getInt(QString key) override;
  QCoro::Task<void> setString(QString key, QString value) override;
  QCoro::Task<void> setBool(QString key, bool value) override;
  QCoro::Task<void> setInt(QString key, qint64 value) override;
  QCoro::Task<void> remove(QString key) override;

 private:
  std::optional<QString> _read(const QString& key) const;
  void _write(const QString& key, const std::optional<QString>& value);

  std::unique_ptr<QSettings> _settings;
};

// In-memory preferences for tests. While a failure is set, every operation throws it.
class FakePreferences final : public Preferences {
 public:
  QCoro::Task<std::optional<QString>> getString(QString key) override;
  QCoro::Task<std::optional<bool>> getBool(QString key) override;
  QCoro::Task<std::optional<qint64>> getInt(QString key) override;
  QCoro::Task<void> setString(QString key, QString value) override;
  QCoro::Task<void> setBool(QString key, bool value) override;
  QCoro::Task<void> setInt(QString key, qint64 value) override;
  QCoro::Task<void> remove(QString key) override;

  // Makes every later operation throw `error` (nullptr: work again).
  void setFailure(std::exception_ptr error);
  // Makes every later operation throw FileSystemError "Preferences are unavailable".
  void setFailing(bool failing);

  // Direct access to the stored texts, without failures (test set-up and checks).
  const QMap<QString, QString>& values() const { return _values; }
  void setValue(const QString& key, const QString& text) { _values.insert(key, text); }

 private:
  void _check(const QString& key) const;

  QMap<QString, QString> _values;
  std::exception_ptr _failure;
};

}  // namespace velmo::platform
