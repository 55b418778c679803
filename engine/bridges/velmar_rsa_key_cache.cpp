#include "engine/bridges/velmar_rsa_key_cache.h"

#include <openssl/crypto.h>

#include <mutex>
#include <vector>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_factory.h"
#include "engine/bridges/velmar_rsa_key_converter.h"
#include "engine/common/engine_rand.h"
#include "engine/common/velmar_ex_data.h"

namespace velmar {

struct VelmarRsaConverted {
  VelmarRsaUse use;
  std::vector<uint8_t> form;  // the numbers it was made from; key material
  uint32_t format = 0;        // the form's format for SetPrivateKey (1: CRT)
  // A public key's n and e as it was made from them: compared as numbers,
  // without the form's conversion, on each use.
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  std::unique_ptr<cryptolib::IEPrivateKey, RsaLibraryKeyRelease> privateKey;
  std::unique_ptr<cryptolib::IEPublicKey, RsaLibraryKeyRelease> publicKey;
  // The blinding pair kept between operations (Montgomery form), its uses
  // since drawn, and the Montgomery context of n it is kept in.
  std::mutex blindingLock;
  BIGNUM* rToE = nullptr;
  BIGNUM* rInverse = nullptr;
  int blindingUses = 0;
  BN_MONT_CTX* mont = nullptr;
  // Units drawn with the current one and not used yet (plain r and r^-1):
  // the next pairs, the last one first.
  BIGNUM* stockedUnits[kRsaUnitsPerDraw] = {};
  BIGNUM* stockedInverses[kRsaUnitsPerDraw] = {};
  int stocked = 0;
  ~VelmarRsaConverted() {
    OPENSSL_cleanse(form.data(), form.size());
    BN_free(n);
    BN_free(e);
    BN_clear_free(rToE);
    BN_clear_free(rInverse);
    for (int i = 0; i < kRsaUnitsPerDraw; ++i) {
      BN_clear_free(stockedUnits[i]);
      BN_clear_free(stockedInverses[i]);
    }
    BN_MONT_CTX_free(mont);
  }
};

namespace {

// What an RSA key keeps in its ex_data: the private and the public half.
struct KeyCache {
  std::mutex lock;
  std::shared_ptr<VelmarRsaConverted> privatePart;
  std::shared_ptr<VelmarRsaConverted> publicPart;
  std::shared_ptr<VelmarRsaConverted>& For(VelmarRsaUse use) {
    return use == VelmarRsaUse::kPrivate ? privatePart : publicPart;
  }
};

// The cache of the key, made on first use; null when ex_data fails.
KeyCache* CacheOf(const RSA* rsa) {
  static const int index =
      RSA_get_ex_new_index(0, nullptr, nullptr, VelmarExDataNotCopied, VelmarExDataDelete<KeyCache>);
  RSA* key = const_cast<RSA*>(rsa);  // ex_data is bookkeeping beside the numbers
  return VelmarExDataAttached<KeyCache>(
      index, [&] { return RSA_get_ex_data(key, index); },
      [&](KeyCache* cache) { return RSA_set_ex_data(key, index, cache); });
}

// The key's current numbers in the form the library takes; the format
// SetPrivateKey reads it in (1 the CRT form, 0 a pair).
bool CurrentForm(const RSA* rsa, VelmarRsaUse use, std::vector<uint8_t>& form, uint32_t* format) {
  const bool usePrivate = use == VelmarRsaUse::kPrivate;
  // Room for this key's forms only (the CRT form is the longest), not for
  // the largest key's: the buffer is made, compared and wiped on every call
  // that the kept CRT form does not answer.
  const BIGNUM* n = RSA_get0_n(rsa);
  const uint32_t width = n != nullptr ? static_cast<uint32_t>(BN_num_bytes(n)) : 0;
  if (width == 0 || width > kRsaNumberLimit) return false;
  form.assign(usePrivate ? 7 * width + 4 : 2 * width, 0);
  uint32_t length = static_cast<uint32_t>(form.size());
  *format = 0;
  int written = 0;
  if (usePrivate) {
    written = load_openssl_rsa_crt_key(rsa, form.data(), &length);
    if (written == 1) {
      *format = 1;
    } else {
      length = static_cast<uint32_t>(form.size());
      written = load_openssl_rsa_private_key(rsa, form.data(), &length);
    }
  } else {
    written = load_openssl_rsa_public_key(rsa, form.data(), &length);
  }
  if (written != 1) return false;
  OPENSSL_cleanse(form.data() + length, form.size() - length);
  form.resize(length);
  return true;
}

// A key's form while it is only compared; wiped when it goes.
struct FormBytes {
  std::vector<uint8_t> bytes;
  ~FormBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

bool SameForm(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return a.size() == b.size() && cryptolib::ConstantTimeEqual(a.data(), b.data(), a.size());
}

// The kept public key when the key's n and e are still those it was made
// from (both public: compared as they are); null otherwise.
std::shared_ptr<VelmarRsaConverted> KeptPublic(KeyCache& cache, const RSA* rsa, VelmarRsaUse use) {
  const BIGNUM* n = RSA_get0_n(rsa);
  const BIGNUM* e = RSA_get0_e(rsa);
  if (n == nullptr || e == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(cache.lock);
  const std::shared_ptr<VelmarRsaConverted>& kept = cache.For(use);
  if (kept && kept->use == use && kept->n != nullptr && kept->e != nullptr && BN_cmp(kept->n, n) == 0 &&
      BN_cmp(kept->e, e) == 0)
    return kept;
  return nullptr;
}

// The kept private key when it was made from a CRT form and the key's
// numbers still write that form; null otherwise (the full comparison then
// decides). The kept form never changes once made, so it is compared
// outside the cache's lock.
std::shared_ptr<VelmarRsaConverted> KeptCrtPrivate(KeyCache& cache, const RSA* rsa) {
  std::shared_ptr<VelmarRsaConverted> kept;
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    kept = cache.privatePart;
  }
  if (!kept || kept->use != VelmarRsaUse::kPrivate || kept->format != 1) return nullptr;
  const bool same =
      velmar_rsa_crt_form_matches(rsa, kept->form.data(), static_cast<uint32_t>(kept->form.size())) == 1;
  return same ? kept : nullptr;
}

// The library objects for a form: the private key, or the public one.
int32_t Convert(std::vector<uint8_t>& form, uint32_t format, VelmarRsaUse use, VelmarRsaConverted& out) {
  const uint32_t bits = format == 1 ? 8 * ((static_cast<uint32_t>(form.size()) - 4) / 7)
                                    : 8 * (static_cast<uint32_t>(form.size()) / 2);
  cryptolib::IEPrivateKey* made = nullptr;
  int32_t status = MakeRsaLibraryKey(SharedGenerator(), bits, &made);
  out.privateKey.reset(made);
  if (status != cryptolib::kOk) return status;
  const uint32_t length = static_cast<uint32_t>(form.size());
  if (use != VelmarRsaUse::kPublic) return out.privateKey->SetPrivateKey(form.data(), length, 0, format);
  cryptolib::IEPublicKey* publicKey = nullptr;
  status = out.privateKey->CreatePublicKey(&publicKey);
  out.publicKey.reset(publicKey);
  out.privateKey.reset();
  if (status != cryptolib::kOk) return status;
  return out.publicKey->SetPublicKey(form.data(), length, 0, 0);
}

// x = x^e in n's Montgomery form, for a secret x and the public e >= 1: a
// square and multiply from e's top bit, so the steps follow e's bits alone,
// each a Montgomery product as the uses' squarings are. (BN_mod_exp_mont on
// a constant-time base takes the fixed-window path, several times slower
// for an e of 17 bits.)
bool MontgomeryPowerOfPublic(BIGNUM* x, const BIGNUM* e, BN_MONT_CTX* mont, BN_CTX* ctx) {
  BN_CTX_start(ctx);
  BIGNUM* base = BN_CTX_get(ctx);
  bool ok = base != nullptr && BN_copy(base, x) != nullptr;
  if (ok) BN_set_flags(base, BN_FLG_CONSTTIME);
  for (int bit = BN_num_bits(e) - 2; ok && bit >= 0; --bit) {
    ok = BN_mod_mul_montgomery(x, x, x, mont, ctx) == 1 &&
         (!BN_is_bit_set(e, bit) || BN_mod_mul_montgomery(x, x, base, mont, ctx) == 1);
  }
  if (base != nullptr) BN_clear(base);
  BN_CTX_end(ctx);
  return ok;
}

}  // namespace

int32_t MakeRsaLibraryKey(cryptolib::IRNG* generator, uint32_t bits, cryptolib::IEPrivateKey** out) {
  *out = nullptr;
  if (generator == nullptr) return cryptolib::kNotCreated;
  return cryptolib::CreateRSAPrivateKey(kRsaDecryptorCode, generator, bits, 0, out);
}

std::shared_ptr<VelmarRsaConverted> velmar_rsa_converted(const RSA* rsa, VelmarRsaUse use, int32_t* status,
                                                         std::atomic<uint64_t>* conversions) {
  *status = cryptolib::kBadLength;
  KeyCache* cache = CacheOf(rsa);
  const bool usePublic = use != VelmarRsaUse::kPrivate;
  if (cache != nullptr) {
    std::shared_ptr<VelmarRsaConverted> kept = usePublic ? KeptPublic(*cache, rsa, use) : KeptCrtPrivate(*cache, rsa);
    if (kept) {
      *status = cryptolib::kOk;
      return kept;
    }
  }
  // Only the form is made to be compared: a converted key is made only when
  // the kept one does not match.
  FormBytes form;
  uint32_t format = 0;
  if (!CurrentForm(rsa, use, form.bytes, &format)) return nullptr;
  if (cache != nullptr) {
    std::lock_guard<std::mutex> hold(cache->lock);
    const std::shared_ptr<VelmarRsaConverted>& kept = cache->For(use);
    if (kept && kept->use == use && SameForm(kept->form, form.bytes)) {
      *status = cryptolib::kOk;
      return kept;
    }
  }
  ++*conversions;
  auto current = std::make_shared<VelmarRsaConverted>();
  current->use = use;
  current->form = std::move(form.bytes);
  current->format = format;
  *status = Convert(current->form, format, use, *current);
  if (*status != cryptolib::kOk) return nullptr;
  if (usePublic) {
    current->n = BN_dup(RSA_get0_n(rsa));
    current->e = BN_dup(RSA_get0_e(rsa));
  }
  if (cache != nullptr) {
    std::lock_guard<std::mutex> hold(cache->lock);
    cache->For(use) = current;
  }
  return current;
}

cryptolib::IEPrivateKey* velmar_rsa_private_of(const VelmarRsaConverted& converted) {
  return converted.privateKey.get();
}

cryptolib::IEPublicKey* velmar_rsa_public_of(const VelmarRsaConverted& converted) {
  return converted.publicKey.get();
}

bool velmar_rsa_next_blinding(VelmarRsaConverted& converted, const BIGNUM* n, const BIGNUM* e, BN_CTX* ctx,
                              VelmarRsaDrawUnits draw, BIGNUM* rToE, BIGNUM* rInverse, BN_MONT_CTX** mont) {
  constexpr int kUsesPerDraw = 32;
  std::lock_guard<std::mutex> hold(converted.blindingLock);
  // The Montgomery context is set last: a set-up that failed part-way keeps
  // no context, so the next call sets everything up again rather than using
  // what is missing.
  if (converted.mont == nullptr) {
    bool made = true;
    for (BIGNUM** slot : {&converted.rToE, &converted.rInverse}) {
      if (*slot == nullptr) *slot = BN_secure_new();
      made = made && *slot != nullptr;
    }
    for (int i = 0; i < kRsaUnitsPerDraw; ++i) {
      if (converted.stockedUnits[i] == nullptr) converted.stockedUnits[i] = BN_secure_new();
      if (converted.stockedInverses[i] == nullptr) converted.stockedInverses[i] = BN_secure_new();
      made = made && converted.stockedUnits[i] != nullptr && converted.stockedInverses[i] != nullptr;
    }
    BN_MONT_CTX* fresh = BN_MONT_CTX_new();
    if (!made || fresh == nullptr || BN_MONT_CTX_set(fresh, n, ctx) != 1) {
      BN_MONT_CTX_free(fresh);
      return false;
    }
    converted.mont = fresh;
    BN_set_flags(converted.rToE, BN_FLG_CONSTTIME);
    BN_set_flags(converted.rInverse, BN_FLG_CONSTTIME);
    converted.blindingUses = kUsesPerDraw;
    converted.stocked = 0;
  }
  BN_MONT_CTX* m = converted.mont;
  if (converted.blindingUses >= kUsesPerDraw) {
    // A new unit: from the stock, refilled by one draw of several when
    // empty. It goes to the pair in Montgomery form, r raised to e there,
    // and leaves the stock cleared.
    if (converted.stocked == 0) {
      if (!draw(n, ctx, kRsaUnitsPerDraw, converted.stockedUnits, converted.stockedInverses)) {
        converted.blindingUses = kUsesPerDraw;
        return false;
      }
      converted.stocked = kRsaUnitsPerDraw;
    }
    const int next = --converted.stocked;
    BIGNUM* unit = converted.stockedUnits[next];
    BIGNUM* inverse = converted.stockedInverses[next];
    const bool taken = BN_to_montgomery(converted.rToE, unit, m, ctx) &&
                       MontgomeryPowerOfPublic(converted.rToE, e, m, ctx) &&
                       BN_to_montgomery(converted.rInverse, inverse, m, ctx);
    BN_clear(unit);
    BN_clear(inverse);
    if (!taken) {
      converted.blindingUses = kUsesPerDraw;
      return false;
    }
    converted.blindingUses = 0;
  } else if (!BN_mod_mul_montgomery(converted.rToE, converted.rToE, converted.rToE, m, ctx) ||
             !BN_mod_mul_montgomery(converted.rInverse, converted.rInverse, converted.rInverse, m, ctx)) {
    converted.blindingUses = kUsesPerDraw;
    return false;
  }
  ++converted.blindingUses;
  *mont = m;
  return BN_copy(rToE, converted.rToE) != nullptr && BN_copy(rInverse, converted.rInverse) != nullptr;
}

}  // namespace velmar
