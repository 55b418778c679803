// KW_P, the padded DSTU 7624 key wrap: the framing it wraps (seen by
// unwrapping), round trips of any bit length in all five sizes, Bouncy
// Castle's DSTU7624WrapEngine on the same framing, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cryptolib/sym/modes/padding.h"
#include "kalyna_test_util.h"
#include "tests/support/bc_oracle.h"

namespace {

using namespace symtest;
using cryptolib::symcode::Make;

// Checks the padded key wrap by building a cipher object for one direction, running a whole input
// through a single Final, and comparing bytes, lengths or statuses. Unwrapping returns the framing
// (data, bit length in half a block, marker bit, zeros, zero block) still attached, so a separate
// RemovePadding call verifies it and recovers the data length. The tests pin that framing byte by
// byte, round-trip it, rebuild it by hand for an independent engine, and then damage it. The
// helpers turn any refusal into a null pointer or empty bytes, so tests assert on size or
// emptiness before relying on a result.
CipherPtr NewKwp(uint32_t cipherByte, const Bytes& key, bool wrap) {
  auto c = New(Make(cryptolib::symcode::kCategoryCipher, cryptolib::symcode::kModeKeyWrapPadded, cipherByte));
  // The key length is passed in bits, and the last SetKey argument fixes the direction: 1 wraps, 0
  // unwraps. SetIV follows with no IV.
  if (!c || c->SetKey(key.data(), static_cast<uint32_t>(key.size() * 8), wrap ? 1 : 0) != 0 ||
      c->SetIV(nullptr, 0) != 0)
    return nullptr;
  return c;
}

// Wraps in one Final, or (unwrap) returns the framed data; empty on a refusal.
Bytes Transform(uint32_t cipherByte, const Bytes& key, const Bytes& in, bool wrap, uint32_t lastBits = 8) {
  auto c = NewKwp(cipherByte, key, wrap);
  if (!c) return {};
  // Framing adds at most two and a half blocks: half for the length, up to one for marker and
  // zeros, one for the zero block. With 32-byte blocks, 48 bytes become 128, which is 80 more, so
  // three spare blocks suffice.
  Bytes out(in.size() + 3 * c->GetBlockSize());
  uint32_t written = 0;
  if (c->Final(out.data(), &written, in.data(), static_cast<uint32_t>(in.size()), lastBits, 0) != 0) return {};
  out.resize(written);
  return out;
}

Bytes Repeat(size_t n, uint8_t b) { return Bytes(n, b); }
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// What unwrapping shows of the wrapped framing (256-bit blocks, h = 16).
TEST(KalynaKeyWrapPadded, Framing) {
  const Bytes key = Pattern(32, 1);
  // Both 0 and 8 in lastBits mean a full last byte. The length field is little-endian and starts
  // at the very next bit: for 35 bits (0x23), the kept bits 111 followed by 00100 give 0xE4, then
  // 011 gives 0x60, and the marker lands on 0x10.
  struct Case {
    const char* what;
    Bytes data;
    uint32_t lastBits;
    Bytes framed;
  } cases[] = {
      {"five bytes", Repeat(5, 0x41), 0,
       Join({Repeat(5, 0x41), {0x28}, Repeat(15, 0), {0x80}, Repeat(42, 0)})},
      {"35 bits", Repeat(5, 0xFF), 3,
       Join({Repeat(4, 0xFF), {0xE4, 0x60}, Repeat(14, 0), {0x10}, Repeat(43, 0)})},
      {"48 bytes: the marker starts the third block", Repeat(48, 0x5A), 8,
       Join({Repeat(48, 0x5A), {0x80, 0x01}, Repeat(14, 0), {0x80}, Repeat(63, 0)})},
      {"15 bytes: the marker ends the first block", Repeat(15, 0x33), 8,
       Join({Repeat(15, 0x33), {0x78}, Repeat(15, 0), {0x80}, Repeat(32, 0)})},
      {"a whole block: no tail", Repeat(32, 0x77), 8,
       Join({Repeat(32, 0x77), {0x00, 0x01}, Repeat(14, 0), {0x80}, Repeat(47, 0)})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Bytes wrapped = Transform(9, key, k.data, true, k.lastBits);
    ASSERT_EQ(wrapped.size(), k.framed.size());
    EXPECT_EQ(ToHex(Transform(9, key, wrapped, false)), ToHex(k.framed));
  }
}

// Wrap, unwrap, RemovePadding: the data, its length and its last bits return.
TEST(KalynaKeyWrapPadded, RoundTripsOfAnyBitLength) {
  for (const KalynaVariant& v : kKalynaVariants) {
    const Bytes key = RandomBytes(v.keyBits / 8);
    const size_t b = v.blockBits / 8;
    // In the last length the field ends exactly on a block boundary (3.5 + 0.5 blocks), which
    // pushes the marker into a block of its own.
    for (const size_t length : {size_t(0), size_t(1), size_t(5), b - 1, b, b + 7, 3 * b + b / 2}) {
      for (const uint32_t lastBits : {8u, 3u}) {
        if (length % b == 0 && lastBits != 8) continue;  // no tail byte for the bits (refused below)
        SCOPED_TRACE(std::to_string(v.blockBits) + "/" + std::to_string(v.keyBits) + " length " +
                     std::to_string(length) + " lastBits " + std::to_string(lastBits));
        Bytes data = RandomBytes(length);
        // Unused low bits are not wrapped, since the length field takes their place, so they must
        // be zero here for the final comparison to hold.
        if (lastBits != 8) data.back() &= cryptolib::kLastBitsMask[lastBits];
        const Bytes wrapped = Transform(v.cipherByte, key, data, true, lastBits);
        ASSERT_FALSE(wrapped.empty());
        Bytes framed = Transform(v.cipherByte, key, wrapped, false);
        // A fresh object that has unwrapped nothing does the check, so the result can depend only
        // on the buffer.
        auto c = NewKwp(v.cipherByte, key, false);
        uint32_t outLength = 0, outBits = 0;
        ASSERT_EQ(c->RemovePadding(&outLength, &outBits, framed.data(), static_cast<uint32_t>(framed.size()), 0), 0);
        EXPECT_EQ(outLength, length);
        // A full last byte is reported as 0, not 8.
        EXPECT_EQ(outBits, lastBits % 8);
        EXPECT_EQ(ToHex(Bytes(framed.begin(), framed.begin() + outLength)), ToHex(data));
      }
    }
  }
}

// Bouncy Castle wraps whole blocks and appends the zero block itself: given
// the framing without its zero block it must give our KW_P result.
TEST(KalynaKeyWrapPadded, MatchesBouncyCastle) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  std::vector<vytest::BcRequest> requests;
  std::vector<std::pair<uint32_t, Bytes>> data;
  for (const KalynaVariant& v : kKalynaVariants) {
    const size_t b = v.blockBits / 8, h = b / 2;
    // The length b / 2 - 1 makes data, field and marker fill one block exactly: 7 + 8 + 1 = 16.
    for (const size_t length : {size_t(1), b / 2 - 1, 2 * b + 3, 3 * b}) {
      const Bytes d = RandomBytes(length);
      Bytes framing = d;
      const uint32_t bits = static_cast<uint32_t>(8 * length);
      // The bit count has 32 bits, so bytes from the fifth on are zero; shifting by 32 or more
      // would be undefined.
      for (size_t i = 0; i < h; ++i) framing.push_back(i < 4 ? static_cast<uint8_t>(bits >> (8 * i)) : 0);
      framing.push_back(0x80);
      // Rounds up to whole blocks and leaves an already full block alone.
      framing.resize((framing.size() + b - 1) / b * b, 0);
      requests.push_back({"kalyna-kw", true, v.blockBits, RandomBytes(v.keyBits / 8), {}, framing});
      // Kept index for index with requests, because the answers are matched by position.
      data.emplace_back(v.cipherByte, d);
    }
  }
  const auto answers = vytest::RunBouncyCastle(requests);
  ASSERT_EQ(answers.size(), requests.size()) << "the Bouncy Castle helper did not answer";
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(std::to_string(requests[i].blockBits) + " key " + ToHex(requests[i].key) + " data " +
                 ToHex(data[i].second));
    ASSERT_EQ(answers[i].rfind("error", 0), std::string::npos) << answers[i];
    EXPECT_EQ(ToHex(Transform(data[i].first, requests[i].key, data[i].second, true)), answers[i]);
  }
}

// The statuses of KW_P, one table: Final's refusals write nothing; the
// framing checks run on unwrapped buffers (128-bit blocks, h = 8).
TEST(KalynaKeyWrapPadded, Refusals) {
  const Bytes key = Pattern(16, 2);
  // 20 data bytes, 8 of length and the marker make 29, padded to 32; the zero block brings it to
  // 48.
  const Bytes wrapped = Transform(7, key, Pattern(20, 3), true);
  ASSERT_EQ(wrapped.size(), 48u);
  struct FinalCase {
    const char* what;
    bool wrap;
    Bytes in;
    uint32_t lastBits;
    int32_t status;
  } finals[] = {
      {"unwrap with a partial tail", false, Bytes(wrapped.begin(), wrapped.end() - 1), 8, -6},
      {"nothing to unwrap", false, {}, 8, -6},
      {"partial bits without a tail byte", true, Pattern(32, 4), 3, -6},
  };
  for (const FinalCase& k : finals) {
    auto c = NewKwp(7, key, k.wrap);
    // The 0xAA fill reveals any byte written by a refused call.
    Bytes out(k.in.size() + 48, 0xAA);
    uint32_t written = 0;
    EXPECT_EQ(c->Final(out.data(), &written, k.in.data(), static_cast<uint32_t>(k.in.size()), k.lastBits, 0), k.status)
        << k.what;
    EXPECT_EQ(out, Bytes(k.in.size() + 48, 0xAA)) << k.what;
  }

  // A valid framing of 5 bytes: data, field 28 00 .., marker, zeros, zero block.
  const Bytes valid = Join({Repeat(5, 0x11), {0x28}, Repeat(7, 0), {0x80}, Repeat(2, 0), Repeat(16, 0)});
  // Each copy breaks one rule: two bits set in the marker byte, a field saying 48 bits where the
  // marker implies 40, a marker too early to leave room for the 8-byte field, a set bit in the
  // zero block, and one flipped bit in the wrapped data.
  Bytes multiBit = valid, badField = valid, markerInField = Repeat(32, 0), checkBlock = valid, tampered = wrapped;
  multiBit[13] = 0xC0;
  badField[5] = 0x30;
  markerInField[3] = 0x80;
  checkBlock[31] = 1;
  tampered[9] ^= 4;
  struct CheckCase {
    const char* what;
    Bytes buffer;
    int32_t status;
    uint32_t length;
  } checks[] = {
      {"valid", valid, 0, 5},
      {"all zero: nothing wrapped", Repeat(32, 0), 0, 0},
      {"multi-bit marker", multiBit, -15, 0},
      {"length field not matching the marker", badField, -15, 0},
      {"marker inside the length field", markerInField, -15, 0},
      {"non-zero check block", checkBlock, -15, 0},
      {"shorter than two blocks", Repeat(16, 0), -15, 0},
      {"not whole blocks", Join({valid, {0}}), -15, 0},
      {"tampered wrapping", Transform(7, key, tampered, false), -15, 0},
  };
  auto c = NewKwp(7, key, false);
  for (CheckCase& k : checks) {
    uint32_t length = 0, lastBits = 0;
    EXPECT_EQ(c->RemovePadding(&length, &lastBits, k.buffer.data(), static_cast<uint32_t>(k.buffer.size()), 0),
              k.status)
        << k.what;
    // Lengths are compared only on success; the zeros in the refused rows are not checked.
    if (k.status == 0) { EXPECT_EQ(length, k.length) << k.what; }
  }
}

}  // namespace
