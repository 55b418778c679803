// The RSA classes compiled once per modulus size, in the inst_rsa_*.cpp
// files: key objects and key generators for the three back-ends, and the
// prime searches of half the size on each back-end with its own reducer.
#pragma once

#include <memory>
#include <new>

#include "cryptolib/rings/ring_instances.h"
#include "cryptolib/rings/ring_part_instances.h"
#include "cryptolib/rsa/rsa_decryptor.h"
#include "cryptolib/rsa/rsa_signer.h"

#define VY_RSA_SIZES(X) X(512) X(1024) X(1536) X(2048) X(3072) X(4096) X(7168) X(7680) X(8192) X(15360) X(16384)

namespace cryptolib {

// A private key of size N for a mode already checked (0 ... 4), sharing one
// new parameters object; 0 or -2.
template <int N>
int32_t CreateRSADecryptor(uint32_t code, IRNG* rng, uint32_t mode, IEPrivateKey** out) {
  *out = nullptr;
  std::shared_ptr<TIFSystemParams<N>> params = MakeIFSystemParams<N>(mode);
  if (!params) return kNotCreated;
  IEPrivateKey* key = nullptr;
  switch (mode) {
    case 0:
    case 1:
      key = new TRSADecryptor<N, TLargeNum>(code, rng, std::move(params));
      break;
    case 2:
      key = new TRSADecryptor<N, TLargeNum2x>(code, rng, std::move(params));
      break;
    default:
      key = new TRSADecryptor<N, TLargeNumMx>(code, rng, std::move(params));
      break;
  }
  if (key == nullptr) return kNotCreated;
  *out = key;
  return kOk;
}

// A signer of size N for a scheme (1, 2) and mode (0 ... 4) already
// checked, over one new parameters object; 0 or -2.
template <int N>
int32_t CreateRSASignerForMode(uint32_t code, IRNG* rng, uint32_t scheme, uint32_t mode, IDSPrivateKey** out) {
  *out = nullptr;
  std::shared_ptr<TIFSystemParams<N>> params = MakeIFSystemParams<N>(mode);
  if (!params) return kNotCreated;
  const bool first = scheme == 1;
  switch (mode) {
    case 0:
    case 1:
      *out = first ? CreateRSA1Signer<N, TLargeNum>(code, rng, std::move(params))
                   : CreateRSA2Signer<N, TLargeNum>(code, rng, std::move(params));
      break;
    case 2:
      *out = first ? CreateRSA1Signer<N, TLargeNum2x>(code, rng, std::move(params))
                   : CreateRSA2Signer<N, TLargeNum2x>(code, rng, std::move(params));
      break;
    default:
      *out = first ? CreateRSA1Signer<N, TLargeNumMx>(code, rng, std::move(params))
                   : CreateRSA2Signer<N, TLargeNumMx>(code, rng, std::move(params));
      break;
  }
  return *out != nullptr ? kOk : kNotCreated;
}

// Calls make.template operator()<N>() for an offered size N (a templated
// lambda); -9 for any other size.
template <class Make>
int32_t WithRSASize(uint32_t size, Make&& make) {
  switch (size) {
#define VY_RSA_CASE(N) \
  case N:              \
    return make.template operator()<N>();
    VY_RSA_SIZES(VY_RSA_CASE)
#undef VY_RSA_CASE
    default:
      return kKeySizeNotOffered;
  }
}

}  // namespace cryptolib

#define VY_RSA_PRIMES(KW, H, T) \
  KW template class cryptolib::TPrimeGenerator<H, T<H>, cryptolib::TRSABackEnd<T>::Reducer<H>>;
#define VY_RSA_BACKEND(KW, N, T)                          \
  KW template class cryptolib::TRSAEncryptor<N, T>;       \
  KW template class cryptolib::TRSADecryptor<N, T>;       \
  KW template class cryptolib::RSAKeyGenerator<N, T>;     \
  KW template class cryptolib::TRSASigner<N, T, 1>;       \
  KW template class cryptolib::TRSASigner<N, T, 2>;       \
  KW template class cryptolib::TRSAVerifier<N, T, 1>;     \
  KW template class cryptolib::TRSAVerifier<N, T, 2>;     \
  VY_RSA_PRIMES(KW, N / 2, T)
#define VY_RSA_SIZE(KW, N)                                  \
  VY_RSA_BACKEND(KW, N, cryptolib::TLargeNum)               \
  VY_RSA_BACKEND(KW, N, cryptolib::TLargeNum2x)             \
  VY_RSA_BACKEND(KW, N, cryptolib::TLargeNumMx)             \
  KW template int32_t cryptolib::CreateRSADecryptor<N>(uint32_t, cryptolib::IRNG*, uint32_t, cryptolib::IEPrivateKey**); \
  KW template int32_t cryptolib::CreateRSASignerForMode<N>(uint32_t, cryptolib::IRNG*, uint32_t, uint32_t,         \
                                                           cryptolib::IDSPrivateKey**);
#ifndef VY_RSA_INSTANCE_UNIT  // an inst_rsa_N.cpp unit uses no class of another size
#define VY_RSA_EXTERN(N) VY_RSA_SIZE(extern, N)
VY_RSA_SIZES(VY_RSA_EXTERN)
#undef VY_RSA_EXTERN
#endif
#define VY_RSA_DEFINE(N) VY_RSA_SIZE(, N)
