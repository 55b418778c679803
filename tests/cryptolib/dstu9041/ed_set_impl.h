// The adapter of IEdSet over the library's classes of one set (N, c).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "cryptolib/dstu9041/dstu9041_instances.h"
#include "tests/cryptolib/dstu9041/ed_set.h"
#include "tests/support/hex.h"

namespace cryptolib::test {

// Adapts the library's classes for one size Nb and constant Cv to the hex interface of IEdSet. An
// operation turns its hex operands into words, runs on the field, curve or group held by the
// parameter object, and writes the result back as affine hex. The projective operations, Negate
// aside, first give one operand a Z other than 1 through Scale, and Out divides it away again with
// ToAffine. The state they share is params_: Build replaces it and GenerateBasePoint changes it,
// so neither may run while another thread uses the adapter.
template <int Nb, uint32_t Cv>
class EdSet final : public IEdSet {
  using T = TBigNum<Nb>;
  using Params = TDSTU9041FpSystemParams<Nb, T, TGMersenneReducer<Nb, 1, Cv>, TBarrettReducer<Nb, T>>;
  using Affine = TDSTU9041AffineEdCFpPoint<Nb, T>;
  using Projective = TDSTU9041PrjEdCFpPoint<Nb, T>;
  // The words of a single-width number. Reduce alone reads kDoubleWords, since its input may be
  // twice as wide.
  static constexpr int W = T::kWords;

 public:
  // Starts with the (0, 0) choice of group, so the constants, curve operations and group calls
  // work before any Build.
  explicit EdSet(int set) : set_(set), params_(new Params(set, 0, 0)) {}

  int Set() const override { return set_; }
  uint32_t Bits() const override { return Nb; }
  uint32_t C() const override { return Cv; }
  uint32_t D() const override { return params_->GetD(); }
  std::string P() const override { return vytest::WordsToHex(params_->GetPrime()->w, W); }
  std::string N() const override { return vytest::WordsToHex(params_->GetOrder()->w, W); }
  EdPoint G() const override { return Out(*params_->GetBasePoint()); }

  std::string Reduce(const std::string& x) const override {
    T wide, r;
    EXPECT_TRUE(vytest::HexToWords(x, wide.w, T::kDoubleWords)) << x;
    params_->GetField()->Reduce(wide, r);
    return vytest::WordsToHex(r.w, W);
  }

  EdPoint Add(const EdPoint& p, const EdPoint& q) const override {
    Projective a(In(p)), b(In(q)), r;
    // Just p is rescaled here; q keeps the Z it got from its affine form, so the two operands
    // enter with different Z values.
    Scale(a);
    curve().Add(a, b, r);
    return Out(r);
  }
  EdPoint AddMixed(const EdPoint& p, const EdPoint& q) const override {
    Projective a(In(p)), r;
    Scale(a);
    curve().AddMixed(a, In(q), r);
    return Out(r);
  }
  EdPoint AddNormalized(const EdPoint& p, const EdPoint& q) const override {
    Projective a(In(p)), b(In(q)), r;
    Scale(a);
    curve().AddNormalized(a, b, r);
    return Out(r);
  }
  EdPoint AddAffine(const EdPoint& p, const EdPoint& q) const override {
    Affine r;
    curve().AddAffine(In(p), In(q), r);
    return Out(r);
  }
  EdPoint Subtract(const EdPoint& p, const EdPoint& q) const override {
    Projective a(In(p)), b(In(q)), r;
    // The subtrahend is the rescaled operand, where the additions rescale the first one.
    Scale(b);
    curve().Subtract(a, b, r);
    return Out(r);
  }
  EdPoint SubtractAffine(const EdPoint& p, const EdPoint& q) const override {
    Affine r;
    curve().SubtractAffine(In(p), In(q), r);
    return Out(r);
  }
  EdPoint Double(const EdPoint& p) const override {
    Projective a(In(p));
    Scale(a);
    // The result overwrites the operand, so this also covers doubling in place.
    curve().Double(a, a);
    return Out(a);
  }
  EdPoint DoubleAffine(const EdPoint& p) const override {
    Affine r;
    curve().DoubleAffine(In(p), r);
    return Out(r);
  }
  EdPoint Negate(const EdPoint& p) const override {
    Projective a(In(p));
    curve().Negate(a);
    return Out(a);
  }
  EdPoint NegateAffine(const EdPoint& p) const override {
    Affine a = In(p);
    curve().NegateAffine(a);
    return Out(a);
  }
  EdPoint Multiply(const EdPoint& p, const std::string& k) const override {
    Affine r;
    curve().Multiply(In(p), Scalar(k), r);
    return Out(r);
  }
  EdPoint MultiplyPublic(const EdPoint& p, const std::string& k) const override {
    Affine r;
    curve().MultiplyPublic(In(p), Scalar(k), r);
    return Out(r);
  }
  EdPoint MultiplyWord(const EdPoint& p, uint32_t k) const override {
    Affine r;
    curve().MultiplyWord(In(p), k, r);
    return Out(r);
  }
  std::pair<std::string, int32_t> Compress(const EdPoint& p, uint8_t flag) const override {
    T out;
    const int32_t form = curve().Compress(In(p), out, flag);
    return {vytest::WordsToHex(out.w, W), form};
  }
  int32_t Decompress(const std::string& value, int32_t flag, EdPoint& r) const override {
    Affine a;
    const int32_t status = curve().Decompress(Scalar(value), a, flag);
    // r is written whatever the status, so a caller must look at the status before using the
    // point.
    r = Out(a);
    return status;
  }
  int32_t IsOnCurveAffine(const EdPoint& p) const override { return curve().IsOnCurveAffine(In(p)); }
  int32_t RandomPoint(IRNG& rng, EdPoint& r) const override {
    Affine a;
    const int32_t status = curve().RandomPoint(rng, a);
    r = Out(a);
    return status;
  }

  bool Build(uint8_t precompute, int32_t backEnd) override {
    // The new object is built before the old one is destroyed. When it refuses the pair it still
    // stays in params_, so after false the group must not be used until another Build succeeds.
    params_.reset(new Params(set_, precompute, backEnd));
    return params_->IsUsable();
  }
  EdPoint MultiplyBase(const std::string& k) const override {
    Affine r;
    params_->GetGroup()->MultiplyBase(Scalar(k), r);
    return Out(r);
  }
  bool HasOrder(const EdPoint& p) const override { return params_->GetGroup()->HasOrder(In(p)); }
  EdPoint MultiplyAdd(const std::string& k, const EdPoint& p, const std::string& l, const EdPoint& q) const override {
    Affine r;
    params_->GetGroup()->MultiplyAdd(Scalar(k), In(p), Scalar(l), In(q), r);
    return Out(r);
  }
  int32_t GenerateBasePoint(IRNG& rng, EdPoint& base) override {
    const int32_t status = params_->GenerateBasePoint(rng);
    Affine b;
    // The copy is made on failure too: the caller then sees the base point the parameter object
    // still holds.
    params_->CopyBasePoint(b);
    base = Out(b);
    return status;
  }
  // Reads the group's own base point, which may differ from the parameter object's after
  // GenerateBasePoint.
  EdPoint GroupBasePoint() const override { return Out(*params_->GetGroup()->GetBasePoint()); }

 private:
  const IFpDSTU9041EdwardsCurveEquation<Nb, T>& curve() const { return *params_->GetCurveEquation(); }
  static T Scalar(const std::string& hex) {
    T k;
    // A string that does not convert marks the running test as failed, but the call still returns.
    // Decompress also uses this for its compressed value.
    EXPECT_TRUE(vytest::HexToWords(hex, k.w, W)) << hex;
    return k;
  }
  static Affine In(const EdPoint& p) {
    Affine a;
    vytest::HexToWords(p.x, a.x.w, W);
    vytest::HexToWords(p.y, a.y.w, W);
    return a;
  }
  static EdPoint Out(const Affine& a) { return {vytest::WordsToHex(a.x.w, W), vytest::WordsToHex(a.y.w, W)}; }
  // Not static, unlike the affine form: ToAffine needs the curve's field to divide by Z.
  EdPoint Out(const Projective& p) const {
    Affine a;
    curve().ToAffine(p, a);
    return Out(a);
  }
  // (3X : 3Y : 3Z): the projective operations must not rely on Z = 1.
  void Scale(Projective& p) const {
    const auto& f = *params_->GetField();
    // The same factor on all three coordinates leaves X/Z and Y/Z unchanged: (x : y : 1) becomes
    // (3x : 3y : 3), which is still (x, y).
    f.MulWord(p.X, 3, p.X);
    f.MulWord(p.Y, 3, p.Y);
    f.MulWord(p.Z, 3, p.Z);
  }

  int set_;
  std::unique_ptr<Params> params_;
};

}  // namespace cryptolib::test
