// The elliptic-curve signature value at every size: its byte form against
// OpenSSL's BN_bn2binpad, the round trip, and the length rules.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "cryptolib/ec/ec_signature.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

using Bytes = std::vector<uint8_t>;

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// A random number of up to `bytes` bytes, its top byte often zero so that
// the minimal lengths of r and s differ; never zero.
Bytes RandomComponent(uint32_t bytes) {
  Bytes v(bytes);
  for (auto& b : v) b = static_cast<uint8_t>(vytest::NextRandom());
  const uint32_t cut = static_cast<uint32_t>(vytest::NextRandom() % 3);  // drop up to two top bytes
  for (uint32_t i = 0; i < cut && i + 1 < bytes; ++i) v[bytes - 1 - i] = 0;
  v[0] |= 1;
  return v;
}

// The byte form OpenSSL gives for (r, s): halves of the longer minimal
// length, most significant byte first; each half reversed for byte order 0;
// s first for order 1.
Bytes OpensslForm(const Bytes& rLe, const Bytes& sLe, uint8_t order, uint8_t bigEndian) {
  Bn r(BN_lebin2bn(rLe.data(), static_cast<int>(rLe.size()), nullptr));
  Bn s(BN_lebin2bn(sLe.data(), static_cast<int>(sLe.size()), nullptr));
  const int m = std::max(BN_num_bytes(r.get()), BN_num_bytes(s.get()));
  Bytes first(m), second(m);
  BN_bn2binpad(order == 1 ? s.get() : r.get(), first.data(), m);
  BN_bn2binpad(order == 1 ? r.get() : s.get(), second.data(), m);
  if (bigEndian != 1) {
    std::reverse(first.begin(), first.end());
    std::reverse(second.begin(), second.end());
  }
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

template <int N>
void CheckAgainstOpenssl() {
  SCOPED_TRACE(N);
  using Sig = TECSignature<N>;
  constexpr uint32_t L = Sig::kComponentBytes;
  for (int round = 0; round < 4; ++round) {
    const Bytes r = RandomComponent(L), s = RandomComponent(L);
    std::unique_ptr<Sig> sig(new Sig);
    ASSERT_EQ(kOk, Sig::Number::FromBytes(sig->r.w, r.data(), L));
    ASSERT_EQ(kOk, Sig::Number::FromBytes(sig->s.w, s.data(), L));
    for (uint8_t order = 0; order < 2; ++order) {
      for (uint8_t bigEndian = 0; bigEndian < 2; ++bigEndian) {
        const Bytes expected = OpensslForm(r, s, order, bigEndian);
        Bytes out(Sig::kEncodedSize + 3, 0xEE);
        uint32_t length = static_cast<uint32_t>(out.size());
        ASSERT_EQ(kOk, sig->GetEncoded(out.data(), &length, order, bigEndian));
        out.resize(length);
        ASSERT_EQ(expected, out) << "order " << int(order) << " big-endian " << int(bigEndian);
        std::unique_ptr<Sig> back(new Sig);
        ASSERT_EQ(kOk, back->SetEncoded(out.data(), length, order, bigEndian));
        EXPECT_TRUE(std::equal(back->r.w, back->r.w + Sig::Number::kWords, sig->r.w));
        EXPECT_TRUE(std::equal(back->s.w, back->s.w + Sig::Number::kWords, sig->s.w));
      }
    }
  }
  // FromBytes: the longest load, one byte more refused with the register kept.
  Bytes longest(Sig::Number::kMaxLoadBytes, 0x5A);
  typename Sig::Number n;
  ASSERT_EQ(kOk, Sig::Number::FromBytes(n.w, longest.data(), Sig::Number::kMaxLoadBytes));
  longest.push_back(1);
  EXPECT_EQ(kBadLength, Sig::Number::FromBytes(n.w, longest.data(), Sig::Number::kMaxLoadBytes + 1));
  EXPECT_EQ(0x5A5A5A5Au, n.w[0]);
  EXPECT_EQ(kNullPointer, Sig::Number::FromBytes(n.w, nullptr, 1));
}

TEST(EcSignatureTest, ByteFormMatchesOpensslAtEverySize) {
#define VY_CHECK_SIZE(N) CheckAgainstOpenssl<N>();
  VY_EC_SIGNATURE_SIZES(VY_CHECK_SIZE)
#undef VY_CHECK_SIZE
}

struct LengthRow {
  int size;
  uint32_t length;
  int32_t status;
};

template <int N>
int32_t SetEncodedOfLength(uint32_t length, bool* unchanged) {
  std::unique_ptr<TECSignature<N>> sig(new TECSignature<N>);
  sig->r.w[0] = 7;
  const Bytes data(length + 1, 0x11);  // never empty: a length of 0 still has a buffer
  const int32_t status = sig->SetEncoded(data.data(), length, 0, 0);
  *unchanged = sig->r.w[0] == 7 && sig->s.w[0] == 0;
  return status;
}

TEST(EcSignatureTest, SetEncodedLengthRules) {
  const LengthRow rows[] = {
      {257, 131, kBadLength},   // over the limit: tested before oddness
      {257, 129, kBadEncoding}, // odd
      {257, 130, kOk},          // halves of 65 bytes
      {257, 0, kOk},            // r = s = 0
      {448, 230, kBadLength},   // halves of 115 bytes, above 112
      {448, 224, kOk},
      {163, 82, kOk},
      {163, 84, kBadLength},
  };
  for (const auto& row : rows) {
    bool unchanged = false;
    const int32_t status = row.size == 257   ? SetEncodedOfLength<257>(row.length, &unchanged)
                           : row.size == 448 ? SetEncodedOfLength<448>(row.length, &unchanged)
                                             : SetEncodedOfLength<163>(row.length, &unchanged);
    EXPECT_EQ(row.status, status) << row.size << "/" << row.length;
    if (status != kOk) {
      EXPECT_TRUE(unchanged) << row.size << "/" << row.length;
    }
  }
  std::unique_ptr<TECSignature<257>> sig(new TECSignature<257>);
  EXPECT_EQ(kNullPointer, sig->SetEncoded(nullptr, 2, 0, 0));
}

TEST(EcSignatureTest, GetEncodedRefusals) {
  using Sig = TECSignature<256>;
  std::unique_ptr<Sig> sig(new Sig);
  uint8_t out[64];
  uint32_t length = sizeof out;
  // A new object holds zeros, which have no encoding; nothing is written.
  std::fill(out, out + 64, 0xAB);
  EXPECT_EQ(kBadEncoding, sig->GetEncoded(out, &length, 0, 0));
  EXPECT_EQ(64u, length);
  sig->r.w[0] = 1;
  sig->s.w[0] = 2;
  length = 63;  // short even though the encoding itself needs 2 bytes
  EXPECT_EQ(kBadLength, sig->GetEncoded(out, &length, 0, 0));
  EXPECT_EQ(64u, length);
  length = 5;
  EXPECT_EQ(kNullPointer, sig->GetEncoded(nullptr, &length, 0, 0));
  EXPECT_EQ(64u, length);
  length = 64;
  ASSERT_EQ(kOk, sig->GetEncoded(out, &length, 0, 0));
  EXPECT_EQ(2u, length);
  EXPECT_EQ(1, out[0]);
  EXPECT_EQ(2, out[1]);
  // A half loaded longer than the component does not fit the encoded size.
  const Bytes wide(130, 0xFF);
  ASSERT_EQ(kOk, sig->SetEncoded(wide.data(), 128, 0, 0));
  length = 64;
  EXPECT_EQ(kBadLength, sig->GetEncoded(out, &length, 0, 0));
  EXPECT_EQ(64u, length);
  EXPECT_EQ(64u, sig->GetEncodedSize());
}

}  // namespace
}  // namespace cryptolib::test
