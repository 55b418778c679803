// The key objects' status tables: factory, lengths by size, load histories,
// refused keys that change nothing, parameters, clones.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/cryptolib/rsa/rsa_oracle.h"
#include "tests/cryptolib/rsa/rsa_test_util.h"
#include "tests/support/aligned_allocation_failure.h"
#include "tests/support/oracle.h"

namespace cryptolib::test {
namespace {

// An address that is compared and never dereferenced. It differs from null, so a test can tell an
// out pointer left alone from one the call set to null.
IEPrivateKey* const kSentinel = reinterpret_cast<IEPrivateKey*>(uintptr_t{0x10});

// One call of the factory and what it must answer. When keyBits is 0 no object is expected, and
// outUntouched then decides whether the out pointer still holds the sentinel or has become null.
struct FactoryCase {
  const char* what;
  uint32_t code;
  bool withRng;
  uint32_t bits;
  uint32_t mode;
  int32_t status;
  int32_t keyBits;     // of the object made; 0 for none
  bool outUntouched;   // *out keeps the caller's value
};

// Each row is judged by the status and by what happens to the out pointer. A null generator or a
// wrong category is refused with the pointer untouched; the other refusals in the table set it to
// null.
TEST(RSAFactory, StatusTable) {
  SeededRng rng;
  // Sizes round up to the next one offered: 0 gives 512, 513 gives 1024, 3000 gives 3072 and 7000
  // gives 7168, while 16385 is past the largest and is refused. In the code the top byte is the
  // category and the low byte the algorithm, so 0x05000030 asks for algorithm 48. The two bytes
  // between do not affect the choice.
  const FactoryCase cases[] = {
      {"bits 0", kRSACode, true, 0, 0, kOk, 512, false},
      {"bits 512", kRSACode, true, 512, 0, kOk, 512, false},
      {"bits 513", kRSACode, true, 513, 0, kOk, 1024, false},
      {"bits 3000", kRSACode, true, 3000, 2, kOk, 3072, false},
      {"bits 7000", kRSACode, true, 7000, 1, kOk, 7168, false},
      {"bits 16384", kRSACode, true, 16384, 0, kOk, 16384, false},
      {"bits 16385", kRSACode, true, 16385, 0, kKeySizeNotOffered, 0, false},
      {"mode 3", kRSACode, true, 512, 3, kOk, 512, false},
      {"mode 4", kRSACode, true, 512, 4, kOk, 512, false},
      {"mode 5", kRSACode, true, 512, 5, kFamilyNotOffered, 0, false},
      {"category 4", 0x04000029, true, 512, 0, kWrongCategory, 0, true},
      {"algorithm 48", 0x05000030, true, 512, 0, kAlgorithmNotOffered, 0, false},
      {"algorithm 50 (served elsewhere)", 0x05000032, true, 512, 0, kAlgorithmNotOffered, 0, false},
      {"algorithm 54 (served elsewhere)", 0x05000036, true, 512, 0, kAlgorithmNotOffered, 0, false},
      {"bytes 1 and 2 kept", 0x05AB1229, true, 1024, 0, kOk, 1024, false},
      {"null rng", kRSACode, false, 512, 0, kNullPointer, 0, true},
  };
  for (const FactoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    IEPrivateKey* out = kSentinel;
    EXPECT_EQ(CreateAsymmetricEncryption(c.code, c.withRng ? &rng : nullptr, c.bits, 0, c.mode, &out), c.status);
    if (c.keyBits != 0) {
      ASSERT_NE(out, nullptr);
      ASSERT_NE(out, kSentinel);
      EXPECT_EQ(out->GetKeyBits(), c.keyBits);
      // The whole code comes back, including the middle bytes: 0x05AB1229 must not be reduced to
      // the plain RSA code.
      EXPECT_EQ(out->GetFlags(), c.code);
      out->Release();
    } else {
      EXPECT_EQ(out, c.outUntouched ? kSentinel : nullptr);
    }
  }
  // With no place to put the object the call must answer with a status instead of writing through
  // the null pointer.
  EXPECT_EQ(CreateAsymmetricEncryption(kRSACode, &rng, 512, 0, 0, nullptr), kNullPointer);
  EXPECT_EQ(RoundRSAModulusSize(16385), 0u);
}

// The failure switches are globals, so each is put back as soon as the call returns; left set, it
// would also refuse the allocations of later tests. The out pointer starts as the sentinel to show
// that the factory itself writes the null.
TEST(RSAFactory, NoMemoryGivesMinusTwoAndNothing) {
  SeededRng rng;
  for (uint32_t mode : kModes) {
    IEPrivateKey* out = kSentinel;
    vytest::gFailAlignedAllocation = true;
    const int32_t status = CreateAsymmetricEncryption(kRSACode, &rng, 2048, 0, mode, &out);
    vytest::gFailAlignedAllocation = false;
    EXPECT_EQ(status, kNotCreated);
    EXPECT_EQ(out, nullptr);
    // The parameters made, the key refused: the parameters are dropped.
    vytest::gAlignedAllocationsBeforeFailure = 1;
    out = kSentinel;
    EXPECT_EQ(CreateAsymmetricEncryption(kRSACode, &rng, 2048, 0, mode, &out), kNotCreated);
    vytest::gAlignedAllocationsBeforeFailure = -1;
    EXPECT_EQ(out, nullptr);
  }
}

// Lengths of every size, answered without a key.
TEST(RSAKeyObjects, LengthsBySize) {
  // A null buffer asks for the length: the status is kNullPointer, yet the length is written. For
  // 512 bits L is 64, so the pair form takes 2 * 64 = 128 bytes and the full form 7 * 64 + 4 =
  // 452, seven fields of L bytes and a 4-byte e.
  SeededRng rng;
  for (int bits : kAllSizes) {
    SCOPED_TRACE(bits);
    for (uint32_t mode : {0u, 2u, 3u}) {
      PrivateKeyPtr key = MakeKey(&rng, bits, mode);
      ASSERT_TRUE(key);
      const uint32_t bytes = static_cast<uint32_t>(bits) / 8;
      uint32_t length = 0;
      EXPECT_EQ(key->GetPrivateKey(nullptr, &length, 0), kNullPointer);
      EXPECT_EQ(length, 2 * bytes);
      EXPECT_EQ(key->GetPrivateKey(nullptr, &length, 1), kNullPointer);
      EXPECT_EQ(length, 7 * bytes + 4);
      EXPECT_EQ(key->GetPrivateKey(nullptr, &length, 2), kUnsupportedForm);
      std::vector<uint8_t> buffer(7 * bytes + 4);
      // The buffer is large enough for the full form, so the refusal can only come from the absent
      // key.
      EXPECT_EQ(key->GetPrivateKey(buffer.data(), &length, 1), kMissingKey);
      uint8_t in[1] = {1};
      length = 0;
      // Null pointers are looked for before the key: this object has none, but the answer is
      // kNullPointer with the output length, not kMissingKey.
      EXPECT_EQ(key->Decrypt(nullptr, 1, buffer.data(), &length), kNullPointer);
      EXPECT_EQ(length, bytes);
      // An arbitrary value that must survive: when the key is missing, Decrypt leaves the length
      // as it was.
      length = 1234;
      EXPECT_EQ(key->Decrypt(in, 1, buffer.data(), &length), kMissingKey);
      EXPECT_EQ(length, 1234u);
      uint32_t e = 0;
      length = 4;
      EXPECT_EQ(key->GetParam(0, &e, &length, 0), kOk);
      // A new object already carries the exponent 3, before any key or parameter is set.
      EXPECT_EQ(e, 3u);
      EXPECT_EQ(key->GetParamCount(), 1u);
      IEPublicKey* pub = nullptr;
      // GetPublicKey needs a loaded key, whereas CreatePublicKey hands out an empty public key
      // object of the same size and code. That object answers length queries but refuses to export
      // or encrypt.
      EXPECT_EQ(key->GetPublicKey(&pub), kMissingKey);
      ASSERT_EQ(key->CreatePublicKey(&pub), kOk);
      PublicKeyPtr publicKey(pub);
      EXPECT_EQ(publicKey->GetKeyBits(), bits);
      EXPECT_EQ(publicKey->GetFlags(), kRSACode);
      EXPECT_EQ(publicKey->GetPublicKey(nullptr, &length, 0), kNullPointer);
      EXPECT_EQ(length, 2 * bytes);
      EXPECT_EQ(publicKey->GetPublicKey(buffer.data(), &length, 0), kMissingKey);
      EXPECT_EQ(publicKey->Encrypt(in, 1, buffer.data(), &length), kMissingKey);
    }
  }
}

// Fixture around one 512-bit key in both import forms. The tests write its sizes as plain numbers:
// 64 bytes for a field, 128 for the pair, 452 for the full form. Changing the key size means
// changing those too.
class RSA512 : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    oracle_ = &GenpkeyKey(512);
    full_ = FullKeyBlob(*oracle_);
    pair_ = PairKeyBlob(*oracle_);
  }
  // The object's export in both forms, with the status of each.
  struct Snapshot {
    std::vector<uint8_t> pair, full;
    int32_t pairStatus, fullStatus;
    uint32_t e;
    // The comparison covers both exports, both statuses and e, so a refused call that disturbs
    // just one of them is noticed.
    bool operator==(const Snapshot&) const = default;
  };
  // Asks for the length with a null buffer first, then exports into a buffer of that size. The
  // statuses are stored, not asserted, so objects that cannot export a form can be compared too.
  // The exponent is read through GetParam because the pair form does not hold it.
  static Snapshot Take(IEPrivateKey* key) {
    Snapshot s;
    for (uint32_t format : {0u, 1u}) {
      uint32_t length = 0;
      key->GetPrivateKey(nullptr, &length, format);
      std::vector<uint8_t> out(length);
      const int32_t status = key->GetPrivateKey(out.data(), &length, format);
      (format == 0 ? s.pair : s.full) = out;
      (format == 0 ? s.pairStatus : s.fullStatus) = status;
    }
    uint32_t length = 4;
    s.e = 0;
    key->GetParam(0, &s.e, &length, 0);
    return s;
  }
  // Keys are made with its address. Those held by a test body are destroyed before the fixture, so
  // the generator outlives them.
  SeededRng rng_;
  const OracleKey* oracle_ = nullptr;
  std::vector<uint8_t> full_, pair_;
};

// The full form round-trips byte for byte and passes the check.
TEST_F(RSA512, ExportMatchesTheImportedKey) {
  for (uint32_t mode : kModes) {
    PrivateKeyPtr key = MakeKey(&rng_, 512, mode);
    ASSERT_EQ(key->SetPrivateKey(full_.data(), static_cast<uint32_t>(full_.size()), 1, 1), kOk);
    EXPECT_EQ(ExportKey(key.get(), 1), full_);
    EXPECT_EQ(ExportKey(key.get(), 0), pair_);
    // One byte too few: the export is refused, and the length is raised to the size the caller
    // needs.
    std::vector<uint8_t> small(full_.size() - 1);
    uint32_t length = static_cast<uint32_t>(small.size());
    EXPECT_EQ(key->GetPrivateKey(small.data(), &length, 1), kBadLength);
    EXPECT_EQ(length, full_.size());
  }
}

// One import that must be refused. A nonzero check asks for the consistency test of the parts;
// format 0 is the pair n, d and format 1 the full form.
struct LoadCase {
  const char* what;
  std::vector<uint8_t> data;
  uint32_t check;
  uint32_t format;
  int32_t status;
};

// Refused keys: the status, and the object exactly as before.
TEST_F(RSA512, RefusedKeysChangeNothing) {
  const uint32_t L = 64;
  // Edits a copy of the good pair, so each row differs from an accepted key in one respect and the
  // rows do not affect each other.
  auto pairWith = [&](auto edit) {
    std::vector<uint8_t> blob = pair_;
    edit(blob);
    return blob;
  };
  auto fullWith = [&](auto edit) {
    std::vector<uint8_t> blob = full_;
    edit(blob);
    return blob;
  };
  // A pair is split at half its length, so 130 bytes make two fields of 65. Setting byte 64 adds
  // 2^512 to n, one bit more than the object holds, while d moves up to offset 65 and keeps its
  // value.
  std::vector<uint8_t> wide(2 * (L + 1), 0);  // n of 65 bytes with its top byte set
  std::copy(pair_.begin(), pair_.begin() + L, wide.begin());
  wide[L] = 1;
  std::copy(pair_.begin() + L, pair_.end(), wide.begin() + L + 1);
  // The opposite case: n fits again and the excess moves to d. Its field covers bytes 65 to 129,
  // so a 1 at 2 * 64 + 1 = 129 is its top byte.
  std::vector<uint8_t> wideD = wide;
  std::copy(pair_.begin(), pair_.begin() + L, wideD.begin());
  wideD[L] = 0;
  wideD[2 * L + 1] = 1;
  // In the full form n is at 0, e at L, d at L + 4 and dP at 4L + 4, little-endian. The two
  // checked rows flip one bit, in the lowest byte of dP and in the second byte of d. As d stays
  // odd, only the consistency test can refuse them; an even d is refused without it.
  const LoadCase cases[] = {
      {"pair N/2 + 2 bytes", std::vector<uint8_t>(L * 4 + 2, 1), 0, 0, kBadLength},
      {"pair, even d", pairWith([&](auto& b) { b[L] &= 0xFE; }), 0, 0, kPrivateKeyOutOfRange},
      {"pair, even n", pairWith([&](auto& b) { b[0] &= 0xFE; }), 0, 0, kBadLength},
      {"pair, n = 0", pairWith([&](auto& b) { std::fill(b.begin(), b.begin() + L, 0); }), 0, 0, kBadLength},
      {"pair, n = 1", pairWith([&](auto& b) { std::fill(b.begin(), b.begin() + L, 0); b[0] = 1; }), 0, 0,
       kBadLength},
      {"pair, n wider than N bits", wide, 0, 0, kBadLength},
      {"pair, d wider than N bits", wideD, 0, 0, kBadLength},
      {"pair, d = n", pairWith([&](auto& b) { std::copy(b.begin(), b.begin() + L, b.begin() + L); }), 0, 0,
       kBadLength},
      {"full 7N/8 + 5 bytes", std::vector<uint8_t>(7 * L + 5, 1), 0, 1, kBadLength},
      {"full 0 bytes", {}, 0, 1, kBadLength},
      {"full 3 bytes", {1, 2, 3}, 0, 1, kBadLength},
      {"full, dP + 1, checked", fullWith([&](auto& b) { b[4 * L + 4] ^= 1; }), 1, 1, kPrivateKeyOutOfRange},
      {"full, d + 2, checked", fullWith([&](auto& b) { b[L + 5] ^= 1; }), 1, 1, kPrivateKeyOutOfRange},
      {"full, even d", fullWith([&](auto& b) { b[L + 4] &= 0xFE; }), 0, 1, kPrivateKeyOutOfRange},
      {"format 2", pair_, 0, 2, kUnsupportedForm},
  };
  for (uint32_t mode : {0u, 2u, 4u}) {
    PrivateKeyPtr key = MakeKey(&rng_, 512, mode);
    ASSERT_EQ(key->SetPrivateKey(full_.data(), static_cast<uint32_t>(full_.size()), 1, 1), kOk);
    const Snapshot before = Take(key.get());
    for (const LoadCase& c : cases) {
      SCOPED_TRACE(c.what);
      // The data pointer of an empty vector may be null, which could give kNullPointer in place of
      // the expected kBadLength. A real pointer with length 0 tests the length rule alone.
      const uint8_t* data = c.data.empty() ? full_.data() : c.data.data();
      EXPECT_EQ(key->SetPrivateKey(data, static_cast<uint32_t>(c.data.size()), c.check, c.format), c.status);
      EXPECT_TRUE(Take(key.get()) == before);
    }
    EXPECT_EQ(key->SetPrivateKey(nullptr, 10, 0, 0), kNullPointer);
    // Accepted unchecked: the test is optional.
    std::vector<uint8_t> badDp = full_;
    badDp[4 * L + 4] ^= 1;
    EXPECT_EQ(key->SetPrivateKey(badDp.data(), static_cast<uint32_t>(badDp.size()), 0, 1), kOk);
    // The longest pair: the last byte ignored.
    std::vector<uint8_t> longest(L * 4 + 1, 0);
    std::copy(pair_.begin(), pair_.begin() + L, longest.begin());
    std::copy(pair_.begin() + L, pair_.end(), longest.begin() + 2 * L);
    longest.back() = 0xFF;
    EXPECT_EQ(key->SetPrivateKey(longest.data(), static_cast<uint32_t>(longest.size()), 0, 0), kOk);
    EXPECT_EQ(ExportKey(key.get(), 0), pair_);
  }
}

// What GetPublicKey answers after each way a key reaches the object, and the
// full export after a pair load (no CRT form or e left from before).
TEST_F(RSA512, LoadHistories) {
  const uint32_t seventeen = 17;
  const uint32_t zero = 0;
  std::vector<uint8_t> noE = full_;
  // In the full form e is the four bytes right after the 64 bytes of n.
  std::fill(noE.begin() + 64, noE.begin() + 68, 0);
  FailingRng failing;
  // The steps that bring a key into a new object, the status GetPublicKey then gives, and the
  // exponent to find in the public key. The exponent is compared only when the status is kOk.
  struct History {
    const char* what;
    std::function<void(IEPrivateKey*)> steps;
    int32_t status;
    uint32_t e;
  } histories[] = {
      {"no key", [](IEPrivateKey*) {}, kMissingKey, 0},
      {"pair", [&](IEPrivateKey* k) { k->SetPrivateKey(pair_.data(), 128, 0, 0); }, kResultNotAvailable, 0},
      {"pair, then SetParam 17",
       [&](IEPrivateKey* k) {
         // The order matters. A pair has no e, and loading it also drops the 3 a new object starts
         // with, as the row before shows; the exponent therefore has to be set after the load.
         k->SetPrivateKey(pair_.data(), 128, 0, 0);
         k->SetParam(0, &seventeen, 4, 0);
       },
       kOk, 17},
      {"full, e = 65537", [&](IEPrivateKey* k) { k->SetPrivateKey(full_.data(), 452, 0, 1); }, kOk, 65537},
      {"full, e = 0", [&](IEPrivateKey* k) { k->SetPrivateKey(noE.data(), 452, 0, 1); }, kResultNotAvailable, 0},
      {"generated", [&](IEPrivateKey* k) { EXPECT_EQ(k->GenerateKeyPair(), kOk); }, kOk, 3},
      {"full, then SetParam 0",
       [&](IEPrivateKey* k) {
         k->SetPrivateKey(full_.data(), 452, 0, 1);
         // Setting 0 takes the exponent away although the key stays loaded, so no public key can
         // be made from it.
         k->SetParam(0, &zero, 4, 0);
       },
       kResultNotAvailable, 0},
  };
  for (const History& h : histories) {
    SCOPED_TRACE(h.what);
    PrivateKeyPtr key = MakeKey(&rng_, 512, 0);
    h.steps(key.get());
    IEPublicKey* pub = reinterpret_cast<IEPublicKey*>(kSentinel);
    EXPECT_EQ(key->GetPublicKey(&pub), h.status);
    if (h.status != kOk) {
      EXPECT_EQ(pub, reinterpret_cast<IEPublicKey*>(kSentinel));
      // The pointer is still the sentinel here, so it must not reach an owning pointer, which
      // would release it.
      continue;
    }
    PublicKeyPtr publicKey(pub);
    std::vector<uint8_t> blob(128);
    uint32_t length = 128;
    ASSERT_EQ(publicKey->GetPublicKey(blob.data(), &length, 0), kOk);
    uint32_t e = 0;
    // The public blob is n and then e, each 64 bytes. The exponent occupies the first four bytes
    // of its field and the remaining 60 must be zero.
    std::memcpy(&e, blob.data() + 64, 4);
    EXPECT_EQ(e, h.e);
    EXPECT_TRUE(std::all_of(blob.begin() + 68, blob.end(), [](uint8_t b) { return b == 0; }));
  }
  // A failed generation leaves no key.
  IEPrivateKey* raw = nullptr;
  ASSERT_EQ(CreateAsymmetricEncryption(kRSACode, &failing, 512, 0, 0, &raw), kOk);
  PrivateKeyPtr key(raw);
  // A key is loaded first so that the failing generation has something to lose. Unlike a refused
  // SetPrivateKey, which keeps the old key, a failed GenerateKeyPair leaves the object without
  // one.
  ASSERT_EQ(key->SetPrivateKey(full_.data(), 452, 0, 1), kOk);
  EXPECT_NE(key->GenerateKeyPair(), kOk);
  PublicOf(key.get(), kMissingKey);
  // A pair load after a full one: no stale CRT form or e in the export.
  ASSERT_EQ(key->SetPrivateKey(full_.data(), 452, 0, 1), kOk);
  ASSERT_EQ(key->SetPrivateKey(pair_.data(), 128, 0, 0), kOk);
  // After a pair load the full export reports kBadEncoding, but n is still written and the e field
  // is zero. A leftover from the full load would show there as 65537.
  const std::vector<uint8_t> out = ExportKey(key.get(), 1, kBadEncoding);
  EXPECT_TRUE(std::equal(full_.begin(), full_.begin() + 64, out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + 64, out.begin() + 68, [](uint8_t b) { return b == 0; }));
}

TEST_F(RSA512, Parameters) {
  PrivateKeyPtr key = MakeKey(&rng_, 512, 0);
  struct {
    uint32_t index, value;
    int32_t status;
    // The exponent read back after the row. The rows share one object and run in order, so a
    // refused value must leave the one before it: 7 is refused and 65537 remains, then 2 is
    // refused and 0 remains.
    uint32_t after;
  } cases[] = {{0, 65537, kOk, 65537}, {0, 7, kBadValue, 65537}, {1, 3, kParamOutOfRange, 65537},
               {0, 0, kOk, 0},         {0, 2, kBadValue, 0},     {0, 47, kOk, 47}};
  for (const auto& c : cases) {
    EXPECT_EQ(key->SetParam(c.index, &c.value, 4, 0), c.status);
    uint32_t e = 0;
    uint32_t length = 4;
    EXPECT_EQ(key->GetParam(0, &e, &length, 0), kOk);
    EXPECT_EQ(e, c.after);
    EXPECT_EQ(length, 4u);
  }
  uint32_t e = 0;
  // The exponent needs four bytes. In contrast to the key exports, a short buffer here leaves the
  // length at 3.
  uint32_t length = 3;
  EXPECT_EQ(key->GetParam(0, &e, &length, 0), kBadLength);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(key->GetParam(1, &e, &length, 0), kParamOutOfRange);
  EXPECT_EQ(key->SetParam(0, nullptr, 4, 0), kNullPointer);
  EXPECT_EQ(key->GenerateParam(0), kNotSupported);
  EXPECT_EQ(key->GenerateParam(1), kParamOutOfRange);
}

// Public keys: refused blobs change nothing; short halves are zero-extended.
TEST_F(RSA512, PublicKeyBlobs) {
  PrivateKeyPtr key = MakeKey(&rng_, 512, 2);
  ASSERT_EQ(key->SetPrivateKey(full_.data(), 452, 0, 1), kOk);
  PublicKeyPtr pub = PublicOf(key.get());
  std::vector<uint8_t> blob(128);
  // The refused export sets the length to 128, and the next call relies on that value.
  uint32_t length = 127;
  EXPECT_EQ(pub->GetPublicKey(blob.data(), &length, 0), kBadLength);
  EXPECT_EQ(length, 128u);
  ASSERT_EQ(pub->GetPublicKey(blob.data(), &length, 0), kOk);
  EXPECT_TRUE(std::equal(full_.begin(), full_.begin() + 64, blob.begin()));
  auto with = [&](auto edit) {
    std::vector<uint8_t> b = blob;
    edit(b);
    return b;
  };
  // The blob holds e = 65537 as the bytes 1, 0, 1 from offset 64, so the rows for e also clear the
  // third byte to get exactly 4 or 1. A 1 at offset 68 sets bit 32 of e.
  const std::vector<uint8_t> refused[] = {
      with([](auto& b) { b[0] &= 0xFE; }),                                   // even n
      with([](auto& b) { std::fill(b.begin(), b.begin() + 64, 0); b[0] = 1; }),  // n = 1
      with([](auto& b) { b[64] = 4; b[65] = 0; b[66] = 0; }),                // even e
      with([](auto& b) { b[64] = 1; b[65] = 0; b[66] = 0; }),                // e = 1
      with([](auto& b) { b[68] = 1; }),                                      // e wider than 32 bits
      with([](auto& b) { b.push_back(0); }),                                 // 2N/8 + 1 bytes
  };
  // The key object is reused for all the blobs, so the export after each refusal must still equal
  // the first one.
  for (const auto& bad : refused) {
    EXPECT_EQ(pub->SetPublicKey(bad.data(), static_cast<uint32_t>(bad.size()), 0, 0), kBadLength);
    std::vector<uint8_t> now(128);
    length = 128;
    ASSERT_EQ(pub->GetPublicKey(now.data(), &length, 0), kOk);
    EXPECT_EQ(now, blob);
  }
  EXPECT_EQ(pub->SetPublicKey(nullptr, 128, 0, 0), kNullPointer);
  // Halves of 63 bytes for a modulus of at most 504 bits: zero-extended.
  std::vector<uint8_t> shortBlob(126, 0);
  // Here n is 2^496 + 0xFB, odd and with its top byte at 62, and e = 3 starts at 63. In the export
  // the fields are 64 bytes again: byte 63 becomes the zero extension of n and the 3 moves to
  // offset 64.
  shortBlob[0] = 0xFB;
  shortBlob[62] = 0x01;
  shortBlob[63] = 3;
  ASSERT_EQ(pub->SetPublicKey(shortBlob.data(), 127, 0, 0), kOk);
  length = 128;
  ASSERT_EQ(pub->GetPublicKey(blob.data(), &length, 0), kOk);
  EXPECT_EQ(blob[0], 0xFB);
  EXPECT_EQ(blob[62], 1);
  EXPECT_EQ(blob[63], 0);
  EXPECT_EQ(blob[64], 3);
}

// Clones and handed-out public keys live on after their source is gone.
TEST_F(RSA512, ClonesOutliveTheirSource) {
  for (uint32_t mode : kModes) {
    PrivateKeyPtr key = MakeKey(&rng_, 512, mode);
    // 17 differs from the starting exponent 3, so finding it in the clone proves that the
    // parameter was copied and not merely set up anew.
    const uint32_t e17 = 17;
    ASSERT_EQ(key->SetParam(0, &e17, 4, 0), kOk);
    IEPrivateKey* keyless = nullptr;
    ASSERT_EQ(key->Clone(&keyless), kOk);
    PrivateKeyPtr keylessCopy(keyless);
    uint32_t e = 0;
    uint32_t length = 4;
    EXPECT_EQ(keylessCopy->GetParam(0, &e, &length, 0), kOk);
    EXPECT_EQ(e, 17u);
    EXPECT_EQ(ExportKey(keylessCopy.get(), 0, kMissingKey).size(), 128u);

    ASSERT_EQ(key->SetPrivateKey(full_.data(), 452, 0, 1), kOk);
    IEPrivateKey* copyRaw = nullptr;
    ASSERT_EQ(key->Clone(&copyRaw), kOk);
    PrivateKeyPtr copy(copyRaw);
    PublicKeyPtr pub = PublicOf(key.get());
    IEPublicKey* pubCopyRaw = nullptr;
    ASSERT_EQ(pub->Clone(&pubCopyRaw), kOk);
    PublicKeyPtr pubCopy(pubCopyRaw);
    // Taken while the source still exists. Both sources are then dropped before a copy is used, so
    // a copy that depended on its source would fail below.
    const std::vector<uint8_t> expected = ExportKey(key.get(), 1);
    key.reset();
    pub.reset();
    EXPECT_EQ(ExportKey(copy.get(), 1), expected);
    std::vector<uint8_t> m(64, 0x5A);
    // Blocks are little-endian, so this is the top byte. The modulus has its 512th bit set, so a
    // top byte of 1 keeps m below n and decryption returns m itself.
    m[63] = 0x01;
    std::vector<uint8_t> c(64), back(64);
    length = 64;
    ASSERT_EQ(pubCopy->Encrypt(m.data(), 64, c.data(), &length), kOk);
    length = 64;
    ASSERT_EQ(copy->Decrypt(c.data(), 64, back.data(), &length), kOk);
    EXPECT_EQ(back, m);
  }
}

// A refused allocation: -2, and the object as it was.
TEST_F(RSA512, NoMemoryLeavesTheKey) {
  for (uint32_t mode : kModes) {
    PrivateKeyPtr key = MakeKey(&rng_, 512, mode);
    ASSERT_EQ(key->SetPrivateKey(full_.data(), 452, 0, 1), kOk);
    const Snapshot before = Take(key.get());
    // With 0 the first aligned allocation is refused; with 1 the first succeeds and a later one
    // fails, so the load must undo or hold back work already done.
    for (long allowed : {0L, 1L}) {
      vytest::gAlignedAllocationsBeforeFailure = allowed;
      EXPECT_EQ(key->SetPrivateKey(pair_.data(), 128, 0, 0), kNotCreated);
      IEPrivateKey* copy = kSentinel;
      EXPECT_EQ(key->Clone(&copy), kNotCreated);
      // Unlike GetPublicKey, a failing Clone replaces the caller's pointer with null.
      EXPECT_EQ(copy, nullptr);
      // Restored before the snapshot, so that no allocation made during the export can be refused
      // and mistaken for a changed key.
      vytest::gAlignedAllocationsBeforeFailure = -1;
      EXPECT_TRUE(Take(key.get()) == before);
    }
  }
}

}  // namespace
}  // namespace cryptolib::test
