// The library's fast path of an OpenSSL group's named curve, and the 32-bit
// little-endian words its coordinates and scalars are given in.
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstdint>

#include "cryptolib/ec/pcurve/fast_prime_curve.h"

namespace velmar {

// The widest fast curve (P-521): 18 words of 32 bits.
constexpr int kFastCurveMaxWords = 18;

// The fast curve of the group's curve name, looked up once per process for
// each named curve; null for a group without a name or without a fast path.
const cryptolib::pcurve::IFastPrimeCurve* velmar_fast_curve(const EC_GROUP* group);

// value into `count` little-endian words (count at most kFastCurveMaxWords);
// false when it does not fit or is negative.
bool velmar_bn_to_words(const BIGNUM* value, uint32_t* words, int count);
bool velmar_words_to_bn(const uint32_t* words, int count, BIGNUM* value);

}  // namespace velmar
