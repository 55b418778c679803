// The core library's binding to the crypto library: the engine it holds,
// random bytes, the national digests and the default digests, and small
// helpers every other part of the binding uses. The start that loads the
// engine and makes the registrations is core/startup/ossl_startup.h.
#pragma once

#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

ENGINE* getVelmarEngine();
// Holds the loaded engine when none is held yet: true when it was taken.
bool adoptVelmarEngine(ENGINE* e);
// Gives up the engine held (null when none), for the caller to free.
ENGINE* releaseVelmarEngine();
// Drops the digests looked up so far; the next reads look again.
void forgetEngineDigests();
// The paths of the engine's file that the last failed load looked at, in
// that order and separated by ", "; "" while the engine is loaded.
std::string VyX_EngineSearchedPaths();
void setVelmarEngineSearch(const std::string& places);

// Fills the buffer from the engine's random method: 0, vyrc::kCryptoInitFailed without
// engine or method, vyrc::kCryptoOpFailed when the generator fails.
unsigned VyX_GenRandom(void* buffer, int count);

// The engine's digests by name; null while the crypto library does not know them.
const EVP_MD* dstu7564_256_md();
const EVP_MD* dstu7564_384_md();
const EVP_MD* dstu7564_512_md();
const EVP_MD* dstu34311_md();

// Default digests of national keys (GOST 34.311) and of other keys (SHA-1);
// setting null makes the next read choose the built-in default again.
const EVP_MD* defUA_md();
const EVP_MD* defNonUA_md();
const EVP_MD* set_defUA_md(const EVP_MD* md);
const EVP_MD* set_defNonUA_md(const EVP_MD* md);

// Size of a container record once encrypted: rounded up to a multiple of 8.
int calcEncodedSize(int size);
// Writes len bytes of src into dst in reverse order; src may equal dst.
unsigned char* ec_reverceBuf(const unsigned char* src, unsigned char* dst, int len);

// True when the ASN.1 method found for DSTU 4145 keys is registered under
// another key id (an alias).
bool checkEngAmeth();

// NID of the "ply_badExt" object, 0 until created.
int getPlyBadExtNid();
void setPlyBadExtNid(int nid);
