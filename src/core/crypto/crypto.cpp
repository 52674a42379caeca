#include "core/crypto/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace velmo::crypto {
namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Fetched once: an explicit fetch spares every call the provider lookup that EVP_aes_256_gcm()
// would repeat on each initialisation.
const EVP_CIPHER* aes256Gcm() {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  if (!cipher) throw CryptoError(QStringLiteral("AES-256-GCM is not available"));
  return cipher;
}

[[noreturn]] void cipherFailure() { throw CryptoError(QStringLiteral("Cipher operation failed")); }

const unsigned char* bytes(QByteArrayView view) { return reinterpret_cast<const unsigned char*>(view.data()); }
unsigned char* bytes(char* data) { return reinterpret_cast<unsigned char*>(data); }

void checkKey(QByteArrayView key) {
  if (key.size() != kAesGcmKeyBytes) {
    throw ArgumentError(QStringLiteral("Invalid key length"), QStringLiteral("key"), QString::number(key.size()));
  }
}

// The EVP update functions take int lengths; records may come close to that, so feed in slices.
constexpr qsizetype kSlice = qsizetype(1) << 30;

CipherContext newContext(bool encrypt, QByteArrayView key, QByteArrayView nonce) {
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) cipherFailure();
  const int ok = encrypt ? EVP_EncryptInit_ex2(ctx.get(), aes256Gcm(), bytes(key), bytes(nonce), nullptr)
                         : EVP_DecryptInit_ex2(ctx.get(), aes256Gcm(), bytes(key), bytes(nonce), nullptr);
  if (ok != 1) cipherFailure();
  return ctx;
}

void addAssociatedData(EVP_CIPHER_CTX* ctx, QByteArrayView data, bool encrypt) {
  for (qsizetype at = 0; at < data.size(); at += kSlice) {
    const int n = int(std::min(kSlice, data.size() - at));
    int written = 0;
    const int ok = encrypt ? EVP_EncryptUpdate(ctx, nullptr, &written, bytes(data) + at, n)
                           : EVP_DecryptUpdate(ctx, nullptr, &written, bytes(data) + at, n);
    if (ok != 1) cipherFailure();
  }
}

void transform(EVP_CIPHER_CTX* ctx, QByteArrayView in, char* out, bool encrypt) {
  for (qsizetype at = 0; at < in.size(); at += kSlice) {
    const int n = int(std::min(kSlice, in.size() - at));
    int written = 0;
    const int ok = encrypt ? EVP_EncryptUpdate(ctx, bytes(out) + at, &written, bytes(in) + at, n)
                           : EVP_DecryptUpdate(ctx, bytes(out) + at, &written, bytes(in) + at, n);
    // GCM is a stream mode: every byte comes out of the update that takes it in.
    if (ok != 1 || written != n) cipherFailure();
  }
}

}  // namespace

QByteArray sha256(QByteArrayView data) {
  QByteArray digest(kSha256Bytes, Qt::Uninitialized);
  unsigned int length = 0;
  if (EVP_Digest(data.data(), size_t(data.size()), bytes(digest.data()), &length, EVP_sha256(), nullptr) != 1 ||
      length != kSha256Bytes) {
    throw CryptoError(QStringLiteral("Digest failed"));
  }
  return digest;
}

QByteArray base64Url(QByteArrayView data) {
  return data.toByteArray().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString hashedName(const QString& text) { return QString::fromLatin1(base64Url(sha256(text.toUtf8()))); }

QByteArray secureRandomBytes(qsizetype count) {
  if (count < 0) throw ArgumentError(QStringLiteral("Invalid byte count"), QStringLiteral("count"), QString::number(count));
  QByteArray out(count, Qt::Uninitialized);
  for (qsizetype at = 0; at < count; at += kSlice) {
    const int n = int(std::min(kSlice, count - at));
    if (RAND_bytes(bytes(out.data()) + at, n) != 1) {
      throw CryptoError(QStringLiteral("Secure random source failed"));
    }
  }
  return out;
}

namespace {

void checkOpening(QByteArrayView key, qsizetype sealedSize) {
  checkKey(key);
  if (sealedSize < kAesGcmOverheadBytes) {
    throw ArgumentError(QStringLiteral("Sealed data is too short"), QStringLiteral("sealed"),
                        QString::number(sealedSize));
  }
}

// Writes nonce || ciphertext || tag into `out`, whose first 12 bytes already hold the nonce.
void sealInto(QByteArray& out, QByteArrayView key, QByteArrayView plaintext, QByteArrayView associatedData) {
  char* nonce = out.data();
  char* ciphertext = nonce + kAesGcmNonceBytes;
  char* tag = ciphertext + plaintext.size();
  CipherContext ctx = newContext(true, key, QByteArrayView(nonce, kAesGcmNonceBytes));
  addAssociatedData(ctx.get(), associatedData, true);
  transform(ctx.get(), plaintext, ciphertext, true);
  int written = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), bytes(tag), &written) != 1) cipherFailure();
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kAesGcmTagBytes), tag) != 1) cipherFailure();
}

}  // namespace

QByteArray aesGcmSeal(QByteArrayView key, QByteArrayView plaintext, QByteArrayView associatedData) {
  checkKey(key);
  QByteArray out(kAesGcmOverheadBytes + plaintext.size(), Qt::Uninitialized);
  if (RAND_bytes(bytes(out.data()), int(kAesGcmNonceBytes)) != 1) {
    throw CryptoError(QStringLiteral("Secure random source failed"));
  }
  sealInto(out, key, plaintext, associatedData);
  return out;
}

QByteArray aesGcmSealWithNonce(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                               QByteArrayView associatedData) {
  checkKey(key);
  if (nonce.size() != kAesGcmNonceBytes) {
    throw ArgumentError(QStringLiteral("Invalid nonce length"), QStringLiteral("nonce"), QString::number(nonce.size()));
  }
  QByteArray out(kAesGcmOverheadBytes + plaintext.size(), Qt::Uninitialized);
  std::copy_n(nonce.data(), kAesGcmNonceBytes, out.data());
  sealInto(out, key, plaintext, associatedData);
  return out;
}

namespace detail {

void aesGcmOpenInto(QByteArrayView key, QByteArrayView sealed, QByteArrayView associatedData, char* plaintext) {
  checkOpening(key, sealed.size());
  const qsizetype length = sealed.size() - kAesGcmOverheadBytes;
  // Taken before decrypting: in place, the plaintext is written over the ciphertext, and OpenSSL
  // only reads the expected tag but its signature is not const.
  unsigned char expected[kAesGcmTagBytes];
  std::copy_n(bytes(sealed.last(kAesGcmTagBytes)), kAesGcmTagBytes, expected);
  CipherContext ctx = newContext(false, key, sealed.first(kAesGcmNonceBytes));
  addAssociatedData(ctx.get(), associatedData, false);
  // GCM is a stream mode: in place, every output byte lands where its input byte was.
  transform(ctx.get(), sealed.sliced(kAesGcmNonceBytes, length), plaintext, false);
  // Until the tag is checked the plaintext is unauthenticated: on any failure it is wiped before
  // the error leaves, so it never lingers in memory that is freed and handed out again.
  const auto wipe = [&] { OPENSSL_cleanse(plaintext, size_t(length)); };
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kAesGcmTagBytes), expected) != 1) {
    wipe();
    cipherFailure();
  }
  int written = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), bytes(plaintext) + length, &written) != 1) {
    wipe();
    throw AuthenticationError();
  }
}

}  // namespace detail

QByteArray aesGcmOpen(QByteArrayView key, QByteArrayView sealed, QByteArrayView associatedData) {
  checkOpening(key, sealed.size());
  QByteArray plaintext(sealed.size() - kAesGcmOverheadBytes, Qt::Uninitialized);
  detail::aesGcmOpenInto(key, sealed, associatedData, plaintext.data());
  return plaintext;
}

QByteArray aesGcmOpenInPlace(QByteArrayView key, QByteArray sealed, QByteArrayView associatedData) {
  checkOpening(key, sealed.size());
  const qsizetype length = sealed.size() - kAesGcmOverheadBytes;
  char* box = sealed.data();  // detaches a shared array: the caller's bytes stay as they were
  detail::aesGcmOpenInto(key, QByteArrayView(box, sealed.size()), associatedData, box + kAesGcmNonceBytes);
  // Dropping the nonce only moves the array's start; dropping the tag only shortens it.
  sealed.remove(0, kAesGcmNonceBytes);
  sealed.truncate(length);
  return sealed;
}

}  // namespace velmo::crypto
