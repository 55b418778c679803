// The step every key-agreement factory ends with: the private-side object of
// the scheme that byte 0 of the code names, over one parameter object.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"
#include "cryptolib/eckas/eckas_private_key.h"
#include "cryptolib/front/ikas_keys.h"

namespace cryptolib::eckas {

// The schemes a factory makes: all nine, or ECKAS-DH1 alone. A program that
// agrees by DH1 only (the engine) calls the DH1 factories, so that the
// classes of the other eight schemes, their tables of virtual functions
// among them, are not linked into it.
enum class SchemeSet { kAll, kDh1 };

constexpr bool Offers(SchemeSet set, uint32_t byte) { return set == SchemeSet::kDh1 ? byte == kDH1 : IsScheme(byte); }

// *out = the new object of code's scheme on params (shared with everything
// the object makes): kAlgorithmNotOffered for a scheme byte outside 0x40 to
// 0x48 (other than 0x40 for the DH1 set), kNotCreated when the object could
// not be made.
template <SchemeSet Set, int N, class E, class P, class C>
int32_t MakeSchemeObject(uint32_t code, IRNG* rng, std::shared_ptr<P> params, IKASPrivateKey** out) {
  IKASPrivateKey* made = nullptr;
  if constexpr (Set == SchemeSet::kDh1) {
    if (CodeAlgorithm(code) != kDH1) return kAlgorithmNotOffered;
    made = TECKASScheme<N, E, P, C, kDH1>::Create(code, rng, std::move(params));
  } else {
    switch (CodeAlgorithm(code)) {
#define VY_ECKAS_SCHEME_CASE(S) \
  case S: made = TECKASScheme<N, E, P, C, S>::Create(code, rng, std::move(params)); break;
      VY_ECKAS_SCHEME_CASE(kDH1)
      VY_ECKAS_SCHEME_CASE(kDH2)
      VY_ECKAS_SCHEME_CASE(kDH2U)
      VY_ECKAS_SCHEME_CASE(kEGUInitiator)
      VY_ECKAS_SCHEME_CASE(kEGUResponder)
      VY_ECKAS_SCHEME_CASE(kMQV1)
      VY_ECKAS_SCHEME_CASE(kMQV1UInitiator)
      VY_ECKAS_SCHEME_CASE(kMQV1UResponder)
      VY_ECKAS_SCHEME_CASE(kMQV2U)
#undef VY_ECKAS_SCHEME_CASE
      default: return kAlgorithmNotOffered;
    }
  }
  *out = made;
  return made == nullptr ? kNotCreated : kOk;
}

}  // namespace cryptolib::eckas
