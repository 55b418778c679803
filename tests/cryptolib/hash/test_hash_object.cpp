/*
 * Runs the common hash interface over a table of algorithms: creation by code, sizes, statuses,
 * the order Init, Update, Final, reading and verifying a value, and cloning. The Digest helper
 * handles a complete message, so tests that need an unfinished state call Init and Update
 * themselves. The GOST 34.311 object has further tests for its S-box (parameter 0) and its saved
 * state (parameters 1 to 4), and is compared with the GOST engine on random messages.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "cryptolib/common/status.h"
#include "tests/support/gost_engine.h"
#include "tests/support/oracle.h"
#include "cryptolib/hash/hash_test_util.h"
#include "tests/support/vector_file.h"
#include "tests/support/test_rng.h"
#include "tests/support/aligned_allocation_failure.h"

using namespace cryptolib;
using vytest::ToHex;

namespace {

// Expected answers for one algorithm code, with sizes in bytes. The state can be larger than the
// hash when the output is truncated: SHA-384 keeps 64 bytes and returns 48.
struct Row {
  uint32_t code;
  uint32_t block, hash, state, params;
};

// For SHA-3 and SHAKE the block is the sponge rate, 200 bytes less the capacity: SHA3-256 has 200
// - 2 * 32 = 136. SHAKE has no output length of its own, so its rows give the fixed 16 and 32
// bytes these objects return.
const Row kTable[] = {
    {kHashGost34311, 32, 32, 32, 5},      {kHashSha1, 64, 20, 20, 0},           {kHashSha224, 64, 28, 32, 0},
    {kHashSha256, 64, 32, 32, 0},         {kHashSha384, 128, 48, 64, 0},        {kHashSha512, 128, 64, 64, 0},
    {kHashSha512_224, 128, 28, 64, 0},    {kHashSha512_256, 128, 32, 64, 0},    {kHashDstu7564_256, 64, 32, 64, 2},
    {kHashDstu7564_384, 128, 48, 128, 2}, {kHashDstu7564_512, 128, 64, 128, 2}, {kHashSha3_224, 144, 28, 28, 0},
    {kHashSha3_256, 136, 32, 32, 0},      {kHashSha3_384, 104, 48, 48, 0},      {kHashSha3_512, 72, 64, 64, 0},
    {kHashShake128, 168, 16, 16, 0},      {kHashShake256, 136, 32, 32, 0},
};

// Reads what the object already holds and finishes nothing, so Final must have run before.
std::vector<uint8_t> Value(IHash& h) {
  std::vector<uint8_t> v(h.GetHashSize());
  EXPECT_EQ(h.GetHashValue(v.data(), uint32_t(v.size())), kOk);
  return v;
}

// A non-null address that is compared but never dereferenced. It shows whether a failing call
// wrote null to the output pointer or left it alone, which a null start value could not.
IHash* const kSentinel = reinterpret_cast<IHash*>(uintptr_t(0x10));

}  // namespace

TEST(HashFactory, CodeTable) {
  for (const auto& row : kTable) {
    for (uint32_t code : {row.code, row.code | 0x00FFFF00u}) {  // bytes 1 and 2 are kept, not examined
      IHash* h = nullptr;
      ASSERT_EQ(CreateHash(code, &h), kOk) << std::hex << code;
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 16, 0u) << "objects are 16-byte aligned";
      // The object reports the whole code it was created with, including the two middle bytes, so
      // the comparison is with code and not with row.code.
      EXPECT_EQ(h->GetAlgorithm(), code);
      EXPECT_EQ(h->GetBlockSize(), row.block) << std::hex << code;
      EXPECT_EQ(h->GetHashSize(), row.hash) << std::hex << code;
      EXPECT_EQ(h->GetStateSize(), row.state) << std::hex << code;
      EXPECT_EQ(h->GetParamCount(), row.params) << std::hex << code;
      EXPECT_EQ(h->Update("x", 1), kNotReady) << "no input before Init";
      EXPECT_EQ(h->Release(), kOk);
    }
  }
}

TEST(HashFactory, Statuses) {
  EXPECT_EQ(CreateHash(0x01000012, nullptr), kNullPointer);
  IHash* h = kSentinel;
  // The top byte is the category, here 0x01 where hashes have 0x02. The two refusals leave
  // different results: this one does not touch the output, while an unknown low byte in the right
  // category sets it to null.
  EXPECT_EQ(CreateHash(0x01000012, &h), kWrongCategory);
  EXPECT_EQ(h, kSentinel) << "a wrong category leaves the pointer";
  for (uint32_t low : {0u, 15u, 17u, 32u, 144u, 147u, 255u}) {
    h = kSentinel;
    EXPECT_EQ(CreateHash(0x02000000 | low, &h), kAlgorithmNotOffered) << low;
    EXPECT_EQ(h, nullptr);
  }
  h = kSentinel;
  // This factory covers fewer algorithms: CreateHash accepts the SHA3-256 code, but here it is not
  // offered.
  EXPECT_EQ(CreateSHAHash(kHashSha3_256, &h), kAlgorithmNotOffered);
  EXPECT_EQ(h, nullptr);
}

TEST(HashFactory, AllocationFailureIsReportedNeverSuccess) {
  for (const auto& row : kTable) {
    IHash* h = kSentinel;
    // The flag is global, so it is cleared before any check runs. An ASSERT placed in between
    // could leave the function with the flag still set and make later tests fail.
    vytest::gFailAlignedAllocation = true;
    const int32_t status = CreateHash(row.code, &h);
    vytest::gFailAlignedAllocation = false;
    EXPECT_EQ(status, kNotCreated) << std::hex << row.code;
    EXPECT_EQ(h, nullptr);
  }
  auto source = vytest::MakeHash(kHashSha256);
  auto other = vytest::MakeHash(kHashSha1);
  // The owner gives the object up because Clone replaces what the pointer holds. A failed copy has
  // to leave null there, not the old object.
  IHash* out = other.release();
  vytest::gFailAlignedAllocation = true;
  const int32_t status = source->Clone(&out);
  vytest::gFailAlignedAllocation = false;
  EXPECT_EQ(status, kNotCreated);
  EXPECT_EQ(out, nullptr);
}

TEST(HashObject, CallingOrder) {
  for (const auto& row : kTable) {
    SCOPED_TRACE(row.code);
    auto h = vytest::MakeHash(row.code);
    EXPECT_EQ(h->Final(), kNotReady) << "a finish before Init is refused";
    EXPECT_EQ(h->FinalBits(0x80, 1), kNotReady);
    const auto m = vytest::Bytes("calling order");
    // Digest leaves the object finished, so more input or another finish needs a new Init, while
    // the value can still be read.
    const auto first = vytest::Digest(*h, m);
    EXPECT_EQ(h->Final(), kNotReady) << "a second finish is refused";
    EXPECT_EQ(h->FinalBits(0, 3), kNotReady);
    EXPECT_EQ(Value(*h), first) << "a refused finish leaves the value";
    EXPECT_EQ(h->Update(m.data(), 1), kNotReady);
    EXPECT_EQ(vytest::Digest(*h, m), first) << "Init restarts";
    ASSERT_EQ(h->Init(nullptr, 0), kOk);
    // A tail has at most 7 bits, as eight make a whole byte, which belongs in Update. The refusal
    // still changes the state, so the caller has to start again with Init.
    EXPECT_EQ(h->FinalBits(0, 8), kBadLength);
    EXPECT_EQ(h->Update(m.data(), 1), kNotReady) << "a refused FinalBits still ends the message";
    ASSERT_EQ(h->Init(nullptr, 0), kOk);
    // Null is accepted together with length 0: an empty update on a started message is valid.
    EXPECT_EQ(h->Update(nullptr, 0), kOk);
  }
}

TEST(HashObject, GetHashValueLengths) {
  for (const auto& row : kTable) {
    auto h = vytest::MakeHash(row.code);
    const auto full = vytest::Digest(*h, vytest::Bytes("lengths"));
    // The eight spare bytes show where writing stops. For SHA-256 the buffer has 40 bytes, and
    // byte 32 must still be 0xEE after a request for all 40.
    std::vector<uint8_t> buffer(row.hash + 8, 0xEE);
    EXPECT_EQ(h->GetHashValue(buffer.data(), uint32_t(buffer.size())), kOk);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + row.hash), full);
    EXPECT_EQ(buffer[row.hash], 0xEE) << "never more than the hash size";
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    // Length 0 succeeds here and writes nothing, whereas VerifyHashValue refuses it.
    EXPECT_EQ(h->GetHashValue(buffer.data(), 0), kOk);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(h->GetHashValue(nullptr, 4), kNullPointer);
    // Kupyna designates the trailing bytes, every other hash the leading ones.
    const bool trailing = (row.code & 0xFF) >= 25 && (row.code & 0xFF) <= 27;
    // 16 bytes is the smallest hash size in the table, so this request fits each row. From a
    // 48-byte value Kupyna returns bytes 32 to 47, and SHA-384 returns bytes 0 to 15.
    EXPECT_EQ(h->GetHashValue(buffer.data(), 16), kOk);
    const size_t from = trailing ? row.hash - 16 : 0;
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 16),
              std::vector<uint8_t>(full.begin() + from, full.begin() + from + 16));
  }
}

TEST(HashObject, VerifyHashValue) {
  for (const auto& row : kTable) {
    SCOPED_TRACE(row.code);
    auto h = vytest::MakeHash(row.code);
    auto value = vytest::Digest(*h, vytest::Bytes("abc"));
    EXPECT_EQ(h->VerifyHashValue(value.data(), uint32_t(value.size())), kOk);
    auto longer = value;
    longer.resize(value.size() + 40, 0x55);
    EXPECT_EQ(h->VerifyHashValue(longer.data(), uint32_t(longer.size())), kOk) << "only the hash is compared";
    EXPECT_EQ(h->VerifyHashValue(nullptr, 4), kNullPointer);
    EXPECT_EQ(h->VerifyHashValue(value.data(), 0), kBadValue) << "an empty comparison proves nothing";
    const bool trailing = (row.code & 0xFF) >= 25 && (row.code & 0xFF) <= 27;
    // A shortened comparison has to use the same end of the value as a shortened GetHashValue;
    // otherwise a value read in part could not be verified.
    const uint8_t* part = trailing ? value.data() + value.size() - 4 : value.data();
    EXPECT_EQ(h->VerifyHashValue(part, 4), kOk);
    // The flipped bit is in the last byte, so it is noticed only if the comparison runs to the end
    // of the value.
    value.back() ^= 1;
    EXPECT_EQ(h->VerifyHashValue(value.data(), uint32_t(value.size())), kCheckFailed);
  }
}

TEST(HashObject, Clone) {
  for (const auto& row : kTable) {
    SCOPED_TRACE(row.code);
    auto source = vytest::MakeHash(row.code);
    const auto m = vytest::Bytes(std::string(300, 'q'));
    const auto expected = vytest::Digest(*source, m);

    // In the middle of a message.
    ASSERT_EQ(source->Init(nullptr, 0), kOk);
    // 101 is no multiple of any block size in the table, so the copy is taken inside a block.
    // SHA-256 has processed one block with 37 bytes left over, while SHAKE128 has not yet filled
    // its first 168 bytes.
    ASSERT_EQ(source->Update(m.data(), 101), kOk);
    IHash* copy = vytest::MakeHash(kHashSha1).release();  // held object is released
    ASSERT_EQ(source->Clone(&copy), kOk);
    // The copy gets an owner at once, because a failing ASSERT below returns from the test and
    // would leak a raw pointer.
    vytest::HashPtr copyOwner(copy);
    EXPECT_EQ(copy->GetAlgorithm(), row.code);
    // The source finishes first, then the copy takes the same remaining 199 bytes. If the two
    // shared any state, the copy would carry on from a finished hash and miss the expected value.
    for (IHash* h : {source.get(), copy}) {
      ASSERT_EQ(h->Update(m.data() + 101, uint32_t(m.size() - 101)), kOk);
      ASSERT_EQ(h->Final(), kOk);
      EXPECT_EQ(Value(*h), expected);
    }
    // A finished object gives a finished copy.
    IHash* finished = nullptr;
    ASSERT_EQ(source->Clone(&finished), kOk);
    vytest::HashPtr finishedOwner(finished);
    EXPECT_EQ(Value(*finished), expected);
    EXPECT_EQ(finished->Update("x", 1), kNotReady);
    // Into its own pointer: refused, the source stays usable.
    IHash* self = source.get();
    // Clone releases the object its output pointer holds, so accepting this call would destroy the
    // source while it is being copied.
    EXPECT_EQ(source->Clone(&self), kBadValue);
    EXPECT_EQ(self, source.get());
    EXPECT_EQ(vytest::Digest(*source, m), expected);
    EXPECT_EQ(source->Clone(nullptr), kNullPointer);
  }
}

TEST(HashObject, ParameterlessHashes) {
  for (const auto& row : kTable) {
    if (row.params != 0) continue;
    auto h = vytest::MakeHash(row.code);
    uint8_t buffer[64];
    uint32_t length = sizeof(buffer), form = 0;
    EXPECT_EQ(h->SetParam(0, buffer, 1, 0), kParamOutOfRange);
    EXPECT_EQ(h->GetParam(0, buffer, &length, &form), kParamOutOfRange);
  }
}

namespace {

std::vector<uint8_t> GostCells(const char* set) {
  static const vytest::VectorFile f("gost28147-sboxes.txt");
  return vytest::Nibbles(f[set].at("rows"));
}

}  // namespace

TEST(Gost34311Object, SBoxParameter) {
  auto h = vytest::MakeHash(kHashGost34311);
  const auto cells = GostCells("GOSTR3411_94_TEST_PARAMSET");
  ASSERT_EQ(h->SetParam(0, cells.data(), 128, 0), kOk);
  const auto m = vytest::Bytes("abc");
  const auto testSet = vytest::Digest(*h, m);
  EXPECT_EQ(ToHex(testSet), "F3134348C44FB1B2A277729E2285EBB5CB5E0F29C975BC753B70497C06A4D51D");
  EXPECT_EQ(vytest::Digest(*h, m), testSet) << "the S-box survives Init";

  // The S-box goes in as 128 cells in form 0 and comes back as 4096 bytes in form 3. Loading those
  // bytes into a second object shows that both forms describe the same S-box.
  std::vector<uint8_t> expanded(4096);
  uint32_t length = 4096, form = 0;
  ASSERT_EQ(h->GetParam(0, expanded.data(), &length, &form), kOk);
  EXPECT_EQ(length, 4096u);
  EXPECT_EQ(form, 3u);
  auto other = vytest::MakeHash(kHashGost34311);
  ASSERT_EQ(other->SetParam(0, expanded.data(), 4096, 3), kOk);
  EXPECT_EQ(vytest::Digest(*other, m), testSet);
  IHash* clone = nullptr;
  ASSERT_EQ(h->Clone(&clone), kOk);
  vytest::HashPtr cloneOwner(clone);
  EXPECT_EQ(vytest::Digest(*clone, m), testSet) << "a set S-box goes with the copy";

  // Overwriting one cell with its neighbour makes a row hold some value twice, so the row is no
  // longer a permutation.
  auto repeated = cells;
  repeated[20] = repeated[21];
  EXPECT_EQ(h->SetParam(0, repeated.data(), 128, 0), kBadValue);
  EXPECT_EQ(vytest::Digest(*h, m), testSet) << "a refused S-box leaves the old one";
  // One byte too little room is refused, and length comes back as the size needed, so a caller can
  // retry with a larger buffer.
  length = 4095;
  EXPECT_EQ(h->GetParam(0, expanded.data(), &length, &form), kBadLength);
  EXPECT_EQ(length, 4096u);
  // The object has five parameters, numbered 0 to 4, so 5 is the first index out of range.
  EXPECT_EQ(h->SetParam(5, cells.data(), 128, 0), kParamOutOfRange);
  EXPECT_EQ(h->GetParam(5, expanded.data(), &length, &form), kParamOutOfRange);
  EXPECT_EQ(h->SetParam(0, nullptr, 128, 0), kNullPointer);
}

TEST(Gost34311Object, SavedStateResumesInAFreshObject) {
  const auto m = vytest::Bytes(std::string(77, 'g'));
  auto reference = vytest::MakeHash(kHashGost34311);
  const auto expected = vytest::Digest(*reference, m);

  auto h = vytest::MakeHash(kHashGost34311);
  ASSERT_EQ(h->Init(nullptr, 0), kOk);
  ASSERT_EQ(h->Update(m.data(), 45), kOk);  // one block and 13 cached bytes
  // Parameter 1 is the cached tail of the message, 2 the length field and 3 the control sum.
  // Parameters 2, 3 and 4 are 32 bytes each, while the cache is only as long as its fill.
  uint8_t saved[4][32];
  uint32_t lengths[4];
  for (uint32_t i = 1; i <= 4; ++i) {
    // The length goes in as the room available and comes out as the size of the value, so it is
    // set afresh for each parameter.
    lengths[i - 1] = 32;
    // Starting from 99 shows that GetParam really writes the form, as an untouched variable would
    // fail the check for 0.
    uint32_t form = 99;
    ASSERT_EQ(h->GetParam(i, saved[i - 1], &lengths[i - 1], &form), kOk) << i;
    EXPECT_EQ(form, 0u);
  }
  EXPECT_EQ(lengths[0], 13u);

  auto fresh = vytest::MakeHash(kHashGost34311);
  // Init has to come before the parameters, because it starts a new message and would discard a
  // state loaded earlier. The S-box is not transferred, which works here because both objects use
  // the default one.
  ASSERT_EQ(fresh->Init(nullptr, 0), kOk);
  for (uint32_t i = 1; i <= 4; ++i) ASSERT_EQ(fresh->SetParam(i, saved[i - 1], lengths[i - 1], 0), kOk) << i;
  ASSERT_EQ(fresh->Update(m.data() + 45, uint32_t(m.size() - 45)), kOk);
  ASSERT_EQ(fresh->Final(), kOk);
  EXPECT_EQ(Value(*fresh), expected);
}

// Every length is checked against the caller's room; nothing is read or
// written past a buffer.
TEST(Gost34311Object, ParameterLengthsAreChecked) {
  auto h = vytest::MakeHash(kHashGost34311);
  ASSERT_EQ(h->Init(nullptr, 0), kOk);
  ASSERT_EQ(h->Update("0123456789", 10), kOk);
  uint8_t data[80] = {};
  EXPECT_EQ(h->SetParam(1, data, 32, 0), kBadValue) << "a full block is never cached";
  EXPECT_EQ(h->SetParam(2, data, 33, 0), kBadValue);
  EXPECT_EQ(h->SetParam(2, data, 16, 0), kBadValue) << "a short length field would be read past its end";
  EXPECT_EQ(h->SetParam(3, data, 65, 0), kBadValue) << "an oversized control sum is refused, not ignored";
  EXPECT_EQ(h->SetParam(4, data, 31, 0), kBadValue);

  uint8_t small[31];
  // The room is one byte short of these 32-byte values, and the size needed is reported back as
  // for the S-box.
  for (uint32_t index : {2u, 3u, 4u}) {
    uint32_t length = sizeof(small), form = 0;
    EXPECT_EQ(h->GetParam(index, small, &length, &form), kBadLength) << index;
    EXPECT_EQ(length, 32u);
  }
  uint32_t length = 9, form = 0;
  EXPECT_EQ(h->GetParam(1, small, &length, &form), kBadLength) << "the cache holds 10 bytes";
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(h->GetParam(4, small, nullptr, &form), kNullPointer);
  length = 32;
  EXPECT_EQ(h->GetParam(4, nullptr, &length, &form), kNullPointer);
}

TEST(Gost34311Object, MatchesGostEngineOnRandomMessages) {
  VY_NEED_ORACLE(vytest::Oracle::kGostEngine);
  const EVP_MD* md = vytest::GostEngineDigest(NID_id_GostR3411_94);
  ASSERT_NE(md, nullptr);
  auto h = vytest::MakeHash(kHashGost34311);
  // The engine's digest uses the CryptoPro S-box, which is not the object's default, so the
  // digests could not match without this set.
  const auto cells = GostCells("GOSTR3411_94_CRYPTOPRO_PARAMSET");
  ASSERT_EQ(h->SetParam(0, cells.data(), 128, 0), kOk);
  cryptolib::test::SeededRng rng;
  // The empty message is left out: the engine's md_gost94 answers 3F25BC1F..
  // for it, where Bouncy Castle, rhash and PyGOST agree on the published
  // 981E5F3C.. (checked in Gost34311Vectors).
  for (size_t length : {size_t(1), size_t(31), size_t(32), size_t(33), size_t(64), size_t(1000)}) {
    // The lengths lie just below, at and just above the 32-byte block, with longer ones for
    // several blocks, so both full and partly filled last blocks occur.
    std::vector<uint8_t> m(length);
    if (length) { ASSERT_EQ(rng.GenerateRandom(m.data(), uint32_t(length)), 0); }
    uint8_t expected[32];
    unsigned int outLength = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ASSERT_EQ(EVP_DigestInit_ex(ctx, md, vytest::GostEngine()), 1);
    ASSERT_EQ(EVP_DigestUpdate(ctx, m.data(), m.size()), 1);
    ASSERT_EQ(EVP_DigestFinal_ex(ctx, expected, &outLength), 1);
    EVP_MD_CTX_free(ctx);
    EXPECT_EQ(ToHex(vytest::Digest(*h, m)), ToHex(expected, 32)) << length;
  }
}
