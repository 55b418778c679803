// The binary curves under test, each built twice: in our classes and as an
// OpenSSL EC_GROUP, with conversions between the two. Our octet forms are
// little-endian, OpenSSL's big-endian: every crossing goes through BIGNUMs
// filled from little-endian bytes.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/f2m/curves/f2m_curve_variants.h"
#include "cryptolib/f2m/f2m_field.h"
#include "cryptolib/rings/fp_field.h"
#include "cryptolib/rings/ring_instances.h"

namespace cryptolib::ec::test {

struct BnDeleter {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
struct GroupDeleter {
  void operator()(EC_GROUP* p) const { EC_GROUP_free(p); }
};
struct PointDeleter {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
struct CtxDeleter {
  void operator()(BN_CTX* p) const { BN_CTX_free(p); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
using OsslGroup = std::unique_ptr<EC_GROUP, GroupDeleter>;
using OsslPoint = std::unique_ptr<EC_POINT, PointDeleter>;
using Ctx = std::unique_ptr<BN_CTX, CtxDeleter>;

inline Bn HexBn(const std::string& hex) {
  BIGNUM* bn = nullptr;
  BN_hex2bn(&bn, hex.c_str());
  return Bn(bn);
}

// Little-endian words <-> BIGNUM.
inline Bn WordsToBn(const uint32_t* words, int count) {
  return Bn(BN_lebin2bn(reinterpret_cast<const unsigned char*>(words), 4 * count, nullptr));
}
inline void BnToWords(const BIGNUM* bn, uint32_t* words, int count) {
  ASSERT_LE(BN_num_bytes(bn), 4 * count);
  BN_bn2lebinpad(bn, reinterpret_cast<unsigned char*>(words), 4 * count);
}

// One DSTU 4145 curve from the standards file, by degree.
struct DstuRecord {
  std::vector<int> exponents;
  std::string a, b, n, gx, gy;
  uint32_t h = 0;
};

inline DstuRecord ReadDstuCurve(int m) {
  std::ifstream in(std::string(VY_STANDARDS_DIR) + "/dstu4145-curves.txt");
  std::string line, section = "[DSTU4145_CURVE_" + std::to_string(m) + "]";
  DstuRecord record;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') inside = (line == section);
    if (!inside || line.empty() || line[0] == '#') continue;
    const auto eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 3);
    if (key == "poly_exponents") {
      std::istringstream s(value);
      for (int e; s >> e;) record.exponents.push_back(e);
    } else if (key == "A") {
      record.a = value;
    } else if (key == "B") {
      record.b = value;
    } else if (key == "n") {
      record.n = value;
    } else if (key == "Gx") {
      record.gx = value;
    } else if (key == "Gy") {
      record.gy = value;
    } else if (key == "h") {
      record.h = static_cast<uint32_t>(std::stoul(value));
    }
  }
  return record;
}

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

// Everything built for one case. Shared by the tests of a suite.
template <class Case>
struct CurveWorld {
  using Element = typename Case::Element;
  using Scalar = typename Case::Scalar;
  using Affine = typename Case::Affine;
  using Curve = typename Case::Curve;
  static constexpr int M = Case::m;
  static constexpr int W = Case::W;

  Ctx ctx{BN_CTX_new()};
  OsslGroup group;
  Bn order, cofactor;
  std::shared_ptr<IField<M, Element>> field;
  std::unique_ptr<typename Case::OrderField> orderField;
  std::shared_ptr<Curve> serial, parallel;
  Affine g;
  Scalar n{};
  uint32_t a = 0, h = 0;
  Element b{};

  CurveWorld() {
    Bn p(BN_new()), bnA(BN_new()), bnB(BN_new());
    if (Case::kDstu) {
      const DstuRecord r = ReadDstuCurve(M);
      for (int e : r.exponents) BN_set_bit(p.get(), e);
      bnA = HexBn(r.a);
      bnB = HexBn(r.b);
      group.reset(EC_GROUP_new_curve_GF2m(p.get(), bnA.get(), bnB.get(), ctx.get()));
      OsslPoint gen(EC_POINT_new(group.get()));
      Bn gx = HexBn(r.gx), gy = HexBn(r.gy), bnN = HexBn(r.n), bnH(BN_new());
      BN_set_word(bnH.get(), r.h);
      EC_POINT_set_affine_coordinates(group.get(), gen.get(), gx.get(), gy.get(), ctx.get());
      EC_GROUP_set_generator(group.get(), gen.get(), bnN.get(), bnH.get());
    } else {
      group.reset(EC_GROUP_new_by_curve_name(Case::kNid));
      EC_GROUP_get_curve(group.get(), p.get(), bnA.get(), bnB.get(), ctx.get());
    }
    order.reset(BN_dup(EC_GROUP_get0_order(group.get())));
    cofactor.reset(BN_dup(EC_GROUP_get0_cofactor(group.get())));
    h = static_cast<uint32_t>(BN_get_word(cofactor.get()));
    a = static_cast<uint32_t>(BN_get_word(bnA.get()));

    std::vector<uint32_t> f(W, 0);
    BnToWords(p.get(), f.data(), W);
    EXPECT_EQ(kOk, (CreateF2mField<M, Case::kKind>(f.data(), field)));
    BnToWords(order.get(), n.w, Scalar::kWords);
    orderField = std::make_unique<typename Case::OrderField>(n);
    BnToWords(bnB.get(), b.w, W);
    serial = std::make_shared<typename Case::Serial>(a, b, field.get(), orderField.get());
    parallel = std::make_shared<typename Case::Parallel>(a, b, field.get(), orderField.get());
    g = FromOssl(EC_GROUP_get0_generator(group.get()));
  }

  Affine FromOssl(const EC_POINT* p) const {
    Affine r;
    if (EC_POINT_is_at_infinity(group.get(), p)) return r;
    Bn x(BN_new()), y(BN_new());
    EC_POINT_get_affine_coordinates(group.get(), p, x.get(), y.get(), ctx.get());
    BnToWords(x.get(), r.x.w, W);
    BnToWords(y.get(), r.y.w, W);
    return r;
  }
  OsslPoint ToOssl(const Affine& p) const {
    OsslPoint r(EC_POINT_new(group.get()));
    if (p.IsInfinity()) {
      EC_POINT_set_to_infinity(group.get(), r.get());
    } else {
      Bn x = WordsToBn(p.x.w, W - 1), y = WordsToBn(p.y.w, W - 1);
      EC_POINT_set_affine_coordinates(group.get(), r.get(), x.get(), y.get(), ctx.get());
    }
    return r;
  }
  Affine OsslMul(const Scalar& k, const Affine& p) const {
    OsslPoint q = ToOssl(p), r(EC_POINT_new(group.get()));
    Bn bk = WordsToBn(k.w, Scalar::kWords);
    EC_POINT_mul(group.get(), r.get(), nullptr, q.get(), bk.get(), ctx.get());
    return FromOssl(r.get());
  }
  Affine OsslAdd(const Affine& p, const Affine& q) const {
    OsslPoint a1 = ToOssl(p), a2 = ToOssl(q), r(EC_POINT_new(group.get()));
    EC_POINT_add(group.get(), r.get(), a1.get(), a2.get(), ctx.get());
    return FromOssl(r.get());
  }
  bool OsslOnCurve(const Affine& p) const {
    OsslPoint q = ToOssl(p);
    return EC_POINT_is_on_curve(group.get(), q.get(), ctx.get()) == 1;
  }
  // A random scalar below the order.
  Scalar RandomScalar() const {
    Bn k(BN_new());
    BN_rand_range(k.get(), order.get());
    Scalar s{};
    BnToWords(k.get(), s.w, Scalar::kWords);
    return s;
  }
  Scalar Word(uint32_t v) const {
    Scalar s{};
    s.w[0] = v;
    return s;
  }
  // n + delta for a small signed delta.
  Scalar OrderPlus(int delta) const {
    Bn k(BN_dup(order.get()));
    if (delta >= 0) {
      BN_add_word(k.get(), static_cast<BN_ULONG>(delta));
    } else {
      BN_sub_word(k.get(), static_cast<BN_ULONG>(-delta));
    }
    Scalar s{};
    BnToWords(k.get(), s.w, Scalar::kWords);
    return s;
  }
  Affine Negated(const Affine& p) const {
    Affine r(p);
    serial->NegateAffine(r);
    return r;
  }
};

}  // namespace cryptolib::ec::test
