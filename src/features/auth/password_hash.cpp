/*
 * Turns a password into a random salt and a PBKDF2 hash through OpenSSL, and checks later attempts
 * against them. create and matches share derive, so the same password, salt and iteration count
 * give the same bytes.
 */
#include "features/auth/password_hash.h"

#include "core/crypto/crypto.h"
#include "core/errors/errors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace velmo::auth {

namespace {

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
  QByteArray secret = password.toUtf8();
  QByteArray out(PasswordHash::kHashBytes, Qt::Uninitialized);
  // Fills the whole of out on success, which is why the buffer may start uninitialized.
  const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                                   reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                                   iterations, EVP_sha256(), int(out.size()),
                                   reinterpret_cast<unsigned char*>(out.data()));
  // Wipes the UTF-8 copy before the result is checked, so it is cleared on the failing path too.
  OPENSSL_cleanse(secret.data(), std::size_t(secret.size()));
  if (ok != 1) throw crypto::CryptoError(QStringLiteral("Password hashing failed"));
  return out;
}

}  // namespace

PasswordHash PasswordHash::create(const QString& password, int iterations) {
  if (iterations < 1) {
    throw ArgumentError(QStringLiteral("Iterations must be positive"), QStringLiteral("iterations"),
                        QString::number(iterations));
  }
  QByteArray salt = crypto::secureRandomBytes(kSaltBytes);
  QByteArray hash = derive(password, salt, iterations);
  return PasswordHash(std::move(salt), std::move(hash), iterations);
}

bool PasswordHash::matches(const QString& password) const {
  // Uses the stored iteration count, so a hash still matches after the configured count changes.
  const QByteArray candidate = derive(password, _salt, _iterations);
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // buffers.
  return candidate.size() == _hash.size() &&
         CRYPTO_memcmp(candidate.constData(), _hash.constData(), std::size_t(_hash.size())) == 0;
}

}  // namespace velmo::auth
