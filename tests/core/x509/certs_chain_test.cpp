// Certificate chains over certificates made by the openssl command line:
// completion through the list, a second list and an issuer look-up, and
// verification judged against `openssl verify`: what it accepts is accepted
// here and what it refuses is refused with the same reason.
#include "core/x509/certs_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/common/result_codes.h"
#include "core/support/openssl_pki.h"
#include "tests/support/oracle.h"

namespace {

using pkitest::kCaExts;
using pkitest::kLeafEnciphermentExts;

// The certificates of the tests, made once per key kind (and kept for the
// build tree, see TestPki::made): a root, an intermediate and a leaf, the
// certificates of the verification cases, and a cycle.
class ChainPki {
 public:
  explicit ChainPki(const std::string& alg) : pki(alg) {
    pki.made("chain", [this] {
      pki.root("root", "/CN=Chain Root");
      pki.issue("inter", "root", "/CN=Chain Intermediate", kCaExts);
      pki.issue("leaf", "inter", "/CN=Leaf");
      makeCases();
      makeCycle();
    });
  }
  pkitest::TestPki pki;

 private:
  // The certificates of the verification cases.
  void makeCases() {
    pki.root("otherRoot", "/CN=Other Root");
    pki.issue("expired", "inter", "/CN=Expired Leaf", kLeafEnciphermentExts, "20200101000000Z", "20210101000000Z");
    // A certificate that may sign certificates by its key usage but is no CA.
    pki.issue("notCa", "root", "/CN=Not A CA",
              "basicConstraints=CA:false\nkeyUsage=critical,keyCertSign,digitalSignature\n"
              "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n");
    pki.issue("underNotCa", "notCa", "/CN=Under Not A CA");
    // A CA whose key usage lacks keyCertSign.
    pki.issue("noCertSign", "root", "/CN=No CertSign",
              "basicConstraints=critical,CA:true\nkeyUsage=critical,digitalSignature,cRLSign\n"
              "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n");
    pki.issue("underNoCertSign", "noCertSign", "/CN=Under No CertSign");
    // Path length 0 below the root, then one CA too many.
    pki.issue("len0", "root", "/CN=Path Length Zero",
              "basicConstraints=critical,CA:true,pathlen:0\nkeyUsage=critical,keyCertSign\n"
              "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n");
    pki.issue("len0Sub", "len0", "/CN=Below Path Length Zero", kCaExts);
    pki.issue("tooDeep", "len0Sub", "/CN=Too Deep");
    // The intermediate's key under a name that differs only in letter case
    // and inner spaces; its leaf names that issuer.
    pki.issue("interCase", "root", "/CN=chain   INTERMEDIATE", kCaExts, "", "", "inter");
    pki.issue("underCase", "interCase", "/CN=Issuer Name In Other Case");
    // Two RDNs, and the same texts as one multi-valued RDN under the same key.
    pki.issue("interRdn", "root", "/O=Org/CN=Rdn Intermediate", kCaExts);
    pki.issue("interMv", "root", "/O=Org+CN=Rdn Intermediate", kCaExts, "", "", "interRdn");
    pki.issue("underMv", "interMv", "/CN=Issuer Name As One RDN");
  }
  // Two CAs that certify each other, without a root, and a leaf under one.
  void makeCycle() {
    pki.root("cycleB0", "/CN=Cycle B");
    pki.issue("cycleA", "cycleB0", "/CN=Cycle A", kCaExts);
    pki.issue("cycleB", "cycleA", "/CN=Cycle B", kCaExts, "", "", "cycleB0");
    pki.issue("underCycle", "cycleA", "/CN=Under Cycle");
  }
};

std::map<std::string, std::unique_ptr<ChainPki>>& pkis() {
  static std::map<std::string, std::unique_ptr<ChainPki>> made;
  return made;
}

struct VerifyCase {
  const char* title;
  const char* leaf;
  std::vector<std::string> others;   // chain members after the leaf
  std::vector<std::string> anchors;  // configured anchors
  unsigned code;                     // expected result
  int reason;                        // expected X509_V_ERR_ of the path validation
  const char* failedAt = nullptr;    // common name of the refused link
};

const VerifyCase kCases[] = {
    {"valid", "leaf", {"inter", "root"}, {"root"}, 0, X509_V_OK},
    {"valid under configured anchor", "leaf", {"inter", "root"}, {"otherRoot", "root"}, 0, X509_V_OK},
    {"root not among the anchors", "leaf", {"inter", "root"}, {"otherRoot"}, vyrc::kChainBroken,
     X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, "Chain Root"},
    {"expired leaf", "expired", {"inter", "root"}, {"root"}, vyrc::kCertificateExpired, X509_V_ERR_CERT_HAS_EXPIRED,
     "Expired Leaf"},
    {"issuer is no CA", "underNotCa", {"notCa", "root"}, {"root"}, vyrc::kNoIssuingRights, X509_V_ERR_INVALID_CA,
     "Not A CA"},
    {"issuer without keyCertSign", "underNoCertSign", {"noCertSign", "root"}, {"root"}, vyrc::kNoIssuingRights,
     X509_V_ERR_INVALID_CA, "No CertSign"},
    {"path length exceeded", "tooDeep", {"len0Sub", "len0", "root"}, {"root"}, vyrc::kNoIssuingRights,
     X509_V_ERR_PATH_LENGTH_EXCEEDED, "Path Length Zero"},
    {"names differ in case and inner spaces", "underCase", {"inter", "root"}, {"root"}, 0, X509_V_OK},
    {"one RDN against two", "underMv", {"interRdn", "root"}, {"root"}, vyrc::kChainBroken,
     X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, "Issuer Name As One RDN"},
};

class ChainVerify : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    PKITEST_NEED_KEY_KIND(GetParam());
    auto& made = pkis()[GetParam()];
    if (made == nullptr) made = std::make_unique<ChainPki>(GetParam());
    pki_ = &made->pki;
  }
  TVyX509* cert(const std::string& name) {
    owned_.push_back(std::make_unique<TVyX509>(TCString(pki_->pem(name))));
    return owned_.back().get();
  }
  std::unique_ptr<TCXCertsChain> chainOf(const std::string& leaf, const std::vector<std::string>& others) {
    auto chain = std::make_unique<TCXCertsChain>(cert(leaf));
    for (const std::string& name : others) chain->addCert(cert(name), true);
    return chain;
  }

  // The chain trusts the test root, as a caller configures it.
  void anchorAtRoot(TCXCertsChain& chain) {
    TVyX509List anchors;
    anchors.addCert(cert("root"), true);
    chain.setTrustAnchors(&anchors);
  }

  pkitest::TestPki* pki_ = nullptr;
  std::vector<std::unique_ptr<TVyX509>> owned_;
};

TEST_P(ChainVerify, AgreesWithOpensslVerify) {
  for (const VerifyCase& c : kCases) {
    SCOPED_TRACE(c.title);
    const std::vector<std::string>& anchors = c.anchors;
    std::vector<std::string> untrusted;
    for (const std::string& name : c.others)
      if (std::find(anchors.begin(), anchors.end(), name) == anchors.end()) untrusted.push_back(name);
    std::string why;
    const bool opensslAccepts = pki_->opensslAccepts(c.leaf, anchors, untrusted, &why);
    EXPECT_EQ(opensslAccepts, c.code == 0) << why;

    auto chain = chainOf(c.leaf, c.others);
    TVyX509List anchorList;
    for (const std::string& name : c.anchors) anchorList.addCert(cert(name), true);
    chain->setTrustAnchors(&anchorList);
    int index = -2;
    EXPECT_EQ(chain->verify(&index, nullptr, nullptr), c.code);
    EXPECT_EQ(chain->lastVerifyError(), c.reason) << chain->lastVerifyErrorText();
    EXPECT_EQ(pkitest::TestPki::verifyErrorOf(why), c.reason) << why;
    if (c.code == 0) {
      EXPECT_EQ(index, chain->indexOf(chain->getRoot()));
    }
    if (c.failedAt != nullptr) {
      EXPECT_EQ(chain->at(index)->commonName().str(), c.failedAt);
    }
    // One certificate alone, the chain untouched.
    const int count = chain->getCount();
    EXPECT_EQ(chain->verifyCert(chain->getFirst(), nullptr, nullptr), c.code);
    EXPECT_EQ(chain->getCount(), count);
  }
}

// Without configured anchors no chain verifies, not even one that ends in a
// valid self-signed root: `openssl verify` that trusts only an unrelated
// root refuses it for the same reason.
TEST_P(ChainVerify, WithoutAnchorsNothingVerifies) {
  std::string why;
  EXPECT_FALSE(pki_->opensslAccepts("leaf", {"otherRoot"}, {"inter", "root"}, &why));
  EXPECT_EQ(pkitest::TestPki::verifyErrorOf(why), X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN) << why;
  auto chain = chainOf("leaf", {"inter", "root"});
  int index = -2;
  EXPECT_EQ(chain->verify(&index, nullptr, nullptr), vyrc::kChainBroken);
  EXPECT_EQ(chain->lastVerifyError(), X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN);
  EXPECT_EQ(chain->at(index)->commonName().str(), "Chain Root");
  EXPECT_EQ(chain->verifyCert(chain->getFirst(), nullptr, nullptr), vyrc::kChainBroken);
  // Anchors given and taken away again.
  anchorAtRoot(*chain);
  EXPECT_EQ(chain->verify(nullptr, nullptr, nullptr), 0u);
  chain->setTrustAnchors(nullptr);
  EXPECT_EQ(chain->verify(nullptr, nullptr, nullptr), vyrc::kChainBroken);
  // A lone root is not its own anchor either.
  TCXCertsChain lone(cert("root"));
  EXPECT_EQ(lone.verify(nullptr, nullptr, nullptr), vyrc::kChainBroken);
  EXPECT_EQ(lone.lastVerifyError(), X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
}

TEST_P(ChainVerify, CyclesAndOverlongChainsEndWithAnError) {
  auto cycle = chainOf("underCycle", {"cycleA", "cycleB"});
  EXPECT_EQ(cycle->getRoot(), nullptr);
  EXPECT_EQ(cycle->verify(nullptr, nullptr, nullptr), vyrc::kChainBroken);
  EXPECT_EQ(cycle->verifyCert(cycle->getFirst(), nullptr, nullptr), vyrc::kChainBroken);
  EXPECT_EQ(cycle->update(nullptr, nullptr), vyrc::kChainBroken);
  TCXCertsChain fromList;
  EXPECT_EQ(fromList.loadFromList(cert("underCycle"), *cycle), vyrc::kChainBroken);
  EXPECT_FALSE(pki_->opensslAccepts("underCycle", {"cycleA"}, {"cycleB"}));

  auto chain = chainOf("leaf", {"inter", "root"});
  anchorAtRoot(*chain);
  chain->setMaxLength(2);
  EXPECT_EQ(chain->verify(nullptr, nullptr, nullptr), vyrc::kChainBroken);
  EXPECT_EQ(chain->verifyCert(chain->getFirst(), nullptr, nullptr), vyrc::kChainBroken);
  chain->setMaxLength(3);
  EXPECT_EQ(chain->verify(nullptr, nullptr, nullptr), 0u);
}

// The issuer look-up of the tests: certificates of a list by key identifier.
unsigned lookUpIn(TVyX509* out, void* context, const ASN1_OCTET_STRING* keyId, TVyX509* cert) {
  auto* pool = static_cast<TVyX509List*>(context);
  TVyX509* found = pool->byKeyID(keyId);
  if (found == nullptr) return vyrc::kCertificateNotFound;
  EXPECT_NE(cert, nullptr);
  *out = *found;
  return 0;
}

TEST_P(ChainVerify, CompletionThroughLookUpAndList) {
  TVyX509List pool;
  pool.addCert(cert("inter"), true);
  pool.addCert(cert("root"), true);

  // verifyCert finds issuers through the look-up and adds none of them.
  TCXCertsChain lone(cert("leaf"));
  anchorAtRoot(lone);
  EXPECT_EQ(lone.verifyCert(lone.getFirst(), lookUpIn, &pool), 0u);
  EXPECT_EQ(lone.getCount(), 1);
  EXPECT_EQ(lone.verifyCert(lone.getFirst(), nullptr, nullptr), vyrc::kChainBroken);

  // update and verify add them.
  EXPECT_EQ(lone.update(lookUpIn, &pool), 0u);
  EXPECT_EQ(lone.getCount(), 3);
  ASSERT_NE(lone.getRoot(), nullptr);
  EXPECT_EQ(lone.getRoot()->commonName().str(), "Chain Root");
  EXPECT_EQ(lone.getFirst()->commonName().str(), "Leaf");
  EXPECT_FALSE(lone.isBroken(nullptr));

  TCXCertsChain viaVerify(cert("leaf"));
  anchorAtRoot(viaVerify);
  int index = -2;
  EXPECT_EQ(viaVerify.verify(&index, lookUpIn, &pool), 0u);
  EXPECT_EQ(index, 2);

  // A look-up that finds nothing: addChain reports the missing link.
  TVyX509List empty;
  TCXCertsChain partial;
  EXPECT_EQ(partial.addChain(cert("leaf"), lookUpIn, &empty), vyrc::kChainBroken);
  EXPECT_EQ(partial.update(lookUpIn, &empty), vyrc::kCertificateNotFound);
  EXPECT_EQ(partial.load(cert("leaf"), lookUpIn, &pool), 0u);
  EXPECT_EQ(partial.getCount(), 3);

  // From a list: stops at the self-issued root.
  TCXCertsChain fromList;
  EXPECT_EQ(fromList.loadFromList(cert("leaf"), pool), 0u);
  EXPECT_EQ(fromList.getCount(), 3);
  TVyX509List onlyRoot;
  onlyRoot.addCert(cert("root"), true);
  TCXCertsChain missing;
  EXPECT_EQ(missing.loadFromList(cert("leaf"), onlyRoot), vyrc::kChainBroken);
  TVyX509 none;
  none.free();
  EXPECT_EQ(missing.loadFromList(&none, pool), 0u);
}

INSTANTIATE_TEST_SUITE_P(KeyKinds, ChainVerify, ::testing::Values("rsa", "ec", pkitest::kDstuKind));

TEST(CertsChain, EmptyAndOneRoot) {
  TCXCertsChain chain;
  int index = 5;
  EXPECT_TRUE(chain.isBroken(&index));
  EXPECT_EQ(index, -1);
  index = 5;
  EXPECT_EQ(chain.verify(&index, nullptr, nullptr), 0u);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(chain.update(nullptr, nullptr), vyrc::kChainBroken);
  EXPECT_EQ(chain.getFirst(), nullptr);

  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  pkitest::TestPki pki("ec");
  pki.root("root", "/CN=Lone Root");
  pki.issue("leaf", "root", "/CN=Leaf");
  TVyX509 root{TCString(pki.pem("root"))};
  TVyX509 leaf{TCString(pki.pem("leaf"))};
  chain.addCert(&root, true);
  EXPECT_FALSE(chain.isBroken(&index));
  TVyX509List anchors;
  anchors.addCert(&root, true);
  chain.setTrustAnchors(&anchors);
  EXPECT_EQ(chain.verify(&index, nullptr, nullptr), 0u);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(chain.getRoot(), chain.getFirst());

  // The same certificate again: one copy, fields unchanged.
  TVyX509* first = chain.getFirst();
  EXPECT_EQ(chain.addCert(&root, true), 0);
  EXPECT_EQ(chain.getCount(), 1);
  EXPECT_EQ(chain.getFirst(), first);
  EXPECT_EQ(chain.getRoot(), first);

  // The first certificate stays while issuers come.
  chain.clean();
  EXPECT_EQ(chain.getRoot(), nullptr);
  EXPECT_EQ(chain.setFirst(root.getSubjectKeyID()), nullptr);
  chain.addCert(&leaf, true);
  chain.addCert(&root, true);
  EXPECT_EQ(chain.getFirst()->commonName().str(), "Leaf");
  EXPECT_EQ(chain.getRoot()->commonName().str(), "Lone Root");
  EXPECT_EQ(chain.setFirst(root.getSubjectKeyID()), chain.getFirst()) << "already set";

  TCStringList keyIDs;
  keyIDs.add("00");
  EXPECT_FALSE(chain.containsAnyCert(keyIDs));
  keyIDs.add(root.getKeyIDStr());
  EXPECT_TRUE(chain.containsAnyCert(keyIDs));

  // Removing the root leaves no dangling field.
  chain.atFree(1);
  EXPECT_EQ(chain.getRoot(), nullptr);
  EXPECT_TRUE(chain.isBroken(nullptr) == false) << "a lone certificate has no link to walk";
}

TEST(CertsChain, BrokenChainNamesItsGap) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  pkitest::TestPki pki("ec");
  pki.root("root", "/CN=Root");
  pki.issue("inter", "root", "/CN=Inter", kCaExts);
  pki.issue("leaf", "inter", "/CN=Leaf");
  TVyX509 leaf{TCString(pki.pem("leaf"))};
  TVyX509 root{TCString(pki.pem("root"))};
  TCXCertsChain chain(&leaf);
  chain.addCert(&root, true);
  int index = -2;
  EXPECT_TRUE(chain.isBroken(&index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(chain.verify(&index, nullptr, nullptr), vyrc::kChainBroken);
  EXPECT_EQ(index, 0);
}

}  // namespace
