// The RFC 8032 curves a x^2 + y^2 = 1 + d x^2 y^2 (a = -1 or 1) on a limb
// field, in extended coordinates (X : Y : Z : T), x = X / Z, y = Y / Z,
// x y = T / Z, with the unified addition and doubling of Hisil, Wong, Carter
// and Dawson, complete on these curves (a a square, d not).
//
// k B adds one table entry per signed 4-bit digit of k: row r holds
// j 16^(2r) B for j = 1..8; the odd digits are summed first and the sum
// multiplied by 16 before the even ones join, and every row is scanned whole
// with masks. Verification runs the joint double-and-add of [s]B and [k](-A)
// on width-7 (B, from a table) and width-5 (A) non-adjacent forms.
//
// Curve names the field element Fe (its arithmetic found with it),
// kBytes, kEncodedBytes, kScalarWords, kMinusOne (a = -1), FromBytes,
// ToBytes, SqrtRatio(u, v, x): x with v x^2 = u, false when there is none,
// D() and BasePoint(x, y); only the base-point operations ask for the latter.
// Coordinates and scalars are little-endian 32-bit words, coordinates below
// p on input and canonical on output.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rings/limb_words.h"

namespace cryptolib {
namespace edwards_limbs {

template <class Curve>
class TLimbEdwards : public TLimbWords<Curve> {
 public:
  using Fe = typename Curve::Fe;
  static constexpr int kDigits = 8 * Curve::kScalarWords;  // 4-bit digits
  static constexpr int kRows = kDigits / 2;
  static constexpr int kRowEntries = 8;
  static constexpr int kBaseWindow = 7;   // odd multiples up to 63 B
  static constexpr int kPointWindow = 5;  // odd multiples up to 15 A
  static constexpr int kNafLength = 32 * Curve::kScalarWords + 1;

  using Words = TLimbWords<Curve>;
  using Words::FromWords;
  using Words::Small;
  using Words::ToWords;

  static bool IsBasePoint(const uint32_t* x, const uint32_t* y) {
    uint32_t bx[Curve::kBytes / 4], by[Curve::kBytes / 4];
    ToWords(Base().x, bx);
    ToWords(Base().y, by);
    return std::memcmp(bx, x, sizeof bx) == 0 && std::memcmp(by, y, sizeof by) == 0;
  }

  // True when d (the parameter object's words) is the curve's d.
  static bool IsCurveD(const uint32_t* d) {
    uint32_t dw[Curve::kBytes / 4];
    ToWords(D(), dw);
    return std::memcmp(dw, d, sizeof dw) == 0;
  }

  // (x : y : z) = k B for k below 2^(4 kDigits - 1).
  static void MultiplyBaseProjective(const uint32_t* k, Fe& x, Fe& y, Fe& z) {
    int8_t digits[kDigits];
    for (int i = 0; i < 4 * Curve::kScalarWords; ++i) {
      const uint8_t byte = static_cast<uint8_t>(k[i / 4] >> (8 * (i % 4)));
      digits[2 * i] = static_cast<int8_t>(byte & 15);
      digits[2 * i + 1] = static_cast<int8_t>(byte >> 4);
    }
    // Signed digits in [-8, 8): each carries into the next; the top one
    // stays at most 8.
    int8_t carry = 0;
    for (int i = 0; i < kDigits - 1; ++i) {
      digits[i] = static_cast<int8_t>(digits[i] + carry);
      carry = static_cast<int8_t>((digits[i] + 8) >> 4);
      digits[i] = static_cast<int8_t>(digits[i] - (carry << 4));
    }
    digits[kDigits - 1] = static_cast<int8_t>(digits[kDigits - 1] + carry);
    Ext acc = Neutral();
    AffinePoint entry;
    for (int i = 1; i < kDigits; i += 2) {
      SelectEntry(i / 2, digits[i], entry);
      AddAffinePoint(acc, entry, acc);
    }
    for (int i = 0; i < 4; ++i) DoublePoint(acc, acc);
    for (int i = 0; i < kDigits; i += 2) {
      SelectEntry(i / 2, digits[i], entry);
      AddAffinePoint(acc, entry, acc);
    }
    x = acc.X;
    y = acc.Y;
    z = acc.Z;
    SecureWipe(digits, sizeof digits);
    SecureWipe(&entry, sizeof entry);
    SecureWipe(&acc, sizeof acc);
  }

  static void MultiplyBase(const uint32_t* k, uint32_t* x, uint32_t* y) {
    Fe px, py, pz;
    MultiplyBaseProjective(k, px, py, pz);
    const Fe zInv = Invert(pz);
    ToWords(Mul(px, zInv), x);
    ToWords(Mul(py, zInv), y);
    for (Fe* t : {&px, &py, &pz}) SecureWipe(t, sizeof *t);
  }

  // True when [s]B = R + [k]A; time follows the public operands.
  static bool CheckSignature(const uint32_t* s, const uint32_t* k, const uint32_t* ax, const uint32_t* ay,
                             const uint32_t* rx, const uint32_t* ry) {
    int8_t sNaf[kNafLength], kNaf[kNafLength];
    Naf(s, kBaseWindow, sNaf);
    Naf(k, kPointWindow, kNaf);
    constexpr int kOdd = 1 << (kPointWindow - 2);
    Cached odd[kOdd], minusOdd[kOdd];  // (2 j + 1) A and its negative
    const Ext a = FromAffine(FromWords(ax), FromWords(ay));
    Ext twice, next = a;
    DoublePoint(a, twice);
    const Cached twiceCached = ToCached(twice);
    odd[0] = ToCached(a);
    for (int j = 1; j < kOdd; ++j) {
      AddPoint(next, twiceCached, next);
      odd[j] = ToCached(next);
    }
    for (int j = 0; j < kOdd; ++j) minusOdd[j] = Negative(odd[j]);
    const Tables& tables = BaseTables();
    int top = kNafLength - 1;
    while (top >= 0 && sNaf[top] == 0 && kNaf[top] == 0) --top;
    Ext acc = Neutral();
    for (int i = top; i >= 0; --i) {
      DoublePoint(acc, acc);
      if (sNaf[i] > 0) AddAffinePoint(acc, tables.odd[sNaf[i] / 2], acc);
      if (sNaf[i] < 0) AddAffinePoint(acc, tables.minusOdd[-sNaf[i] / 2], acc);
      if (kNaf[i] > 0) AddPoint(acc, minusOdd[kNaf[i] / 2], acc);
      if (kNaf[i] < 0) AddPoint(acc, odd[-kNaf[i] / 2], acc);
    }
    // acc = R: X = x_R Z and Y = y_R Z.
    return EqualMask(acc.X, Mul(FromWords(rx), acc.Z)) != 0 && EqualMask(acc.Y, Mul(FromWords(ry), acc.Z)) != 0;
  }

  // The point of an RFC 8032 encoding: false when y >= p, a bit other than
  // the sign is set past y, no x exists, or x = 0 comes with the sign bit.
  static bool Decode(const uint8_t* in, uint32_t* x, uint32_t* y) {
    uint8_t bytes[Curve::kEncodedBytes];
    std::memcpy(bytes, in, sizeof bytes);
    const uint64_t sign = bytes[Curve::kEncodedBytes - 1] >> 7;
    bytes[Curve::kEncodedBytes - 1] &= 0x7F;
    if (Curve::kEncodedBytes > Curve::kBytes && bytes[Curve::kEncodedBytes - 1] != 0) return false;
    const Fe fy = Curve::FromBytes(bytes);
    uint8_t canonical[Curve::kBytes];
    Curve::ToBytes(canonical, fy);
    if (std::memcmp(canonical, bytes, sizeof canonical) != 0) return false;  // y >= p
    Fe fx;
    if (!RecoverX(fy, sign, fx)) return false;
    ToWords(fx, x);
    std::memcpy(y, bytes, Curve::kBytes);
    return true;
  }

 private:
  struct Ext {
    Fe X, Y, Z, T;
  };
  // An affine point as x, y, x + y and d x y (Z = 1).
  struct AffinePoint {
    Fe x, y, s, dt;
  };
  // A projective point as X, Y, X + Y, Z and d T.
  struct Cached {
    Fe X, Y, S, Z, dT;
  };
  struct Point {
    Fe x, y;
  };
  struct Tables {
    AffinePoint rows[kRows][kRowEntries];  // j 16^(2r) B
    AffinePoint odd[1 << (kBaseWindow - 2)];       // (2 j + 1) B
    AffinePoint minusOdd[1 << (kBaseWindow - 2)];  // -(2 j + 1) B
  };

  static const Fe& D() {
    static const Fe d = Curve::D();
    return d;
  }

  static const Point& Base() {
    static const Point b = [] {
      Point r;
      Curve::BasePoint(r.x, r.y);
      return r;
    }();
    return b;
  }

  // x from y: x^2 = (y^2 - 1) / (d y^2 - a), then the sign.
  static bool RecoverX(const Fe& y, uint64_t sign, Fe& x) {
    const Fe y2 = Sqr(y);
    const Fe u = Sub(y2, Small(1));
    const Fe dy2 = Mul(D(), y2);
    const Fe v = Curve::kMinusOne ? Add(dy2, Small(1)) : Sub(dy2, Small(1));
    if (!Curve::SqrtRatio(u, v, x)) return false;
    if (ZeroMask(x) != 0 && sign != 0) return false;
    if (Parity(x) != sign) x = Neg(x);
    return true;
  }

  static Ext Neutral() { return Ext{Fe{}, Small(1), Small(1), Fe{}}; }

  static Ext FromAffine(const Fe& x, const Fe& y) { return Ext{x, y, Small(1), Mul(x, y)}; }

  // The unified sum from A = X1 X2, B = Y1 Y2, C = T1 d T2, D = Z1 Z2 and
  // E = (X1 + Y1)(X2 + Y2) - A - B.
  static void SumFrom(const Fe& a, const Fe& b, const Fe& c, const Fe& d, const Fe& e, Ext& r) {
    const Fe f = Sub(d, c), g = Add(d, c);
    const Fe h = Curve::kMinusOne ? Add(b, a) : Sub(b, a);  // B - a A
    r.X = Mul(e, f);
    r.Y = Mul(g, h);
    r.T = Mul(e, h);
    r.Z = Mul(f, g);
  }

  static void AddPoint(const Ext& p, const Cached& q, Ext& r) {
    const Fe a = Mul(p.X, q.X), b = Mul(p.Y, q.Y);
    const Fe e = Sub(Sub(Mul(Add(p.X, p.Y), q.S), a), b);
    SumFrom(a, b, Mul(p.T, q.dT), Mul(p.Z, q.Z), e, r);
  }

  static void AddAffinePoint(const Ext& p, const AffinePoint& q, Ext& r) {
    const Fe a = Mul(p.X, q.x), b = Mul(p.Y, q.y);
    const Fe e = Sub(Sub(Mul(Add(p.X, p.Y), q.s), a), b);
    SumFrom(a, b, Mul(p.T, q.dt), p.Z, e, r);
  }

  static void DoublePoint(const Ext& p, Ext& r) {
    const Fe a = Sqr(p.X), b = Sqr(p.Y);
    const Fe zz = Sqr(p.Z);
    const Fe c = Add(zz, zz);
    const Fe e = Sub(Sub(Sqr(Add(p.X, p.Y)), a), b);
    const Fe da = Curve::kMinusOne ? Neg(a) : a;  // a A
    const Fe g = Add(da, b), f = Sub(g, c), h = Sub(da, b);
    r.X = Mul(e, f);
    r.Y = Mul(g, h);
    r.T = Mul(e, h);
    r.Z = Mul(f, g);
  }

  static Cached ToCached(const Ext& p) { return Cached{p.X, p.Y, Add(p.X, p.Y), p.Z, Mul(p.T, D())}; }

  static Cached Negative(const Cached& q) { return Cached{Neg(q.X), q.Y, Sub(q.Y, q.X), q.Z, Neg(q.dT)}; }

  static AffinePoint Negative(const AffinePoint& q) { return AffinePoint{Neg(q.x), q.y, Sub(q.y, q.x), Neg(q.dt)}; }

  // Affine forms of count points, one inversion for all.
  static void Normalize(const Ext* p, AffinePoint* out, int count) {
    std::unique_ptr<Fe[]> prefix(new Fe[count]);
    Fe acc = Small(1);
    for (int i = 0; i < count; ++i) {
      prefix[i] = acc;
      acc = Mul(acc, p[i].Z);
    }
    Fe inv = Invert(acc);
    for (int i = count - 1; i >= 0; --i) {
      const Fe zInv = Mul(inv, prefix[i]);
      inv = Mul(inv, p[i].Z);
      const Fe x = Mul(p[i].X, zInv), y = Mul(p[i].Y, zInv);
      out[i] = AffinePoint{x, y, Add(x, y), Mul(Mul(x, y), D())};
    }
  }

  // Built on first use, once per process; kept for the process's life.
  static const Tables& BaseTables() {
    static const Tables* tables = [] {
      auto* t = new Tables;
      std::unique_ptr<Ext[]> points(new Ext[kRows * kRowEntries]);
      Ext row = FromAffine(Base().x, Base().y);
      for (int r = 0; r < kRows; ++r) {
        Ext* entry = &points[r * kRowEntries];
        entry[0] = row;
        const Cached step = ToCached(row);
        for (int j = 1; j < kRowEntries; ++j) AddPoint(entry[j - 1], step, entry[j]);
        DoublePoint(entry[kRowEntries - 1], row);  // 16 16^(2r) B
        for (int j = 0; j < 4; ++j) DoublePoint(row, row);  // 16^(2r + 2) B
      }
      Normalize(points.get(), &t->rows[0][0], kRows * kRowEntries);
      constexpr int kOdd = 1 << (kBaseWindow - 2);
      const Ext b = FromAffine(Base().x, Base().y);
      Ext twice;
      DoublePoint(b, twice);
      const Cached twiceCached = ToCached(twice);
      points[0] = b;
      for (int j = 1; j < kOdd; ++j) AddPoint(points[j - 1], twiceCached, points[j]);
      Normalize(points.get(), t->odd, kOdd);
      for (int j = 0; j < kOdd; ++j) t->minusOdd[j] = Negative(t->odd[j]);
      return t;
    }();
    return *tables;
  }

  // The entry of digit -8 <= digit <= 8 in row, every entry of the row read.
  static void SelectEntry(int row, int8_t digit, AffinePoint& out) {
    const auto& entries = BaseTables().rows[row];
    const int negativeBit = static_cast<uint8_t>(digit) >> 7;
    const uint64_t magnitude = static_cast<uint64_t>((digit ^ -negativeBit) + negativeBit);  // |digit|
    const uint64_t negative = 0 - static_cast<uint64_t>(negativeBit);
    out = AffinePoint{Fe{}, Small(1), Small(1), Fe{}};
    for (int j = 0; j < kRowEntries; ++j) {
      const uint64_t diff = magnitude ^ static_cast<uint64_t>(j + 1);
      const uint64_t equal = ((diff | (0 - diff)) >> 63) - 1;
      CondMove(out.x, entries[j].x, equal);
      CondMove(out.y, entries[j].y, equal);
      CondMove(out.s, entries[j].s, equal);
      CondMove(out.dt, entries[j].dt, equal);
    }
    const AffinePoint minus = Negative(out);
    CondMove(out.x, minus.x, negative);
    CondMove(out.s, minus.s, negative);
    CondMove(out.dt, minus.dt, negative);
  }

  // Non-adjacent form of width w of a public k: digits odd or zero,
  // |digit| < 2^(w - 1).
  static void Naf(const uint32_t* k, int w, int8_t* naf) {
    constexpr int kLimbs = Curve::kScalarWords / 2 + 1;
    uint64_t n[kLimbs] = {};
    for (int i = 0; i < Curve::kScalarWords; ++i) n[i / 2] |= static_cast<uint64_t>(k[i]) << (32 * (i % 2));
    std::memset(naf, 0, kNafLength);
    const int64_t full = int64_t{1} << w, half = full >> 1;
    for (int i = 0; i < kNafLength; ++i) {
      if (n[0] & 1u) {
        int64_t digit = static_cast<int64_t>(n[0] & static_cast<uint64_t>(full - 1));
        if (digit >= half) digit -= full;
        naf[i] = static_cast<int8_t>(digit);
        if (digit > 0) {  // n -= digit
          uint64_t borrow = static_cast<uint64_t>(digit);
          for (uint64_t& word : n) {
            const uint64_t next = word < borrow;
            word -= borrow;
            borrow = next;
          }
        } else {  // n += -digit
          uint64_t carry = static_cast<uint64_t>(-digit);
          for (uint64_t& word : n) {
            word += carry;
            carry = word < carry;
          }
        }
      }
      for (int j = 0; j + 1 < kLimbs; ++j) n[j] = (n[j] >> 1) | (n[j + 1] << 63);
      n[kLimbs - 1] >>= 1;
    }
  }
};

}  // namespace edwards_limbs
}  // namespace cryptolib
