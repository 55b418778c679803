// The sizes of the elliptic-curve signature value, compiled once in
// inst_ec_signatures.cpp.
#pragma once

#define VY_EC_SIGNATURE_SIZES(X)                                                                             \
  X(160) X(163) X(167) X(173) X(179) X(191) X(192) X(224) X(225) X(233) X(255) X(256) X(257) X(283) X(307) \
  X(320) X(367) X(384) X(409) X(431) X(448) X(512) X(521) X(571)

#define VY_EC_SIGNATURE_EXTERN(N) extern template class cryptolib::TECSignature<N>;
VY_EC_SIGNATURE_SIZES(VY_EC_SIGNATURE_EXTERN)
#undef VY_EC_SIGNATURE_EXTERN
