// The ECDSA key objects compiled once, in the inst_ecdsa_*.cpp file of their
// curve family and sizes, with the functions that create them. Include this
// header to use them.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/ecparams/curve_params.h"
#include "cryptolib/ecsig/ecdsa_signer.h"
#include "cryptolib/ecsig/ecdsa_verifier.h"

namespace cryptolib {

// The parameter interface of the prime curves with a small a.
template <int N>
using IECFpParams = IECSystemParams<N, TBigNum<N>>;

// The new object, or null; the object keeps its own reference to params.
template <int N, class E, class P>
IDSPrivateKey* CreateECDSASigner(uint32_t code, IRNG* rng, std::shared_ptr<P> params);
template <int N, class E, class P>
IDSPublicKey* CreateECDSAVerifier(uint32_t code, std::shared_ptr<P> params);

}  // namespace cryptolib

// The FIPS 186-3 prime curves and the RFC 5639 t1 curves share one class
// per size.
#define VY_ECDSA_FP_SIZES(X) X(192) X(224) X(256) X(384) X(521)

#define VY_ECDSA_OBJECTS(APPLY, FUNCTION, N, E, P)                                                            \
  APPLY(cryptolib::TECDSASigner<N, E, P>)                                                                    \
  APPLY(cryptolib::TECDSAVerifier<N, E, P>)                                                                  \
  FUNCTION cryptolib::IDSPrivateKey* cryptolib::CreateECDSASigner<N, E, P>(uint32_t, cryptolib::IRNG*,         \
                                                                          std::shared_ptr<P>);               \
  FUNCTION cryptolib::IDSPublicKey* cryptolib::CreateECDSAVerifier<N, E, P>(uint32_t, std::shared_ptr<P>);
#define VY_ECDSA_FP(APPLY, FUNCTION, N) \
  VY_ECDSA_OBJECTS(APPLY, FUNCTION, N, cryptolib::TBigNum<N>, cryptolib::IECFpParams<N>)

#define VY_ECDSA_EXTERN_CLASS(...) extern template class __VA_ARGS__;
#define VY_ECDSA_EXTERN_FP(N) VY_ECDSA_FP(VY_ECDSA_EXTERN_CLASS, extern template, N)
VY_ECDSA_FP_SIZES(VY_ECDSA_EXTERN_FP)
#undef VY_ECDSA_EXTERN_FP
#undef VY_ECDSA_EXTERN_CLASS
