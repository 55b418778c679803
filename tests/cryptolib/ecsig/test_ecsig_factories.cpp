// The ECDSA and EC-GDSA factories through the signature dispatchers by
// code: the status of every refusal (null out, category, family, size,
// scheme, flag and mode), the signers of each family and scheme, and the
// explicit parameters the openssl command writes for every named curve,
// which sign exactly as the named curve does in each of their families.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "ecdsa_test_util.h"
#include "tests/support/oracle.h"

namespace cryptolib::test {
namespace {

using Factory = std::function<int32_t(uint32_t code, uint32_t size, uint32_t flag, uint32_t mode, IDSPrivateKey**)>;

// Fits CreateSignature to the Factory order of arguments, so that one table can drive it and the
// direct factories alike. The generator is null: the signers made through it are asked for their
// code and key length and then released, with no signing.
int32_t ByDispatcher(uint32_t code, uint32_t size, uint32_t flag, uint32_t mode, IDSPrivateKey** out) {
  return CreateSignature(code, nullptr, size, flag, mode, out);
}

// A row is one call and its expected outcome. keyBits is compared only for status 0 and may differ
// from size: secp224k1 asked for as 224 or as 225 reports 225 bits.
struct NamedCase {
  const char* what;
  Factory factory;
  uint32_t code, size, flag, mode;
  int32_t status;
  uint32_t keyBits;  // of the signer made, when status is 0
};

TEST(EcsigFactories, NamedCurvesByCode) {
  // The three direct factories bypass the dispatcher, so a code of a family they do not serve
  // reaches their own checks instead of being routed elsewhere.
  const Factory fips = [](uint32_t c, uint32_t s, uint32_t f, uint32_t m, IDSPrivateKey** o) {
    return CreateFIPS1863Signature(c, nullptr, s, f, m, o);
  };
  const Factory sec2 = [](uint32_t c, uint32_t s, uint32_t f, uint32_t m, IDSPrivateKey** o) {
    return CreateSEC2Signature(c, nullptr, s, f, m, o);
  };
  const Factory rfc5639 = [](uint32_t c, uint32_t s, uint32_t f, uint32_t m, IDSPrivateKey** o) {
    return CreateRFC5639Signature(c, nullptr, s, f, m, o);
  };
  // A code holds the category in its top byte, the family in the next and the scheme in the low
  // half: 0x04260022 is category 4, family 0x26 = 38, scheme 0x22 (EC-GDSA). The last rows show
  // that the direct factories differ on a foreign family: the FIPS and RFC 5639 ones refuse the
  // family, the SEC 2 one the size.
  const NamedCase cases[] = {
      {"P-256 ECDSA", ByDispatcher, 0x04140021, 256, 0, 0, 0, 256},
      {"P-256 EC-GDSA", ByDispatcher, 0x04140022, 256, 0, 0, 0, 256},
      {"P-521, threads", ByDispatcher, 0x04140021, 521, 1, 4, 0, 521},
      {"P-192 with table", ByDispatcher, 0x04140021, 192, 1, 1, 0, 192},
      {"size 255", ByDispatcher, 0x04140021, 255, 0, 0, kKeySizeNotOffered, 0},
      {"scheme 0x23", ByDispatcher, 0x04140023, 256, 0, 0, kAlgorithmNotOffered, 0},
      {"flag 2", ByDispatcher, 0x04140021, 224, 2, 0, kParamOutOfRange, 0},
      {"mode 2", ByDispatcher, 0x04140021, 384, 0, 2, kParamOutOfRange, 0},
      {"B-163 ECDSA", ByDispatcher, 0x04130021, 163, 0, 0, 0, 163},
      {"B-571 ECDSA", ByDispatcher, 0x04130021, 571, 0, 0, 0, 571},
      {"B-163 EC-GDSA", ByDispatcher, 0x04130022, 163, 0, 0, kAlgorithmNotOffered, 0},
      {"B-233 size 232", ByDispatcher, 0x04130021, 232, 0, 0, kKeySizeNotOffered, 0},
      {"brainpoolP256t1", ByDispatcher, 0x04150021, 256, 0, 0, 0, 256},
      {"brainpoolP512t1 EC-GDSA", ByDispatcher, 0x04150022, 512, 0, 0, 0, 512},
      {"brainpoolP160r1", ByDispatcher, 0x04260021, 160, 0, 0, 0, 160},
      {"brainpoolP320r1 EC-GDSA", ByDispatcher, 0x04260022, 320, 0, 0, 0, 320},
      {"r1 size 521", ByDispatcher, 0x04260021, 521, 0, 0, kKeySizeNotOffered, 0},
      {"secp192k1", ByDispatcher, 0x04270021, 192, 0, 0, 0, 192},
      {"secp224k1 as 224", ByDispatcher, 0x04270021, 224, 0, 0, 0, 225},
      {"secp224k1 as 225", ByDispatcher, 0x04270021, 225, 0, 0, 0, 225},
      {"secp256k1 EC-GDSA", ByDispatcher, 0x04270022, 256, 0, 0, kAlgorithmNotOffered, 0},
      {"k-curve size 384", ByDispatcher, 0x04270021, 384, 0, 0, kKeySizeNotOffered, 0},
      {"explicit family 24 by size", ByDispatcher, 0x04180021, 163, 0, 0, kFamilyNotOffered, 0},
      {"explicit family 25 by size", ByDispatcher, 0x04190021, 256, 0, 0, kFamilyNotOffered, 0},
      {"category 5", ByDispatcher, 0x05140021, 256, 0, 0, kWrongCategory, 0},
      {"FIPS factory, family 22", fips, 0x04160021, 256, 0, 0, kFamilyNotOffered, 0},
      {"FIPS factory, family 38", fips, 0x04260021, 256, 0, 0, kFamilyNotOffered, 0},
      {"RFC 5639 factory, family 20", rfc5639, 0x04140021, 256, 0, 0, kFamilyNotOffered, 0},
      {"SEC 2 factory, family 20", sec2, 0x04140021, 256, 0, 0, kKeySizeNotOffered, 0},
  };
  for (const NamedCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The variable's own address is non-null and cannot be a signer's, so the check below can tell
    // an out that was cleared from one that was left alone.
    IDSPrivateKey* out = reinterpret_cast<IDSPrivateKey*>(&out);  // must be overwritten
    EXPECT_EQ(c.status, c.factory(c.code, c.size, c.flag, c.mode, &out));
    if (c.status != 0) {
      // A code of another category is not the dispatcher's: out untouched.
      EXPECT_EQ(c.status == kWrongCategory ? reinterpret_cast<IDSPrivateKey*>(&out) : nullptr, out);
      // On a refusal out holds null or the marker, neither of which may be dereferenced or
      // released.
      continue;
    }
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(c.code, out->GetAlgorithmCode());
    EXPECT_EQ(c.keyBits, out->GetKeyBits());
    out->Release();
  }
  // The same code goes to all four, although the SEC 2 and RFC 5639 factories refuse family 20 in
  // the table above. Getting kNullPointer from them too shows that a null out is reported ahead of
  // a wrong family or size.
  for (const Factory& f : {Factory(ByDispatcher), fips, sec2, rfc5639})
    EXPECT_EQ(kNullPointer, f(0x04140021, 256, 0, 0, nullptr));
}

// The explicit-parameter families of each named family, and the schemes
// the explicit factories offer there.
struct ExplicitFamilies {
  uint32_t named, given;
  bool gdsa;
};

// Any family not listed gets the values of 39, without EC-GDSA, so a curve of a further family
// needs its own case here.
ExplicitFamilies FamiliesOf(uint32_t named) {
  switch (named) {
    case 19: return {19, 24, true};
    case 20: return {20, 25, true};
    case 21: return {21, 27, true};
    case 38: return {38, 26, true};
    default: return {39, 40, false};
  }
}

// A fixed key and nonce below every order, one hash value longer than
// every order: signatures made by two signers can be compared byte for byte.
struct SameInputs {
  // Borrowed: the caller still releases it. The byte strings below stay empty when there was no
  // signer or no public key.
  IDSPrivateKey* signer;
  Bytes q, r, s;
};

// The signer must have been made with this same k, or the nonce loaded here would not reach it. A
// null signer gives empty results rather than a failure, which the caller relies on for schemes
// that are not offered.
SameInputs SignFixed(IDSPrivateKey* signer, LoadedRng& k, size_t L) {
  SameInputs out{signer, {}, {}, {}};
  if (signer == nullptr) return out;
  Bytes d(L, 0), nonce(L, 0);
  // The last byte, the most significant of these little-endian numbers, stays zero and so keeps
  // both small: with L = 32 they are below 2^248, under a 256-bit order. The sums wrap modulo 256
  // in the cast.
  for (size_t i = 0; i + 1 < L; ++i) {
    d[i] = static_cast<uint8_t>(0x35 + 7 * i);
    nonce[i] = static_cast<uint8_t>(0x91 + 13 * i);
  }
  EXPECT_EQ(kOk, signer->SetPrivateKey(d.data(), static_cast<uint32_t>(L), 1, 0));
  IDSPublicKey* pub = PublicOf(*signer);
  if (pub == nullptr) return out;
  out.q = PublicXyBe(*pub, L);
  // Signing takes its nonce from this generator, so it is loaded afresh for each signer; without
  // that the r and s of two signers could not be compared.
  k.Load(nonce);
  const Bytes hash(64, 0xa7);
  EXPECT_EQ(kOk, SignBe(*signer, hash, out.r, out.s));
  EXPECT_EQ(kOk, VerifyBe(*pub, hash, out.r, out.s));
  pub->Release();
  return out;
}

// For each curve and scheme a reference signer signs the fixed inputs, then a signer from each of
// the two explicit families does the same, and Q, r and s must match byte for byte.
TEST(EcsigFactories, ExplicitParametersSignAsTheNamedCurve) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  LoadedRng k;
  for (const EcdsaCurve& curve : EcdsaCurves()) {
    if (!curve.named) continue;
    const ExplicitFamilies f = FamiliesOf(curve.family);
    const size_t L = ByteLength(curve.bits);
    for (uint32_t scheme : {kEcdsa, kEcgdsa}) {
      // False only for EC-GDSA on families 39 and 40. The reference then stays null, expected
      // stays empty, and the loop below checks the refusals instead of comparing signatures.
      const bool offered = scheme == kEcdsa || f.gdsa;
      // The reference: the named signer, or (EC-GDSA on the binary curves,
      // which only explicit parameters offer) the standard-field family.
      IDSPrivateKey* reference = nullptr;
      if (scheme == kEcdsa || curve.gdsa) {
        reference = MakeSigner(curve, &k, scheme);
      } else if (offered) {
        // In this branch the reference itself is of family f.named, so the first pass of the loop
        // below compares two signers built the same way; the pass with f.given is the one that
        // compares two families.
        ICommonSystemParams* params = ExplicitParams(curve, f.named);
        ASSERT_NE(nullptr, params);
        EXPECT_EQ(0, CreateSignatureFromCommon(SignatureCode(f.named, scheme), &k, params, &reference));
        params->Release();
      }
      const SameInputs expected = SignFixed(reference, k, L);
      for (uint32_t family : {f.named, f.given}) {
        SCOPED_TRACE(curve.nist + " family " + std::to_string(family) + " scheme " + std::to_string(scheme));
        ICommonSystemParams* params = ExplicitParams(curve, family);
        ASSERT_NE(nullptr, params);
        IDSPrivateKey* signer = nullptr;
        const uint32_t code = SignatureCode(family, scheme);
        const int32_t status = CreateSignatureFromCommon(code, &k, params, &signer);
        EXPECT_EQ(0, params->GetOption());  // the caller's flag is never written
        // Released before the signer is used: a signer has to work without the caller's hold on
        // the parameters. Standing ahead of the branch, this also covers the refused case.
        params->Release();
        if (!offered) {
          EXPECT_EQ(kAlgorithmNotOffered, status);
          EXPECT_EQ(nullptr, signer);
          continue;
        }
        ASSERT_EQ(0, status);
        ASSERT_NE(nullptr, signer);
        EXPECT_EQ(code, signer->GetAlgorithmCode());
        const SameInputs got = SignFixed(signer, k, L);
        EXPECT_EQ(expected.q, got.q);
        EXPECT_EQ(expected.r, got.r);
        EXPECT_EQ(expected.s, got.s);
        signer->Release();
      }
      if (reference != nullptr) reference->Release();
    }
  }
}

struct ExplicitCase {
  const char* what;
  const char* curve;
  // The parameter object follows this family even when code names another one, so a row can pair
  // sound parameters with a code that does not fit them.
  uint32_t family;                                     // of the parameter object and the code
  uint32_t code;                                       // 0: ECDSA of the family
  std::function<int32_t(ICommonSystemParams*)> alter;  // a change made before the call, or its status
  int32_t status;
};

TEST(EcsigFactories, ExplicitParameterRefusals) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  // Builds a change that sets one parameter to a 32-bit word. Index and value are captured by copy
  // because the change runs long after this call has ended. The word's bytes are passed as they
  // lie in memory, which matches kLittleEndian on a little-endian host: 0x12345 goes in as 45 23
  // 01 00.
  auto setWord = [](uint32_t index, uint32_t value) {
    return [index, value](ICommonSystemParams* p) { return p->SetParam(index, &value, 4, kLittleEndian); };
  };
  const auto none = [](ICommonSystemParams*) { return 0; };
  const ExplicitCase cases[] = {
      {"valid P-256", "P-256", 20, 0, none, 0},
      {"scheme 0x23 on P-256", "P-256", 20, 0x04140023, none, kAlgorithmNotOffered},
      {"n changed", "P-256", 25, 0, setWord(kParamOrder, 0x12345), kBadValue},
      {"cofactor 2 on P-384", "P-384", 20, 0, setWord(kParamCofactor, 2), kBadValue},
      {"b of B-163 changed", "B-163", 24, 0, setWord(kParamB, 5), kBadValue},
      {"k-curve b changed", "K-256", 39, 0, setWord(kParamA, 5), kBadValue},
      {"precompute flag 2", "brainpoolP256r1", 38, 0, [](ICommonSystemParams* p) { p->SetOption(2); return 0; },
       kParamOutOfRange},
      {"mode 3", "brainpoolP192t1", 27, 0, [](ICommonSystemParams* p) { p->SetMode(3); return 0; },
       kParamOutOfRange},
      {"EC-GDSA on family 39", "secp192k1", 39, 0x04270022, none, kAlgorithmNotOffered},
      {"EC-GDSA on family 40", "secp192k1", 40, 0x04280022, none, kAlgorithmNotOffered},
      {"family 22 to the FIPS factory", "P-256", 20, 0x04160021, none, kFamilyNotOffered},
      {"family 33", "P-256", 20, 0x04210021, none, kFamilyNotOffered},
      {"category 5", "P-256", 20, 0x05140021, none, kWrongCategory},
  };
  for (const ExplicitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const EcdsaCurve& curve = EcdsaCurveNamed(c.curve);
    ICommonSystemParams* params = ExplicitParams(curve, c.family);
    ASSERT_NE(nullptr, params);
    // Asserted, because a change that did not take would leave valid parameters and the row would
    // no longer test its refusal.
    ASSERT_EQ(0, c.alter(params));
    IDSPrivateKey* out = reinterpret_cast<IDSPrivateKey*>(&out);
    const uint32_t code = c.code != 0 ? c.code : SignatureCode(c.family, kEcdsa);
    // The code itself selects the route: only the family 22 row calls the FIPS factory directly,
    // while the other rows, family 33 included, go through the dispatcher.
    const int32_t status = c.code == 0x04160021 ? CreateFIPS1863ParamsFromCommon(code, nullptr, params, &out)
                                                : CreateSignatureFromCommon(code, nullptr, params, &out);
    EXPECT_EQ(c.status, status);
    if (status == 0) {
      ASSERT_NE(nullptr, out);
      out->Release();
    } else if (c.status != kWrongCategory) {
      // The marker must have been replaced by null. For a wrong category this test makes no claim
      // about out.
      EXPECT_EQ(nullptr, out);
    }
    // Repeated with every row's code and parameters, so a null out has to win over the other
    // refusals: the category 5 row gives kWrongCategory above and kNullPointer here.
    EXPECT_EQ(kNullPointer, CreateSignatureFromCommon(code, nullptr, params, nullptr));
    params->Release();
  }
  IDSPrivateKey* out = nullptr;
  EXPECT_EQ(kNullPointer, CreateSignatureFromCommon(0x04140021, nullptr, nullptr, &out));
}

// Sizes the parameter object announces, as the factories take them.
TEST(EcsigFactories, ExplicitParameterSizes) {
  // No curve values are set in these objects, so the refusal has to come from the announced size
  // before any value is judged. Some of the sizes are good elsewhere: 521 for family 20, 160 for
  // family 38, and 225 for the named family 39 but not for the explicit family 40.
  struct Case {
    uint32_t family, size;
    int32_t status;
  } cases[] = {{20, 255, kKeySizeNotOffered}, {25, 160, kKeySizeNotOffered}, {24, 239, kKeySizeNotOffered},
               {26, 521, kKeySizeNotOffered}, {27, 163, kKeySizeNotOffered}, {40, 225, kKeySizeNotOffered},
               {39, 384, kKeySizeNotOffered}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.family) + "/" + std::to_string(c.size));
    ICommonSystemParams* params = nullptr;
    // Creating the object has to succeed even for these sizes; it is the signature factory that
    // refuses them.
    ASSERT_EQ(0, CreateCommonSystemParams(SignatureCode(c.family, kEcdsa), c.size, &params));
    IDSPrivateKey* out = nullptr;
    EXPECT_EQ(c.status, CreateSignatureFromCommon(SignatureCode(c.family, kEcdsa), nullptr, params, &out));
    // out started as null, so this shows only that no signer was handed over; the clearing of a
    // used pointer is checked in the tests above.
    EXPECT_EQ(nullptr, out);
    params->Release();
  }
}

}  // namespace
}  // namespace cryptolib::test
