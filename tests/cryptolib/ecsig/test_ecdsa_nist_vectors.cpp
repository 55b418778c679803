// NIST's CAVS ECDSA vectors (FIPS 186-3 SigGen.txt and SigVer.rsp, as
// python3-cryptography-vectors carries them) on the P-, B- and K-curves (the
// K-curves from their explicit parameters): each SigGen record signed with
// its d and its k replayed by the generator must give its R and S and its
// public key Q; each SigVer record must be accepted or refused as its
// Result says. The secp256k1 records (SECP256K1/SigGen.txt, which gives no
// k): Q from d, and R, S accepted.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "cryptolib/common/status.h"
#include "ecdsa_test_util.h"
#include "tests/support/oracle.h"
#include "tests/support/vector_file.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {
namespace {

using Record = std::map<std::string, std::string>;

// Records of a CAVS file: the section name ("P-256,SHA-384") in "section",
// each record closed by its last field.
std::vector<Record> ReadCavs(const std::string& path, const std::string& lastField) {
  std::ifstream in(path);
  std::vector<Record> records;
  Record r;
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("[", 0) == 0) section = line.substr(1, line.find(']') - 1);
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos || line[0] == '#') continue;
    r[line.substr(0, eq)] = line.substr(eq + 3);
    if (line.substr(0, eq) == lastField) {
      r["section"] = section;
      records.push_back(r);
      r.clear();
    }
  }
  return records;
}

// "P-256,SHA-384" → ("P-256", "SHA384").
bool SplitSection(const std::string& section, std::string& curve, std::string& md) {
  const size_t comma = section.find(',');
  if (comma == std::string::npos) return false;
  curve = section.substr(0, comma);
  md = section.substr(comma + 1);
  md.erase(md.find('-'), 1);
  return true;
}

// One signer per curve, made on first use with the test's generator.
class Signers {
 public:
  explicit Signers(IRNG* rng) : rng_(rng) {}
  ~Signers() {
    for (auto& [name, signer] : signers_) signer->Release();
  }
  IDSPrivateKey* Of(const EcdsaCurve& curve) {
    IDSPrivateKey*& signer = signers_[curve.nist];
    if (signer == nullptr) signer = MakeSigner(curve, rng_);
    return signer;
  }

 private:
  IRNG* rng_;
  std::map<std::string, IDSPrivateKey*> signers_;
};

// Q = d*G as the record gives it, x ‖ y big-endian.
Bytes RecordQ(const Record& rec, size_t L) {
  Bytes q = HexBe(rec.at("Qx"), L);
  const Bytes y = HexBe(rec.at("Qy"), L);
  q.insert(q.end(), y.begin(), y.end());
  return q;
}

TEST(EcdsaNistVectors, SigGenWithReplayedNonce) {
  VY_NEED_ORACLE(vytest::Oracle::kCryptographyVectors);
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  LoadedRng k;
  Signers signers(&k);
  int checked = 0;
  for (const Record& rec : ReadCavs(VY_CRYPTOGRAPHY_VECTORS "/asymmetric/ECDSA/FIPS_186-3/SigGen.txt", "S")) {
    std::string curveName, md;
    if (!SplitSection(rec.at("section"), curveName, md)) continue;
    SCOPED_TRACE(rec.at("section") + " d=" + rec.at("d"));
    const EcdsaCurve& curve = EcdsaCurveNamed(curveName);
    const size_t L = ByteLength(curve.bits);
    IDSPrivateKey* signer = signers.Of(curve);
    ASSERT_NE(nullptr, signer);
    k.Load(Reversed(HexBe(rec.at("k"), L)));
    const Bytes d = Reversed(HexBe(rec.at("d"), L));
    ASSERT_EQ(kOk, signer->SetPrivateKey(d.data(), static_cast<uint32_t>(d.size()), 1, 0));
    const Bytes hash = Digest(md, vytest::Hex(rec.at("Msg")));
    Bytes r, s;
    ASSERT_EQ(kOk, SignBe(*signer, hash, r, s));
    EXPECT_EQ(HexBe(rec.at("R"), L), r);
    EXPECT_EQ(HexBe(rec.at("S"), L), s);

    IDSPublicKey* pub = PublicOf(*signer);
    ASSERT_NE(nullptr, pub);
    EXPECT_EQ(RecordQ(rec, L), PublicXyBe(*pub, L));
    EXPECT_EQ(kOk, VerifyBe(*pub, hash, r, s));
    Bytes changed = hash;
    changed[0] ^= 0x80;  // the most significant bit of the digest always enters e
    EXPECT_EQ(kCheckFailed, VerifyBe(*pub, changed, r, s));
    pub->Release();
    ++checked;
  }
  EXPECT_EQ(3 * 5 * 5 * 15, checked);
}

TEST(EcdsaNistVectors, Secp256k1KeysAndSignatures) {
  VY_NEED_ORACLE(vytest::Oracle::kCryptographyVectors);
  const EcdsaCurve& curve = EcdsaCurveNamed("K-256");
  constexpr size_t L = 32;
  IDSPrivateKey* signer = MakeSigner(curve, nullptr);
  ASSERT_NE(nullptr, signer);
  int checked = 0;
  for (const Record& rec : ReadCavs(VY_CRYPTOGRAPHY_VECTORS "/asymmetric/ECDSA/SECP256K1/SigGen.txt", "S")) {
    std::string curveName, md;
    ASSERT_TRUE(SplitSection(rec.at("section"), curveName, md));
    SCOPED_TRACE(rec.at("section") + " d=" + rec.at("d"));
    const Bytes d = Reversed(HexBe(rec.at("d"), L));
    ASSERT_EQ(kOk, signer->SetPrivateKey(d.data(), static_cast<uint32_t>(d.size()), 1, 0));
    IDSPublicKey* pub = PublicOf(*signer);
    ASSERT_NE(nullptr, pub);
    EXPECT_EQ(RecordQ(rec, L), PublicXyBe(*pub, L));
    Bytes hash = Digest(md, vytest::Hex(rec.at("Msg")));
    EXPECT_EQ(kOk, VerifyBe(*pub, hash, HexBe(rec.at("R"), L), HexBe(rec.at("S"), L)));
    hash[0] ^= 0x80;
    EXPECT_EQ(kCheckFailed, VerifyBe(*pub, hash, HexBe(rec.at("R"), L), HexBe(rec.at("S"), L)));
    pub->Release();
    ++checked;
  }
  signer->Release();
  EXPECT_EQ(1125, checked);
}

TEST(EcdsaNistVectors, SigVerResults) {
  VY_NEED_ORACLE(vytest::Oracle::kCryptographyVectors);
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  Signers signers(nullptr);
  int checked = 0, passed = 0;
  for (const Record& rec : ReadCavs(VY_CRYPTOGRAPHY_VECTORS "/asymmetric/ECDSA/FIPS_186-3/SigVer.rsp", "Result")) {
    std::string curveName, md;
    if (!SplitSection(rec.at("section"), curveName, md)) continue;
    SCOPED_TRACE(rec.at("section") + " Qx=" + rec.at("Qx"));
    const EcdsaCurve& curve = EcdsaCurveNamed(curveName);
    const size_t L = ByteLength(curve.bits);
    IDSPrivateKey* signer = signers.Of(curve);
    ASSERT_NE(nullptr, signer);
    IDSPublicKey* pub = nullptr;
    ASSERT_EQ(kOk, signer->CreatePublicKey(&pub));
    Bytes xy = Reversed(HexBe(rec.at("Qx"), L));
    const Bytes y = Reversed(HexBe(rec.at("Qy"), L));
    xy.insert(xy.end(), y.begin(), y.end());
    int32_t status = pub->SetPublicKey(xy.data(), static_cast<uint32_t>(xy.size()), 1, 0);
    if (status == kOk)
      status = VerifyBe(*pub, Digest(md, vytest::Hex(rec.at("Msg"))), HexBe(rec.at("R"), L),
                        HexBe(rec.at("S"), L));
    const bool expected = rec.at("Result")[0] == 'P';
    EXPECT_EQ(expected, status == kOk) << "status " << status;
    passed += status == kOk;
    pub->Release();
    ++checked;
  }
  EXPECT_EQ(3 * 5 * 5 * 15, checked);
  EXPECT_GT(passed, 0);
  EXPECT_LT(passed, checked);
}

}  // namespace
}  // namespace cryptolib::test
