// The library's keys converted from an OpenSSL RSA key, kept with that key
// (its ex_data) so that the conversion and the library's key set-up run once
// and not on every call. The numbers are compared with the kept ones on each
// use: a key changed since (RSA_set0_key and the like) is converted again.
// The kept keys are wiped and freed with the RSA key.
#pragma once

#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_factory.h"
#include "cryptolib/front/asym_keys.h"

namespace velmar {

// The library's RSA decryption key (category 5, algorithm 41).
inline constexpr uint32_t kRsaDecryptorCode = 0x05000029;
static_assert(cryptolib::CodeCategory(kRsaDecryptorCode) == cryptolib::kAsymmetricEncryptionCategory &&
                  cryptolib::CodeAlgorithm(kRsaDecryptorCode) == cryptolib::kRSAAlgorithm,
              "an RSA code of the asymmetric-encryption category");

// A library RSA private key for a modulus of `bits` bits (rounded up to an
// offered size), made by the RSA family's factory: the engine makes no other
// asymmetric-encryption key, so the other families' code (DSTU 9041) stays
// out of the module. Null generator: kNotCreated.
int32_t MakeRsaLibraryKey(cryptolib::IRNG* generator, uint32_t bits, cryptolib::IEPrivateKey** out);

// Gives a library key back through the library.
struct RsaLibraryKeyRelease {
  template <class Key>
  void operator()(Key* key) const {
    cryptolib::ReleaseKey(key);
  }
};

// One converted key: the form it was made from and the library object.
struct VelmarRsaConverted;

enum class VelmarRsaUse {
  kPrivate,          // the private key: its CRT form when the library takes it, else n and d
  kPublic,           // the public key, n and e, for an e of at most 32 bits
  kPublicAsPrivate,  // n and a longer e, as a private key's (n, d)
};

// The library's key for the RSA key's current numbers, as `use` asks. Null,
// with the library status in *status, when the key cannot be converted. The
// object stays valid while the returned handle lives, even if the RSA key
// changes meanwhile. Each conversion counts one in *conversions.
std::shared_ptr<VelmarRsaConverted> velmar_rsa_converted(const RSA* rsa, VelmarRsaUse use, int32_t* status,
                                                         std::atomic<uint64_t>* conversions);
cryptolib::IEPrivateKey* velmar_rsa_private_of(const VelmarRsaConverted& converted);

// Units drawn at once for blinding: one inversion serves them all.
inline constexpr int kRsaUnitsPerDraw = 8;

// The blinding pair (r^e mod n, r^-1 mod n) of a converted private key for
// one operation, into rToE and rInverse in n's Montgomery form (each times
// R mod n), and n's Montgomery context, kept with the converted key, into
// *mont: BN_mod_mul_montgomery with either applies the factor in one
// product. The kept pair is squared after each use, as OpenSSL updates its
// blinding, and replaced by a fresh unit on first use and every 32 uses.
// The units come from `draw` kRsaUnitsPerDraw at a time (it fills count
// values r[i] and their inverses rInverse[i], plain) and wait with the key,
// cleared as each is taken. False when a draw or a product fails.
using VelmarRsaDrawUnits = bool (*)(const BIGNUM* n, BN_CTX* ctx, int count, BIGNUM* const* r,
                                    BIGNUM* const* rInverse);
bool velmar_rsa_next_blinding(VelmarRsaConverted& converted, const BIGNUM* n, const BIGNUM* e, BN_CTX* ctx,
                              VelmarRsaDrawUnits draw, BIGNUM* rToE, BIGNUM* rInverse, BN_MONT_CTX** mont);
cryptolib::IEPublicKey* velmar_rsa_public_of(const VelmarRsaConverted& converted);

}  // namespace velmar
