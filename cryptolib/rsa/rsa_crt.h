// The RSA private operation by the Chinese remainder theorem: m = c^d mod n
// as two half-size exponentiations, m_p = c^dP mod p and m_q = c^dQ mod q,
// joined by Garner's formula m = m_q + q ((m_p - m_q) qInv mod p).
//
// p and q are secret, so everything here runs on the constant-time limb
// kernels with constants made without a branch or a table index on them:
// the Montgomery radix squared by masked doublings, c reduced by one
// Montgomery reduction (c < n = p q < p R), the powers by the masked-scan
// windows of TLimbSecretExp, or of the IFMA power where the processor has
// it (mont_ifma.h).
//
// Before a result leaves, it is raised to the public exponent and compared
// with the input (the fault check): a fault in either half would otherwise
// release a value whose difference from the true one shares a factor with n.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/limb_ops.h"
#include "cryptolib/bignum/limb_products.h"
#include "cryptolib/rings/exp/mont_ifma.h"
#include "cryptolib/bignum/mont_limbs.h"
#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/declassify.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rings/exp/limb_secret_exp.h"
#include "cryptolib/rsa/rsa_numbers.h"

namespace cryptolib {

// A modulus on L limbs with the constants of its Montgomery products.
template <int L>
struct TMontModulus {
  using u64 = limbs::u64;
  using Limbs = limbs::TMontLimbs<L>;
  u64 m[L];
  u64 m0inv;   // -m^-1 mod 2^64
  u64 rr[L];   // R^2 mod m, R = 2^(64L)
  u64 one[L];  // R mod m, the Montgomery form of 1

  // For an odd m below R; the steps depend on L only.
  void Set(const uint32_t* words) {
    limbs::Load(m, words, 2 * L);
    m0inv = limbs::NegInverse64(m[0]);
    // 2^(128L) mod m by masked doublings from 1.
    std::memset(rr, 0, sizeof rr);
    rr[0] = 1;
    u64 doubled[L];
    for (int i = 0; i < 128 * L; ++i) {
      u64 top = 0;
      for (int j = 0; j < L; ++j) {
        const u64 next = rr[j] >> 63;
        doubled[j] = (rr[j] << 1) | top;
        top = next;
      }
      Limbs::FinalSubtract(rr, doubled, top, m);
    }
    u64 unit[L] = {1};
    Limbs::Mul(one, rr, unit, m, m0inv);
    SecureWipe(doubled, sizeof doubled);
  }

  // a R mod m for a plain a below R (a reduced on the way in).
  void Enter(const u64* a, u64* r) const { Limbs::Mul(r, a, rr, m, m0inv); }
  // a mod m (plain) for a Montgomery-form a.
  void Leave(const u64* a, u64* r) const {
    u64 unit[L] = {1};
    Limbs::Mul(r, a, unit, m, m0inv);
  }
  // x mod m, plain, for a 2L-limb x below m R: x R^-1 by one Montgomery
  // reduction, then the product with R^2.
  void Reduce(const u64* x, u64* r) const {
    u64 t[L];
    Limbs::Reduce(t, x, m, m0inv);
    Limbs::Mul(r, t, rr, m, m0inv);
    SecureWipe(t, sizeof t);
  }

  void Wipe() { SecureWipe(this, sizeof *this); }
};

template <int N>
class TRSACrtKey : public TMemAligner<16> {
 public:
  static constexpr int H = N / 2;
  static constexpr int L = H / 64;  // limbs of a prime
  static constexpr int kLimbs = N / 64;
  static_assert(H % 64 == 0, "the primes are whole limbs");
  using u64 = limbs::u64;
  using Half = TMontModulus<L>;
  using Full = TMontModulus<kLimbs>;

  TRSACrtKey() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
  ~TRSACrtKey() { Clear(); }
  TRSACrtKey(const TRSACrtKey&) = default;
  TRSACrtKey& operator=(const TRSACrtKey&) = default;

  // Takes n, e and (p, q, dP, dQ, qInv). False, holding nothing, unless p
  // and q are odd and p q = n, judged without a branch on them (the verdict
  // alone is public). The other three are checked by every result's
  // fault check.
  bool Load(const TBigReg<N>& n, uint32_t e, const TBigReg<H>& p, const TBigReg<H>& q, const TBigReg<H>& dP,
            const TBigReg<H>& dQ, const TBigReg<H>& qInv);

  bool IsSet() const { return set_; }
  void Clear() {
    SecureWipe(static_cast<void*>(this), sizeof *this);
    set_ = false;
  }

  // m = c^d mod n for a c below n, N/32 words each. False, with m zero,
  // when the result fails the fault check or scratch memory is short.
  bool Power(const uint32_t* c, uint32_t* m) const;

 private:
  // x^exponent mod the prime, plain, for the N-bit x.
  static bool HalfPower(const Half& prime, const uint32_t* exponent, const u64* x, u64* out);
  // mp = x^dP mod p and mq = x^dQ mod q, plain, for the N-bit x; on a
  // processor with IFMA both at once.
  bool Halves(const u64* x, u64* mp, u64* mq) const;
  // True when m^e mod n equals c.
  bool Verifies(const u64* m, const u64* c) const;

  Half p_;
  Half q_;
  uint32_t dP_[H / 32];
  uint32_t dQ_[H / 32];
  u64 qLimbs_[L];
  u64 qInvMont_[L];  // qInv R mod p
  Full n_;
  uint32_t e_ = 0;
  bool set_ = false;
};

template <int N>
bool TRSACrtKey<N>::Load(const TBigReg<N>& n, uint32_t e, const TBigReg<H>& p, const TBigReg<H>& q,
                         const TBigReg<H>& dP, const TBigReg<H>& dQ, const TBigReg<H>& qInv) {
  Clear();
  u64 pl[L];
  u64 ql[L];
  u64 product[2 * L];
  u64 nl[kLimbs];
  limbs::Load(pl, p.w, H / 32);
  limbs::Load(ql, q.w, H / 32);
  limbs::Load(nl, n.w, N / 32);
  limbs::MulLimbs<L>(product, pl, ql);
  u64 differ = (pl[0] & ql[0] & 1u) ^ 1u;
  for (int i = 0; i < kLimbs; ++i) differ |= product[i] ^ nl[i];
  // Words of p and q above H bits would have been lost to the limbs.
  for (size_t i = H / 32; i < sizeof p.w / sizeof p.w[0]; ++i) differ |= p.w[i] | q.w[i];
  const bool fits = e != 0 && Declassified(differ == 0);
  SecureWipe(pl, sizeof pl);
  SecureWipe(ql, sizeof ql);
  SecureWipe(product, sizeof product);
  if (!fits) return false;
  p_.Set(p.w);
  q_.Set(q.w);
  n_.Set(n.w);
  std::memcpy(dP_, dP.w, sizeof dP_);
  std::memcpy(dQ_, dQ.w, sizeof dQ_);
  limbs::Load(qLimbs_, q.w, H / 32);
  u64 inv[L];
  limbs::Load(inv, qInv.w, H / 32);
  p_.Enter(inv, qInvMont_);
  SecureWipe(inv, sizeof inv);
  e_ = e;
  set_ = true;
  return true;
}

template <int N>
bool TRSACrtKey<N>::HalfPower(const Half& prime, const uint32_t* exponent, const u64* x, u64* out) {
  using Power = TLimbSecretExp<L>;
  u64 base[L];
  u64 acc[L];
  prime.Reduce(x, base);
  prime.Enter(base, base);
  const bool done = Power::Run(prime.m, prime.m0inv, prime.one, base, exponent, H / 32, H, acc);
  prime.Leave(acc, out);
  SecureWipe(base, sizeof base);
  SecureWipe(acc, sizeof acc);
  return done;
}

template <int N>
bool TRSACrtKey<N>::Halves(const u64* x, u64* mp, u64* mq) const {
  if constexpr (limbs::kIfmaSize<L>) {
    if (limbs::IfmaUsable()) {
      u64 xp[L];
      u64 xq[L];
      p_.Reduce(x, xp);
      q_.Reduce(x, xq);
      const bool done = limbs::TIfmaPower<L>::RunPair({p_.m, p_.m0inv, p_.rr, xp, dP_, mp},
                                                      {q_.m, q_.m0inv, q_.rr, xq, dQ_, mq}, H / 32, H);
      SecureWipe(xp, sizeof xp);
      SecureWipe(xq, sizeof xq);
      return done;
    }
  }
  return HalfPower(p_, dP_, x, mp) && HalfPower(q_, dQ_, x, mq);
}

template <int N>
bool TRSACrtKey<N>::Verifies(const u64* m, const u64* c) const {
  using Limbs = typename Full::Limbs;
  u64 base[kLimbs];
  u64 acc[kLimbs];
  n_.Enter(m, base);
  std::memcpy(acc, base, sizeof acc);
  // e is public: square and multiply over its bits from the top.
  const int top = 31 - __builtin_clz(e_);
  for (int i = top - 1; i >= 0; --i) {
    Limbs::Sqr(acc, acc, n_.m, n_.m0inv);
    if ((e_ >> i) & 1u) Limbs::Mul(acc, acc, base, n_.m, n_.m0inv);
  }
  n_.Leave(acc, acc);
  u64 differ = 0;
  for (int i = 0; i < kLimbs; ++i) differ |= acc[i] ^ c[i];
  SecureWipe(base, sizeof base);
  SecureWipe(acc, sizeof acc);
  return Declassified(differ == 0);
}

template <int N>
bool TRSACrtKey<N>::Power(const uint32_t* c, uint32_t* m) const {
  u64 x[kLimbs];
  u64 mp[L];
  u64 mq[L];
  u64 wide[2 * L] = {};
  u64 result[kLimbs];
  limbs::Load(x, c, N / 32);
  bool done = Halves(x, mp, mq);
  // h = (m_p - m_q) qInv mod p, with m_q first reduced mod p.
  std::memcpy(wide, mq, sizeof mq);
  u64 mqModP[L];
  p_.Reduce(wide, mqModP);
  u64 h[L];
  u64 zero[L] = {};
  u64 addBack[L];
  const u64 borrow = limbs::Sub(h, mp, mqModP, L);
  limbs::Select(addBack, 0 - borrow, p_.m, zero, L);
  limbs::Add(h, h, addBack, L);
  // The product with qInv R leaves (m_p - m_q) qInv mod p; m = m_q + q h,
  // below n.
  Half::Limbs::Mul(h, h, qInvMont_, p_.m, p_.m0inv);
  limbs::MulLimbs<L>(result, qLimbs_, h);
  const u64 carry = limbs::Add(result, result, wide, L);
  limbs::AddCarry(result + L, carry, L);
  const bool released = done && Verifies(result, x);
  const u64 keep = 0 - static_cast<u64>(released);
  for (int i = 0; i < kLimbs; ++i) result[i] &= keep;
  limbs::Store(m, result, N / 32);
  for (void* secret : {static_cast<void*>(x), static_cast<void*>(result)}) SecureWipe(secret, sizeof x);
  SecureWipe(mp, sizeof mp);
  SecureWipe(mq, sizeof mq);
  SecureWipe(wide, sizeof wide);
  SecureWipe(mqModP, sizeof mqModP);
  SecureWipe(h, sizeof h);
  SecureWipe(addBack, sizeof addBack);
  return released;
}

}  // namespace cryptolib
