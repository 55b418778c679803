// X25519 and X448 against the RFC 7748 vectors python3-cryptography-vectors
// carries (X25519/rfc7748.txt, X448/rfc7748.txt: each file's second u lies on
// the quadratic twist and is refused), and on random keys against OpenSSL's
// EVP_PKEY_derive and Bouncy Castle's X25519Agreement and X448Agreement,
// both ways: the public values and the shared secrets agree byte for byte.
#include <gtest/gtest.h>

#include "tests/support/vector_file.h"

#include <fstream>
#include <string>

#include "tests/cryptolib/rfc7748/x25519_test_util.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/oracle.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

// One record of a vector file, as raw bytes. A field whose line is absent from the record stays
// empty.
struct XVector {
  Bytes scalar, u, output;
};

// Each COUNT line opens a new record and the lines after it fill the last one opened, so anything
// ahead of the first COUNT is skipped. A file that cannot be opened yields an empty list rather
// than an error, which the caller's check of the count turns into a failure.
std::vector<XVector> ReadRfc7748(const std::string& file) {
  std::vector<XVector> out;
  std::ifstream in(std::string(VY_CRYPTOGRAPHY_VECTORS "/asymmetric/") + file);
  std::string line;
  // Decodes what follows the equals sign once leading spaces are gone: "COUNT = 1" would leave
  // "1". Nothing is trimmed at the end of the line.
  auto value = [](const std::string& l) {
    std::string s = l.substr(l.find('=') + 1);
    s.erase(0, s.find_first_not_of(' '));
    return vytest::Hex(s);
  };
  while (std::getline(in, line)) {
    if (line.rfind("COUNT", 0) == 0) out.emplace_back();
    if (out.empty()) continue;
    if (line.rfind("INPUT_SCALAR", 0) == 0) out.back().scalar = value(line);
    if (line.rfind("INPUT_U", 0) == 0) out.back().u = value(line);
    if (line.rfind("OUTPUT_U", 0) == 0) out.back().output = value(line);
  }
  return out;
}

TEST(XAgreementOracles, Rfc7748Vectors) {
  VY_NEED_ORACLE(vytest::Oracle::kCryptographyVectors);
  for (const auto& [bits, file] : {std::pair<uint32_t, const char*>{255, "X25519/rfc7748.txt"}, {448, "X448/rfc7748.txt"}}) {
    const auto vectors = ReadRfc7748(file);
    // Stops the test here, since the loop below gives the index 1 a meaning of its own and an
    // empty list would otherwise pass without comparing anything.
    ASSERT_EQ(vectors.size(), 3u) << file;
    for (size_t i = 0; i < vectors.size(); ++i) {
      const XResult r = XAgree(bits, vectors[i].scalar, vectors[i].u);
      if (i == 1) {  // u on the twist
        EXPECT_EQ(r.status, -23) << file;
        // A refused agreement leaves no secret to compare with the record's output.
        continue;
      }
      EXPECT_EQ(r.status, 0) << file << " " << i;
      EXPECT_EQ(vytest::ToHex(r.secret), vytest::ToHex(vectors[i].output)) << file << " " << i;
    }
  }
}

// The bytes are left unclamped, so two implementations agree on a key only if both clamp it alike.
Bytes RandomKey(uint32_t bits) {
  Bytes k(XBytes(bits));
  for (auto& b : k) b = static_cast<uint8_t>(vytest::NextRandom());
  return k;
}

TEST(XAgreementOracles, OpensslDeriveBothWays) {
  for (uint32_t bits : {255u, 448u}) {
    for (int i = 0; i < 10; ++i) {
      const Bytes ours = RandomKey(bits), theirs = RandomKey(bits);
      SCOPED_TRACE(std::to_string(bits) + " key " + vytest::ToHex(ours));
      // Each side's public value comes from its own implementation, so the agreement below also
      // tests that each accepts the other's encoding.
      const Bytes ourPublic = XPublic(bits, ours), theirPublic = OpensslXPublic(bits, theirs);
      EXPECT_EQ(vytest::ToHex(ourPublic), vytest::ToHex(OpensslXPublic(bits, ours)));
      const XResult mine = XAgree(bits, ours, theirPublic, 1);
      EXPECT_EQ(mine.status, 0);
      // Both orders must give one secret: OpenSSL first takes their key with our public value,
      // then our key with theirs.
      EXPECT_EQ(vytest::ToHex(mine.secret), vytest::ToHex(OpensslXDerive(bits, theirs, ourPublic)));
      EXPECT_EQ(vytest::ToHex(mine.secret), vytest::ToHex(OpensslXDerive(bits, ours, theirPublic)));
    }
  }
}

TEST(XAgreementOracles, BouncyCastleAgreementBothWays) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  // What a case needs once the answers are back, because the helper is run once for all lines and
  // not once per case.
  struct Case {
    uint32_t bits;
    Bytes ours, theirs, ourPublic, theirPublic;
  };
  std::vector<Case> cases;
  std::vector<std::string> lines;
  for (uint32_t bits : {255u, 448u}) {
    for (int i = 0; i < 8; ++i) {
      Case c{bits, RandomKey(bits), RandomKey(bits), {}, {}};
      c.ourPublic = XPublic(bits, c.ours);
      c.theirPublic = XPublic(bits, c.theirs);
      const std::string op = bits == 255 ? "x25519 " : "x448 ";
      // Bouncy Castle computes both sides: its public value of their key is
      // the base point's product with it, which the helper derives as the
      // agreement with u = 9 or 5.
      const std::string base = bits == 255 ? "09" + std::string(62, '0') : "05" + std::string(110, '0');
      // Three lines per case, in the order the checks below read them: their public value, the
      // secret from their side, the secret from ours.
      lines.push_back(op + vytest::BcField(c.theirs) + ' ' + base);
      lines.push_back(op + vytest::BcField(c.theirs) + ' ' + vytest::BcField(c.ourPublic));
      lines.push_back(op + vytest::BcField(c.ours) + ' ' + vytest::BcField(c.theirPublic));
      cases.push_back(c);
    }
  }
  const auto answers = vytest::RunBouncyCastleLines(lines);
  // The checks below index the answers without testing bounds, so a short reply has to end the
  // test here.
  ASSERT_EQ(answers.size(), lines.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.bits) + " key " + vytest::ToHex(c.ours));
    // Case i owns answers 3i to 3i + 2; case 2, for example, reads 6, 7 and 8.
    EXPECT_EQ(vytest::ToHex(c.theirPublic), vytest::ToHex(vytest::Hex(answers[3 * i])));
    const XResult mine = XAgree(c.bits, c.ours, c.theirPublic, 1);
    EXPECT_EQ(mine.status, 0);
    EXPECT_EQ(vytest::ToHex(mine.secret), vytest::ToHex(vytest::Hex(answers[3 * i + 1])));
    EXPECT_EQ(vytest::ToHex(mine.secret), vytest::ToHex(vytest::Hex(answers[3 * i + 2])));
  }
}

}  // namespace
}  // namespace cryptolib::test
