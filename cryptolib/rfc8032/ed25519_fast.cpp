// edwards25519 in extended coordinates (X : Y : Z : T), x = X / Z,
// y = Y / Z, x y = T / Z, with a = -1: the addition and doubling formulas of
// Hisil, Wong, Carter and Dawson, complete on this curve.
//
// k B adds one table entry per 4-bit signed digit of k: row i holds j 16^i B
// for j = 1..8, and the row is scanned whole with masks. Verification runs
// the joint double-and-add of [s]B and [k](-A) on width-5 (A) and width-7
// (B, from a table) non-adjacent forms.
#include "cryptolib/rfc8032/ed25519_fast.h"

#include <cstring>
#include <initializer_list>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rfc7748/field25519.h"

namespace cryptolib {
namespace ed25519_fast {

namespace {

using namespace f25519;

struct Ext {
  Fe X, Y, Z, T;
};
// An affine point as y + x, y - x and 2 d x y.
struct Niels {
  Fe ypx, ymx, xy2d;
};
// A projective point as Y + X, Y - X, 2 Z and 2 d T.
struct Cached {
  Fe ypx, ymx, z2, t2d;
};

constexpr int kRows = 64;  // 4-bit digits of a 256-bit scalar
constexpr int kRowEntries = 8;
constexpr int kBaseWindow = 7;  // verification: odd multiples up to 63 B
constexpr int kPointWindow = 5;  // odd multiples up to 15 A

Fe FromWords(const uint32_t w[8]) {
  uint8_t s[32];
  std::memcpy(s, w, sizeof s);
  return FromBytes(s);
}

void ToWords(const Fe& a, uint32_t w[8]) {
  uint8_t s[32];
  ToBytes(s, a);
  std::memcpy(w, s, sizeof s);
}

struct Constants {
  Fe d, d2, sqrtM1;
  Fe baseX, baseY;
};

const Constants& Curve() {
  static const Constants c = [] {
    Constants k;
    k.d = Neg(Mul(FromWord(121665), Invert(FromWord(121666))));
    k.d2 = Add(k.d, k.d);
    k.sqrtM1 = SqrtMinusOne();
    // B: y = 4 / 5 and x even.
    k.baseY = Mul(FromWord(4), Invert(FromWord(5)));
    return k;
  }();
  return c;
}

// x of y: x^2 = (y^2 - 1) / (d y^2 + 1), x = u v^3 (u v^7)^((p - 5) / 8).
bool RecoverX(const Fe& y, uint64_t sign, Fe& x) {
  const Constants& c = Curve();
  const Fe y2 = Sqr(y);
  const Fe u = Sub(y2, One());
  const Fe v = Add(Mul(c.d, y2), One());
  const Fe v3 = Mul(Sqr(v), v);
  const Fe v7 = Mul(Sqr(v3), v);
  x = Mul(Mul(u, v3), PowP58(Mul(u, v7)));
  const Fe vx2 = Mul(v, Sqr(x));
  if (EqualMask(vx2, u) == 0) {
    if (EqualMask(vx2, Neg(u)) == 0) return false;
    x = Mul(x, c.sqrtM1);
  }
  if (ZeroMask(x) != 0 && sign != 0) return false;
  if (Parity(x) != sign) x = Neg(x);
  return true;
}

const Fe& BaseX() {
  static const Fe x = [] {
    Fe r;
    RecoverX(Curve().baseY, 0, r);
    return r;
  }();
  return x;
}

void Double(const Ext& p, Ext& r) {
  const Fe a = Sqr(p.X), b = Sqr(p.Y);
  const Fe c = Add(Sqr(p.Z), Sqr(p.Z));
  const Fe e = Sub(Sub(Sqr(Add(p.X, p.Y)), a), b);
  const Fe g = Sub(b, a);
  const Fe f = Sub(g, c);
  const Fe h = Neg(Add(a, b));
  r.X = Mul(e, f);
  r.Y = Mul(g, h);
  r.T = Mul(e, h);
  r.Z = Mul(f, g);
}

// The sum from A = (Y1 - X1) q.ymx, B = (Y1 + X1) q.ypx, C = T1 q.t2d and
// D = Z1 q.z2 (2 Z1 for an affine q).
void SumFrom(const Fe& a, const Fe& b, const Fe& c, const Fe& d, Ext& r) {
  const Fe e = Sub(b, a), f = Sub(d, c), g = Add(d, c), h = Add(b, a);
  r.X = Mul(e, f);
  r.Y = Mul(g, h);
  r.T = Mul(e, h);
  r.Z = Mul(f, g);
}

void AddNiels(const Ext& p, const Niels& q, Ext& r) {
  SumFrom(Mul(Sub(p.Y, p.X), q.ymx), Mul(Add(p.Y, p.X), q.ypx), Mul(p.T, q.xy2d), Add(p.Z, p.Z), r);
}

void SubNiels(const Ext& p, const Niels& q, Ext& r) {
  SumFrom(Mul(Sub(p.Y, p.X), q.ypx), Mul(Add(p.Y, p.X), q.ymx), Neg(Mul(p.T, q.xy2d)), Add(p.Z, p.Z), r);
}

void AddCached(const Ext& p, const Cached& q, Ext& r) {
  SumFrom(Mul(Sub(p.Y, p.X), q.ymx), Mul(Add(p.Y, p.X), q.ypx), Mul(p.T, q.t2d), Mul(p.Z, q.z2), r);
}

void SubCached(const Ext& p, const Cached& q, Ext& r) {
  SumFrom(Mul(Sub(p.Y, p.X), q.ypx), Mul(Add(p.Y, p.X), q.ymx), Neg(Mul(p.T, q.t2d)), Mul(p.Z, q.z2), r);
}

Cached ToCached(const Ext& p) {
  return Cached{Add(p.Y, p.X), Sub(p.Y, p.X), Add(p.Z, p.Z), Mul(p.T, Curve().d2)};
}

Ext Neutral() { return Ext{Zero(), One(), One(), Zero()}; }

Ext FromAffine(const Fe& x, const Fe& y) { return Ext{x, y, One(), Mul(x, y)}; }

// Affine Niels forms of count points, one inversion for all.
void ToNiels(const Ext* p, Niels* out, int count) {
  Fe* prefix = new Fe[count];
  Fe acc = One();
  for (int i = 0; i < count; ++i) {
    prefix[i] = acc;
    acc = Mul(acc, p[i].Z);
  }
  Fe inv = Invert(acc);
  for (int i = count - 1; i >= 0; --i) {
    const Fe zInv = Mul(inv, prefix[i]);
    inv = Mul(inv, p[i].Z);
    const Fe x = Mul(p[i].X, zInv), y = Mul(p[i].Y, zInv);
    out[i] = Niels{Add(y, x), Sub(y, x), Mul(Mul(x, y), Curve().d2)};
  }
  delete[] prefix;
}

struct BaseTables {
  Niels rows[kRows][kRowEntries];             // j 16^i B
  Niels odd[1 << (kBaseWindow - 2)];          // (2 j + 1) B
};

const BaseTables& Tables() {
  static const BaseTables* tables = [] {
    auto* t = new BaseTables;
    Ext* points = new Ext[kRows * kRowEntries];
    Ext row = FromAffine(BaseX(), Curve().baseY);
    for (int i = 0; i < kRows; ++i) {
      Ext* entry = points + i * kRowEntries;
      entry[0] = row;
      for (int j = 1; j < kRowEntries; ++j) AddCached(entry[j - 1], ToCached(row), entry[j]);
      Double(entry[kRowEntries - 1], row);  // 16^(i + 1) B
    }
    ToNiels(points, &t->rows[0][0], kRows * kRowEntries);
    constexpr int kOdd = 1 << (kBaseWindow - 2);
    const Ext b = FromAffine(BaseX(), Curve().baseY);
    Ext twice;
    Double(b, twice);
    const Cached twiceCached = ToCached(twice);
    points[0] = b;
    for (int j = 1; j < kOdd; ++j) AddCached(points[j - 1], twiceCached, points[j]);
    ToNiels(points, t->odd, kOdd);
    delete[] points;
    return t;
  }();
  return *tables;
}

// digit j of row i, -8 <= j <= 8, with every entry of the row read.
void SelectEntry(int row, int8_t digit, Niels& out) {
  const auto& entries = Tables().rows[row];
  const int negativeBit = static_cast<uint8_t>(digit) >> 7;
  const uint64_t magnitude = static_cast<uint64_t>((digit ^ -negativeBit) + negativeBit);  // |digit|
  const uint64_t negative = 0 - static_cast<uint64_t>(negativeBit);
  out = Niels{One(), One(), Zero()};
  for (int j = 0; j < kRowEntries; ++j) {
    const uint64_t diff = magnitude ^ static_cast<uint64_t>(j + 1);
    const uint64_t equal = ((diff | (0 - diff)) >> 63) - 1;
    CondMove(out.ypx, entries[j].ypx, equal);
    CondMove(out.ymx, entries[j].ymx, equal);
    CondMove(out.xy2d, entries[j].xy2d, equal);
  }
  CondSwap(out.ypx, out.ymx, negative);
  CondMove(out.xy2d, Neg(out.xy2d), negative);
}

// Non-adjacent form of width w: digits odd or zero, |digit| < 2^(w - 1).
void Naf(const uint32_t k[8], int w, int8_t naf[257]) {
  uint64_t n[5] = {};
  for (int i = 0; i < 8; ++i) n[i / 2] |= static_cast<uint64_t>(k[i]) << (32 * (i % 2));
  std::memset(naf, 0, 257);
  const int64_t full = int64_t{1} << w, half = full >> 1;
  for (int i = 0; i < 257; ++i) {
    if (n[0] & 1u) {
      int64_t digit = static_cast<int64_t>(n[0] & static_cast<uint64_t>(full - 1));
      if (digit >= half) digit -= full;
      naf[i] = static_cast<int8_t>(digit);
      // n -= digit
      if (digit > 0) {
        uint64_t borrow = static_cast<uint64_t>(digit);
        for (uint64_t& word : n) {
          const uint64_t next = word < borrow;
          word -= borrow;
          borrow = next;
        }
      } else {
        uint64_t carry = static_cast<uint64_t>(-digit);
        for (uint64_t& word : n) {
          word += carry;
          carry = word < carry;
        }
      }
    }
    for (int j = 0; j < 4; ++j) n[j] = (n[j] >> 1) | (n[j + 1] << 63);
    n[4] >>= 1;
  }
}

}  // namespace

bool IsCurve(const uint32_t p[9], const uint32_t d[9]) {
  uint32_t dWords[8];
  ToWords(Curve().d, dWords);
  return IsPrime(p) && std::memcmp(dWords, d, sizeof dWords) == 0 && d[8] == 0;
}

bool IsBasePoint(const uint32_t x[8], const uint32_t y[8]) {
  uint32_t bx[8], by[8];
  ToWords(BaseX(), bx);
  ToWords(Curve().baseY, by);
  return std::memcmp(bx, x, sizeof bx) == 0 && std::memcmp(by, y, sizeof by) == 0;
}

void MultiplyBaseProjective(const uint32_t k[8], Fe& x, Fe& y, Fe& z) {
  int8_t digits[kRows];
  for (int i = 0; i < 32; ++i) {
    const uint8_t byte = static_cast<uint8_t>(k[i / 4] >> (8 * (i % 4)));
    digits[2 * i] = static_cast<int8_t>(byte & 15);
    digits[2 * i + 1] = static_cast<int8_t>(byte >> 4);
  }
  // Signed digits: each in [-8, 8) carries into the next; the top one
  // (k < 2^255) stays at most 8.
  int8_t carry = 0;
  for (int i = 0; i < kRows - 1; ++i) {
    digits[i] = static_cast<int8_t>(digits[i] + carry);
    carry = static_cast<int8_t>((digits[i] + 8) >> 4);
    digits[i] = static_cast<int8_t>(digits[i] - (carry << 4));
  }
  digits[kRows - 1] = static_cast<int8_t>(digits[kRows - 1] + carry);
  Ext acc = Neutral();
  Niels entry;
  for (int i = 0; i < kRows; ++i) {
    SelectEntry(i, digits[i], entry);
    AddNiels(acc, entry, acc);
  }
  x = acc.X;
  y = acc.Y;
  z = acc.Z;
  SecureWipe(digits, sizeof digits);
  SecureWipe(&entry, sizeof entry);
  SecureWipe(&acc, sizeof acc);
}

void MultiplyBase(const uint32_t k[8], uint32_t x[8], uint32_t y[8]) {
  Fe px, py, pz;
  MultiplyBaseProjective(k, px, py, pz);
  const Fe zInv = Invert(pz);
  ToWords(Mul(px, zInv), x);
  ToWords(Mul(py, zInv), y);
  for (Fe* t : {&px, &py, &pz}) SecureWipe(t, sizeof *t);
}

bool CheckSignature(const uint32_t s[8], const uint32_t k[8], const uint32_t ax[8], const uint32_t ay[8],
                    const uint32_t rx[8], const uint32_t ry[8]) {
  int8_t sNaf[257], kNaf[257];
  Naf(s, kBaseWindow, sNaf);
  Naf(k, kPointWindow, kNaf);
  // (2 j + 1) A for j = 0..7
  constexpr int kOdd = 1 << (kPointWindow - 2);
  Cached odd[kOdd];
  const Ext a = FromAffine(FromWords(ax), FromWords(ay));
  Ext twice, next = a;
  Double(a, twice);
  const Cached twiceCached = ToCached(twice);
  odd[0] = ToCached(a);
  for (int j = 1; j < kOdd; ++j) {
    AddCached(next, twiceCached, next);
    odd[j] = ToCached(next);
  }
  const BaseTables& tables = Tables();
  int top = 256;
  while (top >= 0 && sNaf[top] == 0 && kNaf[top] == 0) --top;
  Ext acc = Neutral();
  for (int i = top; i >= 0; --i) {
    Double(acc, acc);
    if (sNaf[i] > 0) AddNiels(acc, tables.odd[sNaf[i] / 2], acc);
    if (sNaf[i] < 0) SubNiels(acc, tables.odd[-sNaf[i] / 2], acc);
    // minus k A
    if (kNaf[i] > 0) SubCached(acc, odd[kNaf[i] / 2], acc);
    if (kNaf[i] < 0) AddCached(acc, odd[-kNaf[i] / 2], acc);
  }
  // acc = R: X = x_R Z and Y = y_R Z.
  return EqualMask(acc.X, Mul(FromWords(rx), acc.Z)) != 0 && EqualMask(acc.Y, Mul(FromWords(ry), acc.Z)) != 0;
}

bool Decode(const uint8_t in[32], uint32_t x[8], uint32_t y[8]) {
  uint8_t bytes[32];
  std::memcpy(bytes, in, 32);
  const uint64_t sign = bytes[31] >> 7;
  bytes[31] &= 0x7F;
  // y < p: the canonical encoding of the value read is the value itself.
  const Fe fy = FromBytes(bytes);
  uint8_t canonical[32];
  ToBytes(canonical, fy);
  if (std::memcmp(canonical, bytes, 32) != 0) return false;
  Fe fx;
  if (!RecoverX(fy, sign, fx)) return false;
  ToWords(fx, x);
  std::memcpy(y, bytes, 32);
  return true;
}

}  // namespace ed25519_fast
}  // namespace cryptolib
