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

}  // namespace

bool velmar_rsa_draw_unit(cryptolib::IRNG* generator, const BIGNUM* n, BN_CTX* ctx, BIGNUM* r, BIGNUM* rInverse) {
  cryptolib::IHash* made = nullptr;
  if (generator == nullptr || cryptolib::CreateHash(cryptolib::kHashSha512, &made) != cryptolib::kOk) {
    ERR_raise(ERR_LIB_RSA, ERR_R_INTERNAL_ERROR);
    return false;
  }
  // Released (its state wiped) on every way out.
  std::unique_ptr<cryptolib::IHash, HashRelease> hash(made);
  WipedBuffer seed(kRsaBlindingSeedBytes);
  WipedBuffer bytes(static_cast<size_t>(BN_num_bytes(n)) + 8);
  for (int draw = 0; draw < kUnitDraws; ++draw) {
    if (generator->GenerateRandom(seed.data(), kRsaBlindingSeedBytes) != cryptolib::kOk) {
      ERR_raise(ERR_LIB_RSA, ERR_R_RAND_LIB);
      return false;
    }
    if (!Expand(*hash, seed, bytes)) {
      ERR_raise(ERR_LIB_RSA, ERR_R_INTERNAL_ERROR);
      return false;
    }
    if (BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), r) == nullptr || !BN_mod(r, r, n, ctx))
      return false;
    if (BN_is_zero(r)) continue;
    ERR_set_mark();
    const bool inverted = BN_mod_inverse(rInverse, r, n, ctx) != nullptr;
    ERR_pop_to_mark();
    if (inverted) return true;
  }
  ERR_raise(ERR_LIB_BN, BN_R_NO_INVERSE);
  return false;
}

}  // namespace velmar
