// The library's signature and key-agreement objects made from an OpenSSL EC
// key, kept with that key (its ex_data) so that the key's conversion, the
// curve's set-up and the public point's validation run once and not on every
// call. The key's group and its scalar (signing, key agreement) or point
// (verifying) are compared with the kept ones on each use: a key changed
// since (EC_KEY_set_private_key and the like) is converted again. The kept
// objects are wiped and freed with the key; a copy of the key (EC_KEY_dup)
// starts without them.
#pragma once

#include <openssl/ec.h>

#include <cstdint>

#include "cryptolib/front/ids_keys.h"
#include "cryptolib/front/ikas_keys.h"

namespace velmar {

// What a kept object serves; each has its own slot in a key.
enum class VelmarEcPurpose { kEcdsaSign, kEcdsaVerify, kDstuSign, kDstuVerify, kEcdhAgree, kDstuAgree };
inline constexpr int kVelmarEcPurposes = 6;

// Makes the library's object for the key's current values, from nothing: a
// reference to the caller's callable (int32_t(Object**)), which must outlive
// the call it is passed to. Nothing is allocated to hold it.
template <class Object>
class VelmarEcMaker {
 public:
  template <class Make>
  VelmarEcMaker(const Make& make)  // NOLINT(google-explicit-constructor): callers pass lambdas
      : callable_(&make), call_([](const void* callable, Object** out) -> int32_t {
          return (*static_cast<const Make*>(callable))(out);
        }) {}
  int32_t operator()(Object** out) const { return call_(callable_, out); }

 private:
  const void* callable_;
  int32_t (*call_)(const void*, Object**);
};

// How the group is recognised as the kept one: by its curve's identifier
// alone (a named curve whose identifier fixes every parameter), or by all its
// values (explicit parameters).
enum class VelmarEcGroupMatch { kByName, kByValues };

// A signer holding the key's scalar, owned by the caller (a copy of the kept
// one, so that calls on several threads never share an object): the kept
// signer when the key's group and scalar are those it was made from, else
// one made by `make`, kept from then on. A library status.
int32_t velmar_ec_kept_signer(const EC_KEY* key, VelmarEcPurpose purpose, VelmarEcGroupMatch match,
                              VelmarEcMaker<cryptolib::IDSPrivateKey> make, cryptolib::IDSPrivateKey** out);

// The same for a verifier holding the key's public point.
int32_t velmar_ec_kept_verifier(const EC_KEY* key, VelmarEcPurpose purpose, VelmarEcGroupMatch match,
                                VelmarEcMaker<cryptolib::IDSPublicKey> make, cryptolib::IDSPublicKey** out);

// The same for the private side of a key agreement holding the key's scalar.
// The copy carries the scalar only: its options are those of a new object.
int32_t velmar_ec_kept_agreement(const EC_KEY* key, VelmarEcPurpose purpose, VelmarEcGroupMatch match,
                                 VelmarEcMaker<cryptolib::IKASPrivateKey> make, cryptolib::IKASPrivateKey** out);

// How many times a kept object was made (each conversion of a key) so far.
uint64_t velmar_ec_key_conversions();

}  // namespace velmar
