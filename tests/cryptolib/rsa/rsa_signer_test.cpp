// The RSA signature family's status tables: the factory by code, size and
// mode, directly and through both dispatchers; the signature value's byte
// forms; key loading, export and parameters; the range checks of signing
// and verification.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cryptolib/front/common_system_params.h"
#include "cryptolib/rsa/rsa_instances.h"
#include "tests/cryptolib/rsa/rsa_signer_util.h"
#include "tests/support/aligned_allocation_failure.h"
#include "tests/support/oracle.h"

namespace cryptolib::test {
namespace {

// Not a real object and not to be dereferenced. Handed in as the old value of the output pointer,
// it shows whether a refusing factory sets the pointer to null or leaves it alone.
IDSPrivateKey* const kSentinel = reinterpret_cast<IDSPrivateKey*>(uintptr_t{0x10});

// Written as a template so that a table row can name the expected class by a plain function
// pointer; the dynamic_cast tells apart size, number type and scheme.
template <int N, template <int> class T, int Scheme>
bool IsSigner(IDSPrivateKey* key) {
  return dynamic_cast<TRSASigner<N, T, Scheme>*>(key) != nullptr;
}

struct FactoryCase {
  const char* what;
  uint32_t code;
  uint32_t size;
  uint32_t mode;
  int32_t status;
  bool (*isClass)(IDSPrivateKey*);  // null when nothing is made
};

// Sizes are rounded up to an offered one: 0 gives 512, 1000 gives 1024, 3000 gives 3072. The rows
// with two faults fix the order of the checks: the algorithm before the size, since 0x29 with
// 20000 answers kFamilyNotOffered, and the size before the mode, since 20000 with mode 5 answers
// kKeySizeNotOffered.
const FactoryCase kFactoryCases[] = {
    {"RSA1 2048 mode 0", 0x04000027, 2048, 0, kOk, IsSigner<2048, TLargeNum, 1>},
    {"RSA2 3000 mode 2", 0x04000028, 3000, 2, kOk, IsSigner<3072, TLargeNum2x, 2>},
    {"size 0 is 512", 0x04000027, 0, 1, kOk, IsSigner<512, TLargeNum, 1>},
    {"size 1000 is 1024, mode 3", 0x04000028, 1000, 3, kOk, IsSigner<1024, TLargeNumMx, 2>},
    {"mode 4", 0x04000027, 1024, 4, kOk, IsSigner<1024, TLargeNumMx, 1>},
    {"size 16384", 0x04000028, 16384, 0, kOk, IsSigner<16384, TLargeNum, 2>},
    {"byte 1 not examined", 0x0400FF27, 1536, 0, kOk, IsSigner<1536, TLargeNum, 1>},
    {"size 16385", 0x04000027, 16385, 0, kKeySizeNotOffered, nullptr},
    {"mode 5", 0x04000027, 1024, 5, kFamilyNotOffered, nullptr},
    {"mode 5 size 20000: size first", 0x04000027, 20000, 5, kKeySizeNotOffered, nullptr},
    {"algorithm 0x29 size 20000: scheme first", 0x04000029, 20000, 0, kFamilyNotOffered, nullptr},
    {"algorithm 41", 0x04000029, 1024, 0, kFamilyNotOffered, nullptr},
};

// Checks one answer of a factory row: the status, and the object made.
void CheckFactoryAnswer(const FactoryCase& c, int32_t status, IDSPrivateKey* out) {
  EXPECT_EQ(status, c.status);
  if (c.isClass == nullptr) {
    EXPECT_EQ(out, nullptr);
    return;
  }
  // A failed ASSERT leaves this helper only; the calling test goes on with its next answer.
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(c.isClass(out));
  // The code comes back as it was passed, so 0x0400FF27 is reported with its 0xFF although it
  // selects RSA1.
  EXPECT_EQ(out->GetAlgorithmCode(), c.code);
  EXPECT_EQ(out->GetKeyBits(), RoundRSAModulusSize(c.size));
  uint32_t exponent = 0;
  uint32_t length = sizeof exponent;
  EXPECT_EQ(out->GetParam(0, reinterpret_cast<uint8_t*>(&exponent), &length, 0), kOk);
  // A signer without a key reports the default exponent, 3.
  EXPECT_EQ(exponent, 3u);
  // The object is released here, so callers must not use or release the pointer afterwards.
  EXPECT_EQ(out->Release(), kOk);
}

TEST(IFSignatureFactory, BySchemeSizeAndModeDirectAndDispatched) {
  SeededRng rng;
  for (const FactoryCase& c : kFactoryCases) {
    SCOPED_TRACE(c.what);
    // Set anew before each call; otherwise the null or released pointer of the direct call would
    // be the old value for the dispatched one.
    IDSPrivateKey* out = kSentinel;
    int32_t status = CreateIFSignature(c.code, &rng, c.size, 0, c.mode, &out);
    CheckFactoryAnswer(c, status, out);
    out = kSentinel;
    status = CreateSignature(c.code, &rng, c.size, 0, c.mode, &out);
    CheckFactoryAnswer(c, status, out);
  }
  EXPECT_EQ(CreateIFSignature(kRSA1Code, &rng, 1024, 0, 0, nullptr), kNullPointer);
}

// The common-parameter road reads size and mode from the object.
TEST(IFSignatureFactory, FromCommonParametersDirectAndDispatched) {
  SeededRng rng;
  for (const FactoryCase& c : kFactoryCases) {
    SCOPED_TRACE(c.what);
    ICommonSystemParams* params = nullptr;
    // The parameters object is expected to accept what the signature factory refuses, such as size
    // 16385 or mode 5, so the status under test comes from the factory.
    ASSERT_EQ(CreateCommonSystemParams(0x04110021, c.size, &params), kOk);
    params->SetMode(c.mode);
    IDSPrivateKey* out = kSentinel;
    int32_t status = CreateIFParamsFromCommon(c.code, &rng, params, &out);
    CheckFactoryAnswer(c, status, out);
    out = kSentinel;
    status = CreateSignatureFromCommon(c.code, &rng, params, &out);
    CheckFactoryAnswer(c, status, out);
    params->Release();
  }
  // Both the parameters and the output pointer are null here.
  EXPECT_EQ(CreateIFParamsFromCommon(kRSA1Code, &rng, nullptr, nullptr), kNullPointer);
}

// No parameters object, no signer: -2 and nothing left behind, whichever
// allocation fails.
TEST(IFSignatureFactory, AllocationFailureGivesNoSigner) {
  SeededRng rng;
  ICommonSystemParams* params = nullptr;
  // Made before any limit is set, so its own allocations do not count towards the ones allowed
  // below.
  ASSERT_EQ(CreateCommonSystemParams(0x04110021, 2048, &params), kOk);
  // Each of the three counts has to fail, so these tests rest on a signer taking at least three
  // aligned allocations.
  for (long allowed : {0L, 1L, 2L}) {
    SCOPED_TRACE(allowed);
    IDSPrivateKey* out = kSentinel;
    // The limit is set just before the factory call and put back to -1 right after it, so that
    // nothing else in the test runs under it.
    vytest::gAlignedAllocationsBeforeFailure = allowed;
    const int32_t direct = CreateIFSignature(kRSA2Code, &rng, 2048, 0, 0, &out);
    vytest::gAlignedAllocationsBeforeFailure = -1;
    EXPECT_EQ(direct, kNotCreated);
    EXPECT_EQ(out, nullptr);
    vytest::gAlignedAllocationsBeforeFailure = allowed;
    const int32_t common = CreateSignatureFromCommon(kRSA1Code, &rng, params, &out);
    vytest::gAlignedAllocationsBeforeFailure = -1;
    EXPECT_EQ(common, kNotCreated);
    EXPECT_EQ(out, nullptr);
  }
  params->Release();
}

TEST(IFSignatureValue, ByteOrdersAndSizes) {
  SeededRng rng;
  SignerPtr signer = MakeSigner(kRSA1Code, &rng, 2048);
  SignaturePtr value = NewSignature(*signer);
  // A signature is as long as the modulus: 2048 / 8 = 256 bytes, and 15360 / 8 = 1920 for the
  // larger signer.
  EXPECT_EQ(value->GetEncodedSize(), 256u);
  SignerPtr large = MakeSigner(kRSA1Code, &rng, 15360);
  EXPECT_EQ(NewSignature(*large)->GetEncodedSize(), 1920u);

  const Bytes three = {0x01, 0x02, 0x03};
  // Order 0 is little-endian and 1 big-endian, chosen separately for load and export. Loading 01
  // 02 03 with order 1 gives the number 0x010203, so an export with order 0 starts 03 02 01 00,
  // and one with order 1 ends 00 01 02 03.
  struct {
    uint8_t loadOrder, storeOrder;
    Bytes head;  // the first bytes of the 256-byte export
    Bytes tail;  // its last bytes
  } cases[] = {
      {0, 0, {0x01, 0x02, 0x03, 0x00}, {0x00}},
      {1, 0, {0x03, 0x02, 0x01, 0x00}, {0x00}},
      {0, 1, {0x00}, {0x00, 0x03, 0x02, 0x01}},
      {1, 1, {0x00}, {0x00, 0x01, 0x02, 0x03}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.loadOrder} << int{c.storeOrder});
    ASSERT_EQ(value->SetEncoded(three.data(), 3, 0, c.loadOrder), kOk);
    for (uint8_t form : {0, 1}) {
      // The room offered is far more than needed: 256 bytes are written, the length is cut to 256,
      // and the byte after them keeps its 0xEE.
      Bytes out(4096, 0xEE);
      uint32_t length = 4096;
      ASSERT_EQ(value->GetEncoded(out.data(), &length, form, c.storeOrder), kOk);
      EXPECT_EQ(length, 256u);
      EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), out.begin()));
      EXPECT_TRUE(std::equal(c.tail.begin(), c.tail.end(), out.begin() + 256 - c.tail.size()));
      EXPECT_EQ(out[256], 0xEE);
    }
  }

  // Size queries and short outputs write nothing and answer -6 with k.
  Bytes out(256, 0xEE);
  uint32_t length = 0;
  EXPECT_EQ(value->GetEncoded(nullptr, &length, 0, 0), kBadLength);
  EXPECT_EQ(length, 256u);
  length = 255;
  EXPECT_EQ(value->GetEncoded(out.data(), &length, 0, 0), kBadLength);
  EXPECT_EQ(length, 256u);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(value->GetEncoded(out.data(), nullptr, 0, 0), kNullPointer);

  // Up to N/4 bytes are kept; the export is the low k of them.
  Bytes wide(512, 0);
  // At 2048 bits N/4 is 512 bytes. Byte 300 lies above the 256 exported ones, so 0x22 is accepted
  // on load but missing from the export, while 513 bytes are refused even though the last ones are
  // zero.
  wide[0] = 0x11;
  wide[300] = 0x22;
  EXPECT_EQ(value->SetEncoded(wide.data(), 513, 0, 0), kBadLength);
  EXPECT_EQ(value->SetEncoded(nullptr, 3, 0, 0), kNullPointer);
  ASSERT_EQ(value->SetEncoded(wide.data(), 512, 0, 0), kOk);
  length = 256;
  ASSERT_EQ(value->GetEncoded(out.data(), &length, 0, 0), kOk);
  EXPECT_EQ(out[0], 0x11);
  EXPECT_TRUE(std::all_of(out.begin() + 1, out.end(), [](uint8_t b) { return b == 0; }));
}

class IFSignerKeys : public ::testing::Test {
 protected:
  void SetUp() override { VY_NEED_ORACLE(vytest::Oracle::kOpensslCli); }
  SeededRng rng_;
};

TEST_F(IFSignerKeys, LoadStatusTable) {
  const OracleKey& key = GenpkeyKey(1024);
  const uint32_t k = 128;
  const Bytes full = FullKeyBlob(key);
  const Bytes pair = PairKeyBlob(key);
  Bytes evenD = full;
  // n takes k bytes and e 4, so d starts at k + 4. Its low byte comes first, and clearing bit 0
  // makes d even, which is refused even without the check.
  evenD[k + 4] &= 0xFE;
  Bytes badDp = full;
  // dP is the third of the CRT fields, at 4 * k + 4. Flipping bit 1 leaves its parity as it was,
  // and the table expects the fault to be noticed only when the check is asked for.
  badDp[4 * k + 4] ^= 0x02;
  Bytes upperHalves = full;
  // Each CRT value fills the low 64 bytes of its 128-byte field; the byte set is the first one
  // above them.
  for (int field = 0; field < 5; ++field) upperHalves[(2 + field) * k + 4 + k / 2] = 0x5A;
  Bytes fullPlusOne = full;
  fullPlusOne.push_back(0);
  // The pair is split in the middle of the length given, so wide halves need n at 0 and d at 256.
  // 512 bytes is the limit; with 513 the last byte is dropped, and 514 makes halves of 257 bytes,
  // which are too wide.
  Bytes pairWide(2 * (1024 / 4), 0);
  std::copy(pair.begin(), pair.begin() + k, pairWide.begin());
  std::copy(pair.begin() + k, pair.end(), pairWide.begin() + 1024 / 4);
  Bytes pairWideOdd = pairWide;
  pairWideOdd.push_back(0x77);
  Bytes pairTooWide = pairWide;
  pairTooWide.resize(pairWide.size() + 2, 0);
  // The exponent column shows what a load leaves behind: 65537 when the full form brought e, 0
  // when a pair did not, and the default 3 when the load was refused.
  const struct {
    const char* what;
    const Bytes* data;
    uint32_t length;  // 0: the whole of data
    uint8_t check;
    uint32_t format;
    int32_t status;
    uint32_t exponent;  // GetParam after the load
  } cases[] = {
      {"full, checked", &full, 0, 1, 1, kOk, 65537},
      {"full with junk in the unused halves", &upperHalves, 0, 1, 1, kOk, 65537},
      {"full, trailing bytes ignored", &fullPlusOne, 7 * k + 4, 1, 1, kOk, 65537},
      {"full, one byte too many", &fullPlusOne, 0, 0, 1, kBadLength, 3},
      {"full, 3 bytes", &full, 3, 0, 1, kBadLength, 3},
      {"full, even d", &evenD, 0, 0, 1, kPrivateKeyOutOfRange, 3},
      {"full, dP wrong, checked", &badDp, 0, 1, 1, kPrivateKeyOutOfRange, 3},
      {"full, dP wrong, unchecked", &badDp, 0, 0, 1, kOk, 65537},
      {"pair", &pair, 0, 0, 0, kOk, 0},
      {"pair, N/4 bytes a half", &pairWide, 0, 0, 0, kOk, 0},
      {"pair, odd last byte ignored", &pairWideOdd, 0, 0, 0, kOk, 0},
      {"pair, too wide", &pairTooWide, 0, 0, 0, kBadLength, 3},
      {"format 2", &full, 0, 0, 2, kUnsupportedForm, 3},
  };
  for (uint32_t code : {kRSA1Code, kRSA2Code}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << code << " " << c.what);
      SignerPtr signer = MakeSigner(code, &rng_, 1024);
      const uint32_t length = c.length != 0 ? c.length : static_cast<uint32_t>(c.data->size());
      EXPECT_EQ(signer->SetPrivateKey(c.data->data(), length, c.check, c.format), c.status);
      // Preset to a value no row expects, so a GetParam that wrote nothing would show.
      uint32_t exponent = 0xFFFFFFFF;
      uint32_t size = 4;
      EXPECT_EQ(signer->GetParam(0, reinterpret_cast<uint8_t*>(&exponent), &size, 0), kOk);
      EXPECT_EQ(exponent, c.exponent);
      IDSPublicKey* verifier = nullptr;
      // A refused load leaves no key at all; a loaded pair has n and d but no exponent to publish;
      // a full key gives its public half.
      const int32_t expectedPublic = c.status != kOk ? kMissingKey : c.exponent == 0 ? kResultNotAvailable : kOk;
      EXPECT_EQ(signer->GetPublicKey(&verifier), expectedPublic);
      ReleaseKey(verifier);
    }
  }
  SignerPtr signer = MakeSigner(kRSA1Code, &rng_, 1024);
  // The length is not zero, so it is the null pointer that decides.
  EXPECT_EQ(signer->SetPrivateKey(nullptr, 10, 0, 0), kNullPointer);
}

// Exports: size queries, both formats, -24 at p for a key without CRT
// values, and a pair key with its exponent named again.
TEST_F(IFSignerKeys, ExportAndExponent) {
  const OracleKey& key = GenpkeyKey(1024);
  const Bytes full = FullKeyBlob(key);
  const Bytes pair = PairKeyBlob(key);
  SignerPtr signer = MakeSigner(kRSA2Code, &rng_, 1024);
  uint32_t size = 0;
  // A null buffer answers kNullPointer yet still writes the size, and does so before a key is
  // loaded: 2 * 128 for the pair and 7 * 128 + 4 for the full form.
  EXPECT_EQ(signer->GetPrivateKey(nullptr, &size, 0), kNullPointer);
  EXPECT_EQ(size, 256u);
  EXPECT_EQ(signer->GetPrivateKey(nullptr, &size, 1), kNullPointer);
  EXPECT_EQ(size, 900u);
  EXPECT_EQ(signer->GetPrivateKey(nullptr, &size, 2), kUnsupportedForm);
  Bytes out(900);
  size = 900;
  // With a real buffer of the right size the missing key is what remains to refuse.
  EXPECT_EQ(signer->GetPrivateKey(out.data(), &size, 1), kMissingKey);

  ASSERT_EQ(signer->SetPrivateKey(full.data(), static_cast<uint32_t>(full.size()), 1, 1), kOk);
  EXPECT_EQ(signer->GetPrivateKey(out.data(), &size, 1), kOk);
  // The export repeats the loaded bytes, so the unused upper halves of the CRT fields come out as
  // zeros, as FullKeyBlob wrote them.
  EXPECT_EQ(out, full);
  size = 256;
  EXPECT_EQ(signer->GetPrivateKey(out.data(), &size, 0), kOk);
  EXPECT_TRUE(std::equal(pair.begin(), pair.end(), out.begin()));

  // Loading the pair replaces the full key; had its CRT values or its e survived, the two refusals
  // below would not appear.
  ASSERT_EQ(signer->SetPrivateKey(pair.data(), static_cast<uint32_t>(pair.size()), 0, 0), kOk);
  size = 900;
  EXPECT_EQ(signer->GetPrivateKey(out.data(), &size, 1), kBadEncoding);
  IDSPublicKey* verifier = nullptr;
  EXPECT_EQ(signer->GetPublicKey(&verifier), kResultNotAvailable);
  EXPECT_EQ(verifier, nullptr);
  const uint32_t f4 = 65537;
  // Naming e again is enough to make the public half available; the key itself is not loaded a
  // second time.
  ASSERT_EQ(signer->SetParam(0, reinterpret_cast<const uint8_t*>(&f4), 4, 0), kOk);
  VerifierPtr loaded = VerifierOf(*signer);
  Bytes block(256);
  size = 256;
  ASSERT_EQ(loaded->GetPublicKey(block.data(), &size, 0), kOk);
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + 128, full.begin()));
  // The block is n | e with 128 bytes each. 65537 is 01 00 01 in little-endian order, so the ones
  // stand at 128 and 130.
  EXPECT_EQ(block[128], 0x01);
  EXPECT_EQ(block[130], 0x01);
}

TEST_F(IFSignerKeys, ParameterTable) {
  // Both schemes take and refuse the same values here but report a bad exponent with different
  // statuses, kBadValue for RSA1 and kInputOutOfRange for RSA2.
  const struct {
    uint32_t index;
    bool nullValue;
    uint32_t value;
    int32_t rsa1, rsa2;
  } cases[] = {
      {0, false, 0, kOk, kOk},
      {0, false, 3, kOk, kOk},
      {0, false, 47, kOk, kOk},
      {0, false, 65537, kOk, kOk},
      {0, false, 7, kBadValue, kInputOutOfRange},
      {0, false, 65539, kBadValue, kInputOutOfRange},
      {1, false, 3, kParamOutOfRange, kParamOutOfRange},
      {0, true, 0, kNullPointer, kNullPointer},
  };
  for (const auto& c : cases) {
    for (uint32_t code : {kRSA1Code, kRSA2Code}) {
      SCOPED_TRACE(testing::Message() << std::hex << code << std::dec << " value " << c.value);
      SignerPtr signer = MakeSigner(code, &rng_, 512);
      const int32_t expected = code == kRSA1Code ? c.rsa1 : c.rsa2;
      EXPECT_EQ(signer->SetParam(c.index, c.nullValue ? nullptr : reinterpret_cast<const uint8_t*>(&c.value), 4, 0),
                expected);
      uint32_t now = 0;
      // The room offered is 64 bytes; the size comes back as the 4 that the exponent takes.
      uint32_t size = 64;
      EXPECT_EQ(signer->GetParam(0, reinterpret_cast<uint8_t*>(&now), &size, 0), kOk);
      EXPECT_EQ(size, 4u);
      // A refused value leaves the default 3 in place.
      EXPECT_EQ(now, expected == kOk ? c.value : 3u);
    }
  }
  SignerPtr signer = MakeSigner(kRSA1Code, &rng_, 512);
  uint32_t value = 0;
  uint32_t size = 3;
  EXPECT_EQ(signer->GetParam(0, reinterpret_cast<uint8_t*>(&value), &size, 0), kBadLength);
  // Index 0 is the one parameter: generating it is not supported, while index 1 is out of range.
  EXPECT_EQ(signer->GetParamCount(), 1u);
  EXPECT_EQ(signer->GenerateParam(0), kNotSupported);
  EXPECT_EQ(signer->GenerateParam(1), kParamOutOfRange);
  EXPECT_EQ(signer->GetPreSignature(), nullptr);
  EXPECT_EQ(signer->PreSign(nullptr), kOk);
}

// Keys from the library's own generator reload in the full form with the
// check: d is reduced modulo λ, and so is the check.
TEST_F(IFSignerKeys, GeneratedKeysReloadChecked) {
  for (uint32_t mode : {0u, 1u, 2u, 3u}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " round " << round);
      // Even modes use RSA1 and odd ones RSA2, so both schemes sign with generated keys without
      // doubling the runs.
      SignerPtr signer = MakeSigner(mode % 2 == 0 ? kRSA1Code : kRSA2Code, &rng_, 512, mode);
      ASSERT_EQ(signer->GenerateKeyPair(), kOk);
      // The full form at 512 bits: 7 * 64 + 4 = 452 bytes.
      Bytes full(452);
      uint32_t size = 452;
      ASSERT_EQ(signer->GetPrivateKey(full.data(), &size, 1), kOk);
      SignerPtr again = MakeSigner(kRSA1Code, &rng_, 512);
      EXPECT_EQ(again->SetPrivateKey(full.data(), size, 1, 1), kOk);
      // The generated pair signs and verifies (residue 12 for both schemes).
      Bytes f(64, 0);
      // 0xAC is 172 = 10 * 16 + 12, which RSA2 accepts. The highest byte set is number 40 of 64,
      // so f stays well below the 512-bit n.
      f[0] = 0xAC;
      f[40] = 0x31;
      SignerPtr clone;
      IDSPrivateKey* copy = nullptr;
      ASSERT_EQ(signer->Clone(&copy), kOk);
      clone.reset(copy);
      // The clone signs and the original's public half verifies, which works only if Clone carried
      // the key over.
      const Bytes s = SignLe(*clone, f);
      EXPECT_EQ(VerifyLe(*VerifierOf(*signer), f, s), kOk);
    }
  }
}

// The range checks of signing and verification, both schemes, on one key.
TEST_F(IFSignerKeys, SignAndVerifyRangeTable) {
  const OracleKey& key = GenpkeyKey(1024);
  const uint32_t k = 128;
  const Bytes n = BnToLe(key["n"], k);
  // n + 1, little-endian: an odd low byte of 0xFF carries into the next one.
  Bytes nPlusOne = n;
  // The increment sits in the loop condition: it stops at the first byte that does not wrap to 0,
  // so FF 12 becomes 00 13.
  for (size_t i = 0; i < nPlusOne.size() && ++nPlusOne[i] == 0; ++i) {
  }
  Bytes nMinusOne = n;
  // n is odd, so its low byte is at least 1 and nothing is borrowed from the next one.
  nMinusOne[0] -= 1;
  Bytes tooLong(k + 1, 0);
  // The number is 12, below n and with the residue RSA2 wants, so the extra byte is the one reason
  // to refuse it.
  tooLong[0] = 0x0C;
  // RSA2 signs f only when f mod 16 is 12: 0xCC passes, while 0x06 and 0x16 leave 6, 0x34 leaves 4
  // and an empty f counts as 0. RSA1 has no such rule and takes any f below n, the empty one
  // included.
  const struct {
    const char* what;
    uint32_t code;
    Bytes f;
    int32_t status;
  } cases[] = {
      {"RSA1 empty", kRSA1Code, {}, kOk},
      {"RSA1 n - 1", kRSA1Code, nMinusOne, kOk},
      {"RSA1 n", kRSA1Code, n, kInputOutOfRange},
      {"RSA1 n + 1", kRSA1Code, nPlusOne, kInputOutOfRange},
      {"RSA1 k + 1 bytes", kRSA1Code, tooLong, kBadLength},
      {"RSA2 empty", kRSA2Code, {}, kInputOutOfRange},
      {"RSA2 0x06", kRSA2Code, {0x06}, kInputOutOfRange},
      {"RSA2 0x16", kRSA2Code, {0x16}, kInputOutOfRange},
      {"RSA2 0xCC", kRSA2Code, {0xCC}, kOk},
      {"RSA2 0x34", kRSA2Code, {0x34}, kInputOutOfRange},
      {"RSA2 n", kRSA2Code, n, kInputOutOfRange},
      {"RSA2 k + 1 bytes", kRSA2Code, tooLong, kBadLength},
  };
  const BnPtr half = NewBn();
  // n is odd, so the smaller of t and n - t is at most (n - 1) / 2, which is what the shift gives.
  BN_rshift1(half.get(), key["n"]);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SignerPtr signer = SignerWithKey(c.code, &rng_, key);
    const Bytes s = SignLe(*signer, c.f, c.status);
    // A refused f has no signature to verify; SignLe has already compared the status.
    if (c.status != kOk) continue;
    VerifierPtr verifier = VerifierOf(*signer);
    const bool zero = std::all_of(s.begin(), s.end(), [](uint8_t b) { return b == 0; });
    // s = 0 (from f = 0) is outside IFVP's range.
    EXPECT_EQ(VerifyLe(*verifier, c.f, s), zero ? kBadLength : kOk);
    if (c.code == kRSA2Code) {
      // Signatures are big-endian, hence BN_bin2bn here and not the little-endian helper used for
      // n and f.
      const BnPtr value(BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr), &BN_free);
      EXPECT_LE(BN_cmp(value.get(), half.get()), 0) << "RSA2 answers min(t, n - t)";
    }
  }

  // Refusals of the verifier: s outside [1, n - 1], f >= n, no key, a
  // tampered signature, a value of another size.
  for (uint32_t code : {kRSA1Code, kRSA2Code}) {
    SCOPED_TRACE(testing::Message() << std::hex << code);
    SignerPtr signer = SignerWithKey(code, &rng_, key);
    VerifierPtr verifier = VerifierOf(*signer);
    Bytes f(k, 0);
    // 0x5C is 92 = 5 * 16 + 12, so the same f serves both schemes.
    f[0] = 0x5C;
    f[70] = 0x42;
    const Bytes s = SignLe(*signer, f);
    const Bytes nBe = Reversed(n);
    Bytes sTampered = s;
    // The last byte of a big-endian signature is its lowest, so s moves by 1 and the refusal is
    // kCheckFailed, not the kBadLength of an s out of range.
    sTampered[k - 1] ^= 1;
    EXPECT_EQ(VerifyLe(*verifier, f, sTampered), kCheckFailed);
    EXPECT_EQ(VerifyLe(*verifier, f, nBe), kBadLength);
    EXPECT_EQ(VerifyLe(*verifier, f, Bytes(k, 0)), kBadLength);
    // Twice the modulus length is still a size the signature value can hold. The low half is the
    // valid s and the top byte is 1, so a verifier looking at the low k bytes alone would wrongly
    // accept it.
    Bytes wide(2 * k, 0);
    std::copy(s.begin(), s.end(), wide.begin() + k);
    wide[0] = 1;
    EXPECT_EQ(VerifyLe(*verifier, f, wide), kBadLength);
    EXPECT_EQ(VerifyLe(*verifier, n, s), kInputOutOfRange);
    EXPECT_EQ(VerifyLe(*verifier, tooLong, s), kBadLength);
    IDSPublicKey* empty = nullptr;
    // CreatePublicKey makes a verifier without a key, whereas VerifierOf gives one that holds the
    // signer's public half.
    ASSERT_EQ(signer->CreatePublicKey(&empty), kOk);
    VerifierPtr emptyVerifier(empty);
    EXPECT_EQ(VerifyLe(*emptyVerifier, f, s), kMissingKey);

    // A value of another size is refused, never thrown.
    SignerPtr other = MakeSigner(code, &rng_, 2048);
    // The value comes from a 2048-bit signer, so both calls get an object of another size than
    // their 1024-bit key.
    SignaturePtr foreign = NewSignature(*other);
    EXPECT_EQ(signer->Sign(f.data(), k, foreign.get()), kBadLength);
    EXPECT_EQ(verifier->Verify(f.data(), k, foreign.get()), kBadLength);
    EXPECT_EQ(signer->Sign(f.data(), k, nullptr), kNullPointer);
    SignerPtr unkeyed = MakeSigner(code, &rng_, 1024);
    // Value and f both fit this signer, which leaves the missing key as the reason to refuse.
    SignaturePtr value = NewSignature(*unkeyed);
    EXPECT_EQ(unkeyed->Sign(f.data(), k, value.get()), kMissingKey);
  }
}

// The verifier's key block: shorter blocks, checks on n and e, clones.
TEST_F(IFSignerKeys, VerifierKeyBlock) {
  const OracleKey& key = GenpkeyKey(1024);
  const uint32_t k = 128;
  SignerPtr signer = SignerWithKey(kRSA1Code, &rng_, key);
  IDSPublicKey* raw = nullptr;
  ASSERT_EQ(signer->CreatePublicKey(&raw), kOk);
  VerifierPtr verifier(raw);
  Bytes block = BnToLe(key["n"], k);
  const Bytes e = BnToLe(key["e"], k);
  block.insert(block.end(), e.begin(), e.end());
  Bytes evenN = block;
  evenN[0] &= 0xFE;
  Bytes evenE = block;
  // e starts at byte k with its low byte first: 65537 becomes 0x10010, an even number.
  evenE[k] = 0x10;
  Bytes odd = block;
  odd.push_back(0x99);
  // Unlike the pair form of a signer, which drops an odd last byte, the verifier refuses a block
  // of 2k + 1 bytes.
  const struct {
    const char* what;
    const uint8_t* data;
    uint32_t length;
    int32_t status;
  } cases[] = {
      {"2k bytes", block.data(), 2 * k, kOk},
      {"2k + 1 bytes", odd.data(), 2 * k + 1, kBadLength},
      {"null", nullptr, 2 * k, kNullPointer},
      {"even n", evenN.data(), 2 * k, kBadLength},
      {"even e", evenE.data(), 2 * k, kBadLength},
      {"one byte", block.data(), 1, kBadLength},
  };
  // One verifier takes all rows in order: the first loads the key and the others are refused. The
  // export below still equals the first block, so a refused load must leave the loaded key alone.
  for (const auto& c : cases) {
    EXPECT_EQ(verifier->SetPublicKey(c.data, c.length, 0, 0), c.status) << c.what;
  }
  Bytes out(2 * k);
  uint32_t size = 0;
  EXPECT_EQ(verifier->GetPublicKey(nullptr, &size, 0), kNullPointer);
  EXPECT_EQ(size, 2 * k);
  // One byte short: the call refuses and sets the size to 2k, which the next call then uses as its
  // room.
  size = 2 * k - 1;
  EXPECT_EQ(verifier->GetPublicKey(out.data(), &size, 0), kBadLength);
  EXPECT_EQ(size, 2 * k);
  ASSERT_EQ(verifier->GetPublicKey(out.data(), &size, 0), kOk);
  EXPECT_EQ(out, block);
  EXPECT_EQ(verifier->GetAlgorithmCode(), kRSA1Code);
  EXPECT_EQ(verifier->GetSignatureBits(), 1024u);
  // The verifier has no parameters, so GetParam answers kNotSupported before the null pointers
  // matter.
  EXPECT_EQ(verifier->GetParamCount(), 0u);
  EXPECT_EQ(verifier->GetParam(0, nullptr, nullptr, 0), kNotSupported);

  Bytes f(k, 0);
  // 0x33 leaves 3 modulo 16, which is fine here because the signer is RSA1.
  f[0] = 0x33;
  const Bytes s = SignLe(*signer, f);
  IDSPublicKey* copy = nullptr;
  ASSERT_EQ(verifier->Clone(&copy), kOk);
  VerifierPtr clone(copy);
  EXPECT_EQ(VerifyLe(*clone, f, s), kOk);
  // f changes from 0x33 to 0x133, still in range, so the old signature fails the comparison
  // itself.
  f[1] = 1;
  EXPECT_EQ(VerifyLe(*clone, f, s), kCheckFailed);
}

}  // namespace
}  // namespace cryptolib::test
