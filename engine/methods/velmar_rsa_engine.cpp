/*
 * Runs OpenSSL's RSA callbacks on the library's modular exponentiation, with OpenSSL's own code
 * doing padding and big-number work. Each exported callback enters its worker through Guarded. A
 * worker checks sizes with Servable, brings the input into one k-byte big-endian block, and raises
 * it through LibraryPower for public operations or PrivatePower for private ones, which wraps
 * LibraryPower in blinding. Padding is added before the power or opened after it. Key generation
 * fills the OpenSSL key from the library's generator, or from OpenSSL's for other exponents. The
 * callbacks share g_counters, which velmar_rsa_method also publishes as app data.
 */
#include "engine/methods/velmar_rsa_engine.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_factory.h"
#include "cryptolib/front/asym_keys.h"
#include "engine/bridges/velmar_rsa_blinding_draw.h"
#include "engine/bridges/velmar_rsa_key_cache.h"
#include "engine/bridges/velmar_rsa_key_converter.h"
#include "engine/bridges/velmar_rsa_padding.h"
#include "engine/bridges/velmar_wiped_buffer.h"
#include "engine/common/engine_log.h"
#include "engine/common/engine_rand.h"

namespace velmar {
namespace {

using cryptolib::IEPrivateKey;

// Public exponents for which Keygen uses the library's generator; any other value goes to
// OwnGeneratorKeygen. The list limits key generation only, since encryption and verification take
// whatever e the key holds.
constexpr uint32_t kOfferedExponents[] = {3, 5, 17, 257, 65537};

// Shared by every key and thread, hence the atomic members. The method keeps a pointer to it, so
// it must have static lifetime.
VelmarRsaCounters g_counters;

using DecryptorPtr = std::unique_ptr<IEPrivateKey, RsaLibraryKeyRelease>;

struct BnCtxRelease {
  void operator()(BN_CTX* ctx) const {
    // BN_CTX_end closes the frame NewBnCtx opened and must come before the free. unique_ptr skips
    // the deleter for a null context, so neither call sees null.
    BN_CTX_end(ctx);
    BN_CTX_free(ctx);
  }
};
using BnCtxPtr = std::unique_ptr<BN_CTX, BnCtxRelease>;

BnCtxPtr NewBnCtx() {
  // Secure-heap context, because its numbers hold private values. BN_CTX_get needs the frame
  // started here; numbers taken from it belong to the context and are not freed one by one.
  BN_CTX* ctx = BN_CTX_secure_new();
  if (ctx != nullptr) BN_CTX_start(ctx);
  return BnCtxPtr(ctx);
}

// A decryption key of the library for a modulus of `bits` bits (rounded up
// to an offered size).
int32_t MakeDecryptor(uint32_t bits, DecryptorPtr* out) {
  IEPrivateKey* key = nullptr;
  const int32_t status = MakeRsaLibraryKey(SharedGenerator(), bits, &key);
  // Ownership passes to *out before the status is looked at, so a key handed back along with an
  // error is still released.
  out->reset(key);
  return status;
}

// Converts between OpenSSL's big-endian and the library's little-endian order: 01 02 03 becomes 03
// 02 01. The two ranges must not overlap, so callers go through a separate buffer.
void Reverse(const uint8_t* from, size_t length, uint8_t* to) { std::reverse_copy(from, from + length, to); }

// x^y mod n by the library for a k-byte big-endian x below n: y = d (the
// private form), or y = e (the public form: through the public key when e
// fits a word, as a private key's exponent otherwise). The library's keys
// are those kept with the OpenSSL key, converted again only when its numbers
// changed. Answers a library status.
int32_t LibraryPower(const RSA* rsa, bool usePrivate, const uint8_t* inBe, int k, uint8_t* outBe,
                     std::shared_ptr<VelmarRsaConverted> converted = nullptr) {
  const BIGNUM* e = RSA_get0_e(rsa);
  // A 32-bit e such as 65537 (17 bits) takes the library's public key. A longer one needs the
  // private-key form, whose exponent may be as long as the modulus.
  const VelmarRsaUse use = usePrivate                  ? VelmarRsaUse::kPrivate
                           : e != nullptr && BN_num_bits(e) <= 32 ? VelmarRsaUse::kPublic
                                                                  : VelmarRsaUse::kPublicAsPrivate;
  int32_t status = cryptolib::kOk;
  // PrivatePower passes in the key it has already converted, which saves a second lookup; the
  // public operations leave it null and get it here.
  if (!converted) converted = velmar_rsa_converted(rsa, use, &status, &g_counters.keyConversions);
  if (!converted) return status;
  // Input and output have buffers of their own, so inBe and outBe may be the same memory, as
  // PublicDecrypt and PrivateDecrypt rely on.
  WipedBuffer inLe(static_cast<size_t>(k));
  Reverse(inBe, static_cast<size_t>(k), inLe.data());
  WipedBuffer outLe(kRsaNumberLimit);
  uint32_t outLength = kRsaNumberLimit;
  if (use == VelmarRsaUse::kPublic) {
    status = velmar_rsa_public_of(*converted)->Encrypt(inLe.data(), static_cast<uint32_t>(k), outLe.data(), &outLength);
  } else {
    status = velmar_rsa_private_of(*converted)->Decrypt(inLe.data(), static_cast<uint32_t>(k), outLe.data(), &outLength);
  }
  // The result is below n and so fits k bytes. In little-endian order these are the first k, which
  // reversed give a full-width big-endian block with leading zeros kept. On failure outBe is left
  // untouched.
  if (status == cryptolib::kOk) Reverse(outLe.data(), static_cast<size_t>(k), outBe);
  return status;
}

// The k-byte big-endian image of x.
bool ToBlock(const BIGNUM* x, uint8_t* block, int k) { return BN_bn2binpad(x, block, k) == k; }

// Random units r[i] mod n, with their inverses, from the shared generator.
bool DrawUnits(const BIGNUM* n, BN_CTX* ctx, int count, BIGNUM* const* r, BIGNUM* const* rInverse) {
  return velmar_rsa_draw_units(SharedGenerator(), n, ctx, count, r, rInverse);
}

// m = c^d mod n for the k-byte big-endian c, which must lie below n; when e
// is known the library sees only c·r^e, and m is c^d·r·r^-1, with the pair
// (r^e, r^-1) kept with the key and squared between uses.
bool PrivatePower(RSA* rsa, const uint8_t* inBe, int k, uint8_t* outBe, int32_t* status) {
  const BIGNUM* n = RSA_get0_n(rsa);
  const BIGNUM* e = RSA_get0_e(rsa);
  *status = cryptolib::kMissingKey;
  // *status is set ahead of each group of steps, so that a bare return false still leaves the
  // caller a reason to log.
  if (n == nullptr || RSA_get0_d(rsa) == nullptr) return false;
  BnCtxPtr ctx = NewBnCtx();
  if (!ctx) return false;
  BIGNUM* c = BN_CTX_get(ctx.get());
  BIGNUM* rInverse = BN_CTX_get(ctx.get());
  BIGNUM* rToE = BN_CTX_get(ctx.get());
  // Once BN_CTX_get fails, later calls in the same frame fail too, so testing the last number
  // taken covers all three.
  if (rToE == nullptr || BN_bin2bn(inBe, k, c) == nullptr) return false;
  *status = cryptolib::kBadLength;
  // A block as long as n can still be a larger number. It is refused here because reducing it
  // silently would give the answer for a different input.
  if (BN_ucmp(c, n) >= 0) {
    ERR_raise(ERR_LIB_RSA, RSA_R_DATA_TOO_LARGE_FOR_MODULUS);
    return false;
  }
  // Blinding needs r^e, so a key that carries only n and d runs without it.
  const bool blind = e != nullptr && !BN_is_zero(e);
  // Held until the end of the function: mont points into this object, and the blinding pair
  // belongs to the same converted key.
  std::shared_ptr<VelmarRsaConverted> converted =
      velmar_rsa_converted(rsa, VelmarRsaUse::kPrivate, status, &g_counters.keyConversions);
  if (!converted) return false;
  WipedBuffer block(static_cast<size_t>(k));
  BN_MONT_CTX* mont = nullptr;  // n's, kept with the converted key
  if (blind) {
    *status = cryptolib::kNoRandomElement;
    BN_set_flags(rToE, BN_FLG_CONSTTIME);
    BN_set_flags(rInverse, BN_FLG_CONSTTIME);
    // Example with n = 33, e = 3, d = 7, c = 31 and r = 2: r^e = 8 and r^-1 = 17. The library sees
    // 31·8 mod 33 = 17 and returns 17^7 mod 33 = 8; then 8·17 mod 33 = 4, which is 31^7 mod 33. A
    // Montgomery product divides out one factor R, so each of the pair must carry that factor for
    // c to come out plain.
    if (!velmar_rsa_next_blinding(*converted, n, e, ctx.get(), DrawUnits, rToE, rInverse, &mont) ||
        !BN_mod_mul_montgomery(c, c, rToE, mont, ctx.get())) {
      return false;
    }
  }
  if (!ToBlock(c, block.data(), k)) return false;
  *status = LibraryPower(rsa, true, block.data(), k, outBe, converted);
  if (*status != cryptolib::kOk) return false;
  if (blind) {
    // Takes r off again with the inverse from the same draw; a pair from another draw would give a
    // wrong number without any error.
    if (BN_bin2bn(outBe, k, c) == nullptr || !BN_mod_mul_montgomery(c, c, rInverse, mont, ctx.get()) ||
        !ToBlock(c, outBe, k)) {
      *status = cryptolib::kNotCreated;
      return false;
    }
  }
  // With blinding, c holds the finished result, possibly a plaintext, so it is wiped before the
  // context is released.
  BN_clear(c);
  return true;
}

// The input right-aligned in a k-byte block (flen <= k).
void Align(const unsigned char* from, int flen, uint8_t* block, int k) {
  // Zeros in front leave the number unchanged: with k = 4, the two bytes AB CD become 00 00 AB CD.
  // Servable has already bounded flen, so k - flen cannot be negative.
  std::memset(block, 0, static_cast<size_t>(k - flen));
  std::memcpy(block + (k - flen), from, static_cast<size_t>(flen));
}

// The key's size is served and the input fits it; logs and answers false
// otherwise.
bool Servable(const RSA* rsa, int flen, bool withLength) {
  // The null test comes first because RSA_bits reads n. The later RSA_size calls in the workers
  // rely on this check too.
  if (RSA_get0_n(rsa) == nullptr || RSA_bits(rsa) > kRsaLargestModulusBits) {
    VELMAR_LOG() << "Moduli above " << kRsaLargestModulusBits << " bits are not supported";
    ERR_raise(ERR_LIB_RSA, RSA_R_MODULUS_TOO_LARGE);
    return false;
  }
  if (flen < 0 || flen > RSA_size(rsa)) {
    // withLength changes only the log text, not the outcome.
    if (withLength) {
      VELMAR_LOG() << "Input too large for RSA key ->" << flen;
    } else {
      VELMAR_LOG() << "Input too large for RSA key";
    }
    ERR_raise(ERR_LIB_RSA, RSA_R_DATA_TOO_LARGE_FOR_MODULUS);
    return false;
  }
  return true;
}

// X9.31: of t and n - t, the one below n/2 (signing), or the one ≡ 12 mod 16
// (opening). k-byte big-endian in place.
bool X931Fold(const RSA* rsa, uint8_t* block, int k, bool forSigning) {
  BnCtxPtr ctx = NewBnCtx();
  if (!ctx) return false;
  BIGNUM* t = BN_CTX_get(ctx.get());
  BIGNUM* rest = BN_CTX_get(ctx.get());
  if (rest == nullptr || BN_bin2bn(block, k, t) == nullptr || !BN_sub(rest, RSA_get0_n(rsa), t)) return false;
  // Signing example: n = 33 and t = 20 leave 13, which is smaller and replaces t. Opening example:
  // n = 77 and t = 65 (low four bits 1) leave 12, whose low four bits are 12, so 12 is taken. The
  // low four bits of the number sit in the block's last byte.
  const bool useRest = forSigning ? BN_cmp(t, rest) > 0 : (block[k - 1] & 0x0F) != 12;
  return !useRest || ToBlock(rest, block, k);
}

void UnknownPadding() { ERR_raise(ERR_LIB_RSA, RSA_R_UNKNOWN_PADDING_TYPE); }

// What the four RSA operations answer on failure, as OpenSSL's own method
// does: EVP reads 0 as a result of no bytes (an empty message decrypted, a
// signature opened to nothing), never as a failure.
constexpr int kFailed = -1;

// Copies the eight numbers of one key into another (the old ones freed).
bool CopyKeyNumbers(const RSA* from, RSA* to) {
  // The get0 calls lend pointers still owned by the source key, so each number is duplicated
  // before the target may own it. A missing number fails the whole copy.
  const BIGNUM* parts[8] = {};
  RSA_get0_key(from, &parts[0], &parts[1], &parts[2]);
  RSA_get0_factors(from, &parts[3], &parts[4]);
  RSA_get0_crt_params(from, &parts[5], &parts[6], &parts[7]);
  BIGNUM* copies[8] = {};
  bool ok = true;
  for (int i = 0; i < 8 && ok; ++i) {
    copies[i] = parts[i] != nullptr ? BN_dup(parts[i]) : nullptr;
    ok = copies[i] != nullptr;
    // Indexes 0 and 1 are n and e, which are public; from d onwards the numbers are secret and are
    // marked for constant-time arithmetic.
    if (ok && i >= 2) BN_set_flags(copies[i], BN_FLG_CONSTTIME);
  }
  if (ok && RSA_set0_key(to, copies[0], copies[1], copies[2]) == 1) {
    // A successful set0 call takes ownership, so the entries it took are cleared here. If the
    // factors are then refused, the loop below frees entries 3 to 7 and leaves n, e and d to the
    // target.
    for (int i = 0; i < 3; ++i) copies[i] = nullptr;
    if (RSA_set0_factors(to, copies[3], copies[4]) == 1) {
      copies[3] = copies[4] = nullptr;
      if (RSA_set0_crt_params(to, copies[5], copies[6], copies[7]) == 1) return true;
    }
  }
  for (BIGNUM* copy : copies) BN_clear_free(copy);
  return false;
}

// Key generation by OpenSSL's own method, for what the library does not
// offer.
int OwnGeneratorKeygen(RSA* rsa, int bits, BIGNUM* e, BN_GENCB* cb) {
  ++g_counters.ownGeneratorKeyGeneration;
  RSA* own = RSA_new();
  if (own == nullptr) return 0;
  // A new key takes the process's default method, which may be this one. Without OpenSSL's method
  // set explicitly, RSA_generate_key_ex could come straight back to Keygen.
  RSA_set_method(own, RSA_PKCS1_OpenSSL());
  const bool ok = RSA_generate_key_ex(own, bits, e, cb) == 1 && CopyKeyNumbers(own, rsa);
  RSA_free(own);
  return ok ? 1 : 0;
}

// *word is written only for an e of at most 32 bits, so the cast cannot cut it. A null e counts as
// not offered.
bool OfferedExponent(const BIGNUM* e, uint32_t* word) {
  if (e == nullptr || BN_num_bits(e) > 32) return false;
  *word = static_cast<uint32_t>(BN_get_word(e));
  return std::find(std::begin(kOfferedExponents), std::end(kOfferedExponents), *word) != std::end(kOfferedExponents);
}

// Answers 1 or 0, unlike the four operations. The library path runs as a chain on status: the
// first failure skips the remaining steps and is the one logged. The progress callback cb is used
// only when OpenSSL's generator does the work.
int Keygen(RSA* rsa, int bits, BIGNUM* e, BN_GENCB* cb) {
  ++g_counters.keyGeneration;
  if (bits <= 0 || bits > kRsaLargestModulusBits) {
    VELMAR_LOG() << "Moduli above " << kRsaLargestModulusBits << " bits are not supported";
    ERR_raise(ERR_LIB_RSA, RSA_R_MODULUS_TOO_LARGE);
    return 0;
  }
  uint32_t exponent = 0;
  if (!OfferedExponent(e, &exponent)) return OwnGeneratorKeygen(rsa, bits, e, cb);
  DecryptorPtr decryptor;
  int32_t status = MakeDecryptor(static_cast<uint32_t>(bits), &decryptor);
  if (status == cryptolib::kOk) status = decryptor->SetParam(0, &exponent, sizeof exponent, 0);
  if (status == cryptolib::kOk) status = decryptor->GenerateKeyPair();
  // Receives the complete private key in exported form, hence a buffer that is wiped. length goes
  // in as the capacity and is then passed on as the size of the form.
  WipedBuffer form(kRsaGeneratedFormLimit);
  uint32_t length = static_cast<uint32_t>(form.size());
  if (status == cryptolib::kOk) status = decryptor->GetPrivateKey(form.data(), &length, 1);
  if (status == cryptolib::kOk && velmar_rsa_fill_key(form.data(), length, rsa) != 1) status = cryptolib::kNotCreated;
  if (status != cryptolib::kOk) {
    VELMAR_LOG() << "keygen failed ret->" << status;
    return 0;
  }
  return 1;
}

// Pads to exactly k bytes, then applies the public exponent. With a 2048-bit key k is 256, so
// PKCS#1 type 2 takes at most 245 bytes and OAEP, with SHA-1 and an empty label, at most 214.
// Without padding the input must be exactly k bytes long.
int PublicEncrypt(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
  if (!Servable(rsa, flen, false)) return kFailed;
  const int k = RSA_size(rsa);
  WipedBuffer block(static_cast<size_t>(k));
  int padded = 0;
  switch (padding) {
    case RSA_PKCS1_PADDING: padded = RSA_padding_add_PKCS1_type_2(block.data(), k, from, flen); break;
    case RSA_NO_PADDING: padded = RSA_padding_add_none(block.data(), k, from, flen); break;
    case RSA_PKCS1_OAEP_PADDING: padded = RSA_padding_add_PKCS1_OAEP(block.data(), k, from, flen, nullptr, 0); break;
    default: UnknownPadding(); return kFailed;
  }
  if (padded <= 0) return kFailed;
  const int32_t status = LibraryPower(rsa, false, block.data(), k, to);
  if (status != cryptolib::kOk) {
    VELMAR_LOG() << "pub_enc finished failure ret-> " << status;
    return kFailed;
  }
  return k;
}

int PublicDecrypt(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
  if (!Servable(rsa, flen, true)) return kFailed;
  // Refused before the exponentiation, which also lets the default case of the switch below stand
  // for X9.31 alone.
  if (padding != RSA_PKCS1_PADDING && padding != RSA_NO_PADDING && padding != RSA_X931_PADDING) {
    UnknownPadding();
    return kFailed;
  }
  const int k = RSA_size(rsa);
  WipedBuffer block(static_cast<size_t>(k));
  Align(from, flen, block.data(), k);
  const int32_t status = LibraryPower(rsa, false, block.data(), k, block.data());
  if (status != cryptolib::kOk || (padding == RSA_X931_PADDING && !X931Fold(rsa, block.data(), k, false))) {
    VELMAR_LOG() << "pub_dec failed ret->" << status;
    return kFailed;
  }
  int opened = -1;
  switch (padding) {
    // The block goes in at its full k bytes, leading zero included, so the length given and the
    // modulus length are equal.
    case RSA_PKCS1_PADDING: opened = RSA_padding_check_PKCS1_type_1(to, k, block.data(), k, k); break;
    case RSA_NO_PADDING: opened = RSA_padding_check_none(to, k, block.data(), k, k); break;
    default: opened = RSA_padding_check_X931(to, k, block.data(), k, k); break;
  }
  if (opened < 0) {
    VELMAR_LOG() << "Padding check failed";
    ERR_raise(ERR_LIB_RSA, RSA_R_PADDING_CHECK_FAILED);
  }
  return opened;
}

// The signing direction: pads first, then applies the private exponent. For X9.31 the result in to
// is folded afterwards to the smaller of s and n - s, which PublicDecrypt undoes by looking at the
// low four bits.
int PrivateEncrypt(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
  if (!Servable(rsa, flen, false)) return kFailed;
  const int k = RSA_size(rsa);
  WipedBuffer block(static_cast<size_t>(k));
  int padded = 0;
  switch (padding) {
    case RSA_PKCS1_PADDING: padded = RSA_padding_add_PKCS1_type_1(block.data(), k, from, flen); break;
    case RSA_NO_PADDING: padded = RSA_padding_add_none(block.data(), k, from, flen); break;
    case RSA_X931_PADDING: padded = RSA_padding_add_X931(block.data(), k, from, flen); break;
    default: UnknownPadding(); return kFailed;
  }
  if (padded <= 0) {
    VELMAR_LOG() << "Padding add failed ret -> " << padded;
    return kFailed;
  }
  int32_t status = cryptolib::kOk;
  if (!PrivatePower(rsa, block.data(), k, to, &status) ||
      (padding == RSA_X931_PADDING && !X931Fold(rsa, to, k, true))) {
    VELMAR_LOG() << "priv_enc failed ret -> " << status;
    return kFailed;
  }
  return k;
}

int PrivateDecrypt(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
  if (!Servable(rsa, flen, false)) return kFailed;
  // An unknown padding is turned away before any private-key work is done.
  if (padding != RSA_PKCS1_PADDING && padding != RSA_NO_PADDING && padding != RSA_PKCS1_OAEP_PADDING) {
    UnknownPadding();
    return kFailed;
  }
  const int k = RSA_size(rsa);
  WipedBuffer block(static_cast<size_t>(k));
  Align(from, flen, block.data(), k);
  int32_t status = cryptolib::kOk;
  // Works in place, so the opened block stays in the wiped buffer and only the unpadded message
  // reaches to.
  if (!PrivatePower(rsa, block.data(), k, block.data(), &status)) {
    VELMAR_LOG() << "priv_dec failed ret-> " << status;
    return kFailed;
  }
  // A bad padding answers as OpenSSL's own method does, without a log line.
  return velmar_rsa_open_private_block(to, k, block.data(), padding);
}

// No exception leaves a callback: it is logged and answered with the
// callback's failure value.
template <class Call>
int Guarded(const char* what, int failure, Call&& call) {
  try {
    return call();
  } catch (...) {
    VELMAR_LOG() << what << " failed: exception";
    return failure;
  }
}

}  // namespace

int velmar_rsa_pub_enc(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
  // Counted before the work starts, so failed calls are included; the other three operations do
  // the same.
  ++g_counters.publicEncrypt;
  return Guarded("pub_enc", kFailed, [&] { return PublicEncrypt(flen, from, to, rsa, padding); });
}

int velmar_rsa_pub_dec(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
  ++g_counters.publicDecrypt;
  return Guarded("pub_dec", kFailed, [&] { return PublicDecrypt(flen, from, to, rsa, padding); });
}

int velmar_rsa_priv_enc(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
  ++g_counters.privateEncrypt;
  return Guarded("priv_enc", kFailed, [&] { return PrivateEncrypt(flen, from, to, rsa, padding); });
}

int velmar_rsa_priv_dec(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
  ++g_counters.privateDecrypt;
  return Guarded("priv_dec", kFailed, [&] { return PrivateDecrypt(flen, from, to, rsa, padding); });
}

int velmar_rsa_keygen(RSA* rsa, int bits, BIGNUM* e, BN_GENCB* cb) {
  return Guarded("keygen", 0, [&] { return Keygen(rsa, bits, e, cb); });
}

RSA_METHOD* velmar_rsa_method() {
  // The static initialiser runs once even when threads race for it. A failure is remembered as
  // well: later calls get the same null and do not try again.
  static RSA_METHOD* const method = [] {
    RSA_METHOD* made = RSA_meth_new("Velmar lib RSA", 0);
    if (made == nullptr) return made;
    // Callbacks not set here stay null in the new method. The && chain stops at the first setter
    // that fails, and the half-filled method is then freed.
    const bool ok = RSA_meth_set_pub_enc(made, velmar_rsa_pub_enc) == 1 &&
                    RSA_meth_set_pub_dec(made, velmar_rsa_pub_dec) == 1 &&
                    RSA_meth_set_priv_enc(made, velmar_rsa_priv_enc) == 1 &&
                    RSA_meth_set_priv_dec(made, velmar_rsa_priv_dec) == 1 &&
                    RSA_meth_set_keygen(made, velmar_rsa_keygen) == 1 &&
                    RSA_meth_set0_app_data(made, &g_counters) == 1;
    if (!ok) {
      RSA_meth_free(made);
      return static_cast<RSA_METHOD*>(nullptr);
    }
    return made;
  }();
  return method;
}

}  // namespace velmar
