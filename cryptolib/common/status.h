// The folder common: what every other folder of the library needs and which needs
// none of them: status numbers (this header), the random-generator interface
// (IRNG), constant-time helpers, wiping (secure_wipe.h, wiped_bytes.h), byte
// order, aligned memory, processor features and OpenMP nesting.
//
// Status numbers of the crypto library: 0 success, small negatives otherwise.
#pragma once

#include <cstdint>

namespace cryptolib {

enum Status : int32_t {
  kOk = 0,
  kWrongCategory = -1,        // the code's category is not served here
  kNotCreated = -2,           // nothing created (no such object, or allocation failed)
  kFamilyNotOffered = -4,
  kParamOutOfRange = -5,      // parameter number, form selector or option
  kBadLength = -6,            // input too long or output buffer too small
  kUnsupportedForm = -7,
  kBadValue = -8,             // parameter value or buffer not acceptable
  kKeySizeNotOffered = -9,
  kMissingKey = -11,          // key, parameters or start missing
  kNotAvailable = -12,
  kAlgorithmNotOffered = -13,
  kNullPointer = -14,
  kCheckFailed = -15,         // signature, hash, padding or unwrap check
  kNotReady = -16,            // object not ready / wrong state
  kWeakDesKey = -17,
  kRepeatedTdesKey = -18,
  kNoPresignature = -19,
  kInputOutOfRange = -20,
  kPublicKeyRejected = -22,
  kPointRejected = -23,
  kBadEncoding = -24,
  kBadMacKeyLength = -25,
  kPrivateKeyOutOfRange = -26,
  kResultNotAvailable = -27,
  kNoRandomElement = -32,
  kParamWriteOnly = -33,      // the parameter can be set but not read back
  kNotSupported = -33,        // a mechanism or parameter this build does not offer
};

// Fields of the 32-bit algorithm code, from the most significant byte.
constexpr uint32_t CodeCategory(uint32_t code) { return code >> 24; }
constexpr uint32_t CodeFamily(uint32_t code) { return (code >> 16) & 0xFF; }
constexpr uint32_t CodeVariant(uint32_t code) { return (code >> 8) & 0xFF; }
constexpr uint32_t CodeAlgorithm(uint32_t code) { return code & 0xFF; }

}  // namespace cryptolib
