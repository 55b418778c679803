// The folder eckas: the IEEE 1363 elliptic-curve key-agreement schemes: their
// private and public keys (TECKASPrivateKey, TECKASPublicKey), what each scheme
// offers (TECKASScheme, this header) and their factory steps. Relies on ecparams
// and dstu4145 for the curves, ec, rings, bignum, front and common.
//
// The nine private-side classes of the IEEE 1363 elliptic-curve key-agreement
// schemes, by their scheme byte (byte 0 of the algorithm code), and what
// differs between them outside the agreement itself: options, flag statuses,
// key checks and exports, and which operations they offer.
#pragma once

#include <cstdint>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib::eckas {

enum Scheme : uint8_t {
  kDH1 = 0x40,
  kDH2 = 0x41,
  kDH2U = 0x42,
  kEGUInitiator = 0x43,
  kEGUResponder = 0x44,
  kMQV1 = 0x45,
  kMQV1UInitiator = 0x46,
  kMQV1UResponder = 0x47,
  kMQV2U = 0x48,
};

constexpr bool IsScheme(uint32_t byte) { return byte >= kDH1 && byte <= kMQV2U; }

// DH2 and DH2U hold two result points and seven options; the others one
// result point and five options.
constexpr bool HasTwoValues(Scheme s) { return s == kDH2 || s == kDH2U; }
constexpr uint32_t OptionCount(Scheme s) { return HasTwoValues(s) ? 7 : 5; }

// The option that stands for the base point of the shared parameters.
constexpr uint32_t BasePointOption(Scheme s) { return HasTwoValues(s) ? 3 : 1; }

// SetParam of the base point with a flag other than 0 or 1.
constexpr int32_t SetBasePointFlagStatus(Scheme s) {
  return (s == kDH1 || s == kDH2 || s == kEGUInitiator || s == kEGUResponder) ? kUnsupportedForm : kBadEncoding;
}

// GetParam of the base point with a flag other than 0 or 1.
constexpr int32_t GetBasePointFlagStatus(Scheme s, uint32_t flag) {
  if (s == kMQV1 || s == kMQV2U) return kUnsupportedForm;
  if (s == kDH1) return flag == 2 ? kUnsupportedForm : kBadEncoding;
  return kBadEncoding;
}

// GenerateParam of an option that cannot be generated.
constexpr int32_t GenerateOptionStatus(Scheme s, uint32_t option) {
  if (s == kEGUResponder || s == kMQV1UResponder) return option >= 5 ? kParamOutOfRange : kBadValue;
  return kParamOutOfRange;
}

// The range check of SetPrivateKey: by bit length (0 < bitlen(d) <
// bitlen(n)) while the DSTU 4145 key convention is on, in these classes;
// against n (0 < d < n) otherwise.
constexpr bool ChecksBitLength(Scheme s) { return s == kDH1 || s == kMQV1 || s == kMQV1UInitiator; }

// The flag byte of SetPrivateKey that requests the range check.
constexpr bool CheckRequested(Scheme s, uint8_t flag) { return s == kMQV1UResponder ? flag != 0 : flag == 1; }

// GetPrivateKey writes the significant bytes (DH1, DH2) or all L bytes.
constexpr bool ExportsSignificantBytes(Scheme s) { return s == kDH1 || s == kDH2; }

// GeneratePrivateKey shortens keys under the DSTU 4145 convention.
constexpr bool TrimsGeneratedKeys(Scheme s) { return s != kEGUResponder; }

// NewInstance makes an object of the class.
constexpr bool OffersNewInstance(Scheme s) { return s != kDH1 && s != kEGUResponder && s != kMQV1UResponder; }

// The DSTU 4145 key convention (public key -d G, keys shortened below the
// order's bit length) is on from creation in the DH1 objects of the DSTU 4145
// curves only: on other curves it would refuse half of all keys under the
// range check and publish the negated point.
constexpr bool DstuKeysByDefault(Scheme s, uint32_t code) { return s == kDH1 && CodeFamily(code) == kFamilyDstu4145; }

}  // namespace cryptolib::eckas
