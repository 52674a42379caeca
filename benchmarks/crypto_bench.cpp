/*
 * Times AES-256-GCM sealing and opening of a 1 MiB record, once through velmo::crypto and once
 * through direct EVP calls. The four benchmarks share one key, one associated text and the same
 * generated plaintext, and each reports bytes processed, so the pairs compare directly. Both
 * opening benchmarks take a record that aesGcmSeal made before timing starts, so the raw one
 * depends on that function's byte layout.
 */
#include "core/crypto/crypto.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

// Sealing and opening 1 MiB records against the bare EVP calls on preallocated buffers with one
// reused context: the vault must reach at least 80 % of the latter.

namespace {

constexpr qsizetype kRecordBytes = qsizetype(1) << 20;

// Byte i is i * 131 + 17 cut to eight bits: 17, 148, then 279 - 256 = 23. The pattern repeats
// after 256 bytes.
QByteArray record() {
  QByteArray data(kRecordBytes, Qt::Uninitialized);
  for (qsizetype i = 0; i < data.size(); ++i) data[i] = char(i * 131 + 17);
  return data;
}

const QByteArray kKey = QByteArray(32, '\x5a');
const QByteArray kAssociated = QByteArrayLiteral("account-1:workspace:v2:head");

unsigned char* u(char* p) { return reinterpret_cast<unsigned char*>(p); }
const unsigned char* u(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

// Reads the first 12 bytes of out as the nonce and writes the ciphertext and the 16-byte tag after
// them. The caller must have sized out to plaintext.size() + 28, as EVP checks no bounds.
void rawSeal(EVP_CIPHER_CTX* ctx, const QByteArray& plaintext, QByteArray& out) {
  int n = 0;
  EVP_EncryptInit_ex2(ctx, EVP_aes_256_gcm(), u(kKey.constData()), u(out.constData()), nullptr);
  // A null output marks the input as associated data, which GCM must take in before the plaintext.
  EVP_EncryptUpdate(ctx, nullptr, &n, u(kAssociated.constData()), int(kAssociated.size()));
  EVP_EncryptUpdate(ctx, u(out.data()) + 12, &n, u(plaintext.constData()), int(plaintext.size()));
  EVP_EncryptFinal_ex(ctx, u(out.data()) + 12 + plaintext.size(), &n);
  // The tag can be read only after the final call, which itself adds no bytes in GCM.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + 12 + plaintext.size());
}

void BM_RawOpenSslSeal1MiB(benchmark::State& state) {
  const QByteArray plaintext = record();
  QByteArray out(plaintext.size() + 28, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    rawSeal(ctx, plaintext, out);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(state.iterations() * kRecordBytes);
}
BENCHMARK(BM_RawOpenSslSeal1MiB);

void BM_AesGcmSeal1MiB(benchmark::State& state) {
  const QByteArray plaintext = record();
  for (auto _ : state) {
    // The result lives for one iteration, so releasing it is timed too.
    QByteArray sealed = velmo::crypto::aesGcmSeal(kKey, plaintext, kAssociated);
    benchmark::DoNotOptimize(sealed.data());
  }
  state.SetBytesProcessed(state.iterations() * kRecordBytes);
}
BENCHMARK(BM_AesGcmSeal1MiB);

void BM_RawOpenSslOpen1MiB(benchmark::State& state) {
  const QByteArray sealed = velmo::crypto::aesGcmSeal(kKey, record(), kAssociated);
  QByteArray out(kRecordBytes, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int n = 0;
    EVP_DecryptInit_ex2(ctx, EVP_aes_256_gcm(), u(kKey.constData()), u(sealed.constData()), nullptr);
    EVP_DecryptUpdate(ctx, nullptr, &n, u(kAssociated.constData()), int(kAssociated.size()));
    EVP_DecryptUpdate(ctx, u(out.data()), &n, u(sealed.constData()) + 12, int(kRecordBytes));
    // The expected tag must be set before the final call, whose return value tells whether it
    // matched.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<char*>(sealed.constData()) + 12 + kRecordBytes);
    benchmark::DoNotOptimize(EVP_DecryptFinal_ex(ctx, u(out.data()) + kRecordBytes, &n));
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(state.iterations() * kRecordBytes);
}
BENCHMARK(BM_RawOpenSslOpen1MiB);

void BM_AesGcmOpen1MiB(benchmark::State& state) {
  const QByteArray sealed = velmo::crypto::aesGcmSeal(kKey, record(), kAssociated);
  for (auto _ : state) {
    QByteArray plaintext = velmo::crypto::aesGcmOpen(kKey, sealed, kAssociated);
    benchmark::DoNotOptimize(plaintext.data());
  }
  state.SetBytesProcessed(state.iterations() * kRecordBytes);
}
BENCHMARK(BM_AesGcmOpen1MiB);

}  // namespace
