#include "engine/bridges/velmar_rsa_key_converter.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <cstring>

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

}  // namespace

int load_openssl_rsa_public_key(const RSA* key, uint8_t* buffer, uint32_t* length) {
  return LoadPairForm(RSA_get0_n(key), RSA_get0_e(key), buffer, length);
}

int load_openssl_rsa_private_key(const RSA* key, uint8_t* buffer, uint32_t* length) {
  return LoadPairForm(RSA_get0_n(key), RSA_get0_d(key), buffer, length);
}

int load_openssl_rsa_crt_key(const RSA* key, uint8_t* buffer, uint32_t* length) {
  const BIGNUM* parts[8] = {};  // n, e, d, p, q, dP, dQ, qInv
  RSA_get0_key(key, &parts[0], &parts[1], &parts[2]);
  RSA_get0_factors(key, &parts[3], &parts[4]);
  RSA_get0_crt_params(key, &parts[5], &parts[6], &parts[7]);
  for (const BIGNUM* part : parts) {
    if (part == nullptr) return 0;
  }
  const uint32_t width = static_cast<uint32_t>(BN_num_bytes(parts[0]));
  const uint32_t bits = 8 * width;
  if (width == 0 || width > kRsaNumberLimit || cryptolib::RoundRSAModulusSize(bits) != bits ||
      BN_num_bits(parts[1]) > 32) {
    return 0;
  }
  const uint32_t offsets[8] = {0, width, width + 4, 2 * width + 4, 3 * width + 4,
                               4 * width + 4, 5 * width + 4, 6 * width + 4};
  std::memset(buffer, 0, 7 * width + 4);
  for (int i = 0; i < 8; ++i) {
    // A number longer than its field fails the padding, whatever its value.
    const int size = i == 1 ? 4 : (i < 3 ? static_cast<int>(width) : static_cast<int>(width / 2));
    if (BN_bn2lebinpad(parts[i], buffer + offsets[i], size) < 0) {
      OPENSSL_cleanse(buffer, 7 * width + 4);
      return 0;
    }
  }
  *length = 7 * width + 4;
  return 1;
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
