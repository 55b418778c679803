// The ECDSA and EC-GDSA key objects compiled once, in the inst_ecsig_*.cpp
// file of their curve family and sizes, with the functions that create
// them. Include this header to use them.
//
// Classes: the small-a curves over GF(p) (FIPS 186-3 prime, RFC 5639 t1),
// the FIPS 186-3 binary curves, the RFC 5639 r1 curves, each with both
// schemes; the SEC 2 k-curves with ECDSA only.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/ecparams/curve_params.h"
#include "cryptolib/ecsig/ecsig_signer.h"
#include "cryptolib/ecsig/ecsig_verifier.h"

namespace cryptolib {

// The parameter interfaces of the small-a curves over GF(p) and GF(2^m).
template <int N>
using IECFpParams = IECSystemParams<N, TBigNum<N>>;
template <int m>
using IECF2mParams = IECSystemParams<m, TBigPoly<m>>;

// The new object, or null; the object keeps its own reference to params.
template <int N, class E, class P>
IDSPrivateKey* CreateECDSASigner(uint32_t code, IRNG* rng, std::shared_ptr<P> params) {
  return new TECDSASigner<N, E, P>(code, rng, std::move(params));
}
template <int N, class E, class P>
IDSPrivateKey* CreateECGDSASigner(uint32_t code, IRNG* rng, std::shared_ptr<P> params) {
  return new TECGDSASigner<N, E, P>(code, rng, std::move(params));
}
template <int N, class E, class P>
IDSPublicKey* CreateECDSAVerifier(uint32_t code, std::shared_ptr<P> params) {
  return new TECDSAVerifier<N, E, P>(code, std::move(params));
}
template <int N, class E, class P>
IDSPublicKey* CreateECGDSAVerifier(uint32_t code, std::shared_ptr<P> params) {
  return new TECGDSAVerifier<N, E, P>(code, std::move(params));
}

}  // namespace cryptolib

#define VY_ECSIG_FP_SIZES(X) X(160) X(192) X(224) X(256) X(320) X(384) X(512) X(521)
#define VY_ECSIG_F2M_SIZES(X) X(163) X(233) X(283) X(409) X(571)
#define VY_ECSIG_BR_SIZES(X) X(160) X(192) X(224) X(256) X(320) X(384) X(512)
#define VY_ECSIG_KC_SIZES(X) X(192) X(225) X(256)

#define VY_ECSIG_ONE(DO, N, E, P, S) \
  DO(class cryptolib::TECSigner<N, E, P, S>) DO(class cryptolib::TECVerifier<N, E, P, S>)
#define VY_ECSIG_BOTH(DO, N, E, P)                    \
  VY_ECSIG_ONE(DO, N, E, P, cryptolib::EcScheme::kEcdsa) \
  VY_ECSIG_ONE(DO, N, E, P, cryptolib::EcScheme::kEcgdsa)
#define VY_ECSIG_FP(DO, N) VY_ECSIG_BOTH(DO, N, cryptolib::TBigNum<N>, cryptolib::IECFpParams<N>)
#define VY_ECSIG_F2M(DO, N) VY_ECSIG_BOTH(DO, N, cryptolib::TBigPoly<N>, cryptolib::IECF2mParams<N>)
#define VY_ECSIG_BR(DO, N) VY_ECSIG_BOTH(DO, N, cryptolib::TBigNum<N>, cryptolib::IECBrSystemParams<N>)
#define VY_ECSIG_KC(DO, N) \
  VY_ECSIG_ONE(DO, N, cryptolib::TBigNum<N>, cryptolib::IKCSystemParams<N>, cryptolib::EcScheme::kEcdsa)

#define VY_ECSIG_EXTERN(...) extern template __VA_ARGS__;
#define VY_ECSIG_EXTERN_FP(N) VY_ECSIG_FP(VY_ECSIG_EXTERN, N)
#define VY_ECSIG_EXTERN_F2M(N) VY_ECSIG_F2M(VY_ECSIG_EXTERN, N)
#define VY_ECSIG_EXTERN_BR(N) VY_ECSIG_BR(VY_ECSIG_EXTERN, N)
#define VY_ECSIG_EXTERN_KC(N) VY_ECSIG_KC(VY_ECSIG_EXTERN, N)
VY_ECSIG_FP_SIZES(VY_ECSIG_EXTERN_FP)
VY_ECSIG_F2M_SIZES(VY_ECSIG_EXTERN_F2M)
VY_ECSIG_BR_SIZES(VY_ECSIG_EXTERN_BR)
VY_ECSIG_KC_SIZES(VY_ECSIG_EXTERN_KC)
#undef VY_ECSIG_EXTERN_KC
#undef VY_ECSIG_EXTERN_BR
#undef VY_ECSIG_EXTERN_F2M
#undef VY_ECSIG_EXTERN_FP
#undef VY_ECSIG_EXTERN
