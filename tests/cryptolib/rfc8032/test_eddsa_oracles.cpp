// EdDSA on random keys, messages and contexts against OpenSSL's EVP Ed25519
// and Ed448 (plain variants) and Bouncy Castle's Ed25519ctxSigner,
// Ed25519phSigner, Ed448Signer and Ed448phSigner, both ways: the signatures
// are deterministic, so ours must equal theirs byte for byte, and each side
// verifies the other's.
#include <gtest/gtest.h>

#include "tests/support/vector_file.h"

#include <string>

#include "tests/cryptolib/rfc8032/eddsa_test_util.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/oracle.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

Bytes RandomBytes(size_t length) {
  Bytes out(length);
  for (auto& b : out) b = static_cast<uint8_t>(vytest::NextRandom());
  return out;
}

struct EdCase {
  Bytes secret, context, message;
};

std::vector<EdCase> RandomCases(uint32_t bits, int count, uint32_t minContext) {
  std::vector<EdCase> cases;
  for (int i = 0; i < count; ++i) {
    EdCase c;
    c.secret = RandomBytes(EdKeyBytes(bits));
    c.context = RandomBytes(minContext + vytest::NextRandom() % (33 - minContext));
    c.message = RandomBytes(vytest::NextRandom() % 300);
    cases.push_back(c);
  }
  return cases;
}

TEST(EdDSAOracles, OpensslPlainEd25519AndEd448BothWays) {
  const EdDSAKind kinds[] = {{255, 2, "ed25519"}, {448, 0, "ed448"}};
  for (const auto& kind : kinds) {
    for (const EdCase& c : RandomCases(kind.bits, 12, 0)) {
      SCOPED_TRACE(std::string(kind.name) + " secret " + vytest::ToHex(c.secret));
      Bytes publicKey;
      const Bytes ours = EdSign(kind, c.secret, {}, c.message, &publicKey);
      const Bytes theirs = OpensslEdSign(kind.bits, c.secret, c.message);
      ASSERT_FALSE(theirs.empty());
      EXPECT_EQ(vytest::ToHex(publicKey), vytest::ToHex(OpensslEdPublic(kind.bits, c.secret)));
      EXPECT_EQ(vytest::ToHex(ours), vytest::ToHex(theirs));
      EXPECT_TRUE(OpensslEdVerify(kind.bits, publicKey, c.message, ours));
      EXPECT_EQ(EdVerify(kind, publicKey, {}, c.message, theirs, 1), 0);
      Bytes flipped = theirs;
      flipped[flipped.size() - 1 - c.message.size() % 10] ^= 0x01;  // a bit of S
      EXPECT_FALSE(OpensslEdVerify(kind.bits, publicKey, c.message, flipped));
      EXPECT_NE(EdVerify(kind, publicKey, {}, c.message, flipped), 0);
    }
  }
}

// Every signature is 2 L bytes (64 and 114), whatever the last bytes of R
// and S: an Ed448 R ends in a zero byte for half of all keys.
TEST(EdDSAOracles, FullLengthSignaturesEqualOpensslOn200Keys) {
  const EdDSAKind kinds[] = {{255, 2, "ed25519"}, {448, 0, "ed448"}};
  for (const auto& kind : kinds) {
    int zeroEnded = 0;
    for (const EdCase& c : RandomCases(kind.bits, 200, 0)) {
      const Bytes ours = EdSign(kind, c.secret, {}, c.message);
      const Bytes theirs = OpensslEdSign(kind.bits, c.secret, c.message);
      ASSERT_EQ(ours.size(), 2 * EdKeyBytes(kind.bits)) << kind.name << " secret " << vytest::ToHex(c.secret);
      ASSERT_EQ(vytest::ToHex(ours), vytest::ToHex(theirs)) << kind.name << " secret " << vytest::ToHex(c.secret);
      zeroEnded += ours[EdKeyBytes(kind.bits) - 1] == 0 ? 1 : 0;
    }
    if (kind.bits == 448) {
      EXPECT_GT(zeroEnded, 50);  // the case that lost a byte is well covered
    }
  }
}

TEST(EdDSAOracles, BouncyCastleContextAndPrehashVariantsBothWays) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  struct Batch {
    EdDSAKind kind;
    uint32_t minContext;  // Ed25519ctx needs a context
    std::vector<EdCase> cases;
    std::vector<Bytes> ours, publicKeys;
  };
  std::vector<Batch> batches = {{{255, 0, "ed25519ctx"}, 1, {}, {}, {}},
                                {{255, 1, "ed25519ph"}, 0, {}, {}, {}},
                                {{448, 0, "ed448"}, 0, {}, {}, {}},
                                {{448, 1, "ed448ph"}, 0, {}, {}, {}}};
  std::vector<std::string> lines;
  for (auto& b : batches) {
    b.cases = RandomCases(b.kind.bits, 8, b.minContext);
    for (const EdCase& c : b.cases) {
      Bytes publicKey;
      b.ours.push_back(EdSign(b.kind, c.secret, c.context, c.message, &publicKey));
      b.publicKeys.push_back(publicKey);
      const std::string common = vytest::BcField(c.context) + ' ' + vytest::BcField(c.message);
      lines.push_back(std::string("eddsa-sign ") + b.kind.name + ' ' + vytest::BcField(c.secret) + ' ' + common);
      lines.push_back(std::string("eddsa-verify ") + b.kind.name + ' ' + vytest::BcField(publicKey) + ' ' + common +
                      ' ' + vytest::BcField(b.ours.back()));
    }
  }
  const auto answers = vytest::RunBouncyCastleLines(lines);
  ASSERT_EQ(answers.size(), lines.size());
  size_t line = 0;
  for (auto& b : batches) {
    for (size_t i = 0; i < b.cases.size(); ++i, line += 2) {
      const EdCase& c = b.cases[i];
      SCOPED_TRACE(std::string(b.kind.name) + " context " + vytest::ToHex(c.context));
      const Bytes theirs = vytest::Hex(answers[line]);
      EXPECT_EQ(vytest::ToHex(b.ours[i]), vytest::ToHex(theirs)) << answers[line];
      EXPECT_EQ(answers[line + 1], "01");
      EXPECT_EQ(EdVerify(b.kind, b.publicKeys[i], c.context, c.message, theirs, 1), 0);
      // Another context, or none where one was given, is another domain.
      Bytes other = c.context;
      other.push_back(0x01);
      if (other.size() <= 32) {
        EXPECT_EQ(EdVerify(b.kind, b.publicKeys[i], other, c.message, theirs), -15);
      }
    }
  }
}

}  // namespace
}  // namespace cryptolib::test
