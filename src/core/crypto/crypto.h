#pragma once

#include "core/errors/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Hashing, random bytes and authenticated encryption over OpenSSL's libcrypto. Every function is
// thread-safe and may run in a background worker.
namespace velmo::crypto {

// A failure inside the crypto library itself (no secure random source, a cipher that cannot be
// set up). Not caused by the data.
class CryptoError : public VelmoError {
 public:
  using VelmoError::VelmoError;
};

// The authentication tag did not match: a wrong key, a changed byte, or data sealed for other
// associated data. Message: "Authentication failed".
class AuthenticationError : public CryptoError {
 public:
  AuthenticationError() : CryptoError(QStringLiteral("Authentication failed")) {}
};

inline constexpr qsizetype kSha256Bytes = 32;

QByteArray sha256(QByteArrayView data);

// The URL-safe base64 alphabet without "=" padding.
QByteArray base64Url(QByteArrayView data);

// The name under which anything derived from an account is stored: base64url of the SHA-256 of
// the text's UTF-8 bytes, without padding (always 43 characters).
QString hashedName(const QString& text);

// `count` bytes from the operating system's secure random source. Throws CryptoError when the
// source fails and ArgumentError for a negative count.
QByteArray secureRandomBytes(qsizetype count);

// AES-256-GCM with a 32-byte key, a 12-byte nonce and a 16-byte tag. A sealed box is laid out as
// nonce, ciphertext (as long as the plaintext), tag.
inline constexpr qsizetype kAesGcmKeyBytes = 32;
inline constexpr qsizetype kAesGcmNonceBytes = 12;
inline constexpr qsizetype kAesGcmTagBytes = 16;
inline constexpr qsizetype kAesGcmOverheadBytes = kAesGcmNonceBytes + kAesGcmTagBytes;

// Seals under a fresh random nonce. The result is allocated once and written in place.
// ArgumentError("Invalid key length", "key") when the key is not 32 bytes.
QByteArray aesGcmSeal(QByteArrayView key, QByteArrayView plaintext, QByteArrayView associatedData = {});

// Seals under the given nonce (known-answer checks; never reuse a nonce under one key).
// ArgumentError("Invalid nonce length", "nonce") when the nonce is not 12 bytes.
QByteArray aesGcmSealWithNonce(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                               QByteArrayView associatedData = {});

// Opens a sealed box. ArgumentError("Invalid key length", "key") for a key that is not 32
// bytes; ArgumentError("Sealed data is too short", "sealed") for fewer than 28 bytes;
// AuthenticationError when the tag does not match. No plaintext is returned unless it is
// authentic.
QByteArray aesGcmOpen(QByteArrayView key, QByteArrayView sealed, QByteArrayView associatedData = {});
// aesGcmOpen over the sealed bytes' own storage: the plaintext is decrypted where the ciphertext
// was and handed back in the same allocation (a copy only when `sealed` is shared), so a large
// record costs one buffer instead of two. Fails as aesGcmOpen; the decrypted bytes of a box that
// fails authentication are wiped, never returned.
QByteArray aesGcmOpenInPlace(QByteArrayView key, QByteArray sealed, QByteArrayView associatedData = {});

namespace detail {
// What both openings run: decrypts `sealed` into `plaintext` (room for the ciphertext's length;
// it may be the ciphertext's own bytes) and checks the tag. Fails as aesGcmOpen, and on a failure
// after decrypting wipes `plaintext` before the error leaves. Public only so that tests can look
// at the buffer.
void aesGcmOpenInto(QByteArrayView key, QByteArrayView sealed, QByteArrayView associatedData, char* plaintext);
}  // namespace detail

}  // namespace velmo::crypto
