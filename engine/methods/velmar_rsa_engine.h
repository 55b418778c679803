// The engine's RSA method ("Velmar lib RSA"): OpenSSL keeps its RSA keys and
// padding functions; the bare exponentiations and key generation run in the
// template library. It serves every padding OpenSSL's providers pass (PSS,
// OAEP and TLS arrive unpadded), any public exponent, and moduli up to 16384
// bits; key generation with an exponent the library does not offer runs
// OpenSSL's own generator. Private operations are blinded when e is known.
#pragma once

#include <openssl/rsa.h>

#include <atomic>
#include <cstdint>

namespace velmar {

// How often each callback ran; the method's app data, so that a process
// that loaded the engine can see which operations reached it.
struct VelmarRsaCounters {
  std::atomic<uint64_t> publicEncrypt{0};
  std::atomic<uint64_t> publicDecrypt{0};
  std::atomic<uint64_t> privateEncrypt{0};
  std::atomic<uint64_t> privateDecrypt{0};
  std::atomic<uint64_t> keyGeneration{0};
  // Key generations handed to OpenSSL's own generator.
  std::atomic<uint64_t> ownGeneratorKeyGeneration{0};
  // Conversions of an OpenSSL key into the library's: once per key and use,
  // again after the key's numbers change.
  std::atomic<uint64_t> keyConversions{0};
};

// The largest modulus served.
inline constexpr int kRsaLargestModulusBits = 16384;

// The four operations answer the output length, or -1 on any failure (as
// OpenSSL's own method does; EVP would read 0 as an output of no bytes).
int velmar_rsa_pub_enc(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding);
int velmar_rsa_pub_dec(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding);
int velmar_rsa_priv_enc(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding);
int velmar_rsa_priv_dec(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding);
int velmar_rsa_keygen(RSA* rsa, int bits, BIGNUM* e, BN_GENCB* cb);

// The method handed to ENGINE_set_RSA, made once; null when it cannot be made.
RSA_METHOD* velmar_rsa_method();

}  // namespace velmar
