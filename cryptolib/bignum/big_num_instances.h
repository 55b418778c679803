// Word counts whose kernels are compiled once, in the inst_*.cpp files; other
// counts are instantiated where they are used.
#pragma once

#include "cryptolib/bignum/division.h"
#include "cryptolib/bignum/mul_kernels.h"
#include "cryptolib/bignum/word_kernels.h"

// Whole numbers of the curve, field and hash sizes.
#define VY_BIGNUM_SMALL_WORD_COUNTS(X) \
  X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(17) X(18) X(19) X(21) X(25) X(29) X(33) X(35) \
  X(37) X(49)
// Numbers and double-length values of the ring sizes.
#define VY_BIGNUM_LARGE_WORD_COUNTS(X) \
  X(65) X(97) X(113) X(121) X(129) X(193) X(225) X(241) X(257) X(449) X(481) X(513) X(961) X(1025)
// W = N/32 + 1 of the ring sizes, the divisors of the double-length division.
#define VY_BIGNUM_RING_WORD_COUNTS(X) \
  X(9) X(17) X(25) X(33) X(49) X(65) X(97) X(113) X(121) X(129) X(225) X(241) X(257) X(481) X(513)
// Value words n = N/32 of the ring sizes.
#define VY_BIGNUM_RING_VALUE_WORDS(X) \
  X(8) X(16) X(24) X(32) X(48) X(64) X(96) X(112) X(120) X(128) X(224) X(240) X(256) X(480) X(512)
// Single-thread products and multiply-by-word of the field sizes besides:
// the value words of the curve fields, 160 (5) to 571 bits (18), and of the
// 130-bit field of the MAC modes (5).
#define VY_BIGNUM_FIELD_VALUE_WORDS(X) \
  X(5) X(6) X(7) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(17) X(18)

// Limb counts of the halves of the Karatsuba products and squares of 3584
// to 8192 bits: compiled once in inst_mul_single.cpp, called from the rings,
// the RSA keys and the secret powers of those sizes.
#define VY_BIGNUM_KARATSUBA_HALF_LIMBS(X) X(56) X(60) X(64)
// And the whole products and squares of 7168 to 16384 bits (the RSA moduli
// and rings of those sizes and their secret powers), compiled there too
// rather than in each of those units.
#define VY_BIGNUM_KARATSUBA_LIMBS(X) X(112) X(120) X(128) X(240) X(256)
#define VY_LIMB_PRODUCTS(KW, L)                                                                              \
  KW template void cryptolib::limbs::MulLimbs<L>(cryptolib::limbs::u64*, const cryptolib::limbs::u64*,   \
                                                 const cryptolib::limbs::u64*);                          \
  KW template void cryptolib::limbs::SqrLimbs<L>(cryptolib::limbs::u64*, const cryptolib::limbs::u64*);

#define VY_EXTERN_WORDS(W) extern template struct cryptolib::TWordKernels<W>;
#define VY_EXTERN_DIVISION(W) extern template struct cryptolib::TDivisionKernels<W>;
#define VY_EXTERN_MUL(n) extern template struct cryptolib::TMulKernels<n>;

VY_BIGNUM_SMALL_WORD_COUNTS(VY_EXTERN_WORDS)
VY_BIGNUM_LARGE_WORD_COUNTS(VY_EXTERN_WORDS)
VY_BIGNUM_RING_WORD_COUNTS(VY_EXTERN_DIVISION)
VY_BIGNUM_RING_VALUE_WORDS(VY_EXTERN_MUL)
VY_BIGNUM_FIELD_VALUE_WORDS(VY_EXTERN_MUL)
#define VY_EXTERN_LIMB_PRODUCTS(L) VY_LIMB_PRODUCTS(extern, L)
VY_BIGNUM_KARATSUBA_HALF_LIMBS(VY_EXTERN_LIMB_PRODUCTS)
VY_BIGNUM_KARATSUBA_LIMBS(VY_EXTERN_LIMB_PRODUCTS)
#undef VY_EXTERN_LIMB_PRODUCTS

#undef VY_EXTERN_WORDS
#undef VY_EXTERN_DIVISION
#undef VY_EXTERN_MUL
