// The GOST 28147-89 key wrap through the factory: Bouncy Castle's GOST CFB
// and MAC composed into the same wrap (both ways, two S-boxes), round trips,
// tampering, and the statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cryptolib/sym/gost28147/gost28147_core.h"
#include "kalyna_test_util.h"
#include "tests/support/bc_oracle.h"

namespace {

using namespace symtest;
using cryptolib::symcode::Make;

const uint32_t kWrapCode = Make(cryptolib::symcode::kCategoryCipher, cryptolib::symcode::kModeKeyWrap,
                                cryptolib::symcode::kGost28147);

Bytes DefaultSBox() { return Bytes(cryptolib::kDstu4145DefaultSBox, cryptolib::kDstu4145DefaultSBox + 128); }

// The default S-box with its rows in reverse order: another valid S-box.
Bytes ReversedRowsSBox() {
  const Bytes d = DefaultSBox();
  Bytes s;
  for (int row = 7; row >= 0; --row) s.insert(s.end(), d.begin() + 16 * row, d.begin() + 16 * row + 16);
  return s;
}

CipherPtr NewWrap(const Bytes& kek, bool wrap, const Bytes& iv, const Bytes& sbox = {}) {
  auto c = New(kWrapCode);
  if (!c) return nullptr;
  if (!sbox.empty() && c->SetParam(0, sbox.data(), 128, 0) != 0) return nullptr;
  if (c->SetKey(kek.data(), 256, wrap ? 1 : 0) != 0 || c->SetIV(iv.data(), 8) != 0) return nullptr;
  return c;
}

// Wraps or unwraps in one Final; the status and what was written.
std::pair<int32_t, Bytes> Transform(const Bytes& kek, bool wrap, const Bytes& iv, const Bytes& in,
                                    const Bytes& sbox = {}) {
  auto c = NewWrap(kek, wrap, iv, sbox);
  if (!c) return {-100, {}};
  Bytes out(in.size() + 12, 0xAA);
  uint32_t written = 0;
  const int32_t status = c->Final(out.data(), &written, in.data(), static_cast<uint32_t>(in.size()), 8, 0);
  out.resize(wrap ? written : in.size() < 12 ? 0 : in.size() - 12);
  return {status, out};
}

TEST(Gost28147KeyWrap, MatchesBouncyCastleBothWays) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  struct Case {
    Bytes sbox, kek, iv, data;
  };
  std::vector<Case> cases;
  std::vector<vytest::BcRequest> requests;
  for (const Bytes& sbox : {DefaultSBox(), ReversedRowsSBox()}) {
    for (const size_t length : {size_t(32), size_t(33), size_t(1), size_t(8), size_t(61)}) {
      Case c{sbox, RandomBytes(32), RandomBytes(8), RandomBytes(length)};
      Bytes key = c.sbox;
      key.insert(key.end(), c.kek.begin(), c.kek.end());
      requests.push_back({"gost-keywrap", true, 64, key, c.iv, c.data});
      cases.push_back(std::move(c));
    }
  }
  const auto answers = vytest::RunBouncyCastle(requests);
  ASSERT_EQ(answers.size(), cases.size()) << "the Bouncy Castle helper did not answer";
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("kek " + ToHex(c.kek) + " iv " + ToHex(c.iv) + " data " + ToHex(c.data));
    ASSERT_EQ(answers[i].rfind("error", 0), std::string::npos) << answers[i];
    const auto [status, wrapped] = Transform(c.kek, true, c.iv, c.data, c.sbox);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ToHex(wrapped), answers[i]);
    // Unwrapping Bouncy Castle's wrapping; the IV comes from the data.
    const auto [unwrapStatus, unwrapped] = Transform(c.kek, false, RandomBytes(8), Hex(answers[i]), c.sbox);
    EXPECT_EQ(unwrapStatus, 0);
    EXPECT_EQ(ToHex(unwrapped), ToHex(c.data));
  }
}

TEST(Gost28147KeyWrap, RoundTripsAndTampering) {
  const Bytes kek = Pattern(32, 1), iv = Pattern(8, 2), key = Pattern(32, 3);
  const auto [status, wrapped] = Transform(kek, true, iv, key);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(wrapped.size(), 44u);

  auto u = NewWrap(kek, false, Pattern(8, 9));
  Bytes out(44);
  uint32_t written = 0, lastBits = 0;
  ASSERT_EQ(u->Final(out.data(), &written, wrapped.data(), 44, 8, 0), 0);
  EXPECT_EQ(written, 44u);
  ASSERT_EQ(u->RemovePadding(&written, &lastBits, out.data(), written, 0), 0);
  EXPECT_EQ(written, 32u);
  EXPECT_EQ(ToHex(Bytes(out.begin(), out.begin() + 32)), ToHex(key));

  // Any changed byte fails the check; the output is zeroed.
  for (size_t i = 0; i < wrapped.size(); ++i) {
    Bytes tampered = wrapped;
    tampered[i] ^= 0x40;
    const auto [s, unwrapped] = Transform(kek, false, iv, tampered);
    EXPECT_EQ(s, -15) << "byte " << i;
    EXPECT_EQ(unwrapped, Bytes(32, 0)) << "byte " << i;
  }
  // A wrong key fails too.
  EXPECT_EQ(Transform(Pattern(32, 4), false, iv, wrapped).first, -15);

  // Nothing wrapped: 12 bytes that unwrap to nothing.
  const auto [emptyStatus, emptyWrapped] = Transform(kek, true, iv, {});
  ASSERT_EQ(emptyStatus, 0);
  ASSERT_EQ(emptyWrapped.size(), 12u);
  EXPECT_EQ(Transform(kek, false, iv, emptyWrapped).first, 0);

  // 33 bytes as four ProcessBlocks blocks and one byte in Final.
  const Bytes key33 = Pattern(33, 5);
  auto c = NewWrap(kek, true, iv);
  Bytes ignored(32), split(45);
  ASSERT_EQ(c->ProcessBlocks(ignored.data(), key33.data(), 4), 0);
  ASSERT_EQ(c->Final(split.data(), &written, key33.data() + 32, 1, 8, 0), 0);
  EXPECT_EQ(written, 45u);
  EXPECT_EQ(ToHex(split), ToHex(Transform(kek, true, iv, key33).second));
}

// The statuses, one table, each on the object as the cases before left it.
TEST(Gost28147KeyWrap, Statuses) {
  const Bytes kek = Pattern(32, 6), iv = Pattern(8, 7), data = Pattern(20, 8);
  auto c = New(Make(cryptolib::symcode::kCategoryMac, cryptolib::symcode::kModeKeyWrap,
                    cryptolib::symcode::kGost28147));
  ASSERT_TRUE(c);
  Bytes out(64);
  uint32_t written = 0, size = 0, format = 0;
  ExpectSizes(c.get(), {256, 256, 0, 8, 8, 32});
  EXPECT_EQ(c->GetAlgorithmFamily(), 13u);
  EXPECT_EQ(c->IsEncrypting(), 1u);
  struct Case {
    const char* what;
    int32_t got, expected;
  } cases[] = {
      {"Final before a key and IV", c->Final(out.data(), &written, data.data(), 20, 8, 0), -11},
      {"key", c->SetKey(kek.data(), 256, 1), 0},
      {"Final before SetIV", c->Final(out.data(), &written, data.data(), 20, 8, 0), -11},
      {"7-byte IV", c->SetIV(iv.data(), 7), -6},
      {"null IV", c->SetIV(nullptr, 8), -14},
      {"null IV of no bytes", c->SetIV(nullptr, 0), -14},
      {"IV", c->SetIV(iv.data(), 8), 0},
      {"128-bit key", c->SetKey(kek.data(), 128, 0), -9},
      {"size query", c->Final(nullptr, &written, data.data(), 20, 8, 0), -14},
      {"wrap", c->Final(out.data(), &written, data.data(), 20, 8, 0), 0},
      {"second Final without SetIV", c->Final(out.data(), &written, data.data(), 20, 8, 0), -11},
      {"unwrapping key", c->SetKey(kek.data(), 256, 0), 0},
      {"IV again", c->SetIV(iv.data(), 8), 0},
      {"unwrap of 11 bytes", c->Final(out.data(), &written, data.data(), 11, 8, 0), -6},
      {"S-box index 1", c->SetParam(1, data.data(), 128, 0), -5},
      {"S-box with a repeated cell", c->SetParam(0, Bytes(128, 3).data(), 128, 0), -8},
      {"read the S-box", c->GetParam(0, out.data(), &size, &format), -1},
      {"reserved", c->Reserved(0), -12},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.expected) << k.what;
  // The refused 128-bit key left the 256-bit one in force: the wrap above is
  // the same as a fresh object's.
  const Bytes expected = Transform(kek, true, iv, data).second;
  EXPECT_EQ(expected.size(), 32u);
  EXPECT_EQ(ToHex(Bytes(out.begin(), out.begin() + 32)), ToHex(expected));
  // The size query takes nothing: the wrap after it is of the same 20 bytes.
  auto q = NewWrap(kek, true, iv);
  EXPECT_EQ(q->Final(nullptr, &written, data.data(), 20, 8, 0), -14);
  EXPECT_EQ(written, 32u);
  ASSERT_EQ(q->Final(out.data(), &written, data.data(), 20, 8, 0), 0);
  EXPECT_EQ(ToHex(Bytes(out.begin(), out.begin() + written)), ToHex(expected));
}

}  // namespace
