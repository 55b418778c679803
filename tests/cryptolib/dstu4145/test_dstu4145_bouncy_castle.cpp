// DSTU 4145 signatures against Bouncy Castle's DSTU4145Signer, both ways, on
// the ten standard curves and on the FIPS 186-3 curves B-233 and K-233 taken
// as explicit DSTU 4145 values (their field polynomial x^233 + x^74 + 1 is
// not the DSTU 4145 one): ours verified by Bouncy Castle (and a changed hash
// refused), Bouncy Castle's verified by ours.
//
// The standard curves mapped into the fields of their reciprocal polynomials
// are checked with OpenSSL's GF(2^m) curve arithmetic instead: Bouncy Castle
// 1.72 computes wrongly in fields whose polynomial has terms close to x^m (it
// finds the curve's own points off the curve there). Random keys and hashes
// come from the run's seed.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <functional>
#include <sstream>

#include "cryptolib/f2m/f2m_field.h"
#include "tests/cryptolib/dstu4145/dstu4145_test_util.h"
#include "tests/support/oracle.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {
namespace {

struct Row {
  std::string line;
  std::function<void(const std::string&)> check;
};

// "m k1 k2 k3 A B n h Px Py" of a parameter object.
template <int m>
std::string CurveFields(const TDSTU4145SystemParamsBase<m>& params) {
  constexpr int ew = TBigPoly<m>::kWords;
  std::vector<int> k;
  for (int i = 1; i < m; ++i)
    if ((params.GetModulus()->w[i / 32] >> (i % 32)) & 1u) k.push_back(i);
  while (k.size() < 3) k.push_back(0);
  if (k[1] != 0 && k[2] == 0) std::swap(k[1], k[2]);  // never: trinomials have one term
  std::ostringstream out;
  out << m << ' ' << k[0] << ' ' << k[1] << ' ' << k[2] << ' ' << params.GetA() << ' '
      << vytest::WordsToHex(params.GetB()->w, ew) << ' ' << vytest::WordsToHex(params.GetOrder()->w, TBigNum<m>::kWords) << ' '
      << std::hex << params.GetCofactor() << ' ' << vytest::WordsToHex(params.GetBasePoint()->x.w, ew) << ' '
      << vytest::WordsToHex(params.GetBasePoint()->y.w, ew);
  return out.str();
}

// A new key pair of the signer and its signature of a random 32-byte hash.
template <int m>
struct Sample {
  std::shared_ptr<IDSPublicKey> pub;
  Bytes hash = Bytes(32);
  std::shared_ptr<ISignature> sig;

  const TAffineECPoint<m, TBigPoly<m>>& Q() const { return dynamic_cast<TDSTU4145Verifier<m>&>(*pub).GetPoint(); }
  const TECSignature<m>& RS() const { return dynamic_cast<TECSignature<m>&>(*sig); }
};

template <int m>
void MakeSample(IDSPrivateKey* signer, Sample<m>& sample) {
  ASSERT_EQ(kOk, signer->GenerateKeyPair());
  IDSPublicKey* rawPub = nullptr;
  ASSERT_EQ(kOk, signer->GetPublicKey(&rawPub));
  sample.pub.reset(rawPub, KeyReleaser());
  for (auto& b : sample.hash) b = static_cast<uint8_t>(vytest::NextRandom());
  ISignature* rawSig = nullptr;
  ASSERT_EQ(kOk, signer->CreateSignature(&rawSig));
  sample.sig.reset(rawSig, KeyReleaser());
  ASSERT_EQ(kOk, signer->PreSign(nullptr));
  ASSERT_EQ(kOk, signer->Sign(sample.hash.data(), 32, rawSig));
}

// The rows of one signer: Bouncy Castle verifies our signature and refuses
// it for another hash; it signs, and we verify its signature.
template <int m>
void AddRows(IDSPrivateKey* signer, std::vector<Row>& rows) {
  constexpr uint32_t L = (m + 7) / 8;
  const auto& params = ParamsOf<m>(signer);
  Sample<m> sample;
  MakeSample<m>(signer, sample);
  if (::testing::Test::HasFatalFailure()) return;
  const auto pub = sample.pub;
  const auto& q = sample.Q();
  const auto& rs = sample.RS();
  const Bytes& hash = sample.hash;
  Bytes d(L);
  uint32_t length = L;
  ASSERT_EQ(kOk, signer->GetPrivateKey(d.data(), &length, 0));
  constexpr int nw = TBigNum<m>::kWords, ew = TBigPoly<m>::kWords;
  const std::string curve = CurveFields<m>(params);
  const std::string publicKey = vytest::WordsToHex(q.x.w, ew) + ' ' + vytest::WordsToHex(q.y.w, ew);
  const std::string r = vytest::WordsToHex(rs.r.w, nw), s = vytest::WordsToHex(rs.s.w, nw);
  Bytes otherHash = hash;
  otherHash[3] ^= 0x10;
  const std::string trace = "m = " + std::to_string(m) + ", curve " + curve;
  rows.push_back({"dstu-verify " + curve + ' ' + publicKey + ' ' + vytest::BcField(hash) + ' ' + r + ' ' + s,
                  [trace](const std::string& a) { EXPECT_EQ("01", a) << "ours refused, " << trace; }});
  rows.push_back({"dstu-verify " + curve + ' ' + publicKey + ' ' + vytest::BcField(otherHash) + ' ' + r + ' ' + s,
                  [trace](const std::string& a) { EXPECT_EQ("00", a) << "another hash taken, " << trace; }});
  std::string dHex;
  {
    TBigNum<m> dn;
    TBigNum<m>::FromBytes(dn.w, d.data(), L);
    dHex = vytest::WordsToHex(dn.w, nw);
  }
  rows.push_back({"dstu-sign " + curve + ' ' + dHex + ' ' + vytest::BcField(hash),
                  [pub, hash, trace](const std::string& a) {
                    std::istringstream in(a);
                    std::string rHex, sHex;
                    in >> rHex >> sHex;
                    ASSERT_FALSE(sHex.empty()) << a << ", " << trace;
                    std::unique_ptr<TECSignature<m>> theirs(new TECSignature<m>);
                    const Bytes rb = LeBytes(rHex, L), sb = LeBytes(sHex, L);
                    ASSERT_EQ(kOk, theirs->SetEncoded(Concat({rb, sb}).data(), 2 * L, 0, 0));
                    EXPECT_EQ(kOk, pub->Verify(hash.data(), 32, theirs.get())) << "theirs refused, " << trace;
                  }});
}

template <int m>
void AddStandardCurve(IRNG& rng, std::vector<Row>& rows) {
  IDSPrivateKey* raw = nullptr;
  ASSERT_EQ(kOk, CreateSignature(0x04110020, &rng, m, 0, 0, &raw)) << m;
  Signer signer(raw);
  AddRows<m>(signer.get(), rows);
}

// The standard curve of degree m mapped into GF(2)[t]/g(t), g the reciprocal
// of the standard f (irreducible as f is): t goes to 1/t, so a(t) becomes
// a(1/t) evaluated in the new field. A, n and h stay.
template <int m>
TDSTU4145Domain<m> ReciprocalDomain() {
  using Element = TBigPoly<m>;
  using Words = typename Element::Words;
  TDSTU4145Domain<m> d = StandardDomain<m>(), r = d;
  Words::Clear(r.f.w);
  for (int i = 0; i <= m; ++i)
    if (Words::TestBit(d.f.w, i)) r.f.w[(m - i) / 32] |= 1u << ((m - i) % 32);
  std::shared_ptr<IField<m, Element>> field;
  EXPECT_EQ(kOk, (CreateF2mField<m, 255>(r.f.w, field)));
  Element t{}, inverse{};
  t.w[0] = 2;
  field->Inverse(t, inverse);
  auto map = [&](const Element& a, Element& out) {
    Element acc{};
    for (int i = m - 1; i >= 0; --i) {
      field->Mul(acc, inverse, acc);
      if (Words::TestBit(a.w, i)) acc.w[0] ^= 1u;
    }
    Words::Clear(out.w);
    Words::Copy(out.w, acc.w);
  };
  map(d.b, r.b);
  map(d.p.x, r.p.x);
  map(d.p.y, r.p.y);
  return r;
}

struct OsslFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
using OBn = std::unique_ptr<BIGNUM, OsslFree>;

OBn BnOfWords(const uint32_t* w, int count) {
  Bytes le(4 * count);
  for (int i = 0; i < 4 * count; ++i) le[i] = static_cast<uint8_t>(w[i / 4] >> (8 * (i % 4)));
  return OBn(BN_lebin2bn(le.data(), static_cast<int>(le.size()), nullptr));
}

// OpenSSL's check of one of our signatures: Q on the curve and of order n,
// R = s P + r Q, r = the bitlen(n) - 1 low bits of h x(R) (h the hash's m
// low bits, 1 for 0).
template <int m>
void CheckWithOpenssl(IDSPrivateKey* signer) {
  constexpr int ew = TBigPoly<m>::kWords, nw = TBigNum<m>::kWords;
  constexpr uint32_t L = (m + 7) / 8;
  const auto& params = ParamsOf<m>(signer);
  Sample<m> sample;
  MakeSample<m>(signer, sample);
  if (::testing::Test::HasFatalFailure()) return;
  const auto& q = sample.Q();
  const auto& rs = sample.RS();
  const Bytes& hash = sample.hash;

  std::unique_ptr<BN_CTX, OsslFree> ctx(BN_CTX_new());
  OBn f = BnOfWords(params.GetModulus()->w, ew), b = BnOfWords(params.GetB()->w, ew);
  OBn a(BN_new()), n = BnOfWords(params.GetOrder()->w, nw), h(BN_new());
  BN_set_word(a.get(), static_cast<BN_ULONG>(params.GetA()));
  BN_set_word(h.get(), params.GetCofactor());
  std::unique_ptr<EC_GROUP, OsslFree> group(EC_GROUP_new_curve_GF2m(f.get(), a.get(), b.get(), ctx.get()));
  ASSERT_NE(nullptr, group);
  std::unique_ptr<EC_POINT, OsslFree> g(EC_POINT_new(group.get())), qp(EC_POINT_new(group.get())),
      r(EC_POINT_new(group.get()));
  OBn gx = BnOfWords(params.GetBasePoint()->x.w, ew), gy = BnOfWords(params.GetBasePoint()->y.w, ew);
  OBn qx = BnOfWords(q.x.w, ew), qy = BnOfWords(q.y.w, ew);
  ASSERT_EQ(1, EC_POINT_set_affine_coordinates(group.get(), g.get(), gx.get(), gy.get(), ctx.get()));
  ASSERT_EQ(1, EC_GROUP_set_generator(group.get(), g.get(), n.get(), h.get()));
  ASSERT_EQ(1, EC_POINT_set_affine_coordinates(group.get(), qp.get(), qx.get(), qy.get(), ctx.get()));
  EXPECT_EQ(1, EC_POINT_is_on_curve(group.get(), qp.get(), ctx.get()));
  ASSERT_EQ(1, EC_POINT_mul(group.get(), r.get(), nullptr, qp.get(), n.get(), ctx.get()));
  EXPECT_EQ(1, EC_POINT_is_at_infinity(group.get(), r.get())) << "n Q is not the point at infinity";
  OBn sBn = BnOfWords(rs.s.w, nw), rBn = BnOfWords(rs.r.w, nw), x(BN_new()), y(BN_new());
  ASSERT_EQ(1, EC_POINT_mul(group.get(), r.get(), sBn.get(), qp.get(), rBn.get(), ctx.get()));
  ASSERT_EQ(1, EC_POINT_get_affine_coordinates(group.get(), r.get(), x.get(), y.get(), ctx.get()));
  OBn e(BN_lebin2bn(hash.data(), static_cast<int>(std::min<uint32_t>(L, 32)), nullptr));
  BN_mask_bits(e.get(), m);
  if (BN_is_zero(e.get())) BN_one(e.get());
  ASSERT_EQ(1, BN_GF2m_mod_mul(y.get(), e.get(), x.get(), f.get(), ctx.get()));
  BN_mask_bits(y.get(), BN_num_bits(n.get()) - 1);
  EXPECT_EQ(0, BN_cmp(y.get(), rBn.get())) << "m = " << m << ": r differs from OpenSSL's";
}

template <int m>
void CheckReciprocalCurve(IRNG& rng) {
  CommonParams common(CommonParamsOf<m>(ReciprocalDomain<m>()));
  ASSERT_NE(nullptr, common);
  IDSPrivateKey* raw = nullptr;
  // Family 17 with a polynomial other than the standard one reduces by it.
  ASSERT_EQ(kOk, CreateSignatureFromCommon(0x04110020, &rng, common.get(), &raw)) << m;
  Signer signer(raw);
  EXPECT_EQ(255, ParamsOf<m>(signer.get()).GetPolynomialKind());
  CheckWithOpenssl<m>(signer.get());
}

// A FIPS 186-3 curve over GF(2^233) from OpenSSL's table, as explicit DSTU
// 4145 values of family 17: its polynomial is not the standard one of m.
TDSTU4145Domain<233> FipsDomain233(int nid) {
  constexpr int ew = TBigPoly<233>::kWords, nw = TBigNum<233>::kWords;
  TDSTU4145Domain<233> d;
  std::unique_ptr<EC_GROUP, OsslFree> group(EC_GROUP_new_by_curve_name(nid));
  std::unique_ptr<BN_CTX, OsslFree> ctx(BN_CTX_new());
  OBn p(BN_new()), a(BN_new()), b(BN_new()), x(BN_new()), y(BN_new()), h(BN_new());
  EXPECT_EQ(1, EC_GROUP_get_curve(group.get(), p.get(), a.get(), b.get(), ctx.get()));
  EXPECT_EQ(1, EC_POINT_get_affine_coordinates(group.get(), EC_GROUP_get0_generator(group.get()), x.get(), y.get(),
                                               ctx.get()));
  EXPECT_EQ(1, EC_GROUP_get_cofactor(group.get(), h.get(), ctx.get()));
  auto words = [](const BIGNUM* bn, uint32_t* w, int count) {
    Bytes le(4 * count);
    BN_bn2lebinpad(bn, le.data(), static_cast<int>(le.size()));
    LoadLittleEndian(w, count, le.data(), static_cast<uint32_t>(le.size()));
  };
  words(p.get(), d.f.w, ew);
  words(b.get(), d.b.w, ew);
  words(EC_GROUP_get0_order(group.get()), d.n.w, nw);
  words(x.get(), d.p.x.w, ew);
  words(y.get(), d.p.y.w, ew);
  d.p.SetUncompressed();
  d.a = static_cast<uint32_t>(BN_get_word(a.get()));
  d.h = static_cast<uint32_t>(BN_get_word(h.get()));
  return d;
}

void AddFipsCurve(int nid, IRNG& rng, std::vector<Row>& rows) {
  CommonParams common(CommonParamsOf<233>(FipsDomain233(nid)));
  ASSERT_NE(nullptr, common);
  IDSPrivateKey* raw = nullptr;
  ASSERT_EQ(kOk, CreateSignatureFromCommon(0x04110020, &rng, common.get(), &raw)) << nid;
  Signer signer(raw);
  EXPECT_EQ(255, ParamsOf<233>(signer.get()).GetPolynomialKind());
  AddRows<233>(signer.get(), rows);
}

TEST(Dstu4145BouncyCastleTest, SignaturesAgreeBothWaysOnEveryCurve) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  SeededRng rng;
  std::vector<Row> rows;
#define VY_ADD_CURVE(M) AddStandardCurve<M>(rng, rows);
  VY_DSTU4145_SIZES(VY_ADD_CURVE)
#undef VY_ADD_CURVE
  AddFipsCurve(NID_sect233r1, rng, rows);
  AddFipsCurve(NID_sect233k1, rng, rows);
  std::vector<std::string> lines;
  for (const auto& row : rows) lines.push_back(row.line);
  const auto answers = vytest::RunBouncyCastleLines(lines);
  ASSERT_EQ(rows.size(), answers.size()) << "the Bouncy Castle helper did not answer";
  for (size_t i = 0; i < rows.size(); ++i) rows[i].check(answers[i]);
}

TEST(Dstu4145BouncyCastleTest, CurvesOverOtherPolynomialsAgreeWithOpenssl) {
  SeededRng rng;
  CheckReciprocalCurve<163>(rng);  // a pentanomial
  CheckReciprocalCurve<167>(rng);  // a trinomial
  CheckReciprocalCurve<431>(rng);
}

}  // namespace
}  // namespace cryptolib::test
