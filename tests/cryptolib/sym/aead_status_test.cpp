// The objects the factory makes for GCM, ChaCha20 and ChaCha20-Poly1305, and
// the refusals of the authenticated modes, one table: tag lengths, missing and
// null nonces, messages without a fresh nonce, short decrypting input.
#include <gtest/gtest.h>

#include <functional>

#include "aead_test_util.h"

namespace {

using namespace symtest;
using cryptolib::ISymCipher;
// Drives cipher objects made from codes into a chosen state and checks the status each one
// returns, so most of the code is about calls that must be refused. One test walks a table whose
// rows name a code, a starting state, one action and the status expected of it. The other checks
// what a new object reports about itself and which codes get no object. The order the rows pin
// down is key, then nonce, then data; a Final uses the nonce up, and a new key needs a new nonce.
const uint32_t kAesGcm = Code(1, cryptolib::symcode::kModeGcm, 4);
// Same mode and cipher as kAesGcm; only the first argument differs, and with it the limit on data
// passed to Final.
const uint32_t kGmac = Code(12, cryptolib::symcode::kModeGcm, 4);
const uint32_t kChaChaAead = Code(1, cryptolib::symcode::kModeChaCha20Poly1305, cryptolib::symcode::kChaCha20);
const uint32_t kChaCha = Code(1, cryptolib::symcode::kModeChaCha20, cryptolib::symcode::kChaCha20);

// How far an object is taken before the row's action: kFresh has neither key nor nonce, the keyed
// states have a key only, and the started states have both. The direction is fixed when the key is
// set, which is why each state but kFresh comes in two forms.
enum class Setup { kFresh, kKeyedEncrypt, kKeyedDecrypt, kStartedEncrypt, kStartedDecrypt };

// One row of the table. The action runs once the setup has succeeded, and its return value is
// compared with the expected status.
struct StatusCase {
  const char* what;
  uint32_t code;
  Setup setup;
  std::function<int32_t(ISymCipher*)> act;
  // Zero or negative in each row, so an action can return a positive number to show that its own
  // preparation failed.
  int32_t expected;
};

// Parameter 3 takes the tag length as a 4-byte integer, hence the size of 4 whatever the value of
// t.
int32_t SetTagLength(ISymCipher* c, uint32_t t) { return c->SetParam(3, &t, 4, 0); }

// Runs Final over zero bytes and hands back just the status; output and written length are
// dropped. The length must not exceed the 128 bytes of input.
int32_t FinalOf(ISymCipher* c, uint32_t length, uint32_t padType = 0) {
  uint8_t in[128] = {}, out[256];
  uint32_t written = 0;
  return c->Final(out, &written, in, length, 8, padType);
}

// Finishes a 20-byte message, then tries the next call on the same object without a new nonce. A
// failure of the first Final is moved out of the range of expected values: -11 would come back as
// 989, so it can't pass for the -11 wanted from the second call.
int32_t AfterFinal(ISymCipher* c, const std::function<int32_t(ISymCipher*)>& next) {
  const int32_t first = FinalOf(c, 20);
  return first != 0 ? 1000 + first : next(c);
}

// The codes are defined above because objects in one file are initialised in order and the rows
// copy them. When decrypting, the input to Final ends with the tag: with a 16-byte tag, 15 bytes
// are too short (-6), while 16 bytes are an empty message whose zero tag fails the check (-15).
const StatusCase kCases[] = {
    {"GCM tag length 16", kAesGcm, Setup::kFresh, [](ISymCipher* c) { return SetTagLength(c, 16); }, 0},
    {"GCM tag length 12", kAesGcm, Setup::kFresh, [](ISymCipher* c) { return SetTagLength(c, 12); }, 0},
    {"GCM tag length 8", kAesGcm, Setup::kFresh, [](ISymCipher* c) { return SetTagLength(c, 8); }, 0},
    {"GCM tag length 4", kAesGcm, Setup::kFresh, [](ISymCipher* c) { return SetTagLength(c, 4); }, 0},
    {"GCM tag length 0", kAesGcm, Setup::kFresh, [](ISymCipher* c) { return SetTagLength(c, 0); }, -6},
    {"GCM tag length 3", kAesGcm, Setup::kFresh, [](ISymCipher* c) { return SetTagLength(c, 3); }, -6},
    {"GCM tag length 6", kAesGcm, Setup::kFresh, [](ISymCipher* c) { return SetTagLength(c, 6); }, -6},
    {"GCM tag length 11", kAesGcm, Setup::kFresh, [](ISymCipher* c) { return SetTagLength(c, 11); }, -6},
    {"GCM tag length 17", kAesGcm, Setup::kFresh, [](ISymCipher* c) { return SetTagLength(c, 17); }, -6},
    {"GCM tag length 2^32-1", kAesGcm, Setup::kFresh, [](ISymCipher* c) { return SetTagLength(c, 0xFFFFFFFF); }, -6},
    {"GCM null nonce", kAesGcm, Setup::kKeyedEncrypt, [](ISymCipher* c) { return c->SetIV(nullptr, 0); }, -6},
    {"GCM null nonce with a length", kAesGcm, Setup::kKeyedEncrypt,
     [](ISymCipher* c) { return c->SetIV(nullptr, 12); }, -6},
    {"GCM empty nonce", kAesGcm, Setup::kKeyedEncrypt,
     [](ISymCipher* c) { uint8_t iv[1] = {}; return c->SetIV(iv, 0); }, -6},
    {"GCM nonce before the key", kAesGcm, Setup::kFresh,
     [](ISymCipher* c) { uint8_t iv[12] = {}; return c->SetIV(iv, 12); }, -11},
    {"GCM blocks before any nonce", kAesGcm, Setup::kKeyedEncrypt,
     [](ISymCipher* c) { uint8_t b[16] = {}; return c->ProcessBlocks(b, b, 1); }, -11},
    {"GCM Final before any nonce", kAesGcm, Setup::kKeyedDecrypt, [](ISymCipher* c) { return FinalOf(c, 16); }, -11},
    {"GCM second message without a nonce: blocks", kAesGcm, Setup::kStartedEncrypt,
     [](ISymCipher* c) { return AfterFinal(c, [](ISymCipher* d) { uint8_t b[16] = {}; return d->ProcessBlocks(b, b, 1); }); },
     -11},
    {"GCM second message without a nonce: Final", kAesGcm, Setup::kStartedEncrypt,
     [](ISymCipher* c) { return AfterFinal(c, [](ISymCipher* d) { return FinalOf(d, 5); }); }, -11},
    {"GCM new key without a nonce", kAesGcm, Setup::kStartedEncrypt,
     [](ISymCipher* c) { uint8_t k[16] = {1}, b[16] = {}; c->SetKey(k, 128, 1); return c->ProcessBlocks(b, b, 1); }, -11},
    {"GCM decrypting Final shorter than the tag", kAesGcm, Setup::kStartedDecrypt,
     [](ISymCipher* c) { return FinalOf(c, 15); }, -6},
    {"GCM decrypting Final shorter than a 4-byte tag", kAesGcm, Setup::kStartedDecrypt,
     [](ISymCipher* c) { return SetTagLength(c, 4) != 0 ? 1 : FinalOf(c, 3); }, -6},
    {"GCM decrypting Final of a wrong tag alone", kAesGcm, Setup::kStartedDecrypt,
     [](ISymCipher* c) { return FinalOf(c, 16); }, -15},
    {"GCM padding type 1", kAesGcm, Setup::kStartedEncrypt, [](ISymCipher* c) { return FinalOf(c, 5, 1); }, -8},
    {"GMAC over more than one block of data", kGmac, Setup::kStartedEncrypt,
     [](ISymCipher* c) { return FinalOf(c, 17); }, -6},
    {"ChaCha20-Poly1305 null nonce", kChaChaAead, Setup::kKeyedEncrypt,
     [](ISymCipher* c) { return c->SetIV(nullptr, 0); }, -6},
    {"ChaCha20-Poly1305 8-byte nonce", kChaChaAead, Setup::kKeyedEncrypt,
     [](ISymCipher* c) { uint8_t iv[8] = {}; return c->SetIV(iv, 8); }, -6},
    {"ChaCha20-Poly1305 nonce before the key", kChaChaAead, Setup::kFresh,
     [](ISymCipher* c) { uint8_t iv[12] = {}; return c->SetIV(iv, 12); }, -11},
    {"ChaCha20-Poly1305 blocks before any nonce", kChaChaAead, Setup::kKeyedEncrypt,
     [](ISymCipher* c) { uint8_t b[64] = {}; return c->ProcessBlocks(b, b, 1); }, -11},
    {"ChaCha20-Poly1305 second message without a nonce", kChaChaAead, Setup::kStartedEncrypt,
     [](ISymCipher* c) { return AfterFinal(c, [](ISymCipher* d) { return FinalOf(d, 5); }); }, -11},
    {"ChaCha20-Poly1305 new key without a nonce", kChaChaAead, Setup::kStartedEncrypt,
     [](ISymCipher* c) { uint8_t k[32] = {1}, b[64] = {}; c->SetKey(k, 256, 1); return c->ProcessBlocks(b, b, 1); }, -11},
    {"ChaCha20-Poly1305 key of 128 bits", kChaChaAead, Setup::kFresh,
     [](ISymCipher* c) { uint8_t k[32] = {}; return c->SetKey(k, 128, 1); }, -6},
    {"ChaCha20-Poly1305 padding type 1", kChaChaAead, Setup::kStartedEncrypt,
     [](ISymCipher* c) { return FinalOf(c, 5, 1); }, -8},
    {"ChaCha20-Poly1305 wrong tag", kChaChaAead, Setup::kStartedDecrypt,
     [](ISymCipher* c) { return FinalOf(c, 20); }, -15},
    {"ChaCha20-Poly1305 parameters are write-only", kChaChaAead, Setup::kFresh,
     [](ISymCipher* c) { uint32_t size = 4, format = 0; uint8_t b[4]; return c->GetParam(0, b, &size, &format); }, -33},
    {"ChaCha20-Poly1305 null additional data", kChaChaAead, Setup::kFresh,
     [](ISymCipher* c) { return c->SetParam(0, nullptr, 0, 0); }, -14},
    {"ChaCha20 initial counter of 5 bytes", kChaCha, Setup::kFresh,
     [](ISymCipher* c) { uint8_t b[5] = {}; return c->SetParam(1, b, 5, 0); }, -6},
    {"ChaCha20 blocks before any nonce", kChaCha, Setup::kKeyedEncrypt,
     [](ISymCipher* c) { uint8_t b[64] = {}; return c->ProcessBlocks(b, b, 1); }, -11},
};

TEST(AeadStatus, Table) {
  const uint8_t key[32] = {7, 7, 7}, nonce[12] = {9};
  for (const auto& row : kCases) {
    // A new object for each row, so a tag length or nonce set by one row can't affect the next.
    auto c = New(row.code);
    ASSERT_TRUE(c) << row.what;
    // Taken from the object so that one setup serves both key sizes: 16 bytes give 128 bits, 32
    // give 256. The 32-byte key array covers the longer one.
    const uint32_t keyBits = c->GetKeySize() * 8;
    switch (row.setup) {
      case Setup::kFresh: break;
      case Setup::kKeyedEncrypt:
      case Setup::kKeyedDecrypt:
        // The last argument picks the direction: 1 encrypts, 0 decrypts. A failed setup ends the
        // whole test, whereas a wrong status further down lets the remaining rows run.
        ASSERT_EQ(c->SetKey(key, keyBits, row.setup == Setup::kKeyedEncrypt ? 1 : 0), 0) << row.what;
        break;
      case Setup::kStartedEncrypt:
      case Setup::kStartedDecrypt:
        ASSERT_EQ(c->SetKey(key, keyBits, row.setup == Setup::kStartedEncrypt ? 1 : 0), 0) << row.what;
        // Must follow SetKey, since a nonce given before the key is refused with -11.
        ASSERT_EQ(c->SetIV(nonce, 12), 0) << row.what;
        break;
    }
    EXPECT_EQ(row.act(c.get()), row.expected) << row.what;
  }
}

// What a new object should report. Block, iv and key are in bytes, and traits is the answer
// expected from both trait queries.
struct Shape {
  uint32_t code;
  uint32_t block, iv, key, params;
  bool traits;
};

TEST(AeadFactory, ObjectsOfTheCodeTable) {
  using namespace cryptolib::symcode;
  const Shape shapes[] = {
      {Code(1, kModeGcm, kAes128), 16, 16, 16, 5, false},
      {Code(12, kModeGcm, kAes192), 16, 16, 24, 5, false},
      {Code(1, kModeGcm, kAes256), 16, 16, 32, 5, false},
      {Code(1, kModeChaCha20, kChaCha20), 64, 12, 32, 2, false},
      {Code(12, kModeChaCha20, kChaCha20), 64, 12, 32, 2, false},
      {Code(1, kModeChaCha20Poly1305, kChaCha20), 64, 12, 32, 2, true},
  };
  for (const auto& s : shapes) {
    auto c = New(s.code);
    ASSERT_TRUE(c) << std::hex << s.code;
    EXPECT_EQ(c->GetAlgorithmCode(), s.code);
    EXPECT_EQ(c->GetBlockSize(), s.block);
    // For GCM this is 16, yet the table's setup starts GCM with a 12-byte nonce, so the reported
    // size is not the one length accepted.
    EXPECT_EQ(c->GetIVSize(), s.iv);
    EXPECT_EQ(c->GetKeySize(), s.key);
    EXPECT_EQ(c->GetParamCount(), s.params);
    // Starting values differ from the expected ones, so a call that left them untouched would fail
    // the checks. Key sizes are fixed: a 16-byte key gives 128 for both ends and a step of 0.
    uint32_t lo = 0, hi = 0, step = 1;
    c->GetKeySizeRange(&lo, &hi, &step);
    EXPECT_EQ(lo, s.key * 8);
    EXPECT_EQ(hi, s.key * 8);
    EXPECT_EQ(step, 0u);
    EXPECT_EQ(c->QueryModeTraitA(), s.traits);
    EXPECT_EQ(c->QueryModeTraitB(), s.traits);
    EXPECT_EQ(c->IsIVSet(), 0u);
    // Large enough for one block of the widest cipher here, 64 bytes.
    uint8_t buffer[64] = {};
    uint32_t n = 0;
    EXPECT_EQ(c->ProcessBlocks(buffer, buffer, 1), -11);
    // Even an empty message is refused while no key and nonce are set.
    EXPECT_EQ(c->Final(buffer, &n, buffer, 0, 8, 0), -11);
  }
  // GCM is offered over AES only; ChaCha20 only in its two modes.
  cryptolib::ISymCipher* out = nullptr;
  EXPECT_EQ(cryptolib::CreateSymCipher(Code(1, kModeGcm, 7), nullptr, &out), -4);
  EXPECT_EQ(cryptolib::CreateSymCipher(Code(1, kModeCtr, kChaCha20), nullptr, &out), -4);
  // Checked after both refusals: neither may leave a pointer behind.
  EXPECT_EQ(out, nullptr);
}

}  // namespace
