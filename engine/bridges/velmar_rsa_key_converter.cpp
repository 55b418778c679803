#include "engine/bridges/velmar_rsa_key_converter.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cryptolib/common/declassify.h"
#include "cryptolib/front/asym_factory.h"
#include "engine/common/engine_log.h"

namespace velmar {
namespace {

// n | x, each little-endian in L = the byte length of n. x (e or d) lies
// below n; its own length is never asked, a private exponent's being secret.
// An x longer than n does not fit and fails the conversion.
int LoadPairForm(const BIGNUM* a, const BIGNUM* b, uint8_t* buffer, uint32_t* length) {
  if (a == nullptr || b == nullptr || length == nullptr) return 0;
  const uint32_t width = static_cast<uint32_t>(BN_num_bytes(a));
  const uint32_t needed = 2 * width;
  if (buffer == nullptr) {
    *length = needed;
    return 0;
  }
  if (*length < needed || width > kRsaNumberLimit) {
    VELMAR_LOG() << "Your key_size is too small";
    *length = needed;
    return 0;
  }
  if (BN_bn2lebinpad(a, buffer, static_cast<int>(width)) < 0 ||
      BN_bn2lebinpad(b, buffer + width, static_cast<int>(width)) < 0) {
    return 0;
  }
  *length = needed;
  return 1;
}

constexpr int kCrtNumbers = 8;  // n, e, d, p, q, dP, dQ, qInv

// Where each number of a key's CRT form goes and how many bytes it is
// written in: n and d in L bytes, e in 4, the other five in L/2 bytes of
// an L-byte field.
struct CrtLayout {
  const BIGNUM* numbers[kCrtNumbers];
  uint32_t offsets[kCrtNumbers];
  int sizes[kCrtNumbers];
  uint32_t length;
};

// The key's CRT layout; false when the key has no CRT form the library
// takes (a number missing, n not of an offered size, e over 32 bits). Only
// public lengths (those of n and e) are read.
bool CrtLayoutOf(const RSA* key, CrtLayout* layout) {
  const BIGNUM** parts = layout->numbers;
  for (int i = 0; i < kCrtNumbers; ++i) parts[i] = nullptr;
  RSA_get0_key(key, &parts[0], &parts[1], &parts[2]);
  RSA_get0_factors(key, &parts[3], &parts[4]);
  RSA_get0_crt_params(key, &parts[5], &parts[6], &parts[7]);
  for (int i = 0; i < kCrtNumbers; ++i) {
    if (parts[i] == nullptr) return false;
  }
  const uint32_t width = static_cast<uint32_t>(BN_num_bytes(parts[0]));
  const uint32_t bits = 8 * width;
  if (width == 0 || width > kRsaNumberLimit || cryptolib::RoundRSAModulusSize(bits) != bits ||
      BN_num_bits(parts[1]) > 32) {
    return false;
  }
  uint32_t at = 0;
  for (int i = 0; i < kCrtNumbers; ++i) {
    layout->offsets[i] = at;
    layout->sizes[i] = i == 1 ? 4 : static_cast<int>(i < 3 ? width : width / 2);
    at += i == 1 ? 4 : width;
  }
  layout->length = at;
  return true;
}

// The OR of a ^ b over `size` bytes, a word at a time: zero exactly when
// they are equal, with no branch on the bytes.
uint64_t DifferingBits(const uint8_t* a, const uint8_t* b, size_t size) {
  uint64_t differ = 0;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
    uint64_t x = 0;
    uint64_t y = 0;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    differ |= x ^ y;
  }
  for (; i < size; ++i) differ |= static_cast<uint64_t>(a[i] ^ b[i]);
  return differ;
}

}  // namespace

int load_openssl_rsa_public_key(const RSA* key, uint8_t* buffer, uint32_t* length) {
  return LoadPairForm(RSA_get0_n(key), RSA_get0_e(key), buffer, length);
}

int load_openssl_rsa_private_key(const RSA* key, uint8_t* buffer, uint32_t* length) {
  return LoadPairForm(RSA_get0_n(key), RSA_get0_d(key), buffer, length);
}

int load_openssl_rsa_crt_key(const RSA* key, uint8_t* buffer, uint32_t* length) {
  CrtLayout layout;
  if (!CrtLayoutOf(key, &layout)) return 0;
  std::memset(buffer, 0, layout.length);
  for (int i = 0; i < kCrtNumbers; ++i) {
    // A number longer than its field fails the padding, whatever its value.
    if (BN_bn2lebinpad(layout.numbers[i], buffer + layout.offsets[i], layout.sizes[i]) < 0) {
      OPENSSL_cleanse(buffer, layout.length);
      return 0;
    }
  }
  *length = layout.length;
  return 1;
}

int velmar_rsa_crt_form_matches(const RSA* key, const uint8_t* form, uint32_t length) {
  CrtLayout layout;
  if (form == nullptr || !CrtLayoutOf(key, &layout) || layout.length != length) return 0;
  // One number at a time through a chunk on the stack: no form is made,
  // and no buffer is allocated, zeroed or wiped whole on the way.
  uint8_t chunk[kRsaNumberLimit];
  uint64_t differ = 0;
  bool written = true;
  for (int i = 0; i < kCrtNumbers; ++i) {
    const size_t size = static_cast<size_t>(layout.sizes[i]);
    written = BN_bn2lebinpad(layout.numbers[i], chunk, layout.sizes[i]) >= 0 && written;
    differ |= DifferingBits(chunk, form + layout.offsets[i], size);
  }
  OPENSSL_cleanse(chunk, static_cast<size_t>(layout.sizes[0]));
  // Whether the kept key serves is public: a converted key is made if not.
  return cryptolib::Declassified(written && differ == 0) ? 1 : 0;
}

int velmar_rsa_fill_key(const uint8_t* form, uint32_t length, RSA* key) {
  if (form == nullptr || key == nullptr || length < 4 + 7 || length > kRsaGeneratedFormLimit) return 0;
  const uint32_t width = (length - 4) / 7;
  // n, e, d, p, q, dP, dQ, qInv at their offsets.
  const uint32_t offsets[8] = {0, width, width + 4, 2 * width + 4, 3 * width + 4,
                               4 * width + 4, 5 * width + 4, 6 * width + 4};
  BIGNUM* numbers[8] = {};
  bool ok = true;
  for (int i = 0; i < 8 && ok; ++i) {
    const int size = i == 1 ? 4 : static_cast<int>(width);
    numbers[i] = BN_lebin2bn(form + offsets[i], size, nullptr);
    ok = numbers[i] != nullptr;
    if (ok && i >= 2) BN_set_flags(numbers[i], BN_FLG_CONSTTIME);
  }
  ok = ok && RSA_set0_key(key, numbers[0], numbers[1], numbers[2]) == 1;
  if (!ok) {
    for (BIGNUM* number : numbers) BN_clear_free(number);
    return 0;
  }
  // The key owns n, e and d now; the other five follow.
  if (RSA_set0_factors(key, numbers[3], numbers[4]) != 1) {
    for (int i = 3; i < 8; ++i) BN_clear_free(numbers[i]);
    return 0;
  }
  if (RSA_set0_crt_params(key, numbers[5], numbers[6], numbers[7]) != 1) {
    for (int i = 5; i < 8; ++i) BN_clear_free(numbers[i]);
    return 0;
  }
  return 1;
}

}  // namespace velmar
