// The group classes of the Weierstrass curves over GF(2^m) and GF(p),
// compiled once in inst_groups_binary.cpp, inst_groups_prime.cpp and
// inst_groups_koblitz_*.cpp. The precomputed serial group is a template on the
// curve-record type as well and is built where that type is known.
#pragma once

#include "cryptolib/ec/additive_group.h"
#include "cryptolib/ec/additive_group_mx.h"
#include "cryptolib/ec/additive_group_pre.h"
#include "cryptolib/ec/elliptic_curve_equation.h"
#include "cryptolib/f2m/big_poly.h"

// Sizes are kept in one list so that the extern declarations below and the definitions in
// inst_groups_binary.cpp cannot drift apart: a size added here reaches both. With three group
// classes a size, these 13 sizes give 39 instances.
#define VY_EC_BINARY_GROUP_SIZES(X) \
  X(163) X(167) X(173) X(179) X(191) X(233) X(257) X(283) X(307) X(367) X(409) X(431) X(571)

// Expands to the four template arguments shared by the three group classes: the size, the affine
// point, the projective point and the curve equation, all over TBigPoly<N>.
#define VY_EC_BINARY_GROUP_ARGS(N)                                                                   \
  N, cryptolib::TAffineECPoint<N, cryptolib::TBigPoly<N>>, cryptolib::TPrjECPoint<N, cryptolib::TBigPoly<N>>, \
      cryptolib::IEllipticCurveEquation<N, cryptolib::TBigPoly<N>>
// APPLY receives a class name that holds commas once its arguments expand, so it is written as a
// variadic macro and puts the name back together with __VA_ARGS__.
#define VY_EC_BINARY_GROUPS(APPLY, N)                                   \
  APPLY(cryptolib::TAdditiveGroup<VY_EC_BINARY_GROUP_ARGS(N)>)          \
  APPLY(cryptolib::TAdditiveGroupMx<VY_EC_BINARY_GROUP_ARGS(N)>)        \
  APPLY(cryptolib::TAdditiveGroupPreMx<VY_EC_BINARY_GROUP_ARGS(N)>)

// Weierstrass curves over GF(p) through IEllipticCurveEquation.
#define VY_EC_PRIME_GROUP_SIZES(X) X(160) X(192) X(224) X(256) X(320) X(384) X(512) X(521)

// Sizes 192, 224 and 256 occur in the k-curve lists too, with the same point types. The equation
// type in the last argument is what keeps those instances distinct.
#define VY_EC_PRIME_GROUP_ARGS(N)                                                                    \
  N, cryptolib::TAffineECPoint<N, cryptolib::TBigNum<N>>, cryptolib::TPrjECPoint<N, cryptolib::TBigNum<N>>, \
      cryptolib::IEllipticCurveEquation<N, cryptolib::TBigNum<N>>
#define VY_EC_PRIME_GROUPS(APPLY, N)                                   \
  APPLY(cryptolib::TAdditiveGroup<VY_EC_PRIME_GROUP_ARGS(N)>)          \
  APPLY(cryptolib::TAdditiveGroupMx<VY_EC_PRIME_GROUP_ARGS(N)>)        \
  APPLY(cryptolib::TAdditiveGroupPreMx<VY_EC_PRIME_GROUP_ARGS(N)>)

// The SEC 2 k-curves through IKoblitzCurveEquation (secp224k1 also at 225
// bits), two sizes per translation unit.
#define VY_EC_KOBLITZ_GROUP_SIZES_192_224(X) X(192) X(224)
// No size may stand in both k-curve lists: each list is defined in its own translation unit, and a
// program may hold one explicit definition of an instance. The 225 is there because the order of
// secp224k1 lies just above 2^224 and needs 225 bits.
#define VY_EC_KOBLITZ_GROUP_SIZES_225_256(X) X(225) X(256)

#define VY_EC_KOBLITZ_GROUP_ARGS(N)                                                                  \
  N, cryptolib::TAffineECPoint<N, cryptolib::TBigNum<N>>, cryptolib::TPrjECPoint<N, cryptolib::TBigNum<N>>, \
      cryptolib::IKoblitzCurveEquation<N, cryptolib::TBigNum<N>>
#define VY_EC_KOBLITZ_GROUPS(APPLY, N)                                   \
  APPLY(cryptolib::TAdditiveGroup<VY_EC_KOBLITZ_GROUP_ARGS(N)>)          \
  APPLY(cryptolib::TAdditiveGroupMx<VY_EC_KOBLITZ_GROUP_ARGS(N)>)        \
  APPLY(cryptolib::TAdditiveGroupPreMx<VY_EC_KOBLITZ_GROUP_ARGS(N)>)

// The comb's table and column steps over a curve's equation: compiled with
// the groups, and taken from there by the units that build the precomputed
// serial group over the same curves (the curve parameters, DSTU 4145).
#define VY_EC_COMB_STEPS(KW, N, E, Family)                                                                  \
  KW template void cryptolib::comb::ComputeTable<cryptolib::IEllipticCurveEquation<N, E<N>, Family>,        \
                                                 cryptolib::TAffineECPoint<N, E<N>>,                         \
                                                 cryptolib::TPrjECPoint<N, E<N>>>(                           \
      const cryptolib::IEllipticCurveEquation<N, E<N>, Family>&, const cryptolib::TAffineECPoint<N, E<N>>&, int, \
      cryptolib::TAffineECPoint<N, E<N>>*);                                                                  \
  KW template void cryptolib::comb::AddColumn<cryptolib::IEllipticCurveEquation<N, E<N>, Family>,           \
                                              cryptolib::TAffineECPoint<N, E<N>>,                            \
                                              cryptolib::TPrjECPoint<N, E<N>>, cryptolib::TBigNum<N>>(       \
      const cryptolib::IEllipticCurveEquation<N, E<N>, Family>&, const cryptolib::TAffineECPoint<N, E<N>>*,     \
      const cryptolib::TBigNum<N>&, int, int, cryptolib::TPrjECPoint<N, E<N>>&);
// KW is extern for a declaration and empty for a definition, as in VY_EC_BINARY_COMB_STEPS(, 163).
// The element is passed as a template name because the steps write E<N> themselves; AddColumn's
// scalar stays a TBigNum<N>, an integer even over a binary field.
#define VY_EC_BINARY_COMB_STEPS(KW, N) VY_EC_COMB_STEPS(KW, N, cryptolib::TBigPoly, void)
#define VY_EC_PRIME_COMB_STEPS(KW, N) VY_EC_COMB_STEPS(KW, N, cryptolib::TBigNum, void)
// The family tag makes this a different equation type from the prime one, so size 256 gets a
// separate ComputeTable and AddColumn for each family.
#define VY_EC_KOBLITZ_COMB_STEPS(KW, N) VY_EC_COMB_STEPS(KW, N, cryptolib::TBigNum, cryptolib::KoblitzCurveFamily)

// The semicolon belongs to the macro because the lists put nothing between their entries. An
// extern template keeps including units from implicitly instantiating the non-inline members,
// which they then take from the inst_groups units at link time.
#define VY_EC_GROUP_EXTERN(...) extern template class __VA_ARGS__;
// Adapts the group macro, which takes an APPLY and a size, to the one-argument form that the size
// lists call.
#define VY_EC_GROUP_EXTERN_SIZE(N) VY_EC_BINARY_GROUPS(VY_EC_GROUP_EXTERN, N)
#define VY_EC_GROUP_EXTERN_PRIME_SIZE(N) VY_EC_PRIME_GROUPS(VY_EC_GROUP_EXTERN, N)
// These declarations have to come before any explicit definition of the same instance in a unit.
// The inst_groups units meet that by including this header first and expanding their own define
// macros afterwards.
VY_EC_BINARY_GROUP_SIZES(VY_EC_GROUP_EXTERN_SIZE)
VY_EC_PRIME_GROUP_SIZES(VY_EC_GROUP_EXTERN_PRIME_SIZE)
#define VY_EC_GROUP_EXTERN_KOBLITZ_SIZE(N) VY_EC_KOBLITZ_GROUPS(VY_EC_GROUP_EXTERN, N)
VY_EC_KOBLITZ_GROUP_SIZES_192_224(VY_EC_GROUP_EXTERN_KOBLITZ_SIZE)
VY_EC_KOBLITZ_GROUP_SIZES_225_256(VY_EC_GROUP_EXTERN_KOBLITZ_SIZE)
#define VY_EC_COMB_STEPS_EXTERN_BINARY(N) VY_EC_BINARY_COMB_STEPS(extern, N)
#define VY_EC_COMB_STEPS_EXTERN_PRIME(N) VY_EC_PRIME_COMB_STEPS(extern, N)
#define VY_EC_COMB_STEPS_EXTERN_KOBLITZ(N) VY_EC_KOBLITZ_COMB_STEPS(extern, N)
VY_EC_BINARY_GROUP_SIZES(VY_EC_COMB_STEPS_EXTERN_BINARY)
VY_EC_PRIME_GROUP_SIZES(VY_EC_COMB_STEPS_EXTERN_PRIME)
VY_EC_KOBLITZ_GROUP_SIZES_192_224(VY_EC_COMB_STEPS_EXTERN_KOBLITZ)
VY_EC_KOBLITZ_GROUP_SIZES_225_256(VY_EC_COMB_STEPS_EXTERN_KOBLITZ)
#undef VY_EC_COMB_STEPS_EXTERN_BINARY
#undef VY_EC_COMB_STEPS_EXTERN_PRIME
#undef VY_EC_COMB_STEPS_EXTERN_KOBLITZ
#undef VY_EC_GROUP_EXTERN_KOBLITZ_SIZE
#undef VY_EC_GROUP_EXTERN_PRIME_SIZE
#undef VY_EC_GROUP_EXTERN_SIZE
#undef VY_EC_GROUP_EXTERN
