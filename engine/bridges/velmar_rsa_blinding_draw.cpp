#include "engine/bridges/velmar_rsa_blinding_draw.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "cryptolib/common/status.h"
#include "cryptolib/hash/ihash.h"
#include "engine/bridges/velmar_wiped_buffer.h"

namespace velmar {
namespace {

constexpr int kUnitDraws = 8;
constexpr uint32_t kBlockBytes = 64;  // one SHA-512 value

struct HashRelease {
  void operator()(cryptolib::IHash* hash) const { hash->Release(); }
};

// out = SHA-512(seed || 0) || SHA-512(seed || 1) || ..., cut to its size;
// the counter is 4 bytes big-endian.
bool Expand(cryptolib::IHash& hash, const WipedBuffer& seed, WipedBuffer& out) {
  uint8_t block[kBlockBytes];
  bool ok = true;
  for (size_t at = 0, counter = 0; ok && at < out.size(); at += kBlockBytes, ++counter) {
    const uint8_t counterBytes[4] = {static_cast<uint8_t>(counter >> 24), static_cast<uint8_t>(counter >> 16),
                                     static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter)};
    ok = hash.Init(nullptr, 0) == cryptolib::kOk &&
         hash.Update(seed.data(), static_cast<uint32_t>(seed.size())) == cryptolib::kOk &&
         hash.Update(counterBytes, sizeof counterBytes) == cryptolib::kOk && hash.Final() == cryptolib::kOk &&
         hash.GetHashValue(block, kBlockBytes) == cryptolib::kOk;
    const size_t take = out.size() - at < kBlockBytes ? out.size() - at : kBlockBytes;
    if (ok) std::copy(block, block + take, out.data() + at);
  }
  OPENSSL_cleanse(block, sizeof block);
  return ok;
}

// Values r[i] mod n from one seed of the generator: its expansion cut into
// `count` pieces of `width` bytes, in order. False, with an error on
// OpenSSL's queue, when the generator or the hash fails.
bool DrawValues(cryptolib::IRNG* generator, cryptolib::IHash& hash, const BIGNUM* n, BN_CTX* ctx, int count,
                size_t width, WipedBuffer& seed, WipedBuffer& bytes, BIGNUM* const* r) {
  if (generator->GenerateRandom(seed.data(), kRsaBlindingSeedBytes) != cryptolib::kOk) {
    ERR_raise(ERR_LIB_RSA, ERR_R_RAND_LIB);
    return false;
  }
  if (!Expand(hash, seed, bytes)) {
    ERR_raise(ERR_LIB_RSA, ERR_R_INTERNAL_ERROR);
    return false;
  }
  bool ok = true;
  for (int i = 0; ok && i < count; ++i) {
    const uint8_t* piece = bytes.data() + static_cast<size_t>(i) * width;
    ok = BN_bin2bn(piece, static_cast<int>(width), r[i]) != nullptr && BN_mod(r[i], r[i], n, ctx) == 1;
  }
  return ok;
}

// rInverse[i] = r[i]^-1 mod n for all i by one inversion, of the product of
// all (Montgomery's trick): rInverse[i] holds the product of r[0..i] first,
// then, from the last down, inverse * (product of r[0..i-1]). False, with
// no error left on the queue, when the product has no inverse (a value is
// zero or shares a factor with n).
bool InvertAll(const BIGNUM* n, BN_CTX* ctx, int count, BIGNUM* const* r, BIGNUM* const* rInverse) {
  BN_CTX_start(ctx);
  BIGNUM* inverse = BN_CTX_get(ctx);
  bool ok = inverse != nullptr && BN_copy(rInverse[0], r[0]) != nullptr;
  if (ok) BN_set_flags(inverse, BN_FLG_CONSTTIME);
  for (int i = 1; ok && i < count; ++i) ok = BN_mod_mul(rInverse[i], rInverse[i - 1], r[i], n, ctx) == 1;
  if (ok) {
    ERR_set_mark();
    ok = BN_mod_inverse(inverse, rInverse[count - 1], n, ctx) != nullptr;
    ERR_pop_to_mark();
  }
  for (int i = count - 1; ok && i > 0; --i) {
    ok = BN_mod_mul(rInverse[i], inverse, rInverse[i - 1], n, ctx) == 1 &&
         BN_mod_mul(inverse, inverse, r[i], n, ctx) == 1;
  }
  ok = ok && BN_copy(rInverse[0], inverse) != nullptr;
  if (inverse != nullptr) BN_clear(inverse);
  BN_CTX_end(ctx);
  return ok;
}

}  // namespace

bool velmar_rsa_draw_units(cryptolib::IRNG* generator, const BIGNUM* n, BN_CTX* ctx, int count, BIGNUM* const* r,
                           BIGNUM* const* rInverse) {
  cryptolib::IHash* made = nullptr;
  if (generator == nullptr || count < 1 || cryptolib::CreateHash(cryptolib::kHashSha512, &made) != cryptolib::kOk) {
    ERR_raise(ERR_LIB_RSA, ERR_R_INTERNAL_ERROR);
    return false;
  }
  // Released (its state wiped) on every way out.
  std::unique_ptr<cryptolib::IHash, HashRelease> hash(made);
  WipedBuffer seed(kRsaBlindingSeedBytes);
  const size_t width = static_cast<size_t>(BN_num_bytes(n)) + 8;
  WipedBuffer bytes(static_cast<size_t>(count) * width);
  for (int i = 0; i < count; ++i) {
    BN_set_flags(r[i], BN_FLG_CONSTTIME);
    BN_set_flags(rInverse[i], BN_FLG_CONSTTIME);
  }
  for (int draw = 0; draw < kUnitDraws; ++draw) {
    if (!DrawValues(generator, *hash, n, ctx, count, width, seed, bytes, r)) return false;
    if (InvertAll(n, ctx, count, r, rInverse)) return true;
  }
  ERR_raise(ERR_LIB_BN, BN_R_NO_INVERSE);
  return false;
}

}  // namespace velmar
