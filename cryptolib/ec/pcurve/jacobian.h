// Point arithmetic of a prime curve y^2 = x^3 + ax + b in Jacobian
// coordinates (X : Y : Z) for (X/Z^2, Y/Z^3) over the curve's field;
// Z = 0 is the point at infinity.
//
// The ...Masked operations take every special case (an operand at infinity,
// equal or opposite operands) by masks, so their steps and addresses never
// depend on the coordinates: the secret-scalar paths use them. The
// ...Public ones branch on the cases and serve public scalars only.
// Doublings: dbl-2004-hmv (a = -3, fields with a halving), dbl-2001-b
// (a = -3, the others; with uncarried sums on P-521's unsaturated field),
// dbl-2009-l (a = 0), dbl-2007-bl (general a); sums: add-1998-cmo-2
// (add-2007-bl on P-521's unsaturated field) and its mixed form with Z2 = 1.
#pragma once

#include "cryptolib/ec/pcurve/curve_params.h"
#include "cryptolib/ec/pcurve/curve_field.h"

namespace cryptolib::pcurve {

template <class Params>
struct TCurveArith {
  using F = typename TCurveField<Params>::Type;
  using Fe = typename F::Element;

  struct Jacobian {
    Fe X, Y, Z;
  };
  struct Affine {
    Fe x, y;
  };

  static Fe Constant(const LimbArray<Params::kLimbs>& value) {
    uint32_t words[2 * Params::kLimbs];
    LimbsToWords<Params::kLimbs>(value.data(), words);
    Fe r;
    F::FromWords(words, r);
    return r;
  }
  static const Fe& A() {
    static const Fe a = Constant(Params::kA);
    return a;
  }
  static const Fe& B() {
    static const Fe b = Constant(Params::kB);
    return b;
  }

  static void FromAffine(const Affine& p, Jacobian& r) {
    r.X = p.x;
    r.Y = p.y;
    r.Z = F::One();
  }

  // r = 2p; Z = 0 and Y = 0 give Z = 0. r may be p.
  [[gnu::noinline]] static void Double(const Jacobian& p, Jacobian& r) {
    if constexpr (Params::kShape == AShape::kMinus3 && requires(const Fe& a, Fe& m) { F::SqrMinus(a, a, m); }) {
      // dbl-2001-b on a field whose products take uncarried operands and
      // subtract before their carry pass (unsaturated521_field.h): the sums
      // feed the products as they are and the differences of X3, Z3 and Y3
      // go into their products, so the only carry passes are the eight
      // products' own. Z^2, alpha, X3 and Y3 are the one long chain; each
      // of its steps is followed by a product that does not wait for it.
      Fe delta, gamma, beta, alpha, x3, z3, t, u;
      F::Sqr(p.Z, delta);
      F::Sqr(p.Y, gamma);
      F::SubLoose(p.X, delta, t);
      F::AddLoose(p.X, delta, u);
      F::ScaleLoose(u, 3, u);
      F::Mul(t, u, alpha);  // 3(X - delta)(X + delta)
      F::Mul(p.X, gamma, beta);
      F::ScaleLoose(beta, 8, u);
      F::SqrMinus(alpha, u, x3);  // alpha^2 - 8 beta
      F::AddLoose(p.Y, p.Z, t);
      F::AddLoose(gamma, delta, u);
      F::SqrMinus(t, u, z3);  // (Y + Z)^2 - gamma - delta
      F::ScaleLoose(beta, 4, u);
      F::SubLoose(u, x3, t);  // 4 beta - X3
      F::Sqr(gamma, gamma);
      F::ScaleLoose(gamma, 8, gamma);
      F::MulMinus(alpha, t, gamma, r.Y);  // alpha (4 beta - X3) - 8 gamma^2
      r.X = x3;
      r.Z = z3;
    } else if constexpr (Params::kShape == AShape::kMinus3 && requires(const Fe& a, Fe& h) { F::Halve(a, h); }) {
      // S = 2Y: Z3 = S Z, S^2 = 4Y^2, 8Y^4 = (S^2)^2 / 2, 4XY^2 = S^2 X;
      // four products, four squares and ten sums or halvings. Each of p's
      // coordinates is read before r's of the same name is written. Z^2
      // starts the one chain the others cannot shorten (Z^2, M, M^2, the
      // last product); each product of it is followed by one that does not
      // wait for it, so that the processor runs the two side by side.
      Fe s, ss, zz, m, y4;
      F::Sqr(p.Z, zz);
      F::Double(p.Y, s);
      F::Add(p.X, zz, m);
      F::Sub(p.X, zz, zz);
      F::Sqr(s, ss);
      F::Mul(m, zz, m);
      F::Mul(s, p.Z, r.Z);
      F::Triple(m, m);
      F::Mul(ss, p.X, s);
      if constexpr (requires { requires F::kInlineProduct; }) {
        // P-256's inlined MULX/ADX field, whose fused steps keep more of it
        // in registers: X3 = M^2 - 2T and T - X3 (T = 4XY^2) in one, and
        // Y3's difference in its product's registers.
        Fe m2, t;
        F::Sqr(m, m2);
        F::Sqr(ss, y4);
        F::SubTwice(m2, s, r.X, t);
        F::Halve(y4, y4);
        F::MulSub(t, m, y4, r.Y);
      } else {
        F::Sqr(m, r.X);
        F::Double(s, zz);
        F::Sqr(ss, y4);
        F::Sub(r.X, zz, r.X);
        F::Halve(y4, y4);
        F::Sub(s, r.X, s);
        F::Mul(s, m, s);
        F::Sub(s, y4, r.Y);
      }
    } else if constexpr (Params::kShape == AShape::kMinus3) {
      Fe delta, gamma, beta, alpha, t, u;
      F::Sqr(p.Z, delta);
      F::Sqr(p.Y, gamma);
      F::Mul(p.X, gamma, beta);
      F::Sub(p.X, delta, t);
      F::Add(p.X, delta, u);
      F::Mul(t, u, t);
      F::Triple(t, alpha);
      F::Add(p.Y, p.Z, t);
      F::Sqr(t, t);
      F::Sub(t, gamma, t);
      F::Sub(t, delta, r.Z);
      F::Double(beta, beta);
      F::Double(beta, beta);  // 4 beta
      F::Sqr(alpha, r.X);
      F::Double(beta, u);
      F::Sub(r.X, u, r.X);
      F::Sub(beta, r.X, beta);
      F::Mul(alpha, beta, beta);
      F::Sqr(gamma, gamma);
      F::Double(gamma, gamma);
      F::Double(gamma, gamma);
      F::Double(gamma, gamma);
      F::Sub(beta, gamma, r.Y);
    } else {
      Fe xx, yy, yyyy, zz, s, m, t;
      F::Sqr(p.X, xx);
      F::Sqr(p.Y, yy);
      F::Sqr(yy, yyyy);
      F::Sqr(p.Z, zz);
      F::Add(p.X, yy, s);
      F::Sqr(s, s);
      F::Sub(s, xx, s);
      F::Sub(s, yyyy, s);
      F::Double(s, s);
      F::Triple(xx, m);
      if constexpr (Params::kShape == AShape::kGeneral) {
        F::Sqr(zz, t);
        F::Mul(t, A(), t);
        F::Add(m, t, m);
      }
      F::Add(p.Y, p.Z, t);
      F::Sqr(t, t);
      F::Sub(t, yy, t);
      F::Sub(t, zz, r.Z);
      F::Sqr(m, r.X);
      F::Sub(r.X, s, r.X);
      F::Sub(r.X, s, r.X);
      F::Sub(s, r.X, s);
      F::Mul(m, s, s);
      F::Double(yyyy, yyyy);
      F::Double(yyyy, yyyy);
      F::Double(yyyy, yyyy);
      F::Sub(s, yyyy, r.Y);
    }
  }

  // A Jacobian point with its Z^2 and Z^3, for a point added many times
  // (the window table of a secret k*P): each sum then takes two products
  // fewer. Its limbs are X, Y, Z, Z^2 and Z^3 in that order.
  struct CachedJacobian {
    Jacobian point;
    Fe zz, zzz;
  };
  static void Cache(const Jacobian& p, CachedJacobian& r) {
    r.point = p;
    F::Sqr(p.Z, r.zz);
    F::Mul(r.zz, p.Z, r.zzz);
  }

  // The sum formula for p, q both finite and p != +-q; h and rr come out
  // as U2 - U1 and S2 - S1 for the callers' case masks. r may be p or q.
  [[gnu::noinline]] static void SumFormula(const Jacobian& p, const Jacobian& q, Jacobian& r, Fe& h,
                                                       Fe& rr) {
    if constexpr (requires(const Fe& a, Fe& m) { F::SqrMinus(a, a, m); }) {
      SumFormulaUncarried(p, q, r, h, rr);
      return;
    }
    SumSteps<false>(p, q, nullptr, r, h, rr);
  }

  // SumFormula for a q with its powers of Z. r may be p.
  [[gnu::noinline]] static void SumFormulaCached(const Jacobian& p, const CachedJacobian& q, Jacobian& r, Fe& h,
                                                 Fe& rr) {
    SumSteps<true>(p, q.point, &q, r, h, rr);
  }

  // SumFormula's steps, q's Z^2 and Z^3 computed in their place or taken
  // from cached (kCached).
  template <bool kCached>
  [[gnu::always_inline]] static inline void SumSteps(const Jacobian& p, const Jacobian& q, const CachedJacobian* cached,
                                                     Jacobian& r, Fe& h, Fe& rr) {
    // Each product is followed by one that does not wait for it, so that
    // the processor runs the two carry chains side by side.
    Fe z1z1, z2z2, z1z2, u1, u2, s1, s2, t1, t2, hh, hhh, v, t;
    const Fe* qzz = &z2z2;
    const Fe* qzzz = &t2;
    if constexpr (kCached) {
      qzz = &cached->zz;
      qzzz = &cached->zzz;
    }
    F::Sqr(p.Z, z1z1);
    if constexpr (!kCached) F::Sqr(q.Z, z2z2);
    F::Mul(p.X, *qzz, u1);
    F::Mul(q.X, z1z1, u2);
    if constexpr (!kCached) F::Mul(q.Z, z2z2, t2);
    F::Mul(p.Z, z1z1, t1);
    F::Mul(p.Y, *qzzz, s1);
    F::Mul(q.Y, t1, s2);
    F::Sub(u2, u1, h);
    F::Sub(s2, s1, rr);
    F::Sqr(h, hh);
    F::Mul(p.Z, q.Z, z1z2);
    F::Mul(h, hh, hhh);
    F::Mul(u1, hh, v);
    F::Sqr(rr, t);
    F::Mul(z1z2, h, r.Z);
    F::Sub(t, hhh, t);
    if constexpr (requires { requires F::kInlineProduct; }) {
      // P-256's fused steps (as in Double): X3 = t - 2V with V - X3, and
      // Y3's difference in its product's registers.
      Fe w;
      F::SubTwice(t, v, r.X, w);
      F::Mul(s1, hhh, t);
      F::MulSub(rr, w, t, r.Y);
      return;
    }
    F::Sub(t, v, t);
    F::Sub(t, v, r.X);
    F::Sub(v, r.X, v);
    F::Mul(rr, v, v);
    F::Mul(s1, hhh, t);
    F::Sub(v, t, r.Y);
  }

  // SumFormula on a field whose products take uncarried operands and
  // subtract before their carry pass (unsaturated521_field.h), as
  // add-2007-bl: Z3 = ((Z1 + Z2)^2 - Z1Z1 - Z2Z2) H, twice add-1998-cmo-2's
  // Z3, takes a square for the product Z1 Z2, so X3 and Y3 come out 4 and 8
  // times theirs (I = (2H)^2, J = H I, V = U1 I, r = 2 rr); X3, Z3's factor
  // and Y3 subtract on their products' columns. h and rr stay U2 - U1 and
  // S2 - S1, carried, for the callers' zero tests.
  static void SumFormulaUncarried(const Jacobian& p, const Jacobian& q, Jacobian& r, Fe& h, Fe& rr) {
    Fe z1z1, z2z2, u1, u2, s1, s2, t1, t2, i, j, v, r2, t;
    F::Sqr(p.Z, z1z1);
    F::Sqr(q.Z, z2z2);
    F::Mul(p.X, z2z2, u1);
    F::Mul(q.X, z1z1, u2);
    F::Mul(q.Z, z2z2, t2);
    F::Mul(p.Z, z1z1, t1);
    F::Mul(p.Y, t2, s1);
    F::Mul(q.Y, t1, s2);
    F::AddLoose(p.Z, q.Z, t);
    F::AddLoose(z1z1, z2z2, t1);
    F::SqrMinus(t, t1, t2);  // 2 Z1 Z2
    F::Sub(u2, u1, h);
    F::Sub(s2, s1, rr);
    F::ScaleLoose(h, 2, t);
    F::Sqr(t, i);
    F::Mul(t2, h, r.Z);
    F::Mul(h, i, j);
    F::Mul(u1, i, v);
    F::Mul(s1, j, t);
    F::ScaleLoose(t, 2, t);  // 2 S1 J
    F::ScaleLoose(rr, 2, r2);
    F::AddLoose(v, v, t1);
    F::AddLoose(t1, j, t1);
    F::SqrMinus(r2, t1, r.X);  // r^2 - J - 2V
    F::SubLoose(v, r.X, v);
    F::MulMinus(r2, v, t, r.Y);  // r (V - X3) - 2 S1 J
  }

  // The mixed sums p[l] + (qx, qy, 1) of N independent lanes, with h and
  // rr as above; r[l] may be p[l], never another lane's point. Each step
  // runs for every lane before the next: the lanes' products do not wait
  // on each other, so the processor overlaps their carry chains, which
  // one lane alone leaves idle most of the time.
  template <int N>
  [[gnu::noinline]] static void MixedFormulas(const Jacobian* const (&p)[N], const Affine* const (&q)[N],
                                              Jacobian* const (&r)[N], Fe (&h)[N], Fe (&rr)[N]) {
    Fe z1z1[N], u2[N], s2[N], hh[N], hhh[N], v[N], t[N];
#define VY_LANES _Pragma("GCC unroll 4") for (int l = 0; l < N; ++l)
    constexpr bool kSubtractingProducts = requires(const Fe& a, Fe& m) { F::SqrMinus(a, a, m); };
    VY_LANES F::Sqr(p[l]->Z, z1z1[l]);
    VY_LANES F::Mul(q[l]->x, z1z1[l], u2[l]);
    VY_LANES F::Mul(p[l]->Z, z1z1[l], t[l]);
    VY_LANES F::Mul(q[l]->y, t[l], s2[l]);
    VY_LANES F::Sub(u2[l], p[l]->X, h[l]);
    VY_LANES F::Sub(s2[l], p[l]->Y, rr[l]);
    VY_LANES F::Sqr(h[l], hh[l]);
    VY_LANES F::Mul(h[l], hh[l], hhh[l]);
    VY_LANES F::Mul(p[l]->X, hh[l], v[l]);
    VY_LANES F::Mul(p[l]->Y, hhh[l], s2[l]);  // S1 * HHH, S1 = Y1
    VY_LANES F::Mul(p[l]->Z, h[l], r[l]->Z);
    if constexpr (kSubtractingProducts) {
      // X3 and Y3 subtract on their products' columns, as in
      // SumFormulaUncarried: no carry pass but the products'.
      VY_LANES F::AddLoose(v[l], v[l], t[l]);
      VY_LANES F::AddLoose(t[l], hhh[l], t[l]);
      VY_LANES F::SqrMinus(rr[l], t[l], r[l]->X);  // rr^2 - HHH - 2V
      VY_LANES F::SubLoose(v[l], r[l]->X, v[l]);
      VY_LANES F::MulMinus(rr[l], v[l], s2[l], r[l]->Y);  // rr (V - X3) - S1 HHH
    } else if constexpr (requires { requires F::kInlineProduct; }) {
      // P-256's fused steps, as in SumFormula.
      VY_LANES F::Sqr(rr[l], t[l]);
      VY_LANES F::Sub(t[l], hhh[l], t[l]);
      VY_LANES F::SubTwice(t[l], v[l], r[l]->X, hh[l]);  // X3, V - X3
      VY_LANES F::MulSub(rr[l], hh[l], s2[l], r[l]->Y);
    } else {
      VY_LANES F::Sqr(rr[l], t[l]);
      VY_LANES F::Sub(t[l], hhh[l], t[l]);
      VY_LANES F::Sub(t[l], v[l], t[l]);
      VY_LANES F::Sub(t[l], v[l], r[l]->X);
      VY_LANES F::Sub(v[l], r[l]->X, v[l]);
      VY_LANES F::Mul(rr[l], v[l], v[l]);
      VY_LANES F::Sub(v[l], s2[l], r[l]->Y);
    }
#undef VY_LANES
  }

  // The mixed sum p + (qx, qy, 1), with h and rr as above. r may be p.
  static void MixedFormula(const Jacobian& p, const Affine& q, Jacobian& r, Fe& h, Fe& rr) {
    Fe hs[1], rrs[1];
    MixedFormulas<1>({&p}, {&q}, {&r}, hs, rrs);
    h = hs[0];
    rr = rrs[0];
  }

  static void SelectPoint(Limb mask, const Jacobian& a, Jacobian& r) {
    F::Select(mask, a.X, r.X);
    F::Select(mask, a.Y, r.Y);
    F::Select(mask, a.Z, r.Z);
  }

  // r = p + q in the same steps for every pair. r may be p or q. Without
  // kMayBeEqual the caller guarantees p != q (p = -q and the point at
  // infinity are still taken), and the doubling is left out.
  template <bool kMayBeEqual = true>
  static void AddMasked(const Jacobian& p, const Jacobian& q, Jacobian& r) {
    Jacobian sum;
    Fe h, rr;
    SumFormula(p, q, sum, h, rr);
    SettleMasked<kMayBeEqual>(p, q, F::ZeroMask(p.Z), F::ZeroMask(q.Z), h, rr, sum, r);
  }

  // AddMasked for a q with its powers of Z (Z = 0 its point at infinity).
  template <bool kMayBeEqual = true>
  static void AddCachedMasked(const Jacobian& p, const CachedJacobian& q, Jacobian& r) {
    Jacobian sum;
    Fe h, rr;
    SumFormulaCached(p, q, sum, h, rr);
    SettleMasked<kMayBeEqual>(p, q.point, F::ZeroMask(p.Z), F::ZeroMask(q.point.Z), h, rr, sum, r);
  }

  // r = p + q for an affine q that is the point at infinity where qInf is
  // all ones, in the same steps for every input. r may be p. kMayBeEqual as
  // for AddMasked.
  template <bool kMayBeEqual = true>
  static void AddMixedMasked(const Jacobian& p, const Affine& q, Limb qInf, Jacobian& r) {
    Jacobian sum, lifted;
    Fe h, rr;
    MixedFormula(p, q, sum, h, rr);
    FromAffine(q, lifted);
    SettleMasked<kMayBeEqual>(p, lifted, F::ZeroMask(p.Z), qInf, h, rr, sum, r);
  }

  // acc[l] += q[l] for N independent lanes as AddMixedMasked<false>: each
  // lane's caller guarantees acc[l] != q[l].
  template <int N>
  static void AddMixedMaskedLanes(Jacobian (&acc)[N], const Affine (&q)[N], const Limb (&qInf)[N]) {
    Jacobian sum[N];
    Fe h[N], rr[N];
    const Jacobian* in[N];
    const Affine* added[N];
    Jacobian* out[N];
    for (int l = 0; l < N; ++l) {
      in[l] = &acc[l];
      added[l] = &q[l];
      out[l] = &sum[l];
    }
    MixedFormulas<N>(in, added, out, h, rr);
    for (int l = 0; l < N; ++l) {
      Jacobian lifted;
      FromAffine(q[l], lifted);
      SettleMasked<false>(acc[l], lifted, F::ZeroMask(acc[l].Z), qInf[l], h[l], rr[l], sum[l], acc[l]);
    }
  }

  // The cases the sum formulas leave out, taken by masks in the same steps
  // for every input: p doubled where p = q (h = rr = 0, neither at
  // infinity), q where p is the point at infinity, p where q is. r may be p
  // or q: it is written last.
  template <bool kMayBeEqual>
  static void SettleMasked(const Jacobian& p, const Jacobian& q, Limb pInf, Limb qInf, const Fe& h,
                           const Fe& rr, Jacobian& sum, Jacobian& r) {
    if constexpr (kMayBeEqual) {
      Jacobian twice;
      Double(p, twice);
      const Limb same = F::ZeroMask(h) & F::ZeroMask(rr) & ~pInf & ~qInf;
      SelectPoint(same, twice, sum);
    }
    SelectPoint(pInf, q, sum);
    SelectPoint(qInf, p, sum);
    r = sum;
  }

  // r = p + q for public points. r may be p or q.
  static void AddPublic(const Jacobian& p, const Jacobian& q, Jacobian& r) {
    if (F::IsZero(p.Z)) {
      r = q;
      return;
    }
    if (F::IsZero(q.Z)) {
      r = p;
      return;
    }
    Jacobian sum;
    Fe h, rr;
    SumFormula(p, q, sum, h, rr);
    TakePublicSum(p, sum, h, rr, r);
  }

  // r = p + q for a public finite affine q. r may be p.
  static void AddMixedPublic(const Jacobian& p, const Affine& q, Jacobian& r) {
    if (F::IsZero(p.Z)) {
      FromAffine(q, r);
      return;
    }
    Jacobian sum;
    Fe h, rr;
    MixedFormula(p, q, sum, h, rr);
    TakePublicSum(p, sum, h, rr, r);
  }

  // r = the formula's sum of p and a finite q, or 2p for q = p, or O for
  // q = -p (h and rr from the formula).
  static void TakePublicSum(const Jacobian& p, const Jacobian& sum, const Fe& h, const Fe& rr, Jacobian& r) {
    if (!F::IsZero(h)) {
      r = sum;
    } else if (F::IsZero(rr)) {
      Double(p, r);
    } else {
      r.Z = F::Zero();
    }
  }

  // The affine point of p by a fixed power (Z = 0 gives (0, 0)), constant
  // time.
  static void ToAffine(const Jacobian& p, Affine& r) {
    Fe zi, zi2, zi3;
    F::Inverse(p.Z, zi);
    F::Sqr(zi, zi2);
    F::Mul(zi, zi2, zi3);
    F::Mul(p.X, zi2, r.x);
    F::Mul(p.Y, zi3, r.y);
  }

  // r[i] = p[i] made affine with one inversion for all (public points; none
  // at infinity).
  static void ToAffineBatch(const Jacobian* p, Affine* r, int count, Fe* scratch) {
    Fe acc = F::One();
    for (int i = 0; i < count; ++i) {
      scratch[i] = acc;
      F::Mul(acc, p[i].Z, acc);
    }
    Fe inverse, zi, zi2;
    F::Inverse(acc, inverse);
    for (int i = count - 1; i >= 0; --i) {
      F::Mul(inverse, scratch[i], zi);
      F::Mul(inverse, p[i].Z, inverse);
      F::Sqr(zi, zi2);
      F::Mul(p[i].X, zi2, r[i].x);
      F::Mul(zi, zi2, zi);
      F::Mul(p[i].Y, zi, r[i].y);
    }
  }

  // Y^2 = X^3 + a X Z^4 + b Z^6, the curve's equation for (X / Z^2, Y / Z^3).
  static bool OnCurve(const Jacobian& p) {
    Fe z2, z4, lhs, rhs, t;
    F::Sqr(p.Z, z2);
    F::Sqr(z2, z4);
    F::Sqr(p.X, rhs);
    F::Mul(A(), z4, t);
    F::Add(rhs, t, rhs);
    F::Mul(rhs, p.X, rhs);
    F::Mul(z4, z2, t);
    F::Mul(B(), t, t);
    F::Add(rhs, t, rhs);
    F::Sqr(p.Y, lhs);
    return F::Equal(lhs, rhs);
  }

  // y^2 = x^3 + ax + b for an affine point.
  static bool OnCurve(const Affine& p) {
    Fe lhs, rhs;
    F::Sqr(p.y, lhs);
    F::Sqr(p.x, rhs);
    F::Add(rhs, A(), rhs);
    F::Mul(rhs, p.x, rhs);
    F::Add(rhs, B(), rhs);
    return F::Equal(lhs, rhs);
  }
};

}  // namespace cryptolib::pcurve
