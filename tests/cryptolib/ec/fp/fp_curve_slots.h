// The prime-field curve classes behind the curve checks' register interface
// (CurveSlots, shared with the binary curves), beside their OpenSSL oracle.
//
// FpCurveSlotsOf<M, Curve> forwards each slot to one curve object through
// the adapter both fields share; FpCurveCaseOf<M, Family>(nid) describes one OpenSSL curve and builds
// its serial, parallel and always-two-thread classes of one family behind the
// adapter. The cases are listed by size group in fp_curve_cases_*.cpp, each
// its own translation unit; a new check is a TEST_P over FpCurveCase.
#pragma once

#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/ec/fp/fp_curve_variants.h"
#include "cryptolib/ec/public_point_encoding.h"
#include "cryptolib/f2mcurves/oracle/curve_slots_adapter.h"
#include "cryptolib/rings/fp_field.h"
#include "cryptolib/rings/ring_instances.h"

namespace cryptolib::ec::test {

// Which class serves a case: a = -3 as a small integer, a as an element, the
// a = 0 class, or the small-a class with a = 0.
enum class FpFamily { kSmallA, kElementA, kZeroA, kSmallAZero };

// A parallel class whose ladder always runs its two-thread steps.
template <class Mx>
class TwoThreadsAlways : public Mx {
 public:
  using typename Mx::Projective;
  using Mx::Mx;

 protected:
  void LadderSteps(const uint32_t* k, int top, Projective& r0, Projective& r1) const override {
    this->LadderStepsTwoThreads(k, top, r0, r1);
  }
};

template <int M, class Curve>
class FpCurveSlotsOf final : public CurveSlotsAdapter<M, TBigNum<M>, Curve, false> {
  using Base = CurveSlotsAdapter<M, TBigNum<M>, Curve, false>;
  using Element = TBigNum<M>;
  using typename Base::Affine;
  using typename Base::Projective;

 public:
  FpCurveSlotsOf(std::shared_ptr<const void> keep, const Curve& curve) : Base(std::move(keep), curve) {}

  // (l^2 x : l^3 y : l).
  void ToProjectiveScaled(int a, int p) override {
    const auto& field = *this->curve_.GetField();
    Element l{}, l2{};
    do {
      field.RandomRand(l);
    } while (Element::Words::IsZero(l.w));
    Projective& r = this->projective_[p];
    const Affine q = this->affine_[a];
    field.Sqr(l, l2);
    field.Mul(q.x, l2, r.X);
    field.Mul(l2, l, l2);
    field.Mul(q.y, l2, r.Y);
    r.Z = l;
  }
  void MultiplyAffine(int p, const Words& k, int r) override {
    this->curve_.MultiplyPublic(this->affine_[p], Base::ScalarOf(k), this->affine_[r]);
  }
};

// One curve under test: its oracle and our serial, parallel and forced
// two-thread classes.
struct FpCurveUnderTest {
  std::unique_ptr<BinaryCurveOracle> oracle;
  std::unique_ptr<CurveSlots> serial, parallel, twoThreads;
};

struct FpCurveCase {
  int m = 0;
  int nid = 0;
  FpFamily family = FpFamily::kSmallA;
  std::string name;
  std::function<FpCurveUnderTest()> make;
};

// The classes of one family at size M.
template <int M, FpFamily F>
struct FpFamilyClasses;
template <int M>
struct FpFamilyClasses<M, FpFamily::kSmallA> {
  using Interface = IEllipticCurveEquation<M, TBigNum<M>>;
  using Serial = TFpEllipticCurveEquationW<M>;
  using Parallel = TFpEllipticCurveEquationWMx<M>;
  static constexpr const char* kSuffix = "";
  template <class C>
  static std::shared_ptr<C> Make(const BinaryCurveOracle&, const TBigNum<M>& b, const IField<M, TBigNum<M>>* f,
                                 const IField<M, TBigNum<M>>* o) {
    return std::make_shared<C>(-3, b, f, o);
  }
};
template <int M>
struct FpFamilyClasses<M, FpFamily::kSmallAZero> : FpFamilyClasses<M, FpFamily::kSmallA> {
  static constexpr const char* kSuffix = "_as_small_a";
  template <class C>
  static std::shared_ptr<C> Make(const BinaryCurveOracle&, const TBigNum<M>& b, const IField<M, TBigNum<M>>* f,
                                 const IField<M, TBigNum<M>>* o) {
    return std::make_shared<C>(0, b, f, o);
  }
};
template <int M>
struct FpFamilyClasses<M, FpFamily::kElementA> {
  using Interface = IEllipticCurveEquation<M, TBigNum<M>>;
  using Serial = TFpBrEllipticCurveEquationW<M>;
  using Parallel = TFpBrEllipticCurveEquationWMx<M>;
  static constexpr const char* kSuffix = "_as_element_a";
  template <class C>
  static std::shared_ptr<C> Make(const BinaryCurveOracle& oracle, const TBigNum<M>& b,
                                 const IField<M, TBigNum<M>>* f, const IField<M, TBigNum<M>>* o) {
    TBigNum<M> a{};
    std::copy(oracle.aWords.begin(), oracle.aWords.end(), a.w);
    return std::make_shared<C>(a, b, f, o);
  }
};
template <int M>
struct FpFamilyClasses<M, FpFamily::kZeroA> {
  using Interface = IKoblitzCurveEquation<M, TBigNum<M>>;
  using Serial = TFpKoblitzCurveEquation<M>;
  using Parallel = TFpKoblitzCurveEquationMx<M>;
  static constexpr const char* kSuffix = "";
  template <class C>
  static std::shared_ptr<C> Make(const BinaryCurveOracle&, const TBigNum<M>& b, const IField<M, TBigNum<M>>* f,
                                 const IField<M, TBigNum<M>>* o) {
    return std::make_shared<C>(b.w[0], f, o);
  }
};

// The fields over the oracle's p and n (Barrett reduction).
template <int M>
struct FpFields {
  using Field = TFpField<M, TBarrettReducer<M, TBigNum<M>>>;
  std::unique_ptr<Field> field, orderField;
  TBigNum<M> b{};

  explicit FpFields(const BinaryCurveOracle& oracle) {
    TBigNum<M> p{}, n{};
    std::copy(oracle.polynomial.begin(), oracle.polynomial.end(), p.w);
    std::copy(oracle.orderWords.begin(), oracle.orderWords.end(), n.w);
    std::copy(oracle.bWords.begin(), oracle.bWords.end(), b.w);
    field = std::make_unique<Field>(p);
    orderField = std::make_unique<Field>(n);
  }
};

template <int M, FpFamily F>
FpCurveCase FpCurveCaseOf(int nid) {
  using Classes = FpFamilyClasses<M, F>;
  FpCurveCase out;
  out.m = M;
  out.nid = nid;
  out.family = F;
  out.name = std::string(OBJ_nid2sn(nid)) + "_m" + std::to_string(M) + Classes::kSuffix;
  out.make = [nid] {
    FpCurveUnderTest t;
    t.oracle = std::make_unique<BinaryCurveOracle>(M, nid, TBigNum<M>::kWords, TBigNum<M>::kWords);
    auto fields = std::make_shared<const FpFields<M>>(*t.oracle);
    const auto* f = fields->field.get();
    const auto* o = fields->orderField.get();
    using Serial = typename Classes::Serial;
    using Parallel = typename Classes::Parallel;
    auto serial = Classes::template Make<Serial>(*t.oracle, fields->b, f, o);
    auto parallel = Classes::template Make<Parallel>(*t.oracle, fields->b, f, o);
    auto two = Classes::template Make<TwoThreadsAlways<Parallel>>(*t.oracle, fields->b, f, o);
    using Interface = typename Classes::Interface;
    struct Keep {
      std::shared_ptr<const FpFields<M>> fields;
      std::shared_ptr<const void> serial, parallel, two;
    };
    auto keep = std::make_shared<const Keep>(Keep{fields, serial, parallel, two});
    t.serial = std::make_unique<FpCurveSlotsOf<M, Interface>>(keep, *serial);
    t.parallel = std::make_unique<FpCurveSlotsOf<M, Interface>>(keep, *parallel);
    t.twoThreads = std::make_unique<FpCurveSlotsOf<M, Interface>>(keep, *two);
    return t;
  };
  return out;
}

// Every case, smallest size first.
std::vector<FpCurveCase> FpCurveCases();
std::vector<FpCurveCase> FpCurveCasesSmall();
std::vector<FpCurveCase> FpCurveCases224();
std::vector<FpCurveCase> FpCurveCasesMedium();
std::vector<FpCurveCase> FpCurveCasesLarge();
std::string FpCurveCaseName(const ::testing::TestParamInfo<FpCurveCase>& info);
inline void PrintTo(const FpCurveCase& c, std::ostream* os) { *os << c.name; }

}  // namespace cryptolib::ec::test
