// The folder front: the library's public face for the asymmetric algorithms: the
// key interfaces (IDSPrivateKey, IDSPublicKey, IKASPrivateKey, IEPrivateKey, ...),
// common system parameters and the factories that make keys by algorithm code
// (this header), plus the library's feature line. Relies on common only; the
// algorithm folders implement what it declares.
//
// The asymmetric-encryption factory: category byte 5 of the algorithm code;
// low byte 41 makes an RSA private key, 50 ... 54 a DSTU 9041 decryptor
// (`parameter` is its precompute byte, `mode` its back-end kind).
//
// The factory routes by the algorithm byte; each family factory declared
// below is defined by its family.
#pragma once

#include <cstdint>

#include "cryptolib/common/irng.h"
#include "cryptolib/front/asym_keys.h"

namespace cryptolib {

inline constexpr uint32_t kAsymmetricEncryptionCategory = 5;
inline constexpr uint32_t kRSAAlgorithm = 41;
inline constexpr uint32_t kDSTU9041FirstAlgorithm = 50;
inline constexpr uint32_t kDSTU9041LastAlgorithm = 54;

// The RSA modulus size served for a requested size: the smallest offered
// size at least `bits` (0 gives 512), or 0 above 16384.
uint32_t RoundRSAModulusSize(uint32_t bits);

// Makes a private key of the code's algorithm and stores it in *out, owned
// by the caller (ended with Release). rng is borrowed for key generation and
// must outlive the key and its clones; `parameter` is unused by RSA; mode
// 0 ... 4 picks the back-end and the key-generation method. Status: 0, -14
// (null out or rng), -1 (category), -13 (algorithm, or DSTU 9041's byte 1),
// -9 (size), -4 (mode, or DSTU 9041's precompute byte), -2 (no memory). *out is null after every failure past the category test.
int32_t CreateAsymmetricEncryption(uint32_t code, IRNG* rng, uint32_t bits, uint32_t parameter, uint32_t mode,
                                   IEPrivateKey** out);

// The RSA branch: a private key of the rounded size whose back-end and
// key-generation method `mode` picks. Status: 0, -9 (size), -4 (mode), -2
// (no memory). The caller has checked out, rng and the category.
int32_t CreateRSAPrivateKey(uint32_t code, IRNG* rng, uint32_t bits, uint32_t mode, IEPrivateKey** out);

// The DSTU 9041 branch (algorithm bytes kDSTU9041FirstAlgorithm ...
// kDSTU9041LastAlgorithm): out receives a decryptor without a key. Status: 0;
// -9 (size); -13 (byte 1); -4 (precompute above 1, or a back-end other than
// 0, 1 and 4); -2 (no memory). The caller has checked out, rng and the
// category.
int32_t CreateDSTU9041PrivateKey(uint32_t code, IRNG* rng, uint32_t bits, uint32_t precompute, uint32_t backEnd,
                                 IEPrivateKey** out);

}  // namespace cryptolib
