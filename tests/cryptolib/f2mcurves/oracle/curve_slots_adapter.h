// The slots of CurveSlots forwarded to one curve class, each in one line:
// the shape both the binary curves' adapter (f2mcurves/curve_slots.h) and
// the prime curves' (ec/fp/fp_curve_slots.h) take. What differs between the
// fields stays with them: the random scaling of a projective point and the
// public multiplication.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "cryptolib/ec/public_point_encoding.h"
#include "cryptolib/f2mcurves/oracle/curve_slots_interface.h"

namespace cryptolib::ec::test {

// Element: the field's element type; SpareTopWord: its top word is room
// only, left out of the values read back.
template <int M, class Element, class Curve, bool SpareTopWord>
class CurveSlotsAdapter : public CurveSlots {
 protected:
  using Scalar = TBigNum<M>;
  using Affine = TAffineECPoint<M, Element>;
  using Projective = TPrjECPoint<M, Element>;
  // Words per element, the spare top word included where the type has one.
  static constexpr int W = Element::kWords;

  // `keep` owns the curve and what it points to.
  CurveSlotsAdapter(std::shared_ptr<const void> keep, const Curve& curve) : keep_(std::move(keep)), curve_(curve) {}

 public:
  void Set(int reg, const CurvePoint& p) override {
    // Starting from a fresh point drops whatever form an earlier SetForm or result left in the
    // register. The projective point of the same number is untouched.
    affine_[reg] = Affine();
    Load(p.x, affine_[reg].x);
    Load(p.y, affine_[reg].y);
  }
  CurvePoint Get(int reg) const override { return CurvePoint{Store(affine_[reg].x), Store(affine_[reg].y)}; }
  void SetForm(int reg, uint8_t form) override { affine_[reg].form = form; }
  uint32_t GetForm(int reg) const override { return affine_[reg].GetForm(); }
  // Affine and projective points are separate banks under the same numbers. A projective operation
  // sees a value put in by Set only after this conversion.
  void ToProjective(int a, int p) override { projective_[p] = Projective(affine_[a]); }
  void ToAffine(int p, int r) override { curve_.ToAffine(projective_[p], affine_[r]); }

  // Registers are passed by reference, so equal numbers for p and r run the curve class in place.
  // The checks of in-place forms rely on this, here and in the operations below.
  void Multiply(int p, const Words& k, int r) override { curve_.Multiply(affine_[p], ScalarOf(k), affine_[r]); }
  void MultiplyWord(int p, uint32_t k, int r) override { curve_.MultiplyWord(affine_[p], k, affine_[r]); }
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

  // The returned number is the curve's own result, which can be a prefix as well as a status, so
  // it is passed on unchanged. The element starts at zero.
  int32_t Compress(int p, Words& c, uint8_t prefixed) override {
    Element e{};
    const int32_t status = curve_.Compress(affine_[p], e, prefixed);
    c = Store(e);
    return status;
  }
  // The input is a local copy, so it never overlaps the output register; DecompressOwnX covers the
  // overlapping case.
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

 protected:
  // Takes exactly W words, with the spare top word copied like the others.
  static void Load(const Words& from, Element& to) {
    EXPECT_EQ(static_cast<size_t>(W), from.size());
    std::copy(from.begin(), from.end(), to.w);
  }
  static Words Store(const Element& e) {
    Words r(e.w, e.w + W);
    // Clearing the spare word keeps anything a curve class leaves there out of comparisons with
    // the oracle, whose words are padded with zeros.
    if constexpr (SpareTopWord) r.back() = 0;
    return r;
  }
  static Scalar ScalarOf(const Words& k) {
    Scalar s{};
    // Scalars have their own word count, which can differ from W.
    EXPECT_EQ(static_cast<size_t>(Scalar::kWords), k.size());
    std::copy(k.begin(), k.end(), s.w);
    return s;
  }

  // Declared before the registers, so it is destroyed after them. The curve reference below stays
  // valid only as long as this owner lives.
  std::shared_ptr<const void> keep_;
  const Curve& curve_;
  // Register numbers index both arrays directly and must lie between 0 and kRegisters - 1.
  Affine affine_[kRegisters];
  Projective projective_[kRegisters];
};

}  // namespace cryptolib::ec::test
