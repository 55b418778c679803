/*
 * Finds the library's fast implementation of a group's named curve, and converts between BIGNUMs
 * and arrays of 32-bit words, least significant word first. The first lookup with a named group
 * fills a static table: each listed curve is built in OpenSSL and its p, a, b and order are passed
 * as words to the library's finder. Later lookups only compare curve identifiers.
 */
#include "engine/bridges/velmar_fast_curve.h"

#include <openssl/obj_mac.h>

#include <memory>

namespace velmar {
namespace {

struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// The library's fast curve of a named curve, found from the parameters of
// OpenSSL's group of that name; null when it has none.
const cryptolib::pcurve::IFastPrimeCurve* FindByName(int nid) {
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(nid), EC_GROUP_free);
  Bn p(BN_new()), a(BN_new()), b(BN_new());
  if (!group || !p || !a || !b || EC_GROUP_get_curve(group.get(), p.get(), a.get(), b.get(), nullptr) != 1)
    return nullptr;
  // Rounds up to whole 64-bit units, two words each: 521 bits give 9 units and 18 words, 256 bits
  // give 4 and 8.
  const int words = 2 * ((BN_num_bits(p.get()) + 63) / 64);
  uint32_t pw[kFastCurveMaxWords], aw[kFastCurveMaxWords], bw[kFastCurveMaxWords], nw[kFastCurveMaxWords];
  if (words > kFastCurveMaxWords || !velmar_bn_to_words(p.get(), pw, words) ||
      !velmar_bn_to_words(a.get(), aw, words) || !velmar_bn_to_words(b.get(), bw, words) ||
      !velmar_bn_to_words(EC_GROUP_get0_order(group.get()), nw, words))
    return nullptr;
  return cryptolib::pcurve::FindFastPrimeCurve(pw, aw, bw, nw, words);
}

struct NamedFastCurve {
  int nid;
  const cryptolib::pcurve::IFastPrimeCurve* curve;
};

}  // namespace

const cryptolib::pcurve::IFastPrimeCurve* velmar_fast_curve(const EC_GROUP* group) {
  const int nid = group != nullptr ? EC_GROUP_get_curve_name(group) : 0;
  if (nid == 0) return nullptr;
  // Initialised once even when several threads arrive together, and only read afterwards, so no
  // lock is needed. A null result is kept too.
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

bool velmar_bn_to_words(const BIGNUM* value, uint32_t* words, int count) {
  unsigned char bytes[4 * kFastCurveMaxWords];
  // The count is checked before the buffer is written. The sign needs its own check because the
  // export writes only the magnitude; a value too wide for 4 * count bytes makes it return -1.
  if (count > kFastCurveMaxWords || BN_is_negative(value) || BN_bn2lebinpad(value, bytes, 4 * count) != 4 * count)
    return false;
  // With count 2, the value 0x100000002 becomes words {2, 1}, whatever the host's byte order.
  for (int i = 0; i < count; ++i)
    words[i] = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
               static_cast<uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
  return true;
}

bool velmar_words_to_bn(const uint32_t* words, int count, BIGNUM* value) {
  unsigned char bytes[4 * kFastCurveMaxWords];
  if (count > kFastCurveMaxWords) return false;
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < 4; ++j) bytes[4 * i + j] = static_cast<unsigned char>(words[i] >> (8 * j));
  return BN_lebin2bn(bytes, 4 * count, value) != nullptr;
}

}  // namespace velmar
