#include "engine/bridges/velmar_public_affine.h"

#include <openssl/obj_mac.h>

#include <cstdint>
#include <memory>

#include "cryptolib/ec/pcurve/fast_prime_curve.h"

namespace velmar {
namespace {

// The widest fast curve (P-521): 18 words of 32 bits.
constexpr int kMaxWords = 18;

struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// value into `words` little-endian 32-bit words; false when it does not fit
// or is negative.
bool ToWords(const BIGNUM* value, uint32_t* words, int count) {
  unsigned char bytes[4 * kMaxWords];
  if (BN_is_negative(value) || BN_bn2lebinpad(value, bytes, 4 * count) != 4 * count) return false;
  for (int i = 0; i < count; ++i)
    words[i] = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
               static_cast<uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
  return true;
}

bool FromWords(const uint32_t* words, int count, BIGNUM* value) {
  unsigned char bytes[4 * kMaxWords];
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < 4; ++j) bytes[4 * i + j] = static_cast<unsigned char>(words[i] >> (8 * j));
  return BN_lebin2bn(bytes, 4 * count, value) != nullptr;
}

// The library's fast curve of a named curve, found from the parameters of
// OpenSSL's group of that name; null when it has none.
const cryptolib::pcurve::IFastPrimeCurve* FindByName(int nid) {
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(nid), EC_GROUP_free);
  Bn p(BN_new()), a(BN_new()), b(BN_new());
  if (!group || !p || !a || !b || EC_GROUP_get_curve(group.get(), p.get(), a.get(), b.get(), nullptr) != 1)
    return nullptr;
  const int words = 2 * ((BN_num_bits(p.get()) + 63) / 64);
  uint32_t pw[kMaxWords], aw[kMaxWords], bw[kMaxWords], nw[kMaxWords];
  if (words > kMaxWords || !ToWords(p.get(), pw, words) || !ToWords(a.get(), aw, words) ||
      !ToWords(b.get(), bw, words) || !ToWords(EC_GROUP_get0_order(group.get()), nw, words))
    return nullptr;
  return cryptolib::pcurve::FindFastPrimeCurve(pw, aw, bw, nw, words);
}

struct NamedFastCurve {
  int nid;
  const cryptolib::pcurve::IFastPrimeCurve* curve;
};

// The named curves the library has a fast path for, looked up once per
// process.
const cryptolib::pcurve::IFastPrimeCurve* FastCurveOf(int nid) {
  static const auto* const curves = [] {
    static NamedFastCurve found[] = {{NID_X9_62_prime256v1, nullptr}, {NID_secp384r1, nullptr},
                                     {NID_secp521r1, nullptr},        {NID_secp256k1, nullptr},
                                     {NID_brainpoolP256r1, nullptr},  {NID_brainpoolP384r1, nullptr}};
    for (NamedFastCurve& named : found) named.curve = FindByName(named.nid);
    return &found;
  }();
  for (const NamedFastCurve& named : *curves)
    if (named.nid == nid) return named.curve;
  return nullptr;
}

}  // namespace

bool velmar_public_affine(const EC_GROUP* group, const BIGNUM* X, const BIGNUM* Y, const BIGNUM* Z, BIGNUM* x,
                          BIGNUM* y) {
  const int nid = group != nullptr ? EC_GROUP_get_curve_name(group) : 0;
  const cryptolib::pcurve::IFastPrimeCurve* curve = nid != 0 ? FastCurveOf(nid) : nullptr;
  if (curve == nullptr) return false;
  const int words = curve->Words();
  uint32_t xw[kMaxWords], yw[kMaxWords], zw[kMaxWords], ax[kMaxWords], ay[kMaxWords];
  if (!ToWords(X, xw, words) || !ToWords(Y, yw, words) || !ToWords(Z, zw, words) ||
      !curve->AffineOfPublicJacobian(xw, yw, zw, ax, ay))
    return false;
  return FromWords(ax, words, x) && FromWords(ay, words, y);
}

}  // namespace velmar
