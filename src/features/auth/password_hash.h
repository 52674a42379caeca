#pragma once

#include <QByteArray>
#include <QString>

namespace velmo::auth {

// A salted one-way hash of a password: PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes, exactly
// as typed. The password itself is never kept.
class PasswordHash {
 public:
  static constexpr int kSaltBytes = 16;
  static constexpr int kHashBytes = 32;

  // A fresh random salt and the hash of `password` under it.
  static PasswordHash create(const QString& password, int iterations);

  // Whether `password` hashes to the same value under this salt (compared in constant time).
  bool matches(const QString& password) const;

  const QByteArray& salt() const { return _salt; }
  int iterations() const { return _iterations; }

 private:
  PasswordHash(QByteArray salt, QByteArray hash, int iterations)
      : _salt(std::move(salt)), _hash(std::move(hash)), _iterations(iterations) {}

  QByteArray _salt;
  QByteArray _hash;
  int _iterations = 0;
};

}  // namespace velmo::auth
