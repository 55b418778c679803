// The binary curves under test as our classes, each beside its OpenSSL
// oracle (oracle/binary_curve_oracle.h). CurveCase names one curve and the
// classes that serve it; CurveClasses builds them over the oracle's
// parameters; CurveWorld adds conversions of our points for the typed suites
// that drive one class family directly (groups, tables, secret scalars). The
// curve checks themselves are not templates: see curve_slots.h.
#pragma once

#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/ec/f2m/f2m_curve_variants.h"
#include "cryptolib/f2m/f2m_field.h"
#include "cryptolib/f2mcurves/oracle/binary_curve_oracle.h"
#include "cryptolib/rings/fp_field.h"
#include "cryptolib/rings/ring_instances.h"

namespace cryptolib::ec::test {

// A curve case: degree M, field kind K (0 DSTU 4145, 1 FIPS 186-3, 255 run
// time), and either an OpenSSL curve NID or 0 for the DSTU 4145 curve of
// degree M (then Dstu classes are used).
template <int M, int K, int Nid>
struct CurveCase {
  static constexpr int m = M;
  static constexpr int kKind = K;
  static constexpr bool kDstu = Nid == 0;
  static constexpr int kNid = Nid;
  using Element = TBigPoly<M>;
  using Scalar = TBigNum<M>;
  using Curve = IEllipticCurveEquation<M, Element>;
  using Affine = TAffineECPoint<M, Element>;
  using Projective = TPrjECPoint<M, Element>;
  using OrderField = TFpField<M, TBarrettReducer<M, TBigNum<M>>>;
  using Serial = std::conditional_t<kDstu, TUAF2mEllipticCurveEquationW<M>, TF2mEllipticCurveEquationW<M>>;
  using Parallel = std::conditional_t<kDstu, TUAF2mEllipticCurveEquationWMx<M>, TF2mEllipticCurveEquationWMx<M>>;
  static constexpr int W = Element::kWords;

  static std::string Name() {
    return (kDstu ? std::string("dstu") : std::string(OBJ_nid2sn(Nid))) + "_k" + std::to_string(K);
  }
};

// Test names of typed suites over curve cases: degree, then the case's name.
struct CurveCaseNames {
  template <class T>
  static std::string GetName(int) {
    return "m" + std::to_string(T::m) + "_" + T::Name();
  }
};

// The field, order field and serial and parallel curve classes of a case,
// over the oracle's parameters.
template <class Case>
struct CurveClasses {
  static constexpr int M = Case::m;
  using Element = typename Case::Element;
  using Scalar = typename Case::Scalar;

  std::shared_ptr<IField<M, Element>> field;
  std::unique_ptr<typename Case::OrderField> orderField;
  std::shared_ptr<typename Case::Curve> serial, parallel;
  Scalar n{};
  Element b{};

  explicit CurveClasses(const BinaryCurveOracle& oracle) {
    EXPECT_EQ(kOk, (CreateF2mField<M, Case::kKind>(oracle.polynomial.data(), field)));
    std::copy(oracle.orderWords.begin(), oracle.orderWords.end(), n.w);
    std::copy(oracle.bWords.begin(), oracle.bWords.end(), b.w);
    orderField = std::make_unique<typename Case::OrderField>(n);
    serial = std::make_shared<typename Case::Serial>(oracle.a, b, field.get(), orderField.get());
    parallel = std::make_shared<typename Case::Parallel>(oracle.a, b, field.get(), orderField.get());
  }

  // Our point <-> the oracle's words (the spare top word is not part of a
  // coordinate).
  static CurvePoint PointOf(const typename Case::Affine& p) {
    CurvePoint r{Words(p.x.w, p.x.w + Case::W), Words(p.y.w, p.y.w + Case::W)};
    r.x.back() = r.y.back() = 0;
    return r;
  }
  static typename Case::Affine AffineOf(const CurvePoint& p) {
    typename Case::Affine r;
    std::copy(p.x.begin(), p.x.end(), r.x.w);
    std::copy(p.y.begin(), p.y.end(), r.y.w);
    return r;
  }
  static Scalar ScalarOf(const Words& k) {
    Scalar s{};
    std::copy(k.begin(), k.end(), s.w);
    return s;
  }
  static Words WordsOf(const Scalar& k) { return Words(k.w, k.w + Scalar::kWords); }
};

// Everything built for one case, for the typed suites: the oracle, our
// classes, and the oracle's operations on our points.
template <class Case>
struct CurveWorld : BinaryCurveOracle, CurveClasses<Case> {
  using Classes = CurveClasses<Case>;
  using Affine = typename Case::Affine;
  using Scalar = typename Case::Scalar;

  typename Case::Affine g;

  CurveWorld()
      : BinaryCurveOracle(Case::m, Case::kNid, Case::W, Case::Scalar::kWords),
        Classes(static_cast<const BinaryCurveOracle&>(*this)),
        g(Classes::AffineOf(generator)) {}

  Affine FromOssl(const EC_POINT* p) const { return Classes::AffineOf(PointOf(p)); }
  OsslPoint ToOssl(const Affine& p) const { return OsslPointOf(Classes::PointOf(p)); }
  Affine OsslMul(const Scalar& k, const Affine& p) const {
    return Classes::AffineOf(Mul(Classes::WordsOf(k), Classes::PointOf(p)));
  }
  Affine OsslAdd(const Affine& p, const Affine& q) const {
    return Classes::AffineOf(Add(Classes::PointOf(p), Classes::PointOf(q)));
  }
  bool OsslOnCurve(const Affine& p) const { return OnCurve(Classes::PointOf(p)); }
  Scalar RandomScalar() const { return Classes::ScalarOf(RandomScalarWords()); }
  Scalar Word(uint32_t v) const { return Classes::ScalarOf(WordScalar(v)); }
  Scalar OrderPlus(int delta) const { return Classes::ScalarOf(OrderPlusWords(delta)); }
  Affine Negated(const Affine& p) const { return Classes::AffineOf(Negate(Classes::PointOf(p))); }
};

}  // namespace cryptolib::ec::test
