// The prime-field curve classes driven directly: the accessors, projective
// points at infinity, the families against one another (small a = -3 and
// element a = p - 3 give the same triples; a = 0 through the small-a class
// and through the k-curve class the same doublings and a mixed sum with
// Z = 2 Z1 H), random points, the two-thread ladder and the comb group
// against the serial forms and OpenSSL under team sizes 1, 2 and 8.
#include <gtest/gtest.h>

#include <memory>

#include "cryptolib/ec/group_instances.h"
#include "fp_curve_slots.h"
#include "tests/support/omp_regions.h"
#include "tests/support/omp_team.h"
#include "tests/support/test_rng.h"

namespace cryptolib::ec::test {
namespace {

// Every curve in this file has a 256-bit prime, so one width serves all the aliases below. The
// width is a template argument, so a curve of another size would need its own set of aliases and
// its own World.
constexpr int M = 256;
using Num = TBigNum<M>;
using Affine = TAffineECPoint<M, Num>;
using Projective = TPrjECPoint<M, Num>;
using W = TFpEllipticCurveEquationW<M>;
using Br = TFpBrEllipticCurveEquationW<M>;
using K = TFpKoblitzCurveEquation<M>;

// One 256-bit OpenSSL curve with our fields.
struct World {
  // The copies run over the oracle's vectors, so those must be no longer than n.w and a.w. Words
  // they do not reach stay zero, because n and a are zero-initialised where they are declared.
  explicit World(int nid) : oracle(M, nid, Num::kWords, Num::kWords), fields(oracle) {
    g = AffineOf(oracle.generator);
    std::copy(oracle.orderWords.begin(), oracle.orderWords.end(), n.w);
    std::copy(oracle.aWords.begin(), oracle.aWords.end(), a.w);
  }
  // Fills the coordinates only and leaves the form byte as the default constructor set it. The
  // oracle's all-zero pair, which stands for the point at infinity, passes through unchanged.
  static Affine AffineOf(const CurvePoint& p) {
    Affine r;
    std::copy(p.x.begin(), p.x.end(), r.x.w);
    std::copy(p.y.begin(), p.y.end(), r.y.w);
    return r;
  }
  static CurvePoint PointOf(const Affine& p) {
    return CurvePoint{Words(p.x.w, p.x.w + Num::kWords), Words(p.y.w, p.y.w + Num::kWords)};
  }
  // Starts from zero, so a scalar shorter than Num is extended with zero high words. A longer one
  // would run past s.w.
  static Num ScalarOf(const Words& k) {
    Num s{};
    std::copy(k.begin(), k.end(), s.w);
    return s;
  }
  // A random multiple of the generator, computed by OpenSSL, so the operands of a test never
  // depend on the classes being tested.
  Affine RandomPoint() const { return AffineOf(oracle.Mul(oracle.RandomScalarWords(), oracle.generator)); }
  Affine Mul(const Num& k, const Affine& p) const {
    return AffineOf(oracle.Mul(Words(k.w, k.w + Num::kWords), PointOf(p)));
  }
  // (l^2 x : l^3 y : l) for l = 5.
  Projective Scaled(const Affine& p) const {
    // A projective triple stands for x = X / Z^2 and y = Y / Z^3, so (25x : 125y : 5) is the same
    // point as (x : y : 1). With Z = 5 a formula that drops or miscounts a factor of Z gives a
    // wrong result, which Z = 1 would hide.
    const auto& f = *fields.field;
    Num l{}, l2{}, l3{};
    l.w[0] = 5;
    f.Sqr(l, l2);
    f.Mul(l2, l, l3);
    Projective r;
    f.Mul(p.x, l2, r.X);
    f.Mul(p.y, l3, r.Y);
    r.Z = l;
    return r;
  }

  // Must stay declared before fields: members are initialised in declaration order, and the fields
  // are built from the oracle.
  BinaryCurveOracle oracle;
  FpFields<M> fields;
  Affine g;
  Num n{}, a{};
};

// Compares the representation and not the point: (x : y : 1) and (25x : 125y : 5) are one point
// but differ here. Use it where two computations must reach the same Z, and compare affine forms
// where only the point matters.
bool SameTriple(const Projective& p, const Projective& q) {
  return Num::Words::Compare(p.X.w, q.X.w) == 0 && Num::Words::Compare(p.Y.w, q.Y.w) == 0 &&
         Num::Words::Compare(p.Z.w, q.Z.w) == 0;
}

TEST(FpCurveClasses, AccessorsReturnTheFieldsGiven) {
  World w(NID_X9_62_prime256v1);
  const auto* f = w.fields.field.get();
  const auto* o = w.fields.orderField.get();
  const W serial(-3, w.fields.b, f, o);
  const TFpEllipticCurveEquationWMx<M> parallel(-3, w.fields.b, f, o);
  const Br br(w.a, w.fields.b, f, o);
  // The b of 7 does not belong to the P-256 fields passed with it. That is harmless here, since k
  // is only asked for its two field pointers.
  const TFpKoblitzCurveEquationMx<M> k(7, f, o);
  // The casts give the braced list a single element type; pointers to three different classes
  // would not let the compiler deduce one.
  for (const IEllipticCurveEquation<M, Num>* c : {static_cast<const IEllipticCurveEquation<M, Num>*>(&serial),
                                                 static_cast<const IEllipticCurveEquation<M, Num>*>(&parallel),
                                                 static_cast<const IEllipticCurveEquation<M, Num>*>(&br)}) {
    EXPECT_EQ(f, c->GetField());
    EXPECT_EQ(o, c->GetOrderField());
  }
  EXPECT_EQ(f, k.GetField());
  EXPECT_EQ(o, k.GetOrderField());
  {
    // The curve is destroyed at the closing brace. The raw field pointers stay the property of
    // World, so the multiplication after the block has to work still.
    auto owned = std::shared_ptr<W>(new W(-3, w.fields.b, f, o));
  }
  Num r{};
  f->Mul(w.g.x, w.g.y, r);  // the fields outlive the curve objects
  // Neither coordinate of the generator is zero, and in a prime field the product of two non-zero
  // elements is non-zero.
  EXPECT_FALSE(Num::Words::IsZero(r.w));
}

TEST(FpCurveClasses, ProjectiveInfinity) {
  World w(NID_X9_62_prime256v1);
  const W curve(-3, w.fields.b, w.fields.field.get(), w.fields.orderField.get());
  // A default-constructed Projective is the point at infinity (1 : 1 : 0), and one built from an
  // affine point has Z = 1. So o, q and normal cover Z = 0, Z = 5 and Z = 1.
  const Projective o, q = w.Scaled(w.g), normal(w.g);
  Projective r;
  curve.Add(o, q, r);
  EXPECT_TRUE(SameTriple(q, r)) << "O + Q copies Q";
  curve.Add(q, o, r);
  EXPECT_TRUE(SameTriple(q, r)) << "P + O copies P";
  // r still holds Q from the sum before, so the check can only pass if Add really writes the
  // infinity triple.
  curve.Add(o, o, r);
  EXPECT_TRUE(SameTriple(o, r)) << "(1 : 1 : 0)";
  curve.Add(o, normal, r);
  EXPECT_TRUE(SameTriple(normal, r)) << "O + Q with Z = 1";
  curve.AddNormalized(o, normal, r);
  EXPECT_TRUE(SameTriple(normal, r));
  curve.AddMixed(o, w.g, r);
  EXPECT_TRUE(SameTriple(normal, r)) << "(x : y : 1)";
  curve.Double(o, r);
  EXPECT_TRUE(r.IsInfinity());
  Projective negated = o;
  // Negation may change Y even when Z = 0, so only IsInfinity is asked of the result and not the
  // exact triple.
  curve.Negate(negated);
  EXPECT_TRUE(negated.IsInfinity());
  EXPECT_EQ(kOk, curve.CheckOnCurve(o));
  // Starts as (1 : 1 : 0) and is edited into a triple with y = 0. P-256 has odd prime order and so
  // no such point; the triple only drives the doubling, whose new Z = 2YZ becomes 0.
  Projective zeroY;
  zeroY.Y.w[0] = 0;
  zeroY.Z.w[0] = 1;  // (1 : 0 : 1): y = 0 doubles to O
  curve.Double(zeroY, r);
  EXPECT_TRUE(SameTriple(o, r));
  Affine a = w.g;
  // The form byte is set to a value that can be recognised afterwards: the conversion of O must
  // clear the coordinates of a and leave its form alone.
  a.form = 3;
  curve.ToAffine(o, a);
  EXPECT_TRUE(a.IsInfinity());
  EXPECT_EQ(3u, a.GetForm());
}

TEST(FpCurveClasses, SmallAMinusThreeMatchesElementA) {
  World w(NID_brainpoolP256t1);
  const auto* f = w.fields.field.get();
  // On this curve a = p - 3, so the same equation can be given as the small number -3 or as the
  // full element w.a.
  const W small(-3, w.fields.b, f, w.fields.orderField.get());
  const Br element(w.a, w.fields.b, f, w.fields.orderField.get());
  // Two independent random points are equal or opposite only with negligible probability, so the
  // additions below take the general path.
  const Affine p = w.RandomPoint(), q = w.RandomPoint();
  const Projective sp = w.Scaled(p);
  Projective r1, r2;
  // With a = -3 the term 3X^2 + aZ^4 can be factored as 3(X - Z^2)(X + Z^2). Whichever way it is
  // computed the residue is the same, so fully reduced results must agree word for word.
  small.Double(sp, r1);
  element.Double(sp, r2);
  EXPECT_TRUE(SameTriple(r1, r2));
  small.AddMixed(sp, q, r1);
  element.AddMixed(sp, q, r2);
  EXPECT_TRUE(SameTriple(r1, r2));
  small.Add(sp, w.Scaled(q), r1);
  element.Add(sp, w.Scaled(q), r2);
  EXPECT_TRUE(SameTriple(r1, r2));
  Affine a1, a2;
  small.DoubleAffine(p, a1);
  element.DoubleAffine(p, a2);
  EXPECT_TRUE(a1.IsEqual(a2));
  // sp has Z = 5, so the test has to weigh the equation with powers of Z: Y^2 = X^3 + aXZ^4 +
  // bZ^6.
  EXPECT_EQ(kOk, element.CheckOnCurve(sp));
}

TEST(FpCurveClasses, ZeroAClassesAgreeAndTheKCurveSumHasZTwiceZ1H) {
  World w(NID_secp256k1);
  const auto* f = w.fields.field.get();
  const W small(0, w.fields.b, f, w.fields.orderField.get());
  // This class takes b as a single word, which loses nothing here because b = 7.
  const K k(w.fields.b.w[0], f, w.fields.orderField.get());
  const Affine p = w.RandomPoint(), q = w.RandomPoint();
  const Projective sp = w.Scaled(p);
  Projective r1, r2;
  small.Double(sp, r1);
  k.Double(sp, r2);
  EXPECT_TRUE(SameTriple(r1, r2)) << "dbl-2009-l gives the general doubling's triple";
  small.AddMixed(sp, q, r1);
  k.AddMixed(sp, q, r2);
  // Z3 = Z1 H against 2 Z1 H: X scaled by 4, Y by 8.
  Num t{};
  // The two sums are the same point in representations that differ by l = 2: Z doubles, X grows by
  // l^2 = 4 and Y by l^3 = 8. Comparing the triples directly would therefore fail.
  f->Add(r1.Z, r1.Z, t);
  EXPECT_EQ(0, Num::Words::Compare(t.w, r2.Z.w));
  f->MulWord(r1.X, 4, t);
  EXPECT_EQ(0, Num::Words::Compare(t.w, r2.X.w));
  f->MulWord(r1.Y, 8, t);
  EXPECT_EQ(0, Num::Words::Compare(t.w, r2.Y.w));
  Affine a1, a2;
  // The conversion divides by Z^2 and Z^3, so the factor of 2 between the representations cancels
  // and the affine points must be equal.
  small.ToAffine(r1, a1);
  k.ToAffine(r2, a2);
  EXPECT_TRUE(a1.IsEqual(a2));
  // Ties the pair to OpenSSL, since two classes that agree could still share a mistake.
  EXPECT_TRUE(a1.IsEqual(w.AffineOf(w.oracle.Add(World::PointOf(p), World::PointOf(q)))));
}

// A generator whose every byte is zero: every x drawn is 0.
class ZeroRng : public cryptolib::test::TestRngBase {
 public:
  // Reports success, so the caller cannot stop on a generator error and has to reject the drawn x
  // itself.
  int32_t GenerateRandom(void* out, uint32_t length) override {
    std::memset(out, 0, length);
    return kOk;
  }
};

TEST(FpCurveClasses, RandomPoints) {
  // One curve for each class family: a = -3, a as a full element, and a = 0.
  for (int nid : {NID_X9_62_prime256v1, NID_brainpoolP256r1, NID_secp256k1}) {
    World w(nid);
    const auto* f = w.fields.field.get();
    std::unique_ptr<IEllipticCurveEquation<M, Num>> plain;
    std::unique_ptr<IKoblitzCurveEquation<M, Num>> koblitz;
    // Exactly one of the two pointers is set for each nid, and the lambda below relies on that to
    // choose the interface it calls.
    if (nid == NID_secp256k1) koblitz = std::make_unique<K>(7, f, w.fields.orderField.get());
    if (nid == NID_X9_62_prime256v1) plain = std::make_unique<W>(-3, w.fields.b, f, w.fields.orderField.get());
    if (nid == NID_brainpoolP256r1) plain = std::make_unique<Br>(w.a, w.fields.b, f, w.fields.orderField.get());
    const auto random = [&](IRNG& rng, Affine& r) {
      return koblitz ? koblitz->RandomPoint(rng, r) : plain->RandomPoint(rng, r);
    };
    cryptolib::test::SeededRng rng;
    for (int i = 0; i < 4; ++i) {
      Affine r;
      // A form set beforehand shows that RandomPoint writes the coordinates and leaves the form
      // byte as it was.
      r.form = 2;
      ASSERT_EQ(kOk, random(rng, r));
      EXPECT_TRUE(w.oracle.OnCurve(World::PointOf(r)));
      EXPECT_EQ(2u, r.GetForm());
    }
    cryptolib::test::FailingRng failing;
    ZeroRng zero;
    // Starts as the generator, so the last check can tell an untouched result from a written one
    // after both failing draws.
    Affine r = w.g;
    EXPECT_EQ(kNotReady, random(failing, r)) << "the generator's status";
    // x = 0 is refused even on P-256, where points with x = 0 exist. As this generator never
    // yields another x, only a limit on the draws ends the loop.
    EXPECT_EQ(kNoRandomElement, random(zero, r)) << "bounded draws";
    EXPECT_TRUE(r.IsEqual(w.g)) << "a failed draw writes nothing";
  }
}

// The two-thread ladder, serial ladder, public double-and-add and OpenSSL
// agree whatever the team size and inside another region.
template <class Mx, class Serial>
void CheckTwoThreadLadder(const World& w, const TwoThreadsAlways<Mx>& two, const Mx& parallel,
                          const Serial& serial) {
  const Affine p = w.RandomPoint();
  // The edge scalars have known answers: 0 and n give O, 1 gives P and n - 1 gives -P. A ladder
  // that handles only scalars in the middle of the range fails on these.
  for (const Words& kw : {w.oracle.WordScalar(0), w.oracle.WordScalar(1), w.oracle.OrderPlusWords(-1),
                          w.oracle.OrderPlusWords(0), w.oracle.RandomScalarWords()}) {
    const Num k = World::ScalarOf(kw);
    const Affine want = w.Mul(k, p);
    Affine r;
    serial.Multiply(p, k, r);
    EXPECT_TRUE(want.IsEqual(r));
    // The sizes cover a team with no second thread, one that fits the ladder exactly and one with
    // threads to spare.
    for (int threads : {1, 2, 8}) {
      cryptolib::test::TeamSizeGuard team(threads);
      two.Multiply(p, k, r);
      EXPECT_TRUE(want.IsEqual(r)) << threads << " threads";
      parallel.Multiply(p, k, r);
      EXPECT_TRUE(want.IsEqual(r)) << threads << " threads, Mx";
    }
#if VY_USE_OPENMP
    // Read before the region, so the check after it shows whether a ladder run inside another
    // region left the setting changed.
    const int levels = omp_get_max_active_levels();
    // Each thread writes its own slot, so the two concurrent calls share only the operands they
    // read.
    Affine inner[2];
    cryptolib::test::OnEachTeamThread(2, [&](int thread) { two.Multiply(p, k, inner[thread]); });
    EXPECT_TRUE(want.IsEqual(inner[0]));
    EXPECT_EQ(levels, omp_get_max_active_levels()) << "the caller's setting is kept";
#endif
  }
}

TEST(FpCurveClasses, TwoThreadLadderEqualsSerial) {
  {
    World w(NID_X9_62_prime256v1);
    const auto* f = w.fields.field.get();
    const auto* o = w.fields.orderField.get();
    using Mx = TFpEllipticCurveEquationWMx<M>;
    // The curve objects hold raw pointers into w. They are temporaries that live until the call
    // returns, well within the life of w.
    CheckTwoThreadLadder(w, TwoThreadsAlways<Mx>(-3, w.fields.b, f, o), Mx(-3, w.fields.b, f, o),
                         W(-3, w.fields.b, f, o));
  }
  {
    World w(NID_brainpoolP256r1);
    const auto* f = w.fields.field.get();
    const auto* o = w.fields.orderField.get();
    using Mx = TFpBrEllipticCurveEquationWMx<M>;
    CheckTwoThreadLadder(w, TwoThreadsAlways<Mx>(w.a, w.fields.b, f, o), Mx(w.a, w.fields.b, f, o),
                         Br(w.a, w.fields.b, f, o));
  }
  {
    World w(NID_secp256k1);
    const auto* f = w.fields.field.get();
    const auto* o = w.fields.orderField.get();
    using Mx = TFpKoblitzCurveEquationMx<M>;
    CheckTwoThreadLadder(w, TwoThreadsAlways<Mx>(7, f, o), Mx(7, f, o), K(7, f, o));
  }
}

// The comb group's table (entries 0, 1, 2^j and 255) and its base-point
// multiplication against OpenSSL, under team sizes 1, 2 and 8.
template <class E>
void CheckCombGroup(const World& w, std::shared_ptr<E> curve) {
  using Group = TAdditiveGroupPreMx<M, Affine, Projective, E>;
  constexpr int e = Group::kColumns, d = Group::kToothSpacing;
  // Gives 2^bit times G. For bit = 40 it sets bit 8 of word 1, as 40 / 32 = 1 and 40 % 32 = 8. The
  // bit must be below M.
  const auto power = [&](int bit) {
    Num k{};
    k.w[bit / 32] = 1u << (bit % 32);
    return w.Mul(k, w.g);
  };
  std::unique_ptr<Group> first;
  for (int threads : {1, 2, 8}) {
    cryptolib::test::TeamSizeGuard team(threads);
    // Built while the guard is in force, so the table itself is computed under this team size and
    // not just the multiplication.
    auto group = std::make_unique<Group>(w.g, w.n, curve, 1);
    for (int j = 0; j < 4; ++j) {
      EXPECT_TRUE(group->TableEntry(0, j).IsInfinity());
      EXPECT_TRUE(group->TableEntry(1, j).IsEqual(power(e * j))) << "entry 1, block " << j;
    }
    // Collects the bit of each tooth. Entry 255 = 2^8 - 1 has all eight teeth set, so it must
    // equal the sum of the eight single-tooth entries, which is sum times G.
    Num sum{};
    for (int t = 0; t < 8; ++t) {
      EXPECT_TRUE(group->TableEntry(1 << t, 0).IsEqual(power(d * t))) << "entry 2^" << t;
      if (d * t < M) sum.w[d * t / 32] |= 1u << (d * t % 32);
    }
    EXPECT_TRUE(group->TableEntry(255, 0).IsEqual(w.Mul(sum, w.g)));
    for (const Words& kw : {w.oracle.OrderPlusWords(-1), w.oracle.RandomScalarWords()}) {
      const Num k = World::ScalarOf(kw);
      Affine r;
      group->MultiplyBase(k, r);
      EXPECT_TRUE(r.IsEqual(w.Mul(k, w.g))) << threads << " threads";
    }
    // The group from the first team size is kept as the reference, and each later table is
    // compared with it in all 256 * 4 = 1024 entries.
    if (first) {
      for (int u = 0; u < 256; ++u)
        for (int j = 0; j < 4; ++j) EXPECT_TRUE(first->TableEntry(u, j).IsEqual(group->TableEntry(u, j)));
    } else {
      // Leaves group empty, so this has to come after its last use in the pass.
      first = std::move(group);
    }
  }
}

TEST(FpCurveClasses, CombGroupOnTheCurves) {
  {
    World w(NID_X9_62_prime256v1);
    // E is named explicitly so that the shared pointer converts to the interface; deduction would
    // pick the concrete class.
    CheckCombGroup<IEllipticCurveEquation<M, Num>>(
        w, std::make_shared<TFpEllipticCurveEquationWMx<M>>(-3, w.fields.b, w.fields.field.get(),
                                                            w.fields.orderField.get()));
  }
  {
    World w(NID_secp256k1);
    CheckCombGroup<IKoblitzCurveEquation<M, Num>>(
        w, std::make_shared<TFpKoblitzCurveEquationMx<M>>(7, w.fields.field.get(), w.fields.orderField.get()));
  }
}

}  // namespace
}  // namespace cryptolib::ec::test
