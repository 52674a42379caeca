#include "core/crypto/crypto.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <functional>
#include <set>

using velmo::ArgumentError;
namespace crypto = velmo::crypto;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Test case 16 of the original GCM paper (AES-256, 96-bit IV, with associated data).
const QByteArray kKey = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
const QByteArray kNonce = hex("cafebabefacedbaddecaf888");
const QByteArray kPlaintext = hex(
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de"
    "657ba637b39");
const QByteArray kAssociated = hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
const QByteArray kCiphertext = hex(
    "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7"
    "a0abcc9f662");
const QByteArray kTag = hex("76fc6ece0f4e1768cddf8853bb2d551b");

}  // namespace

TEST(Crypto, Sha256AndBase64UrlMatchKnownValues) {
  EXPECT_EQ(crypto::sha256("abc").toHex(), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_EQ(crypto::sha256({}).size(), 32);

  struct Case {
    QByteArray data;
    QByteArray encoded;
  } cases[] = {
      {QByteArray(), QByteArray()},
      {QByteArray("\xfb\xff", 2), "-_8"},        // standard alphabet: "+/8="
      {QByteArray("\xfb\xef\xbe", 3), "----"},  // no padding needed
      {QByteArray("a"), "YQ"},                   // "YQ==" without padding
  };
  for (const auto& c : cases) EXPECT_EQ(crypto::base64Url(c.data), c.encoded) << c.data.toHex().constData();
}

// Expected values computed independently:
//   printf '%s' "$text" | openssl dgst -sha256 -binary | basenc --base64url | tr -d '='
TEST(Crypto, HashedNamesAreUnpaddedBase64UrlOfSha256OfUtf8) {
  struct Case {
    QString text;
    QString name;
  } cases[] = {
      {QString(), QStringLiteral("47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU")},
      {QStringLiteral("x"), QStringLiteral("LXEWQrcmsEQBYnyp-6wy9chTD7GQPMTbAiWHF5IaSIE")},
      {QStringLiteral("alice@example.com"), QStringLiteral("_42YGfwOEr8NJIkuRZh-JJoo3Og2qFytYOKOqqjG2XY")},
      {QStringLiteral("account-1:workspace:v2:head"), QStringLiteral("68C6kXNYPnHxbuWdHZJaIRoJo0Drl2O_3ChAkoYZp80")},
      {QStringLiteral("Привет 👋"), QStringLiteral("KxYvcuMR7wPrYdPO-G-zy-SHea68hcfxLatuuAYK-9g")},
  };
  for (const auto& c : cases) {
    const QString name = crypto::hashedName(c.text);
    EXPECT_EQ(name, c.name) << c.text.toStdString();
    EXPECT_EQ(name.size(), 43);
  }
}

TEST(Crypto, SecureRandomBytes) {
  EXPECT_TRUE(crypto::secureRandomBytes(0).isEmpty());
  std::set<QByteArray> seen;
  for (int i = 0; i < 8; ++i) {
    const QByteArray bytes = crypto::secureRandomBytes(32);
    EXPECT_EQ(bytes.size(), 32);
    seen.insert(bytes);
  }
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_THROW(crypto::secureRandomBytes(-1), ArgumentError);
}

TEST(Crypto, AesGcmMatchesKnownAnswerAndOpensIt) {
  const QByteArray sealed = crypto::aesGcmSealWithNonce(kKey, kNonce, kPlaintext, kAssociated);
  EXPECT_EQ(sealed.toHex(), (kNonce + kCiphertext + kTag).toHex());
  EXPECT_EQ(crypto::aesGcmOpen(kKey, sealed, kAssociated), kPlaintext);
  EXPECT_EQ(crypto::aesGcmOpenInPlace(kKey, sealed, kAssociated), kPlaintext);
  // Opening in place never changes bytes the caller still shares.
  EXPECT_EQ(sealed.toHex(), (kNonce + kCiphertext + kTag).toHex());
  // Empty plaintext and no associated data: only the tag.
  EXPECT_EQ(crypto::aesGcmSealWithNonce(QByteArray(32, '\0'), QByteArray(12, '\0'), {}).toHex(),
            QByteArray("000000000000000000000000530f8afbc74536b9a963b4f1c4cb738b"));
}

TEST(Crypto, AesGcmRoundTripsUnderFreshNonces) {
  const QByteArray key = crypto::secureRandomBytes(32);
  const QByteArray associated("account-1:workspace:v2:head");
  for (qsizetype size : {0, 1, 15, 16, 17, 4096, 1 << 20}) {
    QByteArray plaintext(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) plaintext[i] = char(i * 31 + 7);
    const QByteArray first = crypto::aesGcmSeal(key, plaintext, associated);
    const QByteArray second = crypto::aesGcmSeal(key, plaintext, associated);
    ASSERT_EQ(first.size(), size + 28);
    EXPECT_NE(first.first(12), second.first(12)) << size;
    EXPECT_EQ(crypto::aesGcmOpen(key, first, associated), plaintext) << size;
    EXPECT_EQ(crypto::aesGcmOpen(key, second, associated), plaintext) << size;
    QByteArray unshared = first;
    unshared.detach();
    const char* storage = unshared.constData();
    const QByteArray opened = crypto::aesGcmOpenInPlace(key, std::move(unshared), associated);
    EXPECT_EQ(opened, plaintext) << size;
    // The plaintext lives where the box was: no second buffer.
    EXPECT_EQ(opened.constData(), storage + 12) << size;
  }
}

TEST(Crypto, AesGcmOpenRefusesEveryTampering) {
  const QByteArray sealed = crypto::aesGcmSealWithNonce(kKey, kNonce, kPlaintext, kAssociated);
  const auto flipped = [&](qsizetype at) {
    QByteArray copy = sealed;
    copy[at] = char(copy[at] ^ 0x01);
    return copy;
  };
  QByteArray otherKey = kKey;
  otherKey[0] = char(otherKey[0] ^ 0x80);

  struct Case {
    const char* what;
    QByteArray key;
    QByteArray sealed;
    QByteArray associated;
  } cases[] = {
      {"nonce byte", kKey, flipped(0), kAssociated},
      {"first ciphertext byte", kKey, flipped(12), kAssociated},
      {"last ciphertext byte", kKey, flipped(sealed.size() - 17), kAssociated},
      {"tag byte", kKey, flipped(sealed.size() - 1), kAssociated},
      {"other associated data", kKey, sealed, QByteArray("another record")},
      {"missing associated data", kKey, sealed, QByteArray()},
      {"other key", otherKey, sealed, kAssociated},
      {"truncated ciphertext", kKey, sealed.first(12) + sealed.sliced(13), kAssociated},
      {"extra byte", kKey, sealed + 'x', kAssociated},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(crypto::aesGcmOpen(c.key, c.sealed, c.associated), crypto::AuthenticationError) << c.what;
    EXPECT_THROW(crypto::aesGcmOpenInPlace(c.key, c.sealed, c.associated), crypto::AuthenticationError) << c.what;
  }
}

// A box that fails authentication still decrypts to its plaintext before the tag is checked (a
// changed tag leaves every ciphertext byte as sealed): that plaintext must not survive the error
// in the buffer it was decrypted into, which the caller frees without looking.
TEST(Crypto, AesGcmOpenWipesTheUnauthenticatedPlaintext) {
  const QByteArray sealed = crypto::aesGcmSealWithNonce(kKey, kNonce, kPlaintext, kAssociated);
  QByteArray badTag = sealed;
  badTag[badTag.size() - 1] = char(badTag[badTag.size() - 1] ^ 0x01);
  const QByteArray zeros(kPlaintext.size(), '\0');
  const struct {
    const char* what;
    QByteArray sealed;
    QByteArray associated;
  } cases[] = {{"tag byte", badTag, kAssociated}, {"other associated data", sealed, QByteArray("another record")}};
  for (const auto& c : cases) {
    QByteArray buffer(kPlaintext.size(), 'x');
    EXPECT_THROW(crypto::detail::aesGcmOpenInto(kKey, c.sealed, c.associated, buffer.data()),
                 crypto::AuthenticationError)
        << c.what;
    EXPECT_EQ(buffer, zeros) << c.what;
    // In place, over the ciphertext's own bytes.
    QByteArray box = c.sealed;
    char* own = box.data();  // its own copy before the view is taken
    EXPECT_THROW(crypto::detail::aesGcmOpenInto(kKey, QByteArrayView(own, box.size()), c.associated,
                                                own + crypto::kAesGcmNonceBytes),
                 crypto::AuthenticationError)
        << c.what;
    EXPECT_EQ(box.sliced(crypto::kAesGcmNonceBytes, kPlaintext.size()), zeros) << c.what;
  }
  // The same buffer on success holds the plaintext.
  QByteArray buffer(kPlaintext.size(), 'x');
  crypto::detail::aesGcmOpenInto(kKey, sealed, kAssociated, buffer.data());
  EXPECT_EQ(buffer, kPlaintext);
}

TEST(Crypto, AesGcmRefusesBadLengths) {
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* name;
  } cases[] = {
      {"seal, 16-byte key", [] { crypto::aesGcmSeal(QByteArray(16, 'k'), "x"); }, "key"},
      {"seal, 33-byte key", [] { crypto::aesGcmSeal(QByteArray(33, 'k'), "x"); }, "key"},
      {"open, 31-byte key", [] { crypto::aesGcmOpen(QByteArray(31, 'k'), QByteArray(40, 's')); }, "key"},
      {"seal, 16-byte nonce", [] { crypto::aesGcmSealWithNonce(kKey, QByteArray(16, 'n'), "x"); }, "nonce"},
      {"open, 27 bytes", [] { crypto::aesGcmOpen(kKey, QByteArray(27, 's')); }, "sealed"},
      {"open, nothing", [] { crypto::aesGcmOpen(kKey, QByteArray()); }, "sealed"},
      {"open in place, 31-byte key", [] { crypto::aesGcmOpenInPlace(QByteArray(31, 'k'), QByteArray(40, 's')); }, "key"},
      {"open in place, 27 bytes", [] { crypto::aesGcmOpenInPlace(kKey, QByteArray(27, 's')); }, "sealed"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error: " << c.what;
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.name(), QString::fromLatin1(c.name)) << c.what;
    }
  }
  // 28 bytes is the smallest box there is: an empty plaintext, and with a wrong tag it fails
  // authentication rather than as bad input.
  EXPECT_THROW(crypto::aesGcmOpen(kKey, QByteArray(28, 's')), crypto::AuthenticationError);
}
