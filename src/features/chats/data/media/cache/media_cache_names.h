#pragma once

#include <QString>

// How the media cache names its directories and files.
namespace velmo::chats {

// The most UTF-8 bytes the name part of a cache file may take.
inline constexpr qsizetype kMediaCacheNameBytes = 180;

// The directory below the temporary directory that holds one directory per account.
inline const QString kMediaCacheRootName = QStringLiteral("velmo-cache-v1");
// The name prefix of the directory of a cache without an account.
inline const QString kEphemeralMediaCachePrefix = QStringLiteral("velmo-media-");

// The part of a cache file's name that comes from the attachment's name: every character other
// than a letter, a number, ".", "_", " " or "-" becomes "_"; an empty result is "file"; a result
// over 180 bytes of UTF-8 keeps a short extension (a dot and 1 to 12 ASCII letters or digits) and
// as many whole characters of the stem as fit before it.
QString mediaCacheSafeName(const QString& name);

// The name of a new cache file: 24 random lower-case hex digits, "-", the safe name.
QString newMediaCacheFileName(const QString& attachmentName);

// Whether a directory entry is named like a cache file: 24 lower-case hex digits, "-", then one
// or more characters other than "/", "\" and NUL.
bool isMediaCacheFileName(const QString& fileName);

// The directory name of an account's cache: the SHA-256 of the account key's UTF-8 bytes in 64
// lower-case hex digits, the same in every run.
QString mediaCacheAccountDirectoryName(const QString& accountKey);

}  // namespace velmo::chats
