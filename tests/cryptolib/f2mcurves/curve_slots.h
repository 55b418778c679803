// A binary curve class behind a virtual interface, so that the curve checks
// against OpenSSL are compiled once (test_curve_oracle.cpp) rather than once
// per curve.
//
// How to check a curve: the checks see `CurveSlots`, whose points are a few
// numbered registers, each holding an affine and a projective point; values
// go in and out as the oracle's words. `CurveSlotsOf<M>` is the thin adapter
// for IEllipticCurveEquation<M, TBigPoly<M>>, forwarding each slot in one
// line. `CurveCaseOf<M, K, Nid>()` describes one curve and builds its serial
// and parallel classes behind the adapter; the cases are listed by size group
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

#include "cryptolib/ec/public_point_encoding.h"
#include "cryptolib/f2mcurves/curve_cases.h"
#include "cryptolib/f2mcurves/oracle/curve_slots_interface.h"

namespace cryptolib::ec::test {

template <int M>
class CurveSlotsOf final : public CurveSlots {
  using Element = TBigPoly<M>;
  using Scalar = TBigNum<M>;
  using Curve = IEllipticCurveEquation<M, Element>;
  using Affine = TAffineECPoint<M, Element>;
  using Projective = TPrjECPoint<M, Element>;
  using Generic = TF2mEllipticCurveEquationW<M>;
  static constexpr int W = Element::kWords;

 public:
  // `keep` owns what the curve points to (field, order field); `generic` is
  // the curve as its generic serial class.
  CurveSlotsOf(std::shared_ptr<const void> keep, const Curve& curve, const Generic& generic)
      : keep_(std::move(keep)), curve_(curve), generic_(generic) {}

  void Set(int reg, const CurvePoint& p) override {
    affine_[reg] = Affine();
    Load(p.x, affine_[reg].x);
    Load(p.y, affine_[reg].y);
  }
  CurvePoint Get(int reg) const override {
    CurvePoint r{Store(affine_[reg].x), Store(affine_[reg].y)};
    return r;
  }
  void SetForm(int reg, uint8_t form) override { affine_[reg].form = form; }
  uint32_t GetForm(int reg) const override { return affine_[reg].GetForm(); }
  void ToProjective(int a, int p) override { projective_[p] = Projective(affine_[a]); }
  void ToProjectiveScaled(int a, int p) override {
    const auto& field = *curve_.GetField();
    Element l;
    do {
      field.RandomRand(l);
    } while (Element::Words::IsZero(l));
    Projective& r = projective_[p];
    field.Mul(affine_[a].x, l, r.X);
    field.Sqr(l, r.Z);
    field.Mul(affine_[a].y, r.Z, r.Y);
    r.Z = l;
  }
  void ToAffine(int p, int r) override { curve_.ToAffine(projective_[p], affine_[r]); }

  void Multiply(int p, const Words& k, int r) override { curve_.Multiply(affine_[p], ScalarOf(k), affine_[r]); }
  void MultiplyWord(int p, uint32_t k, int r) override { curve_.MultiplyWord(affine_[p], k, affine_[r]); }
  void MultiplyAffine(int p, const Words& k, int r) override {
    generic_.MultiplyAffine(affine_[p], ScalarOf(k), affine_[r]);
  }
  void AddAffine(int p, int q, int r) override { curve_.AddAffine(affine_[p], affine_[q], affine_[r]); }
  void SubtractAffine(int p, int q, int r) override { curve_.SubtractAffine(affine_[p], affine_[q], affine_[r]); }
  void DoubleAffine(int p, int r) override { curve_.DoubleAffine(affine_[p], affine_[r]); }
  void NegateAffine(int p) override { curve_.NegateAffine(affine_[p]); }
  int32_t CheckOnCurveAffine(int p) override { return curve_.CheckOnCurveAffine(affine_[p]); }
  void Add(int p, int q, int r) override { curve_.Add(projective_[p], projective_[q], projective_[r]); }
  void AddMixed(int p, int q, int r) override { curve_.AddMixed(projective_[p], affine_[q], projective_[r]); }
  void AddNormalized(int p, int q, int r) override {
    curve_.AddNormalized(projective_[p], projective_[q], projective_[r]);
  }
  void Double(int p, int r) override { curve_.Double(projective_[p], projective_[r]); }
  void Negate(int p) override { curve_.Negate(projective_[p]); }
  int32_t CheckOnCurve(int p) override { return curve_.CheckOnCurve(projective_[p]); }

  int32_t Compress(int p, Words& c, uint8_t prefixed) override {
    Element e{};
    const int32_t status = curve_.Compress(affine_[p], e, prefixed);
    c = Store(e);
    return status;
  }
  int32_t Decompress(const Words& c, int r, int32_t form) override {
    Element e{};
    Load(c, e);
    return curve_.Decompress(e, affine_[r], form);
  }
  int32_t DecompressOwnX(int r, int32_t form) override { return curve_.Decompress(affine_[r].x, affine_[r], form); }
  Words ScalarFromX(int p) override {
    Element r{};
    curve_.ScalarFromX(affine_[p], r);
    return Store(r);
  }
  int32_t Encode(int p, uint8_t* data, uint32_t* length, uint32_t format) override {
    return cryptolib::EncodePublicPoint(affine_[p], data, length, curve_, format);
  }

 private:
  static void Load(const Words& from, Element& to) {
    EXPECT_EQ(static_cast<size_t>(W), from.size());
    std::copy(from.begin(), from.end(), to.w);
  }
  // The spare top word is not part of a value.
  static Words Store(const Element& e) {
    Words r(e.w, e.w + W);
    r.back() = 0;
    return r;
  }
  static Scalar ScalarOf(const Words& k) {
    Scalar s{};
    EXPECT_EQ(static_cast<size_t>(Scalar::kWords), k.size());
    std::copy(k.begin(), k.end(), s.w);
    return s;
  }

  std::shared_ptr<const void> keep_;
  const Curve& curve_;
  const Generic& generic_;
  Affine affine_[kRegisters];
  Projective projective_[kRegisters];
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
