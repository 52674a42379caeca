/*
 * Keeps preferences as text, either in an INI file through QSettings or in a map for tests. Typed
 * setters format with preference_text and typed getters parse with it, so both implementations
 * store the same texts. The platform class sends its reads through _read and its changes through
 * _write, while the fake runs _check before touching its map. Errors are thrown inside the
 * coroutines, so a caller meets them when it awaits the task.
 */
#include "core/platform/preferences.h"

#include "core/errors/errors.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace velmo::platform {
namespace {

void requirePreferenceKey(const QString& key) {
  if (key.isEmpty()) throw ArgumentError(QStringLiteral("Preference key must not be empty"), QStringLiteral("key"));
}

}  // namespace

namespace preference_text {

QString fromBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString fromInt(qint64 value) { return QString::number(value); }

// The match is exact: "True" or "1" reads as absent, not as a bool.
std::optional<bool> toBool(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  if (*text == QLatin1String("true")) return true;
  if (*text == QLatin1String("false")) return false;
  return std::nullopt;
}

std::optional<qint64> toInt(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  // Base 10 is fixed, so "0x2A" is refused rather than read as 42. Text that is no number, or lies
  // outside the qint64 range, clears ok as well.
  const qint64 value = text->toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace preference_text

// ---- PlatformPreferences ----------------------------------------------------------------------

PlatformPreferences::PlatformPreferences() : PlatformPreferences(defaultFilePath()) {}

PlatformPreferences::PlatformPreferences(const QString& filePath)
    : _settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
  // Keep every value as the exact text we wrote; no locale or type guessing on the way back.
  _settings->setFallbacksEnabled(false);
}

// Defined here because the header only declares QSettings, and unique_ptr needs the complete type
// to delete it.
PlatformPreferences::~PlatformPreferences() = default;

QString PlatformPreferences::defaultFilePath() {
  // The directory depends on the organization and application names, so they must be set before
  // the default constructor runs.
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
      .filePath(QStringLiteral("preferences.ini"));
}

QString PlatformPreferences::filePath() const { return _settings->fileName(); }

std::optional<QString> PlatformPreferences::_read(const QString& key) const {
  requirePreferenceKey(key);
  const QVariant value = _settings->value(key);
  // An invalid variant means the key is missing. A stored empty text is valid and reads back as an
  // empty string.
  if (!value.isValid()) return std::nullopt;
  return value.toString();
}

// No value means removal, so setting and removing share one path for the key check, the sync and
// the error.
void PlatformPreferences::_write(const QString& key, const std::optional<QString>& value) {
  requirePreferenceKey(key);
  if (value) {
    _settings->setValue(key, *value);
  } else {
    _settings->remove(key);
  }
  // Written through at once: a preference must survive the process being killed right after.
  _settings->sync();
  // Checked after the sync, since setValue and remove change only memory and a failed file write
  // shows up here.
  if (_settings->status() != QSettings::NoError) {
    throw FileSystemError(QStringLiteral("Preferences could not be saved"), _settings->fileName());
  }
}

QCoro::Task<std::optional<QString>> PlatformPreferences::getString(QString key) { co_return _read(key); }

QCoro::Task<std::optional<bool>> PlatformPreferences::getBool(QString key) {
  co_return preference_text::toBool(_read(key));
}

QCoro::Task<std::optional<qint64>> PlatformPreferences::getInt(QString key) {
  co_return preference_text::toInt(_read(key));
}

QCoro::Task<void> PlatformPreferences::setString(QString key, QString value) {
  _write(key, value);
  // Without a co_return or co_await the body would be no coroutine, and no task would be made for
  // the caller.
  co_return;
}

QCoro::Task<void> PlatformPreferences::setBool(QString key, bool value) {
  _write(key, preference_text::fromBool(value));
  co_return;
}

QCoro::Task<void> PlatformPreferences::setInt(QString key, qint64 value) {
  _write(key, preference_text::fromInt(value));
  co_return;
}

QCoro::Task<void> PlatformPreferences::remove(QString key) {
  _write(key, std::nullopt);
  co_return;
}

// ---- FakePreferences --------------------------------------------------------------------------

void FakePreferences::_check(const QString& key) const {
  // The set failure wins over the key check: an empty key then gives that failure, not an
  // ArgumentError.
  if (_failure) std::rethrow_exception(_failure);
  requirePreferenceKey(key);
}

void FakePreferences::setFailure(std::exception_ptr error) { _failure = std::move(error); }

void FakePreferences::setFailing(bool failing) {
  // This shares its slot with setFailure: true replaces an error set there, and false clears it.
  _failure = failing ? std::make_exception_ptr(FileSystemError(QStringLiteral("Preferences are unavailable")))
                     : nullptr;
}

QCoro::Task<std::optional<QString>> FakePreferences::getString(QString key) {
  _check(key);
  const auto it = _values.constFind(key);
  if (it == _values.constEnd()) co_return std::nullopt;
  co_return *it;
}

QCoro::Task<std::optional<bool>> FakePreferences::getBool(QString key) {
  // getString runs _check, so its errors pass through the co_await and need no second check here.
  co_return preference_text::toBool(co_await getString(std::move(key)));
}

QCoro::Task<std::optional<qint64>> FakePreferences::getInt(QString key) {
  co_return preference_text::toInt(co_await getString(std::move(key)));
}

QCoro::Task<void> FakePreferences::setString(QString key, QString value) {
  _check(key);
  _values.insert(key, value);
  co_return;
}

QCoro::Task<void> FakePreferences::setBool(QString key, bool value) {
  _check(key);
  // Stored as text, as on disk: after setBool with true, getString gives "true" and getInt gives
  // nothing.
  _values.insert(key, preference_text::fromBool(value));
  co_return;
}

QCoro::Task<void> FakePreferences::setInt(QString key, qint64 value) {
  _check(key);
  _values.insert(key, preference_text::fromInt(value));
  co_return;
}

QCoro::Task<void> FakePreferences::remove(QString key) {
  // Checked before the map changes, so an operation that fails leaves the stored values as they
  // were.
  _check(key);
  _values.remove(key);
  co_return;
}

}  // namespace velmo::platform
