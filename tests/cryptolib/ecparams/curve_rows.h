// Every curve of the built-in tables, with OpenSSL's name for it and the
// getters' expected answers.
#pragma once

#include <openssl/obj_mac.h>

#include "curve_view.h"

namespace cryptolib::test {

// Table that drives the tests: each row pairs an OpenSSL curve id with the numbers a parameter
// object of that curve should report. Family and size together pick the template instance in
// ForCurve, so a row whose pair has no case there yields an empty view with status -1. The index
// counts from 0 again in each family. The size is not always the one in the name: secp224k1 stands
// under 225, because its order n has 225 bits although its field has 224. A 0 for a small
// coefficient can also mean that the shape has none, as for a on the r1 rows and b on the binary
// ones.
inline constexpr CurveRow kCurveRows[] = {
    {"P-192", NID_X9_62_prime192v1, CurveFamily::kFipsPrime, 192, 0, 192, -3, 0, 1},
    {"P-224", NID_secp224r1, CurveFamily::kFipsPrime, 224, 1, 224, -3, 0, 1},
    {"P-256", NID_X9_62_prime256v1, CurveFamily::kFipsPrime, 256, 2, 256, -3, 0, 1},
    {"P-384", NID_secp384r1, CurveFamily::kFipsPrime, 384, 3, 384, -3, 0, 1},
    {"P-521", NID_secp521r1, CurveFamily::kFipsPrime, 521, 4, 521, -3, 0, 1},
    {"B-163", NID_sect163r2, CurveFamily::kFipsBinary, 163, 0, 163, 1, 0, 2},
    {"B-233", NID_sect233r1, CurveFamily::kFipsBinary, 233, 1, 233, 1, 0, 2},
    {"B-283", NID_sect283r1, CurveFamily::kFipsBinary, 283, 2, 283, 1, 0, 2},
    {"B-409", NID_sect409r1, CurveFamily::kFipsBinary, 409, 3, 409, 1, 0, 2},
    {"B-571", NID_sect571r1, CurveFamily::kFipsBinary, 571, 4, 571, 1, 0, 2},
    {"secp192k1", NID_secp192k1, CurveFamily::kSec2, 192, 0, 192, 0, 3, 1},
    {"secp224k1", NID_secp224k1, CurveFamily::kSec2, 225, 1, 225, 0, 5, 1},
    {"secp256k1", NID_secp256k1, CurveFamily::kSec2, 256, 2, 256, 0, 7, 1},
    {"brainpoolP160r1", NID_brainpoolP160r1, CurveFamily::kBrainpoolR1, 160, 0, 160, 0, 0, 1},
    {"brainpoolP192r1", NID_brainpoolP192r1, CurveFamily::kBrainpoolR1, 192, 1, 192, 0, 0, 1},
    {"brainpoolP224r1", NID_brainpoolP224r1, CurveFamily::kBrainpoolR1, 224, 2, 224, 0, 0, 1},
    {"brainpoolP256r1", NID_brainpoolP256r1, CurveFamily::kBrainpoolR1, 256, 3, 256, 0, 0, 1},
    {"brainpoolP320r1", NID_brainpoolP320r1, CurveFamily::kBrainpoolR1, 320, 4, 320, 0, 0, 1},
    {"brainpoolP384r1", NID_brainpoolP384r1, CurveFamily::kBrainpoolR1, 384, 5, 384, 0, 0, 1},
    {"brainpoolP512r1", NID_brainpoolP512r1, CurveFamily::kBrainpoolR1, 512, 6, 512, 0, 0, 1},
    {"brainpoolP160t1", NID_brainpoolP160t1, CurveFamily::kBrainpoolT1, 160, 0, 160, -3, 0, 1},
    {"brainpoolP192t1", NID_brainpoolP192t1, CurveFamily::kBrainpoolT1, 192, 1, 192, -3, 0, 1},
    {"brainpoolP224t1", NID_brainpoolP224t1, CurveFamily::kBrainpoolT1, 224, 2, 224, -3, 0, 1},
    {"brainpoolP256t1", NID_brainpoolP256t1, CurveFamily::kBrainpoolT1, 256, 3, 256, -3, 0, 1},
    {"brainpoolP320t1", NID_brainpoolP320t1, CurveFamily::kBrainpoolT1, 320, 4, 320, -3, 0, 1},
    {"brainpoolP384t1", NID_brainpoolP384t1, CurveFamily::kBrainpoolT1, 384, 5, 384, -3, 0, 1},
    {"brainpoolP512t1", NID_brainpoolP512t1, CurveFamily::kBrainpoolT1, 512, 6, 512, -3, 0, 1},
};

// The row of name (a test's own fixture names it).
const CurveRow& CurveNamed(const char* name);

}  // namespace cryptolib::test
