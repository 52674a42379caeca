#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

// Qt's `forever` loop macro would swallow the retention value of that name. Qt defines it once
// (from qglobal.h, included above, behind an include guard), so dropping it here is final for
// every file that includes this one.
#ifdef forever
#undef forever
#endif

namespace velmo::cache {

// How much disk space the media file cache may use.
enum class CacheLimit { small, medium, large, extraLarge, unlimited };

// How long unused media files are kept.
enum class CacheRetention { day, week, month, forever };

// Bytes of a limit; none for `unlimited`.
std::optional<qint64> cacheLimitBytes(CacheLimit limit);
// Age after which a file goes; none for `forever`.
std::optional<std::chrono::seconds> cacheRetentionDuration(CacheRetention retention);

// The stored names ("extraLarge", "forever", ...) and back.
QString cacheLimitName(CacheLimit limit);
QString cacheRetentionName(CacheRetention retention);
std::optional<CacheLimit> cacheLimitFromName(const QString& name);
std::optional<CacheRetention> cacheRetentionFromName(const QString& name);

// The user's choice of limit and retention.
struct CachePolicy {
  CacheLimit limit = CacheLimit::medium;
  CacheRetention retention = CacheRetention::week;

  static constexpr CachePolicy defaults() { return CachePolicy{}; }
  friend bool operator==(const CachePolicy&, const CachePolicy&) = default;
};

// What the caches hold now.
struct CacheUsage {
  qint64 fileBytes = 0;           // held by the media file cache
  qint64 protectedFileBytes = 0;  // the part of fileBytes in use, which cannot be removed now
  qint64 fileCount = 0;
  qint64 memoryBytes = 0;  // retained by the memory caches

  // Whether clearing would free anything.
  bool canClear() const { return fileBytes - protectedFileBytes >= 1 || memoryBytes >= 1; }
  friend bool operator==(const CacheUsage&, const CacheUsage&) = default;
};

// The preference text of a policy: {"version":1,"limit":...,"retention":...}.
struct CachePolicyCodec {
  static QString encode(const CachePolicy& policy);
  // Never fails on stored data: no text, text that is not JSON, anything but an object of
  // version 1 gives the default policy; an unknown limit or retention falls back on its own.
  static CachePolicy decode(const std::optional<QString>& text);
};

}  // namespace velmo::cache

Q_DECLARE_METATYPE(velmo::cache::CacheUsage)
