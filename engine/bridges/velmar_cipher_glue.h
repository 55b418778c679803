// What every cipher record of the engine shares. The cipher data of a context
// is one CipherState: the library cipher object the context owns, the IV as
// last set (up to 64 bytes, beyond OpenSSL's 16-byte fields), the GOST 28147
// S-box, and the key-stream position of the stream modes.
//
// Chaining state lives in the object and carries over from call to call; only
// a new IV (or a new key) restarts it, so a message given in any number of
// calls gives the output of one call. The stream modes (CFB, OFB, CTR,
// Strumok) process any length: a partial block takes bytes from a cached
// key-stream block, and the next call goes on from there.
//
// Every record keeps EVP's output contract for the block it declares: an
// update writes at most its input plus the block less one byte, the final
// call at most one block. GOST 28147 ECB (8 bytes), DES (8) and Kalyna-128
// ECB and CBC (16) declare their block, and OpenSSL buffers and pads for
// them. OpenSSL's EVP accepts blocks of 1, 8 and 16 bytes only, so
// Kalyna-256 and -512 ECB and CBC declare one byte and run as custom ciphers that hold
// nothing back: each call takes whole blocks and writes exactly its input,
// with padding off; padding and a partial block are refused with no output.
// ECB records take no IV.
#pragma once

#include <openssl/evp.h>

#include <cstdint>

namespace cryptolib {
class ISymCipher;
}

namespace velmar {

inline constexpr int kMaxCipherIv = 64;
inline constexpr int kMaxStreamBlock = 128;  // Strumok's key-stream block

struct CipherState {
  cryptolib::ISymCipher* object;
  uint32_t code;
  int encrypt;
  int ivLength;  // bytes in iv; 0 while no IV is set
  int started;   // the object runs from the current IV
  int sboxSet;
  unsigned char sbox[64];
  unsigned char iv[kMaxCipherIv];
  // Stream modes: key stream of the current block, bytes of it used, and the
  // ciphertext of the current block (the CFB register once the block is done).
  unsigned char keystream[kMaxStreamBlock];
  unsigned char feedback[kMaxStreamBlock];
  uint32_t used;
};

CipherState& StateOf(EVP_CIPHER_CTX* ctx);

// How init treats the IV pointer OpenSSL passes: the IV of the record's
// declared length, or nothing (records whose full IV is longer than the
// declared one take it only from kCtrlSetFullIv or their parameters).
enum class IvSource { kDeclared, kFullOnly };

// Init shared by all records: keeps a passed IV, makes and keys a new object
// when a key is given, and restarts the object when an IV is known.
int GlueInit(EVP_CIPHER_CTX* ctx, const unsigned char* key, const unsigned char* iv, int encrypt, uint32_t code,
             IvSource ivSource);
// Sets the IV (length checked by the caller) and restarts a keyed object.
int SetIvAndRestart(EVP_CIPHER_CTX* ctx, const unsigned char* iv, int length);
int velmar_cipher_do(EVP_CIPHER_CTX* ctx, unsigned char* out, const unsigned char* in, size_t length);
int velmar_cipher_cleanup(EVP_CIPHER_CTX* ctx);

using CipherInit = int (*)(EVP_CIPHER_CTX*, const unsigned char*, const unsigned char*, int);
using CipherCtrl = int (*)(EVP_CIPHER_CTX*, int, int, void*);
using CipherAsn1 = int (*)(EVP_CIPHER_CTX*, ASN1_TYPE*);

struct CipherShape {
  int nid;
  int blockSize;
  int keyLength;
  int ivLength;
  unsigned long flags;
};

struct CipherHooks {
  CipherInit init;
  CipherCtrl ctrl;
  CipherAsn1 setParameters;
  CipherAsn1 getParameters;
};

// A record with the shared do_cipher and cleanup; null for identifier 0.
// Every record copies its context only through its control (EVP_CTRL_COPY),
// which the shared control answers.
EVP_CIPHER* MakeCipherRecord(const CipherShape& shape, const CipherHooks& hooks);

// The control every record understands: EVP_CTRL_COPY (refused: an object
// cannot be cloned; the copy is left without one) and EVP_CTRL_RAND_KEY (a
// key from OpenSSL's private generator). Anything else: -1.
int velmar_cipher_ctrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr);

}  // namespace velmar
