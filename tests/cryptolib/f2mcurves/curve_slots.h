// A binary curve class behind a virtual interface, so that the curve checks
// against OpenSSL are compiled once (test_curve_oracle.cpp) rather than once
// per curve.
//
// How to check a curve: the checks see `CurveSlots`, whose points are a few
// numbered registers, each holding an affine and a projective point; values
// go in and out as the oracle's words. `CurveSlotsOf<M>` is the thin adapter
// for IEllipticCurveEquation<M, TBigPoly<M>>, forwarding each slot through
// the shape both fields share (oracle/curve_slots_adapter.h).
// `CurveCaseOf<M, K, Nid>()` describes one curve and builds its serial and
// parallel classes behind the adapter; the cases are listed by size group
// in the curve_cases_*.cpp files, each its own translation unit. A new check
// is a TEST_P over F2mCurveCase.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cryptolib/f2mcurves/curve_cases.h"
#include "cryptolib/f2mcurves/oracle/curve_slots_adapter.h"

namespace cryptolib::ec::test {

template <int M>
class CurveSlotsOf final : public CurveSlotsAdapter<M, TBigPoly<M>, IEllipticCurveEquation<M, TBigPoly<M>>, true> {
  using Element = TBigPoly<M>;
  using Curve = IEllipticCurveEquation<M, Element>;
  using Base = CurveSlotsAdapter<M, Element, Curve, true>;
  using typename Base::Projective;
  using Generic = TF2mEllipticCurveEquationW<M>;

 public:
  // `keep` owns what the curve points to (field, order field); `generic` is
  // the curve as its generic serial class.
  CurveSlotsOf(std::shared_ptr<const void> keep, const Curve& curve, const Generic& generic)
      : Base(std::move(keep), curve), generic_(generic) {}

  void ToProjectiveScaled(int a, int p) override {
    const auto& field = *this->curve_.GetField();
    Element l;
    do {
      field.RandomRand(l);
    } while (Element::Words::IsZero(l));
    Projective& r = this->projective_[p];
    field.Mul(this->affine_[a].x, l, r.X);
    field.Sqr(l, r.Z);
    field.Mul(this->affine_[a].y, r.Z, r.Y);
    r.Z = l;
  }
  void MultiplyAffine(int p, const Words& k, int r) override {
    generic_.MultiplyAffine(this->affine_[p], Base::ScalarOf(k), this->affine_[r]);
  }

 private:
  const Generic& generic_;
};

// One curve under test: its oracle and our serial and parallel classes.
struct CurveUnderTest {
  std::unique_ptr<BinaryCurveOracle> oracle;
  std::unique_ptr<CurveSlots> serial, parallel;
};

struct F2mCurveCase {
  int m = 0;
  bool dstu = false;
  std::string name;
  std::function<CurveUnderTest()> make;
};

template <int M, int K, int Nid>
F2mCurveCase CurveCaseOf() {
  using Case = CurveCase<M, K, Nid>;
  F2mCurveCase out;
  out.m = M;
  out.dstu = Case::kDstu;
  out.name = CurveCaseNames::GetName<Case>(0);
  out.make = [] {
    CurveUnderTest t;
    t.oracle = std::make_unique<BinaryCurveOracle>(M, Nid, Case::W, Case::Scalar::kWords);
    auto classes = std::make_shared<const CurveClasses<Case>>(*t.oracle);
    const auto& serial = static_cast<const TF2mEllipticCurveEquationW<M>&>(*classes->serial);
    const auto& parallel = static_cast<const TF2mEllipticCurveEquationW<M>&>(*classes->parallel);
    t.serial = std::make_unique<CurveSlotsOf<M>>(classes, *classes->serial, serial);
    t.parallel = std::make_unique<CurveSlotsOf<M>>(classes, *classes->parallel, parallel);
    return t;
  };
  return out;
}

// Every curve case, smallest degree first.
std::vector<F2mCurveCase> F2mCurveCases();
std::string F2mCurveCaseName(const ::testing::TestParamInfo<F2mCurveCase>& info);
inline void PrintTo(const F2mCurveCase& c, std::ostream* os) { *os << c.name; }

}  // namespace cryptolib::ec::test
