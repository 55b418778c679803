// DSTU 4145 key objects: public keys in their four forms, the range checks
// of private keys and signatures, objects of another class or size,
// generator failures, a new base point, and signing on several threads over
// one parameter object.
#include <gtest/gtest.h>

#include <thread>

#include "tests/cryptolib/dstu4145/dstu4145_test_util.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {
namespace {

// Exercises keys, signatures and base points through the signer and verifier interfaces, mostly by
// changing one input and checking the status. MakeSigner creates a signer by code, PublicOf takes
// the verifier from it, and SignHash runs the order signing needs: an empty signature, PreSign,
// then Sign. The tests give the signer a key before using the last two. The generator is passed by
// address and drawn from later, so it must outlive the signer.
template <int m>
Signer MakeSigner(IRNG* rng, uint32_t mode = 0) {
  IDSPrivateKey* out = nullptr;
  EXPECT_EQ(kOk, CreateSignature(0x04110020, rng, m, 0, mode, &out));
  return Signer(out);
}

template <int m>
Verifier PublicOf(IDSPrivateKey* signer) {
  IDSPublicKey* pub = nullptr;
  // ASSERT macros return without a value, so a helper that returns an object has to use EXPECT,
  // and it carries on after a failure.
  EXPECT_EQ(kOk, signer->GetPublicKey(&pub));
  return Verifier(pub);
}

template <int m>
Signature SignHash(IDSPrivateKey* signer, const Bytes& hash) {
  ISignature* sig = nullptr;
  EXPECT_EQ(kOk, signer->CreateSignature(&sig));
  // With a null argument the signer prepares the pair itself. One Sign uses the pair up, so every
  // signature made here gets a new one.
  EXPECT_EQ(kOk, signer->PreSign(nullptr));
  EXPECT_EQ(kOk, signer->Sign(hash.data(), static_cast<uint32_t>(hash.size()), sig));
  return Signature(sig);
}

template <int m>
void CheckPublicKeyForms() {
  SCOPED_TRACE(m);
  // Rounds m bits up to whole bytes: 163 gives 21 and 431 gives 54.
  constexpr uint32_t L = (m + 7) / 8;
  SeededRng rng;
  Signer signer = MakeSigner<m>(&rng);
  ASSERT_EQ(kOk, signer->GenerateKeyPair());
  Verifier pub = PublicOf<m>(signer.get());
  const Bytes hash(L, 0x5C);
  Signature sig = SignHash<m>(signer.get(), hash);
  // Forms 0 and 1 carry x and y, forms 2 and 3 are compressed to the length of one coordinate, and
  // the odd forms add a tag byte. For m = 163 that makes 42, 43, 21 and 22 bytes.
  const uint32_t sizes[4] = {2 * L, 2 * L + 1, L, L + 1};
  const uint8_t tagged[4] = {0, 1, 0, 1};
  for (uint32_t form = 0; form < 4; ++form) {
    Bytes encoded(sizes[form]);
    // The length starts one byte short, so the first call must refuse and write back the size
    // needed, which the second call then takes as its capacity.
    uint32_t length = sizes[form] - 1;
    EXPECT_EQ(kBadLength, pub->GetPublicKey(encoded.data(), &length, form)) << form;
    EXPECT_EQ(sizes[form], length);
    ASSERT_EQ(kOk, pub->GetPublicKey(encoded.data(), &length, form)) << form;
    IDSPublicKey* raw = nullptr;
    ASSERT_EQ(kOk, signer->CreatePublicKey(&raw));
    Verifier imported(raw);
    // A newly created public key holds no point yet, so the match below can only come from the
    // import.
    EXPECT_EQ(kMissingKey, imported->Verify(hash.data(), L, sig.get()));
    // The form number is not passed on: the import has just the length and the tag flag to tell a
    // full point from a compressed one.
    ASSERT_EQ(kOk, imported->SetPublicKey(encoded.data(), length, 0, tagged[form])) << form;
    // For the compressed forms this shows that the right one of the two possible y values was
    // recovered, and not that of the negative point.
    EXPECT_TRUE(dynamic_cast<TDSTU4145Verifier<m>&>(*imported).GetPoint().IsEqual(
        dynamic_cast<TDSTU4145Verifier<m>&>(*pub).GetPoint()))
        << form;
    EXPECT_EQ(kOk, imported->Verify(hash.data(), L, sig.get())) << form;
  }
  uint32_t length = 100;
  uint8_t out[200];
  EXPECT_EQ(kUnsupportedForm, pub->GetPublicKey(out, &length, 4));
  EXPECT_EQ(2u * m, pub->GetSignatureBits());
  EXPECT_EQ(0u, pub->GetParamCount());
  EXPECT_EQ(kNotSupported, pub->GetParam(0, out, &length, 0));
}

TEST(Dstu4145KeysTest, PublicKeysRoundTripInFourForms) {
  CheckPublicKeyForms<163>();
  CheckPublicKeyForms<431>();
}

TEST(Dstu4145KeysTest, ImportedKeysAreValidated) {
  constexpr uint32_t L = 21;
  SeededRng rng;
  Signer signer = MakeSigner<163>(&rng);
  ASSERT_EQ(kOk, signer->GenerateKeyPair());
  Verifier pub = PublicOf<163>(signer.get());
  Bytes good(2 * L);
  uint32_t length = 2 * L;
  ASSERT_EQ(kOk, pub->GetPublicKey(good.data(), &length, 0));
  IDSPublicKey* raw = nullptr;
  ASSERT_EQ(kOk, signer->CreatePublicKey(&raw));
  Verifier peer(raw);
  // A good key goes in first, so that the refused import after it has something to clear.
  ASSERT_EQ(kOk, peer->SetPublicKey(good.data(), 2 * L, 0, 0));
  Bytes offCurve = good;
  // Byte L is the lowest byte of y, so x stays as it was. The other root for that x is y + x, so
  // flipping this bit leaves the curve unless x is 1.
  offCurve[L] ^= 1;
  EXPECT_EQ(kPointRejected, peer->SetPublicKey(offCurve.data(), 2 * L, 0, 0));
  const Bytes hash(L, 1);
  Signature sig = SignHash<163>(signer.get(), hash);
  EXPECT_EQ(kMissingKey, peer->Verify(hash.data(), L, sig.get()));  // a refused import leaves no key
  // The compressed x = 0 is (0, sqrt(B)), of order 2; all zeros is infinity.
  const Bytes zeros(2 * L, 0);
  EXPECT_EQ(kPublicKeyRejected, peer->SetPublicKey(zeros.data(), L, 0, 0));
  // The test asks only for a refusal here and leaves open which status reports it.
  EXPECT_NE(kOk, peer->SetPublicKey(zeros.data(), 2 * L, 0, 0));
  EXPECT_EQ(kNullPointer, peer->SetPublicKey(nullptr, 2 * L, 0, 0));
  Bytes tooLong = Concat({Bytes{4}, good, Bytes{0}});  // 0x04, x, y and one byte more
  // The buffer has 1 + 42 + 1 = 44 bytes, one more than the 43 of the longest tagged form.
  EXPECT_EQ(kBadLength, peer->SetPublicKey(tooLong.data(), static_cast<uint32_t>(tooLong.size()), 0, 1));
}

TEST(Dstu4145KeysTest, SignatureRangeIsCheckedOverEveryLoadedWord) {
  using Sig = TECSignature<163>;
  constexpr uint32_t L = 21;
  SeededRng rng;
  Signer signer = MakeSigner<163>(&rng);
  ASSERT_EQ(kOk, signer->GenerateKeyPair());
  Verifier pub = PublicOf<163>(signer.get());
  const Bytes hash(L, 0x33);
  Signature sig = SignHash<163>(signer.get(), hash);
  const auto& good = dynamic_cast<Sig&>(*sig);
  const auto& n = *ParamsOf<163>(signer.get()).GetOrder();
  ASSERT_EQ(kOk, pub->Verify(hash.data(), L, sig.get()));
  std::unique_ptr<Sig> bad(new Sig);
  // Every case starts again from the good signature, so no change carries over into the next one.
  auto expect = [&](const char* what, void (*change)(Sig&, const TBigNum<163>&), int32_t status) {
    *bad = good;
    change(*bad, n);
    EXPECT_EQ(status, pub->Verify(hash.data(), L, bad.get())) << what;
  };
  expect("r = 0", [](Sig& s, const TBigNum<163>&) { std::memset(s.r.w, 0, sizeof s.r.w); }, kBadLength);
  expect("s = 0", [](Sig& s, const TBigNum<163>&) { std::memset(s.s.w, 0, sizeof s.s.w); }, kBadLength);
  expect("r = n", [](Sig& s, const TBigNum<163>& n) { s.r = n; }, kBadLength);
  expect("s = n", [](Sig& s, const TBigNum<163>& n) { s.s = n; }, kBadLength);
  // This is the first word above the number's own. A range check that stopped at kWords would take
  // this r for the good one.
  expect("r + 2^(32W)", [](Sig& s, const TBigNum<163>&) { s.r.w[TBigNum<163>::kWords] = 1; }, kBadLength);
  expect("s + 2^(32W + 31)", [](Sig& s, const TBigNum<163>&) { s.s.w[11] = 0x80000000u; }, kBadLength);
  // This r is expected to be in range, so it reaches the signature equation and fails there with a
  // different status.
  expect("r + 1", [](Sig& s, const TBigNum<163>&) { s.r.w[0] ^= 1; }, kCheckFailed);
  // A half of the byte form longer than L loads words above the number's
  // own; the verifier refuses it even though r's low words are right.
  Bytes halves(82, 0);
  uint32_t length = 42;
  Bytes form(42);
  ASSERT_EQ(kOk, good.GetEncoded(form.data(), &length, 0, 0));
  // The form is as long as the longer half needs: 42 bytes, or fewer when
  // the top bytes of both r and s are zero (about one signature in 64).
  ASSERT_EQ(0u, length % 2);
  const uint32_t half = length / 2;
  ASSERT_LE(half, 21u);
  std::memcpy(halves.data(), form.data(), half);
  // Each half of the 82 bytes is 41 long, r from byte 0 and s from byte 41, lowest byte first,
  // with zeros above the copied part.
  std::memcpy(halves.data() + 41, form.data() + half, half);
  halves[40] = 1;  // bit 320 of r: r + 2^320
  // Loading accepts the oversized value; the range is checked by Verify.
  ASSERT_EQ(kOk, bad->SetEncoded(halves.data(), 82, 0, 0));
  EXPECT_EQ(kBadLength, pub->Verify(hash.data(), L, bad.get()));
  // With that bit cleared the same 82-byte form verifies, so it was the value and not the length
  // that was refused.
  halves[40] = 0;
  ASSERT_EQ(kOk, bad->SetEncoded(halves.data(), 82, 0, 0));
  EXPECT_EQ(kOk, pub->Verify(hash.data(), L, bad.get()));
}

TEST(Dstu4145KeysTest, ObjectsOfAnotherClassOrSizeGiveAStatus) {
  SeededRng rng;
  Signer s163 = MakeSigner<163>(&rng);
  Signer s167 = MakeSigner<167>(&rng);
  ASSERT_EQ(kOk, s163->GenerateKeyPair());
  Verifier pub = PublicOf<163>(s163.get());
  ISignature* raw = nullptr;
  // s167 has no key: creating an empty signature or pre-signature works without one.
  ASSERT_EQ(kOk, s167->CreateSignature(&raw));
  Signature other(raw);
  const Bytes hash(21, 7);
  // A pair is prepared first, so that the refusal below is about the signature object and not
  // about a missing pair.
  ASSERT_EQ(kOk, s163->PreSign(nullptr));
  EXPECT_EQ(kBadValue, s163->Sign(hash.data(), 21, other.get()));
  EXPECT_EQ(kBadValue, pub->Verify(hash.data(), 21, other.get()));
  EXPECT_EQ(kNullPointer, pub->Verify(hash.data(), 21, nullptr));
  IPreSignature* pre = nullptr;
  ASSERT_EQ(kOk, s167->CreatePreSignature(&pre));
  std::unique_ptr<IPreSignature, KeyReleaser> foreign(pre);
  EXPECT_EQ(kBadValue, s163->PreSign(foreign.get()));
  EXPECT_EQ(kBadValue, s163->GetPreSignature()->Assign(*foreign));
}

TEST(Dstu4145KeysTest, PrivateKeyRangeAndGeneratorFailures) {
  constexpr uint32_t L = 21;
  SeededRng rng;
  Signer signer = MakeSigner<163>(&rng);
  // Keys are read lowest byte first, so this is d = 1. The array has 49 bytes to serve the length
  // test further down.
  uint8_t d[49] = {1};
  EXPECT_EQ(kOk, signer->SetPrivateKey(d, L, 1, 0));
  uint8_t zero[L] = {};
  EXPECT_EQ(kPrivateKeyOutOfRange, signer->SetPrivateKey(zero, L, 1, 0));
  uint32_t length = L;
  uint8_t out[L];
  // The refused key also removed the d = 1 accepted before it, so there is nothing left to read.
  EXPECT_EQ(kMissingKey, signer->GetPrivateKey(out, &length, 0));
  // bitlen(n) = 163 bits, below n: still refused (at most 162 bits).
  uint8_t top[L] = {};
  // Bit 2 of byte 20 is bit 162 (20 * 8 + 2), which makes the number 163 bits long.
  top[20] = 0x04;
  EXPECT_EQ(kPrivateKeyOutOfRange, signer->SetPrivateKey(top, L, 1, 0));
  // The third argument turns the range check on. With 0 the same value is stored, and keeping it
  // in range is up to the caller.
  EXPECT_EQ(kOk, signer->SetPrivateKey(top, L, 0, 0));
  EXPECT_EQ(kBadLength, signer->SetPrivateKey(d, 49, 0, 0));
  length = L - 1;
  EXPECT_EQ(kBadLength, signer->GetPrivateKey(out, &length, 0));
  EXPECT_EQ(L, length);
  length = 0;
  // Even without a buffer the needed length is written back, so a caller can ask for the size
  // first.
  EXPECT_EQ(kNullPointer, signer->GetPrivateKey(nullptr, &length, 0));
  EXPECT_EQ(L, length);
  // Generated keys pass the range check.
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(kOk, signer->GenerateKeyPair());
    length = L;
    ASSERT_EQ(kOk, signer->GetPrivateKey(out, &length, 0));
    EXPECT_EQ(kOk, signer->SetPrivateKey(out, L, 1, 0));
  }
  // A failing generator fails key generation and the pre-signature with its
  // status, and nothing is signed.
  FailingRng failing;
  IDSPrivateKey* raw = nullptr;
  ASSERT_EQ(kOk, CreateSignature(0x04110020, &failing, 163, 0, 0, &raw));
  Signer broken(raw);
  EXPECT_EQ(kNotReady, broken->GenerateKeyPair());
  // Setting a key from bytes draws nothing, so the failure of PreSign that follows comes from
  // preparing the pair.
  ASSERT_EQ(kOk, broken->SetPrivateKey(d, L, 1, 0));
  EXPECT_EQ(kNotReady, broken->PreSign(nullptr));
  ISignature* sig = nullptr;
  ASSERT_EQ(kOk, broken->CreateSignature(&sig));
  Signature signature(sig);
  // The bytes of d merely serve as a hash here. The failed PreSign must not leave a pair that Sign
  // would accept.
  EXPECT_EQ(kNoPresignature, broken->Sign(d, L, sig));
}

TEST(Dstu4145KeysTest, ANewBasePointIsTheOneSigningUses) {
  constexpr uint32_t L = 21;
  SeededRng rng;
  Signer signer = MakeSigner<163>(&rng);
  const auto& params = ParamsOf<163>(signer.get());
  // This is a copy, so it keeps the old point when the one in the shared parameter object is
  // replaced.
  const auto before = *params.GetBasePoint();
  ASSERT_EQ(kOk, signer->GenerateParam(0));
  const auto& after = *params.GetBasePoint();
  EXPECT_FALSE(after.IsEqual(before));
  EXPECT_TRUE(params.GetGroup()->GetBasePoint()->IsEqual(after));  // the group was rebuilt
  Bytes encoded(2 * L + 1);
  uint32_t length = static_cast<uint32_t>(encoded.size());
  ASSERT_EQ(kOk, signer->GetParam(0, encoded.data(), &length, 1));
  // Signing and verifying over the new point; then the old one back.
  ASSERT_EQ(kOk, signer->GenerateKeyPair());
  Verifier pub = PublicOf<163>(signer.get());
  const Bytes hash(L, 0x42);
  Signature sig = SignHash<163>(signer.get(), hash);
  EXPECT_EQ(kOk, pub->Verify(hash.data(), L, sig.get()));
  Bytes old(2 * L);
  length = 2 * L;
  ASSERT_EQ(kOk, before.GetEncoded(old.data(), &length, 0));
  ASSERT_EQ(kOk, signer->SetParam(0, old.data(), length, 0));
  EXPECT_TRUE(params.GetGroup()->GetBasePoint()->IsEqual(before));
  Bytes offCurve = old;
  offCurve[L] ^= 1;
  EXPECT_EQ(kPointRejected, signer->SetParam(0, offCurve.data(), length, 0));
  EXPECT_EQ(kParamOutOfRange, signer->SetParam(1, old.data(), length, 0));
  EXPECT_EQ(kBadEncoding, signer->SetParam(0, old.data(), length, 2));
  EXPECT_EQ(kUnsupportedForm, signer->GetParam(0, encoded.data(), &length, 2));
  EXPECT_EQ(kParamOutOfRange, signer->GenerateParam(1));
  EXPECT_EQ(1u, signer->GetParamCount());
}

// Clones of one signer share the parameter object; they sign and verify on
// four threads at once, over the serial comb (mode 0) and the parallel one.
TEST(Dstu4145KeysTest, ConcurrentSigningOnOneParameterObject) {
  for (uint32_t mode : {0u, 1u}) {
    SeededRng rng;
    Signer signer = MakeSigner<257>(&rng, mode);
    ASSERT_EQ(kOk, signer->GenerateKeyPair());
    Verifier pub = PublicOf<257>(signer.get());
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
      IDSPrivateKey* clone = nullptr;
      // Cloning happens on the main thread, so the threads themselves only sign, verify and
      // release their own objects.
      ASSERT_EQ(kOk, signer->Clone(&clone));
      IDSPublicKey* verifier = nullptr;
      ASSERT_EQ(kOk, pub->Clone(&verifier));
      // The pointers and t are captured by value: each thread owns its two clones, and t changes
      // as the loop goes on.
      threads.emplace_back([clone, verifier, t, &failures] {
        Signer mine(clone);
        Verifier check(verifier);
        for (int i = 0; i < 6; ++i) {
          // Since i stays below 16, each thread and round gets its own hash byte, for example 16 *
          // 3 + 5 = 53 for the last.
          Bytes hash(33, static_cast<uint8_t>(16 * t + i));
          ISignature* sig = nullptr;
          mine->CreateSignature(&sig);
          Signature s(sig);
          if (mine->PreSign(nullptr) != kOk || mine->Sign(hash.data(), 33, sig) != kOk ||
              check->Verify(hash.data(), 33, sig) != kOk)
            ++failures;
        }
      });
    }
    // The threads use failures and the generator by address, so they must finish before the count
    // is read and before either goes out of scope.
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, failures.load()) << "mode " << mode;
  }
}

}  // namespace
}  // namespace cryptolib::test
