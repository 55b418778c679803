// Parameter objects from explicit values, as a key container delivers them
// in the public system-parameter object: the openssl command's explicit
// parameters of every built-in curve, in the base-point forms 7, 9 and 10,
// rebuild the named object (its stored or shared comb table included), and
// every invalid set is refused with a status before anything is built.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "cryptolib/front/common_system_params.h"
#include "curve_rows.h"
#include "openssl_curve.h"
#include "tests/support/oracle.h"

namespace cryptolib::test {
namespace {

// The values a test puts into the parameter object, little-endian; an empty
// value is left unset.
struct ExplicitSet {
  std::string p, n, a, b, g;
  uint32_t h = 1;
  uint32_t gKind = 7;
  uint8_t precompute = 1;
  uint32_t mode = 0;
};

uint32_t FamilyOf(const CurveRow& row, bool givenField) {
  switch (row.family) {
    case CurveFamily::kFipsPrime:
      return givenField ? 25 : 20;
    case CurveFamily::kFipsBinary:
      return givenField ? 24 : 19;
    case CurveFamily::kBrainpoolR1:
      return 38;
    case CurveFamily::kBrainpoolT1:
      return 21;
    case CurveFamily::kSec2:
      return 39;
  }
  return 0;
}

std::string Word(int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
  return bytes;
}

// The set of curve c as row's class takes it, G in form kind (7, 9, 10).
ExplicitSet SetOf(const CurveRow& row, const OsslCurve& c, uint32_t kind) {
  const size_t L = (row.size + 7) / 8;
  ExplicitSet s;
  s.p = HexToLittleEndian(c.p);
  s.n = HexToLittleEndian(c.n);
  s.h = c.h;
  switch (row.family) {
    case CurveFamily::kBrainpoolR1:
      s.a = HexToLittleEndian(c.a);
      break;
    case CurveFamily::kSec2:
      s.a = Word(row.smallB);
      break;
    default:
      s.a = Word(row.smallA);
      break;
  }
  if (row.family != CurveFamily::kSec2) s.b = HexToLittleEndian(c.b);
  s.gKind = kind;
  const int bit = OsslSelectionBit(c, c.gx, c.gy);
  switch (kind) {
    case 7:
      s.g = HexToLittleEndian(c.gx, L) + HexToLittleEndian(c.gy, L);
      break;
    case 9:
      s.g = HexToLittleEndian(OsslDoubledX(c, c.gx, c.gy));
      break;
    default:
      s.g = std::string(1, static_cast<char>(2 + bit)) + HexToLittleEndian(c.gx, L);
      break;
  }
  return s;
}

struct Release {
  void operator()(ICommonSystemParams* p) const { p->Release(); }
};

std::unique_ptr<ICommonSystemParams, Release> SourceOf(const CurveRow& row, bool givenField, const ExplicitSet& s) {
  ICommonSystemParams* source = nullptr;
  if (row.family == CurveFamily::kSec2) {
    source = new CKCCommonSystemParams(static_cast<uint32_t>(row.size));
  } else {
    source = new CECCommonSystemParams(FamilyOf(row, givenField), static_cast<uint32_t>(row.size));
  }
  source->SetOption(s.precompute);
  source->SetMode(s.mode);
  auto set = [&](uint32_t index, const std::string& value, uint32_t kind) {
    if (!value.empty()) {
      EXPECT_EQ(0, source->SetParam(index, value.data(), static_cast<uint32_t>(value.size()), kind));
    }
  };
  set(kParamField, s.p, kLittleEndian);
  set(kParamOrder, s.n, kLittleEndian);
  set(kParamCofactor, Word(static_cast<int32_t>(s.h)), kLittleEndian);
  set(kParamA, s.a, kLittleEndian);
  if (row.family != CurveFamily::kSec2) set(kParamB, s.b, kLittleEndian);
  set(kParamBasePoint, s.g, s.gKind);
  return std::unique_ptr<ICommonSystemParams, Release>(source);
}

CurveView Explicit(const CurveRow& row, bool givenField, const ExplicitSet& s) {
  auto source = SourceOf(row, givenField, s);
  return MakeExplicit(row, *source, givenField);
}

TEST(ExplicitCurveParams, OpensslsExplicitParametersRebuildEveryNamedCurve) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  for (const CurveRow& row : kCurveRows) {
    const OsslCurve c = OsslExplicitCurve(row.nid);
    ASSERT_NE(nullptr, c.group) << row.name;
    const CurveView named = MakeNamed(row, 1, 0);
    ASSERT_EQ(0, named.status) << row.name;
    for (uint32_t kind : {7u, 9u, 10u}) {
      SCOPED_TRACE(std::string(row.name) + " form " + std::to_string(kind));
      const CurveView v = Explicit(row, false, SetOf(row, c, kind));
      ASSERT_EQ(0, v.status);
      EXPECT_EQ(named.p, v.p);
      EXPECT_EQ(named.a, v.a);
      EXPECT_EQ(named.b, v.b);
      EXPECT_EQ(named.n, v.n);
      EXPECT_EQ(named.gx, v.gx);
      EXPECT_EQ(named.gy, v.gy);
      EXPECT_EQ(named.h, v.h);
      EXPECT_EQ(static_cast<uint32_t>(row.size), v.bits);
      // Recognised: the named curve's record, and its stored or shared table.
      EXPECT_EQ(named.entry, v.entry);
      EXPECT_EQ(named.table, v.table);
    }
  }
}

// One invalid set: the curve, the class (given field or the standard one),
// what is changed, the status.
struct InvalidCase {
  const char* what;
  const char* curve;
  bool givenField;
  std::function<void(ExplicitSet&, const OsslCurve&)> change;
  int32_t status;
};

TEST(ExplicitCurveParams, InvalidSetsAreRefused) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const InvalidCase cases[] = {
      {"one byte of n changed", "P-256", false, [](ExplicitSet& s, const OsslCurve&) { s.n[5] ^= 0x10; }, -8},
      {"composite p of the size", "brainpoolP256r1", false,
       [](ExplicitSet& s, const OsslCurve&) {
         s.p = HexToLittleEndian("8" + std::string(63, '0'));
         s.p[0] = 1;
       },
       -8},
      {"another prime for the standard-prime class", "P-256", false,
       [](ExplicitSet& s, const OsslCurve&) {
         const OsslCurve t = OsslNamedCurve(NID_brainpoolP256t1);
         s = SetOf(CurveNamed("P-256"), t, 7);
       },
       -8},
      {"reducible f", "B-283", true, [](ExplicitSet& s, const OsslCurve&) { s.p[0] ^= 0x02; }, -8},
      {"another polynomial for the standard-polynomial class", "B-283", false,
       [](ExplicitSet& s, const OsslCurve&) {
         s.p = HexToLittleEndian("8000000000000000000000000000000000000000000000000000000000000000000010a3");
       },
       -8},
      {"G off the curve", "P-256", false, [](ExplicitSet& s, const OsslCurve&) { s.g[40] ^= 0x01; }, -8},
      {"G of an order other than n", "B-283", false,
       [](ExplicitSet& s, const OsslCurve& c) {
         const auto q = OsslPointOutsideSubgroup(c);
         s.g = HexToLittleEndian(q.first, 36) + HexToLittleEndian(q.second, 36);
       },
       -8},
      {"G the point at infinity", "P-256", false, [](ExplicitSet& s, const OsslCurve&) { s.g.assign(64, '\0'); }, -8},
      {"h = 2 on P-256", "P-256", false, [](ExplicitSet& s, const OsslCurve&) { s.h = 2; }, -8},
      {"h = 0", "secp256k1", false, [](ExplicitSet& s, const OsslCurve&) { s.h = 0; }, -8},
      {"zero n", "P-256", false, [](ExplicitSet& s, const OsslCurve&) { s.n.assign(1, '\0'); }, -8},
      {"over-long b", "P-256", false, [](ExplicitSet& s, const OsslCurve&) { s.b.resize(33, '\0'); }, -8},
      {"over-long p", "brainpoolP160r1", false, [](ExplicitSet& s, const OsslCurve&) { s.p.resize(41, '\0'); }, -8},
      {"no b", "P-384", false, [](ExplicitSet& s, const OsslCurve&) { s.b.clear(); }, -8},
      {"no base point", "brainpoolP224t1", false, [](ExplicitSet& s, const OsslCurve&) { s.g.clear(); }, -8},
      {"singular curve (b = 0)", "secp192k1", false, [](ExplicitSet& s, const OsslCurve&) { s.a = Word(0); }, -8},
      {"a not below p", "brainpoolP192r1", false,
       [](ExplicitSet& s, const OsslCurve& c) { s.a = HexToLittleEndian(c.p); }, -8},
      {"x not below p (form 10)", "P-224", false,
       [](ExplicitSet& s, const OsslCurve& c) {
         s.gKind = 10;
         s.g = std::string(1, '\2') + HexToLittleEndian(c.p, 28);
       },
       -8},
      {"prefix byte 4 in form 10", "P-224", false,
       [](ExplicitSet& s, const OsslCurve& c) {
         s.gKind = 10;
         s.g = std::string(1, '\4') + HexToLittleEndian(c.gx, 28);
       },
       -8},
      {"precompute flag 2", "P-256", false, [](ExplicitSet& s, const OsslCurve&) { s.precompute = 2; }, -5},
      {"mode 2", "P-256", false, [](ExplicitSet& s, const OsslCurve&) { s.mode = 2; }, -5},
  };
  for (const InvalidCase& t : cases) {
    const CurveRow& row = CurveNamed(t.curve);
    const OsslCurve c = OsslExplicitCurve(row.nid);
    ASSERT_NE(nullptr, c.group) << t.curve;
    ExplicitSet s = SetOf(row, c, 7);
    t.change(s, c);
    const CurveView v = Explicit(row, t.givenField, s);
    EXPECT_EQ(t.status, v.status) << t.what;
    EXPECT_EQ(nullptr, v.object) << t.what;
  }
}

TEST(ExplicitCurveParams, ValidCurvesThatAreNotTheNamedOnes) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  // -G: a valid base point, but not the standard one; the stored table of
  // G must not serve it.
  const CurveRow& p256 = CurveNamed("P-256");
  const OsslCurve c = OsslExplicitCurve(p256.nid);
  ASSERT_NE(nullptr, c.group);
  const CurveView named = MakeNamed(p256, 1, 0);
  ExplicitSet s = SetOf(p256, c, 7);
  const std::string negY = OsslNegatedY(c, c.gx, c.gy);
  s.g = HexToLittleEndian(c.gx, 32) + HexToLittleEndian(negY, 32);
  CurveView v = Explicit(p256, false, s);
  ASSERT_EQ(0, v.status);
  EXPECT_EQ(nullptr, v.entry);
  EXPECT_NE(named.table, v.table);
  EXPECT_EQ(OsslMul(c, "123456789abcdef", c.gx, negY), v.mulBase("123456789abcdef"));

  // The same values in the class that reduces by the given prime: the named
  // curve, with its table.
  v = Explicit(p256, true, SetOf(p256, c, 10));
  ASSERT_EQ(0, v.status);
  EXPECT_EQ(named.entry, v.entry);
  EXPECT_EQ(named.table, v.table);

  // brainpoolP256t1 (a = -3) in that class: accepted, not a named curve,
  // and it multiplies over its own prime.
  const OsslCurve t1 = OsslExplicitCurve(NID_brainpoolP256t1);
  v = Explicit(p256, true, SetOf(p256, t1, 9));
  ASSERT_EQ(0, v.status);
  EXPECT_EQ(nullptr, v.entry);
  EXPECT_EQ(t1.p, v.p);
  EXPECT_EQ(OsslMul(t1, "fedcba987654321", t1.gx, t1.gy), v.mulBase("fedcba987654321"));

  // B-283 over its own polynomial in the given-polynomial class, cofactor 4
  // refused (outside the Hasse interval), cofactor 2 recognised.
  const CurveRow& b283 = CurveNamed("B-283");
  const OsslCurve b = OsslExplicitCurve(b283.nid);
  s = SetOf(b283, b, 9);
  v = Explicit(b283, true, s);
  ASSERT_EQ(0, v.status);
  EXPECT_EQ(MakeNamed(b283, 1, 0).table, v.table);
  s.h = 4;
  EXPECT_EQ(-8, Explicit(b283, true, s).status);
}

}  // namespace
}  // namespace cryptolib::test
