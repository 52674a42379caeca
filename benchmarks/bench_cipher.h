#pragma once

// The bare cipher the vault benchmarks compare with: OpenSSL's AES-256-GCM through one reused
// context, a fresh nonce each time, in the vault's record layout (12-byte nonce, ciphertext,
// 16-byte tag). The cipher at its best, with no checks a real reader would need.
#include <QByteArray>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>

namespace velmo::bench {

class RawCipher {
 public:
  explicit RawCipher(QByteArray key) : _key(std::move(key)), _ctx(EVP_CIPHER_CTX_new()) {}
  ~RawCipher() { EVP_CIPHER_CTX_free(_ctx); }
  RawCipher(const RawCipher&) = delete;
  RawCipher& operator=(const RawCipher&) = delete;

  // Seals into `out`, resized to the record's length (no allocation once it has that size).
  void seal(const QByteArray& plaintext, const QByteArray& associated, QByteArray& out) {
    out.resize(plaintext.size() + 28);
    int n = 0;
    RAND_bytes(u(out.data()), 12);
    EVP_EncryptInit_ex2(_ctx, EVP_aes_256_gcm(), u(_key.constData()), u(out.constData()), nullptr);
    EVP_EncryptUpdate(_ctx, nullptr, &n, u(associated.constData()), int(associated.size()));
    EVP_EncryptUpdate(_ctx, u(out.data()) + 12, &n, u(plaintext.constData()), int(plaintext.size()));
    EVP_EncryptFinal_ex(_ctx, u(out.data()) + 12 + plaintext.size(), &n);
    EVP_CIPHER_CTX_ctrl(_ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + 12 + plaintext.size());
  }

  // Opens into `out`, resized to the plaintext's length; aborts on a failed tag (a benchmark
  // opening its own records never sees one).
  void open(const QByteArray& sealed, const QByteArray& associated, QByteArray& out) {
    const int length = int(sealed.size() - 28);
    out.resize(length);
    int n = 0;
    EVP_DecryptInit_ex2(_ctx, EVP_aes_256_gcm(), u(_key.constData()), u(sealed.constData()), nullptr);
    EVP_DecryptUpdate(_ctx, nullptr, &n, u(associated.constData()), int(associated.size()));
    EVP_DecryptUpdate(_ctx, u(out.data()), &n, u(sealed.constData()) + 12, length);
    EVP_CIPHER_CTX_ctrl(_ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<char*>(sealed.constData()) + 12 + length);
    if (EVP_DecryptFinal_ex(_ctx, u(out.data()) + length, &n) != 1) std::abort();
  }
  QByteArray open(const QByteArray& sealed, const QByteArray& associated) {
    QByteArray out;
    open(sealed, associated, out);
    return out;
  }

 private:
  static unsigned char* u(char* p) { return reinterpret_cast<unsigned char*>(p); }
  static const unsigned char* u(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

  QByteArray _key;
  EVP_CIPHER_CTX* _ctx;
};

}  // namespace velmo::bench
