#pragma once

#include <QFile>
#include <QString>

#include <memory>

namespace velmo::platform {

// Where the application keeps its files. The users of a directory create what they need below it
// (private, when below the temporary directory).
class AppDirectories {
 public:
  virtual ~AppDirectories() = default;
  // Persistent files of the application (the vault lives here).
  virtual QString applicationSupportDirectory() const = 0;
  // Files that may vanish between runs (media cache, previews, recordings, clipboard images).
  // Everything below it is created private all the same.
  virtual QString temporaryDirectory() const = 0;
};

// The platform's standard locations: the application's data location, and as the temporary
// directory:
//  - on Linux, the application's own folder in the user's cache directory (QStandardPaths'
//    CacheLocation: $XDG_CACHE_HOME, by default ~/.cache, then the organisation and application
//    names, as the data location has them). The shared /tmp would let any other user of the
//    machine take our names there first, and the runtime directory is a small in-memory file
//    system, too small for a media cache. Asking for it makes it a private folder of this user
//    (created with mode 0700, wider modes of an existing one taken away; a link or another
//    user's folder there is refused with FileSystemError "Directory is not private");
//  - elsewhere, the platform's temporary location, which is the user's own there.
class PlatformDirectories final : public AppDirectories {
 public:
  QString applicationSupportDirectory() const override;
  QString temporaryDirectory() const override;
};

// Both directories below one injected root, "<root>/application-support" and "<root>/temporary"
// (tests, usually with a QTemporaryDir as root). Asking creates nothing.
class FakeDirectories final : public AppDirectories {
 public:
  explicit FakeDirectories(QString root);
  QString applicationSupportDirectory() const override;
  QString temporaryDirectory() const override;

 private:
  QString _root;
};

// Makes `path` a directory that only this user can enter (mode 0700), creating every missing
// directory on the way with that mode. The directory itself, and every directory below
// `trustedBase` on the way to it (when given), must be a real directory owned by this user, not a
// symbolic link; group and other permissions found on them are removed. Directories at or above
// `trustedBase`, and all existing parents when it is empty, are taken as they are; a `path` that
// does not lie below a given `trustedBase` is refused with an ArgumentError.
// Throws FileSystemError "Directory is not private" or "Could not create directory".
void createPrivateDirectory(const QString& path, const QString& trustedBase = {});

// Creates a new file that only this user can read and write (mode 0600) and returns it opened for
// reading and writing. Never opens an existing file or follows a symbolic link: an existing entry
// at `path` fails with FileSystemError "File already exists", any other failure with
// "Could not create file".
std::unique_ptr<QFile> createExclusivePrivateFile(const QString& path);

}  // namespace velmo::platform
