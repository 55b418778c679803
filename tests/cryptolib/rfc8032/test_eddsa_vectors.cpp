// Ed25519 against the 1024 vectors of python3-cryptography-vectors'
// Ed25519/sign.input (the first is RFC 8032's TEST 1) and Ed448 against its
// Ed448/rfc8032.txt (contexts included): each signature is reproduced from
// the secret, the public key matches, the signature verifies, and a changed
// message does not.
#include <gtest/gtest.h>

#include "tests/support/vector_file.h"

#include <fstream>
#include <map>
#include <string>

#include "tests/cryptolib/rfc8032/eddsa_test_util.h"
#include "tests/support/oracle.h"

namespace cryptolib::test {
namespace {

// One test case in decoded bytes; context stays empty for the Ed25519 vectors, whose file has no
// such field.
struct EdVector {
  Bytes secret, publicKey, message, context, signature;
};

// Turns each line of the file into one vector. If the file cannot be opened the loop never runs
// and the result is empty, which the caller's count check reports.
std::vector<EdVector> Ed25519SignInput() {
  std::vector<EdVector> out;
  std::ifstream in(VY_CRYPTOGRAPHY_VECTORS "/asymmetric/Ed25519/sign.input");
  std::string line;
  // secret||A : A : message : signature||message :
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    size_t start = 0;
    // Only text closed by a colon becomes a field: "a:b:c:d:" gives four, while "a:b:c:d" gives
    // three and is skipped below.
    for (size_t colon; (colon = line.find(':', start)) != std::string::npos; start = colon + 1)
      f.push_back(line.substr(start, colon - start));
    if (f.size() < 4) continue;
    EdVector v;
    // The first field holds the 32-byte secret and then the public key, so its first 64 hex digits
    // are the secret.
    v.secret = vytest::Hex(f[0].substr(0, 64));
    v.publicKey = vytest::Hex(f[1]);
    v.message = vytest::Hex(f[2]);
    // The message follows the signature in this field; 128 hex digits are the 64 signature bytes.
    v.signature = vytest::Hex(f[3].substr(0, 128));
    out.push_back(v);
  }
  return out;
}

// Collects "NAME = hex" lines into records. A COUNT line starts a new record and stores the one
// before it, so fields may come in any order within a record.
std::vector<EdVector> Ed448Rfc8032() {
  std::vector<EdVector> out;
  std::ifstream in(VY_CRYPTOGRAPHY_VECTORS "/asymmetric/Ed448/rfc8032.txt");
  std::string line;
  EdVector v;
  bool open = false;
  auto value = [](const std::string& l) {
    const size_t eq = l.find('=');
    std::string s = l.substr(eq + 1);
    // With nothing after the equals sign the search gives npos and the erase clears the string, so
    // an empty message or context decodes from empty text.
    s.erase(0, s.find_first_not_of(' '));
    return vytest::Hex(s);
  };
  while (std::getline(in, line)) {
    if (line.rfind("COUNT", 0) == 0) {
      if (open) out.push_back(v);
      v = EdVector();
      open = true;
    } else if (line.rfind("SECRET", 0) == 0) {
      v.secret = value(line);
    } else if (line.rfind("PUBLIC", 0) == 0) {
      v.publicKey = value(line);
    } else if (line.rfind("MESSAGE", 0) == 0) {
      v.message = value(line);
    } else if (line.rfind("CONTEXT", 0) == 0) {
      v.context = value(line);
    } else if (line.rfind("SIGNATURE", 0) == 0) {
      v.signature = value(line);
    }
  }
  // No COUNT line follows the last record, so it is stored here.
  if (open) out.push_back(v);
  return out;
}

void CheckVectors(const EdDSAKind& kind, const std::vector<EdVector>& vectors) {
  for (size_t i = 0; i < vectors.size(); ++i) {
    const EdVector& v = vectors[i];
    SCOPED_TRACE("vector " + std::to_string(i));
    Bytes publicKey;
    // Starts at a failure value, so the check for 0 passes only if signing has written it.
    int32_t status = -1;
    EXPECT_EQ(vytest::ToHex(EdSign(kind, v.secret, v.context, v.message, &publicKey, &status)), vytest::ToHex(v.signature));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(vytest::ToHex(publicKey), vytest::ToHex(v.publicKey));
    EXPECT_EQ(EdVerify(kind, v.publicKey, v.context, v.message, v.signature, 1), 0);
    Bytes changed = v.message;
    // Appending a byte alters even an empty message, which has no byte to flip. The exact code is
    // required, so a refusal with another code fails the test too.
    changed.push_back(0x5a);
    EXPECT_EQ(EdVerify(kind, v.publicKey, v.context, changed, v.signature), -15);
  }
}

TEST(EdDSAVectors, Ed25519SignInput) {
  VY_NEED_ORACLE(vytest::Oracle::kCryptographyVectors);
  const auto vectors = Ed25519SignInput();
  // A fatal check, because the lines below index the first vector.
  ASSERT_EQ(vectors.size(), 1024u);
  // RFC 8032 TEST 1: the empty message.
  EXPECT_EQ(vytest::ToHex(vectors[0].publicKey), vytest::ToHex(vytest::Hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")));
  EXPECT_TRUE(vectors[0].message.empty());
  CheckVectors({255, 2, "ed25519"}, vectors);
}

TEST(EdDSAVectors, Ed448Rfc8032) {
  VY_NEED_ORACLE(vytest::Oracle::kCryptographyVectors);
  const auto vectors = Ed448Rfc8032();
  ASSERT_GE(vectors.size(), 9u);
  // Makes sure that at least one vector really exercises a non-empty context.
  bool withContext = false;
  for (const auto& v : vectors) withContext |= !v.context.empty();
  EXPECT_TRUE(withContext);
  CheckVectors({448, 0, "ed448"}, vectors);
}

}  // namespace
}  // namespace cryptolib::test
