#pragma once

#include <QTimeZone>

#include <memory>

namespace velmo::platform {

// The user's local time zone, for every label that shows a local date or time. The system's zone
// in the application; tests pin one so that dates do not depend on the machine.
class TimeZoneService {
 public:
  virtual ~TimeZoneService() = default;
  virtual QTimeZone zone() const = 0;
};

// The zone the system uses now (read at every call, so a change of the system zone shows).
class SystemTimeZone final : public TimeZoneService {
 public:
  QTimeZone zone() const override { return QTimeZone::systemTimeZone(); }
};

class FixedTimeZone final : public TimeZoneService {
 public:
  explicit FixedTimeZone(QTimeZone zone) : _zone(std::move(zone)) {}
  QTimeZone zone() const override { return _zone; }

 private:
  QTimeZone _zone;
};

}  // namespace velmo::platform
