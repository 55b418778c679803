// The library's signature objects made from an OpenSSL EC key, kept with
// that key (its ex_data) so that the key's conversion, the curve's set-up and
// the public point's validation run once and not on every call. The key's
// group and its scalar (signing) or point (verifying) are compared with the
// kept ones on each use: a key changed since (EC_KEY_set_private_key and the
// like) is converted again. The kept objects are wiped and freed with the key;
// a copy of the key (EC_KEY_dup) starts without them.
#pragma once

#include <openssl/ec.h>

#include <cstdint>
#include <functional>

#include "cryptolib/common/ids_keys.h"

namespace velmar {

// What a kept object serves; each has its own slot in a key.
enum class VelmarEcPurpose { kEcdsaSign, kEcdsaVerify, kDstuSign, kDstuVerify };
inline constexpr int kVelmarEcPurposes = 4;

// Makes the library's object for the key's current values, from nothing.
using VelmarEcSignerMaker = std::function<int32_t(cryptolib::IDSPrivateKey** out)>;
using VelmarEcVerifierMaker = std::function<int32_t(cryptolib::IDSPublicKey** out)>;

// How the group is recognised as the kept one: by its curve's identifier
// alone (a named curve whose identifier fixes every parameter), or by all its
// values (explicit parameters).
enum class VelmarEcGroupMatch { kByName, kByValues };

// A signer holding the key's scalar, owned by the caller (a copy of the kept
// one, so that calls on several threads never share an object): the kept
// signer when the key's group and scalar are those it was made from, else
// one made by `make`, kept from then on. A library status.
int32_t velmar_ec_kept_signer(const EC_KEY* key, VelmarEcPurpose purpose, VelmarEcGroupMatch match,
                              const VelmarEcSignerMaker& make, cryptolib::IDSPrivateKey** out);

// The same for a verifier holding the key's public point.
int32_t velmar_ec_kept_verifier(const EC_KEY* key, VelmarEcPurpose purpose, VelmarEcGroupMatch match,
                                const VelmarEcVerifierMaker& make, cryptolib::IDSPublicKey** out);

// How many times a kept object was made (each conversion of a key) so far.
uint64_t velmar_ec_key_conversions();

}  // namespace velmar
