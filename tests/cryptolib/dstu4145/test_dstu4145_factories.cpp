// The DSTU 4145 signers by algorithm code through the library's dispatchers,
// and the explicit values they refuse before building anything.
#include <gtest/gtest.h>

#include "tests/cryptolib/dstu4145/dstu4145_test_util.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {
namespace {

// Drives the two creation functions, one taking a code and a size, the other a code and explicit
// values, and checks the status and what is left in the out pointer. The test of explicit values
// alters one item of the standard set per case and expects the same status under both family
// codes. kUntouched is a marker that is not meant to be dereferenced: out starts with it, so a
// test can tell an output left alone from one set to null.
IDSPrivateKey* const kUntouched = reinterpret_cast<IDSPrivateKey*>(0x1);

struct CodeCase {
  const char* what;
  uint32_t code;
  uint32_t size, precompute, mode;
  int32_t status;
};

TEST(Dstu4145FactoryTest, CreateSignatureByCode) {
  SeededRng rng;
  const CodeCase cases[] = {
      {"named curve", 0x04110020, 163, 0, 0, kOk},
      {"variant byte kept", 0x0411AB20, 163, 0, 0, kOk},
      {"parallel", 0x04110020, 167, 1, 4, kOk},
      {"category 5", 0x05110020, 163, 0, 0, kWrongCategory},
      {"family 23", 0x04170020, 163, 0, 0, kFamilyNotOffered},
      {"family 22 needs explicit values", 0x04160020, 163, 0, 0, kFamilyNotOffered},
      {"m = 409", 0x04110020, 409, 0, 0, kKeySizeNotOffered},
      {"m = 160", 0x04110020, 160, 0, 0, kKeySizeNotOffered},
      {"scheme byte", 0x04110021, 163, 0, 0, kAlgorithmNotOffered},
      {"precompute 2", 0x04110020, 163, 2, 0, kParamOutOfRange},
      {"threading mode 2", 0x04110020, 163, 0, 2, kParamOutOfRange},
  };
  for (const auto& c : cases) {
    IDSPrivateKey* out = kUntouched;
    EXPECT_EQ(c.status, CreateSignature(c.code, &rng, c.size, c.precompute, c.mode, &out)) << c.what;
    // A code of another category is refused without writing the output, while the other refusals
    // in the table store null, so the two need different checks.
    if (c.status == kWrongCategory) {
      EXPECT_EQ(kUntouched, out) << c.what;
      continue;
    }
    if (c.status != kOk) {
      EXPECT_EQ(nullptr, out) << c.what;
      continue;
    }
    Signer signer(out);
    // The code comes back as it was passed: 0x0411AB20 keeps its AB, although 0x04110020 builds
    // the same kind of signer.
    EXPECT_EQ(c.code, signer->GetAlgorithmCode()) << c.what;
    EXPECT_EQ(c.size, signer->GetKeyBits()) << c.what;
  }
  IDSPrivateKey* out = nullptr;
  ASSERT_EQ(kOk, CreateSignature(0x04110020, &rng, 163, 0, 0, &out));
  Signer s163(out);
  EXPECT_EQ(0, ParamsOf<163>(s163.get()).GetPrecomputation());
  ASSERT_EQ(kOk, CreateSignature(0x04110020, &rng, 257, 0, 0, &out));
  Signer s257(out);
  EXPECT_EQ(1, ParamsOf<257>(s257.get()).GetPrecomputation());  // its curve has a stored table
  EXPECT_EQ(kNullPointer, CreateSignature(0x04110020, &rng, 163, 0, 0, nullptr));
  // A missing generator still gives a signer; what needs randomness refuses.
  ASSERT_EQ(kOk, CreateSignature(0x04110020, nullptr, 163, 0, 0, &out));
  Signer noRng(out);
  EXPECT_EQ(kNotReady, noRng->GenerateKeyPair());
  EXPECT_EQ(kNotReady, noRng->PreSign(nullptr));
}

TEST(Dstu4145FactoryTest, CreateSignatureFromCommonByCode) {
  SeededRng rng;
  CommonParams common(CommonParamsOf<163>(StandardDomain<163>()));
  IDSPrivateKey* out = nullptr;
  ASSERT_EQ(kOk, CreateSignatureFromCommon(0x04160020, &rng, common.get(), &out));
  Signer given(out);
  EXPECT_EQ(255, ParamsOf<163>(given.get()).GetPolynomialKind());
  // The same values under this family end up tied to the first table entry, with polynomial kind 0
  // in place of 255.
  ASSERT_EQ(kOk, CreateSignatureFromCommon(0x04110020, &rng, common.get(), &out));
  Signer standard(out);
  EXPECT_EQ(0, ParamsOf<163>(standard.get()).GetPolynomialKind());
  EXPECT_EQ(&DSTU4145StandardCurves[0], ParamsOf<163>(standard.get()).GetStandardEntry());

  // m = 431 always precomputes: the caller's flag is set, even when the
  // scheme byte is then refused.
  CommonParams big(CommonParamsOf<431>(StandardDomain<431>()));
  // Out still holds the address of the signer made above, so it is reset to show that the refused
  // call itself writes the null.
  out = kUntouched;
  EXPECT_EQ(kAlgorithmNotOffered, CreateSignatureFromCommon(0x04110021, &rng, big.get(), &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(1, big->GetOption());
  EXPECT_EQ(kFamilyNotOffered, CreateSignatureFromCommon(0x04170020, &rng, big.get(), &out));
  EXPECT_EQ(kNullPointer, CreateSignatureFromCommon(0x04110020, &rng, nullptr, &out));
  ASSERT_EQ(kOk, CreateSignatureFromCommon(0x04110020, &rng, big.get(), &out));
  Signer s431(out);
  EXPECT_EQ(1, ParamsOf<431>(s431.get()).GetPrecomputation());

  // Signers over explicit values sign and verify.
  ASSERT_EQ(kOk, given->GenerateKeyPair());
  IDSPublicKey* pub = nullptr;
  ASSERT_EQ(kOk, given->GetPublicKey(&pub));
  Verifier verifier(pub);
  ISignature* sig = nullptr;
  ASSERT_EQ(kOk, given->CreateSignature(&sig));
  Signature signature(sig);
  // The other 29 bytes are zero. At 32 bytes the hash is longer than the 21 bytes of a field
  // element, which Sign and Verify accept.
  const uint8_t hash[32] = {9, 8, 7};
  // PreSign prepares the pair that Sign uses up, so it has to run before each signature.
  ASSERT_EQ(kOk, given->PreSign(nullptr));
  ASSERT_EQ(kOk, given->Sign(hash, 32, sig));
  EXPECT_EQ(kOk, verifier->Verify(hash, 32, sig));
}

// Explicit values refused before any object is built.
TEST(Dstu4145FactoryTest, InvalidExplicitSetsAreRefused) {
  using D = TDSTU4145Domain<163>;
  SeededRng rng;
  std::shared_ptr<TDSTU4145SystemParamsBase<163>> standard;
  ASSERT_EQ(kOk, CreateStandardDstu4145Params<163>(0, 0, standard));
  // At x = 0 the curve equation reduces to y^2 = B, so (0, sqrt(B)) is a point on the curve. It is
  // its own negative and so has order 2, which one case below needs.
  TBigPoly<163> sqrtB;
  ASSERT_TRUE(standard->GetField()->Sqrt(*standard->GetB(), sqrtB));
  const struct {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so sqrt(B) reaches them as the
    // second argument.
    void (*change)(D&, const TBigPoly<163>&);
    int32_t status;
    uint8_t option;
    uint32_t mode;
  } cases[] = {
      {"the standard values", [](D&, const TBigPoly<163>&) {}, kOk, 0, 0},
      {"f without its constant term", [](D& d, const TBigPoly<163>&) { d.f.w[0] ^= 1u; }, kBadValue, 0, 0},
      {"f with a root 1", [](D& d, const TBigPoly<163>&) { d.f.w[0] ^= 4u; }, kBadValue, 0, 0},
      {"f of degree 164", [](D& d, const TBigPoly<163>&) { d.f.w[5] |= 1u << 4; }, kBadValue, 0, 0},
      {"f reducible without a root: x^163 + x^3 + x^2 + x + 1",  // python3: x^(2^163) != x modulo f
       [](D& d, const TBigPoly<163>&) {
         // Bit 3 of word 5 is x^163 (5 * 32 + 3) and 0xF gives x^3 + x^2 + x + 1. With five terms
         // f(0) and f(1) are both 1, so a test that looked only for roots would accept this f.
         std::memset(d.f.w, 0, sizeof d.f.w);
         d.f.w[5] = 1u << 3;
         d.f.w[0] = 0xF;
       },
       kBadValue, 0, 0},
      {"A = 2", [](D& d, const TBigPoly<163>&) { d.a = 2; }, kBadValue, 0, 0},
      {"B = 0", [](D& d, const TBigPoly<163>&) { std::memset(d.b.w, 0, sizeof d.b.w); }, kBadValue, 0, 0},
      {"n = 0", [](D& d, const TBigPoly<163>&) { std::memset(d.n.w, 0, sizeof d.n.w); }, kBadValue, 0, 0},
      {"n - 1, not a prime", [](D& d, const TBigPoly<163>&) { d.n.w[0] -= 1; }, kBadValue, 0, 0},
      {"n of 100 bits", [](D& d, const TBigPoly<163>&) { std::memset(d.n.w + 4, 0, 12); }, kBadValue, 0, 0},
      {"h = 3: h n outside the Hasse interval", [](D& d, const TBigPoly<163>&) { d.h = 3; }, kBadValue, 0, 0},
      {"P off the curve", [](D& d, const TBigPoly<163>&) { d.p.y.w[0] ^= 1u; }, kPointRejected, 0, 0},
      {"P of order 2",
       [](D& d, const TBigPoly<163>& root) {
         // This point satisfies the curve equation, so it is its order that gets it refused, with
         // a status other than that of a point off the curve.
         std::memset(d.p.x.w, 0, sizeof d.p.x.w);
         d.p.y = root;
       },
       kPublicKeyRejected, 0, 0},
      {"P at infinity",
       [](D& d, const TBigPoly<163>&) {
         // Infinity is written as x = y = 0, which does not solve the equation when B is not zero,
         // hence the same status as for a point off the curve.
         std::memset(d.p.x.w, 0, sizeof d.p.x.w);
         std::memset(d.p.y.w, 0, sizeof d.p.y.w);
       },
       kPointRejected, 0, 0},
      {"precompute flag 2", [](D&, const TBigPoly<163>&) {}, kParamOutOfRange, 2, 0},
      {"threading mode 3", [](D&, const TBigPoly<163>&) {}, kParamOutOfRange, 0, 3},
  };
  for (const auto& c : cases) {
    for (uint32_t code : {0x04110020u, 0x04160020u}) {
      // Each run starts from a new copy. On a shared one the xor cases would undo themselves under
      // the second code, and earlier changes would spill into later cases.
      D d = StandardDomain<163>();
      c.change(d, sqrtB);
      CommonParams common(CommonParamsOf<163>(d));
      // The flag and the mode travel in the common object and not in the domain, which is why the
      // last two cases leave d unchanged.
      common->SetOption(c.option);
      common->SetMode(c.mode);
      IDSPrivateKey* out = kUntouched;
      EXPECT_EQ(c.status, CreateSignatureFromCommon(code, &rng, common.get(), &out)) << c.what << std::hex << code;
      if (c.status == kOk) {
        Signer keep(out);
      } else {
        EXPECT_EQ(nullptr, out) << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace cryptolib::test
