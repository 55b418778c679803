// What the core library and the velmar engine agree on. The engine links
// nothing but libcrypto, so this header holds only plain constants and
// records: both sides include it, neither depends on the other's code.
#pragma once

#include <cstddef>
#include <cstdint>

#include <openssl/ec.h>

namespace velmar_contract {

// Engine id: after the core library's load ENGINE_by_id(kEngineId) answers the engine.
inline constexpr const char* kEngineId = "velmar_engine";
// File name of the engine beside the core library (OpenSSL's engine naming:
// `-engine velmar_engine` finds it through OPENSSL_ENGINES).
inline constexpr const char* kEngineFileName = "velmar_engine.so";

// The engine adds its digests and ciphers to the crypto library's name table
// (EVP_add_digest, EVP_add_cipher) besides its engine tables: the core
// library finds them by name.

// Digest names the engine registers (EVP_get_digestbyname).
inline constexpr const char* kDigestGost34311 = "dstu34311";     // 32 bytes
inline constexpr const char* kDigestDstu7564_256 = "Dstu7564_256";
inline constexpr const char* kDigestDstu7564_384 = "Dstu7564_384";
inline constexpr const char* kDigestDstu7564_512 = "Dstu7564_512";

// GOST 28147 in ECB mode, 32-byte key, whole 8-byte blocks in place; the
// finishing step produces nothing.
inline constexpr const char* kCipherGost28147Ecb = "Gost28147ecb";

// Cipher control: installs a GOST 28147 S-box given as 64 packed bytes into an
// initialised context; answers 1 on success. The context is initialised again
// afterwards to apply it.
inline constexpr int kCtrlSetPackedSbox = 0x1001;
inline constexpr int kPackedSboxSize = 64;
inline constexpr int kUnpackedSboxSize = 128;
// The DSTU 4145-2002 default S-box (DKE No. 1) in packed form: what a context
// or key without an S-box of its own uses.
inline constexpr unsigned char kDefaultPackedSbox[kPackedSboxSize] = {
    0xA9, 0xD6, 0xEB, 0x45, 0xF1, 0x3C, 0x70, 0x82, 0x80, 0xC4, 0x96, 0x7B, 0x23, 0x1F, 0x5E, 0xAD,
    0xF6, 0x58, 0xEB, 0xA4, 0xC0, 0x37, 0x29, 0x1D, 0x38, 0xD9, 0x6B, 0xF0, 0x25, 0xCA, 0x4E, 0x17,
    0xF8, 0xE9, 0x72, 0x0D, 0xC6, 0x15, 0xB4, 0x3A, 0x28, 0x97, 0x5F, 0x0B, 0xC1, 0xDE, 0xA3, 0x64,
    0x38, 0xB5, 0x64, 0xEA, 0x2C, 0x17, 0x9F, 0xD0, 0x12, 0x3E, 0x6D, 0xB8, 0xFA, 0xC5, 0x79, 0x04};

// Cipher control of the ciphers whose IV is longer than the 16 bytes OpenSSL
// keeps (Kalyna with 256- and 512-bit blocks: 32 and 64 bytes; Strumok: 32):
// argument = the IV length, pointer = the IV. Without it (or parameters read
// through EVP_CIPHER_asn1_to_param) such a cipher refuses to run and to write
// its parameters. Answers 1, or 0 for another length or a null pointer.
inline constexpr int kCtrlSetFullIv = 0x1002;

// What EVP_PKEY_get0 answers for a DSTU 4145 key.
struct DSTU_KEY {
  EC_KEY* ec;             // holds the curve group
  unsigned char* sbox;    // owned copy of the key's packed S-box, or null
};
static_assert(sizeof(DSTU_KEY) == 16 && offsetof(DSTU_KEY, sbox) == 8, "DSTU_KEY layout is shared");

// Signature forms of a DSTU 4145 key-pair context (also its controls):
// kDstuFormPlain gives the bare signature bytes, any other value the DER
// OCTET STRING holding them.
inline constexpr int32_t kDstuFormPlain = 0x1003;
inline constexpr int32_t kDstuFormOctetString = 0x1004;

// The data of a DSTU 4145 key-pair context (EVP_PKEY_CTX_get_data). To make a
// key over explicit parameters the core library frees the engine's empty
// record and attaches a zero-filled one of its own (OPENSSL_zalloc) with the
// key type and an owned duplicate of the group; the engine's key generation
// reads it and its cleanup frees group, S-box and record.
struct DSTU_PKEY_CTX {
  int32_t type;          // key type of generated keys: the identifier of dstu4145le
  EC_GROUP* group;       // owned curve for key generation, or null
  unsigned char* sbox;   // owned packed S-box given to generated keys, or null
  int32_t form;          // signature form, see kDstuFormPlain
};
static_assert(sizeof(DSTU_PKEY_CTX) == 32 && offsetof(DSTU_PKEY_CTX, group) == 8 &&
                  offsetof(DSTU_PKEY_CTX, sbox) == 16 && offsetof(DSTU_PKEY_CTX, form) == 24,
              "DSTU_PKEY_CTX layout is shared");

// Objects both sides bind by OID (look up, else create), so that the engine
// and the libraries see one number per object whichever binds first.
struct SharedObject {
  const char* oid;
  const char* shortName;
  const char* longName;
};

inline constexpr SharedObject kGost28147Ecb{"1.2.804.2.1.1.1.1.1.1.1", "Gost28147ecb",
                                            "GOST 28147-89 ECB mode"};
inline constexpr SharedObject kGost28147Ctr{"1.2.804.2.1.1.1.1.1.1.2", "Gost28147ctr",
                                            "GOST 28147-89 counter mode"};
inline constexpr SharedObject kGost28147Cfb{"1.2.804.2.1.1.1.1.1.1.3", "Gost28147cfb",
                                            "GOST 28147-89 CFB mode"};
inline constexpr SharedObject kGost34311{"1.2.804.2.1.1.1.1.2.1", "dstu34311", "DSTU Gost 34311-95"};
inline constexpr SharedObject kDstu7564_256{"1.2.804.2.1.1.1.1.2.2.1", "Dstu7564_256", "DSTU 7564-2014 256"};
inline constexpr SharedObject kDstu7564_384{"1.2.804.2.1.1.1.1.2.2.2", "Dstu7564_384", "DSTU 7564-2014 384"};
inline constexpr SharedObject kDstu7564_512{"1.2.804.2.1.1.1.1.2.2.3", "Dstu7564_512", "DSTU 7564-2014 512"};
inline constexpr SharedObject kDstu4145le{"1.2.804.2.1.1.1.1.3.1.1", "dstu4145le", "DSTU 4145-2002 little endian"};
inline constexpr SharedObject kDstu4145be{"1.2.804.2.1.1.1.1.3.1.1.1.1", "dstu4145be", "DSTU 4145-2002 big endian"};
inline constexpr SharedObject kDstu4145leK256{"1.2.804.2.1.1.1.1.3.6.1.1", "k_dstu4145le",
                                              "DSTU 4145-2002 with DSTU 7564-256"};
inline constexpr SharedObject kDstu4145leK384{"1.2.804.2.1.1.1.1.3.6.2.1", "k384_dstu4145le",
                                              "DSTU 4145-2002 with DSTU 7564-384"};
inline constexpr SharedObject kDstu4145leK512{"1.2.804.2.1.1.1.1.3.6.3.1", "k512_dstu4145le",
                                              "DSTU 4145-2002 with DSTU 7564-512"};

}  // namespace velmar_contract
