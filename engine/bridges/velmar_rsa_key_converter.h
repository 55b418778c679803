// Crypto-library RSA keys in the template library's byte forms, and back.
// Every number is little-endian:
//   public form:    n | e, each padded to L = the byte length of n (2L bytes);
//   private form:   n | d, likewise (the library's first representation);
//   generated form: n (L) | e (4) | d | p | q | d mod (p - 1) | d mod (q - 1) |
//                   q^-1 mod p (L each), 4 + 7L bytes.
#pragma once

#include <openssl/rsa.h>

#include <cstdint>

namespace velmar {

// Work-buffer limits: one number of a modulus up to 16384 bits, a public
// form, a private form, and a generated form (7 numbers and e: 14340 bytes
// at 16384 bits).
inline constexpr uint32_t kRsaNumberLimit = 2048;
inline constexpr uint32_t kRsaPublicFormLimit = 4096;
inline constexpr uint32_t kRsaPrivateFormLimit = 14336;
inline constexpr uint32_t kRsaGeneratedFormLimit = 7 * kRsaNumberLimit + 4;

// Without a buffer: *length = 2L, answer 0. A buffer smaller than 2L (or a
// number over the limit): one log line, *length = 2L, nothing written,
// answer 0. Otherwise the form is written, *length = 2L, answer 1.
int load_openssl_rsa_public_key(const RSA* key, uint8_t* buffer, uint32_t* length);
int load_openssl_rsa_private_key(const RSA* key, uint8_t* buffer, uint32_t* length);

// The generated form of a key whose CRT values the library can take: n of
// exactly an offered size L = 8 bits, e of at most 32 bits, p, q, dP, dQ and
// qInv of at most L/2 bytes each. 1 with the form written (room for
// kRsaGeneratedFormLimit bytes) and *length set, 0 for any other key.
int load_openssl_rsa_crt_key(const RSA* key, uint8_t* buffer, uint32_t* length);

// 1 when load_openssl_rsa_crt_key would write exactly `form` (length bytes)
// for the key's current numbers, 0 otherwise (also when it would refuse the
// key). The form is not made: each number is written to a stack chunk and
// compared with its field, with no branch on the bytes (the numbers are
// secret); the chunk is wiped. A form this answers 1 for came from that
// loader, so the zero bytes beside the half-length fields are not read.
int velmar_rsa_crt_form_matches(const RSA* key, const uint8_t* form, uint32_t length);

// Replaces the key's eight numbers (the old ones freed) by those of a
// generated form; the private ones are marked for constant-time use.
// 1, or 0 when the form's length is out of range (the key unchanged) or a
// number cannot be made.
int velmar_rsa_fill_key(const uint8_t* form, uint32_t length, RSA* key);

}  // namespace velmar
