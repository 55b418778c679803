// The XML signer with a DSTU 4145 container made by the openssl command line
// through the national engine. Bouncy Castle hashes the walk's bytes (GOST
// 34.311 under the key's S-box) and checks the signatures; xmllint reformats
// signed files.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "api/csp/x509_csp.h"
#include "core/cfg/xml_node_parser.h"
#include "core/common/result_codes.h"
#include "core/keys_container/container_fixture.h"
#include "core/x509/x509_cert.h"
#include "core/xmlsign/xml_signer.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

namespace {

using ctxtest::Bytes;

std::string hexOf(const void* data, size_t n) {
  return vytest::BcField(Bytes(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + n));
}
std::string hexOf(const std::string& s) { return hexOf(s.data(), s.size()); }

// Windows-1251 bytes of a UTF-8 text, by iconv.
std::string cp1251(const std::string& utf8) {
  iconv_t cd = iconv_open("CP1251", "UTF-8");
  std::string out(utf8.size() * 2 + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  EXPECT_NE(rc, static_cast<size_t>(-1)) << utf8;
  out.resize(out.size() - outLeft);
  return out;
}

// The digested walk, written here from its definition: name, attributes
// sorted by name (name, value), text, then the children in order; every
// text as Windows-1251 bytes, nothing between them.
void walk(const TCXMLNode& node, std::string& out) {
  out += cp1251(node.name());
  std::vector<std::pair<std::string, std::string>> attrs;
  for (const auto& a : node.getAttributes()) attrs.emplace_back(a->name(), a->value());
  std::sort(attrs.begin(), attrs.end());
  for (const auto& [name, value] : attrs) out += cp1251(name) + cp1251(value);
  out += cp1251(node.getValue());
  for (int i = 0; i < node.nodesCount(); ++i) walk(*node.at(i), out);
}

// The document tree of an XML text; null when it does not parse.
std::unique_ptr<TCXMLNode> parse(const std::string& text) {
  TCXMLNodeParser parser;
  parser.setMacroMode(0);
  if (parser.doParse(text.c_str()) != 0 || parser.rootPtr() == nullptr) return nullptr;
  std::unique_ptr<TCXMLNode> root(parser.rootPtr());
  parser.setRoot(nullptr);
  return root;
}

void writeText(const std::string& path, const std::string& text) {
  ctxtest::writeBytes(path, Bytes(text.begin(), text.end()));
}

// The text of the first element `name` in a signed file's text.
std::string elementText(const std::string& xml, const std::string& name) {
  const size_t open = xml.find("<" + name + ">");
  const size_t close = xml.find("</" + name + ">");
  if (open == std::string::npos || close == std::string::npos) return {};
  const size_t from = open + name.size() + 2;
  return xml.substr(from, close - from);
}

constexpr const char* kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Registry zeta=\"1\" alpha=\"a&amp;quot;b\">\n"
    "  <File name=\"VyX509.dll\" hash=\"00FF\">Библиотека</File>\n"
    "  <File name=\"conf.xcfg\" dest=\"$APPLDATA$\"/>\n"
    "</Registry>\n";

// The certificate look-up of the checking signer: the one certificate whose
// DER the test hands in.
int lookupCert(TVyX509* out, void* user, const TCASN1OctetString& keyId) {
  const Bytes* der = static_cast<const Bytes*>(user);
  TVyX509 cert(der->data(), static_cast<int>(der->size()));
  if (cert.getKeyID().compare(keyId) != 0) return static_cast<int>(vyrc::kCertificateNotFound);
  *out = cert;
  return 0;
}

class XmlSigner : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    PKITEST_NEED_KEY_KIND(pkitest::kDstuKind);
    made_ = std::make_unique<ctxtest::OpensslContainer>(pkitest::kDstuKind);
    container_ = made_->exportP12("user.p12", "pass:pw");
    ASSERT_NE(signer_.csp(), nullptr);
    ASSERT_EQ(signer_.openCsp(container_.c_str(), "pw"), 0u);
    userDer_ = vytest::FileBytes(made_->pki.der("user"));
  }
  std::string path(const std::string& file) const { return made_->pki.path(file); }

  // Signs kDocument into a file; its path.
  std::string signDocument(const std::string& name) {
    writeText(path(name + ".xml"), kDocument);
    const std::string out = path(name + ".signed.xml");
    EXPECT_EQ(signer_.signXMLFile(path(name + ".xml").c_str(), out.c_str()), 0u);
    return out;
  }

  // verifyXMLFile of a fresh signer that finds the certificate through the look-up only.
  unsigned verifyFresh(const std::string& file) {
    TVyXMLSigner checker(lookupCert, &userDer_);
    return checker.verifyXMLFile(file.c_str());
  }

  std::unique_ptr<ctxtest::OpensslContainer> made_;
  std::string container_;
  TVyXMLSigner signer_;
  Bytes userDer_;
};

// The walk's bytes of small documents, written out by hand, hashed by Bouncy
// Castle, equal the signer's node hash.
TEST_F(XmlSigner, NodeHashIsTheGostHashOfTheWalk) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  struct Case {
    const char* xml;
    std::string walk;
  };
  const std::vector<Case> cases = {
      {"<a/>", "a"},
      {"<a z=\"1\" b=\"2\"/>", "ab2z1"},
      {"<a>\n  <b>t</b>\n  <c x=\"\"/>\n</a>", "abtcx"},
      {"<a q=\"x&amp;quot;y\"/>", "aqx\"y"},
      {"<Имя атр=\"знач\">Текст</Имя>", "\xC8\xEC\xFF\xE0\xF2\xF0\xE7\xED\xE0\xF7\xD2\xE5\xEA\xF1\xF2"},
      {"<r><s><t>deep</t></s><u/></r>", "rstdeepu"},
  };
  std::vector<std::string> lines, ours;
  for (const Case& c : cases) {
    std::unique_ptr<TCXMLNode> doc = parse(c.xml);
    ASSERT_NE(doc, nullptr) << c.xml;
    convertAttrCP(doc.get());
    std::string ownWalk;
    walk(*doc, ownWalk);
    EXPECT_EQ(hexOf(ownWalk), hexOf(c.walk)) << c.xml;
    __VyX_CDSTUBigNum hash{};
    ASSERT_EQ(signer_.calcNodeHesh(doc.get(), hash), 0u) << c.xml;
    ours.push_back(hexOf(hash.data, hash.length));
    lines.push_back("cert-gost3411 " + vytest::BcField(userDer_) + " " + vytest::BcField(Bytes(c.walk.begin(), c.walk.end())));
  }
  const std::vector<std::string> answers = vytest::RunBouncyCastleLines(lines);
  ASSERT_EQ(answers.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(ours[i], answers[i]) << cases[i].xml;

  TCString base64;
  std::unique_ptr<TCXMLNode> doc = parse(cases[1].xml);
  ASSERT_EQ(signer_.calcNodeHesh(doc.get(), base64), 0u);
  EXPECT_EQ(hexOf(TCString(base64).fromBase64().data(), 32), answers[1]);
}

// A signed file carries the signed form; Bouncy Castle's DSTU 4145 verifier
// accepts its signature over the walk of SignedInfo and SignedObject.
TEST_F(XmlSigner, SignedFileVerifiesUnderBouncyCastle) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  const std::string file = signDocument("doc");
  std::unique_ptr<TCXMLNode> root = parse(vytest::FileText(file));
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->name(), "CSignature");
  TCXMLNode* info = root->findNode("SignedInfo");
  TCXMLNode* object = root->findNode("SignedObject");
  ASSERT_NE(info, nullptr);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(info->getStringAttrNC("SignatureMethod.Algorithm", ""), "DSTU 4145-2002");
  ASSERT_NE(object->findNode("Registry"), nullptr);
  EXPECT_EQ(object->findNode("Registry")->getStringAttrNC("alpha", ""), "a\"b");

  // The key identifier is the container certificate's, the subject its one-line form.
  TVyX509Csp own;
  ASSERT_EQ(own.load(container_.c_str(), "pw"), 0u);
  ASSERT_NE(own.getSelfCrt(), nullptr);
  const TVyX509& cert = *own.getSelfCrt();
  const TCASN1OctetString keyId = cert.getKeyID();
  bool ok = false;
  const std::vector<uint8_t> ski = TCString(root->findNode("SignedInfo\\KeyInfo\\X509Data\\X509SKI")->getValue().c_str()).fromBase64(&ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(hexOf(ski.data(), ski.size()), hexOf(keyId.getData(), static_cast<size_t>(keyId.getLength())));
  ASSERT_EQ(signer_.loadFromFile(file.c_str()), 0u);
  EXPECT_EQ(signer_.signer().oneLine(), TVyX509Name(cert.getSubjectName()).oneLine());
  EXPECT_EQ(signer_.getSignerIDStr(), std::string(ski.begin(), ski.end()));

  std::string signedWalk;
  walk(*info, signedWalk);
  walk(*object, signedWalk);
  const std::vector<uint8_t> signature = TCString(root->findNode("SignatureValue")->getValue().c_str()).fromBase64(&ok);
  ASSERT_TRUE(ok);
  const std::string der = vytest::BcField(userDer_);
  const auto hash = vytest::RunBouncyCastleLines({"cert-gost3411 " + der + " " + hexOf(signedWalk)});
  ASSERT_EQ(hash.size(), 1u);
  Bytes flipped(signature.begin(), signature.end());
  flipped[3] ^= 1;
  const auto verdicts = vytest::RunBouncyCastleLines(
      {"cert-dstu-verify " + der + " " + hash[0] + " " + hexOf(signature.data(), signature.size()),
       "cert-dstu-verify " + der + " " + hash[0] + " " + vytest::BcField(flipped),
       "cert-dstu-verify " + der + " " + std::string(hash[0]).replace(0, 2, hash[0].substr(0, 2) == "00" ? "01" : "00") +
           " " + hexOf(signature.data(), signature.size())});
  ASSERT_EQ(verdicts.size(), 3u);
  EXPECT_EQ(verdicts[0], "01");
  EXPECT_EQ(verdicts[1], "00");
  EXPECT_EQ(verdicts[2], "00");
  EXPECT_EQ(verifyFresh(file), 0u);
  EXPECT_EQ(signer_.verifyXMLFile(file.c_str()), 0u);  // through the container's own certificate
}

// Layout and attribute order do not matter; any changed name, value or text
// inside the signed parts breaks the signature.
TEST_F(XmlSigner, ReformattingKeepsItValidAndChangesBreakIt) {
  VY_NEED_ORACLE(vytest::Oracle::kXmllint);
  const std::string file = signDocument("doc");
  const std::string text = vytest::FileText(file);

  int status = -1;
  const std::string formatted = keytest::run("xmllint --format " + file, &status);
  ASSERT_EQ(status, 0) << formatted;
  writeText(path("formatted.xml"), formatted);
  EXPECT_EQ(verifyFresh(path("formatted.xml")), 0u);
  const std::string flat = keytest::run("xmllint --noblanks " + file, &status);
  ASSERT_EQ(status, 0) << flat;
  writeText(path("flat.xml"), flat);
  EXPECT_EQ(verifyFresh(path("flat.xml")), 0u);

  struct Change {
    const char* what;
    std::string from, to;
    unsigned expected;
  };
  const std::vector<Change> changes = {
      {"attribute order", "hash=\"00FF\" name=\"VyX509.dll\"", "name=\"VyX509.dll\" hash=\"00FF\"", 0},
      {"attribute order of the root", "alpha=\"a&quot;b\" zeta=\"1\"", "zeta=\"1\" alpha=\"a&quot;b\"", 0},
      {"attribute value", "hash=\"00FF\"", "hash=\"00FE\"", vyrc::kSignatureInvalid},
      {"quotation mark as the text &quot;", "a&quot;b", "a&amp;quot;b", 0},
      {"attribute name", "dest=", "dst=", vyrc::kSignatureInvalid},
      {"added attribute", "<File dest=", "<File extra=\"\" dest=", vyrc::kSignatureInvalid},
      {"text", cp1251("Библиотека"), cp1251("Библиотеки"), vyrc::kSignatureInvalid},
      {"element name", "Registry", "Registri", vyrc::kSignatureInvalid},
      {"element name in the signed information", "X509Data", "X509data", vyrc::kSignatureInvalid},
      {"subject name", "/CN=Test User", "/CN=Test Userr", vyrc::kSignatureInvalid},
      {"signature method in other case", "DSTU 4145-2002", "dstu 4145-2002", vyrc::kSignatureInvalid},
      {"signature method", "DSTU 4145-2002", "GOST 34.310", vyrc::kUnsupportedAlgorithm},
      {"signer key identifier", "<X509SKI>", "<X509SKI>AAAA", vyrc::kCertificateNotFound},
      {"signature value", "<SignatureValue>", "<SignatureValue>!", vyrc::kParseError},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    std::string changed = text;
    ASSERT_NE(changed.find(c.from), std::string::npos) << c.from;
    for (size_t at = changed.find(c.from); at != std::string::npos; at = changed.find(c.from, at + c.to.size()))
      changed.replace(at, c.from.size(), c.to);
    writeText(path("changed.xml"), changed);
    const unsigned rc = verifyFresh(path("changed.xml"));
    EXPECT_EQ(rc, c.expected);
  }
}

// Signing a held form again replaces the signature value: it stays one valid signature.
TEST_F(XmlSigner, SigningTwiceStaysValid) {
  const std::string file = signDocument("doc");
  ASSERT_EQ(signer_.loadFromFile(file.c_str()), 0u);
  const std::string first = signer_.getSignRoot(false)->findNode("SignatureValue")->getValue();
  ASSERT_EQ(signer_.sign(), 0u);
  const std::string second = signer_.getSignRoot(false)->findNode("SignatureValue")->getValue();
  EXPECT_EQ(second.size(), first.size());
  ASSERT_EQ(signer_.verify(), 0u);
  ASSERT_EQ(signer_.saveToFile(path("twice.xml").c_str()), 0u);
  EXPECT_EQ(verifyFresh(path("twice.xml")), 0u);
}

// Signing a tree node and the default output name of a signed file.
TEST_F(XmlSigner, SignsNodesAndNamesOutputFiles) {
  std::unique_ptr<TCXMLNode> doc = parse(kDocument);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(signer_.signXMLNode(doc.release(), path("node.xml").c_str()), 0u);
  EXPECT_EQ(verifyFresh(path("node.xml")), 0u);

  writeText(path("registry.xml"), kDocument);
  ASSERT_EQ(signer_.signXMLFile(path("registry.xml").c_str(), nullptr), 0u);
  EXPECT_EQ(verifyFresh(path("registry.xmlsxml")), 0u);
  TCXMLNode* object = signer_.getObject(false);
  ASSERT_NE(object, nullptr);
  std::unique_ptr<TCXMLNode> copy(signer_.getObject(true));
  EXPECT_NE(copy.get(), object);
  EXPECT_NE(copy->findNode("Registry"), nullptr);

  // Without a signing certificate nothing is signed.
  TVyXMLSigner empty;
  EXPECT_EQ(empty.signXMLFile(path("registry.xml").c_str(), path("none.xml").c_str()), vyrc::kCertificateNotFound);
  EXPECT_EQ(empty.saveToFile(path("none.xml").c_str()), 0u);  // the unsigned form exists
  TVyXMLSigner none;
  EXPECT_EQ(none.saveToFile(path("none.xml").c_str()), vyrc::kContainerEmpty);
}

// A signed file is read without directives: "__inherits" is an attribute
// it signs and checks like any other, never a copy made before the check.
TEST_F(XmlSigner, CopyDirectiveIsAnOrdinaryAttribute) {
  std::unique_ptr<TCXMLNode> doc =
      parse("<Registry><Base size=\"big\">text</Base><File __inherits=\"\\Registry\\Base\" name=\"x\"/></Registry>");
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(signer_.signXMLNode(doc.release(), path("inherits.xml").c_str()), 0u);
  TVyXMLSigner checker(lookupCert, &userDer_);
  ASSERT_EQ(checker.verifyXMLFile(path("inherits.xml").c_str()), 0u);
  const TCXMLNode* file = checker.getObject(false)->findNode("Registry\\File");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->getStringAttrNC("__inherits", ""), "\\Registry\\Base");
  EXPECT_EQ(file->getAttribute("size"), nullptr);
  EXPECT_EQ(file->getValue(), "");
}

// Malformed signed documents: what is missing or misplaced, and its code.
TEST_F(XmlSigner, MalformedSignedFormsAreRefused) {
  const std::string text = vytest::FileText(signDocument("doc"));
  struct Case {
    const char* what;
    std::string xml;
    unsigned expected;
  };
  const std::string info = "<SignedInfo>" + elementText(text, "SignedInfo") + "</SignedInfo>";
  const std::string value = "<SignatureValue>" + elementText(text, "SignatureValue") + "</SignatureValue>";
  const std::string object = "<SignedObject><a/></SignedObject>";
  const std::string skiOnly = "<SignedInfo><SignatureMethod Algorithm=\"DSTU 4145-2002\"/><KeyInfo><X509Data>"
                              "<X509SKI>AQID</X509SKI></X509Data></KeyInfo></SignedInfo>";
  const std::vector<Case> cases = {
      {"one level below the given node", "<Outer><CSignature>" + info + value + object + "</CSignature></Outer>", 0},
      {"two levels below", "<Outer><Mid><CSignature>" + info + value + object + "</CSignature></Mid></Outer>",
       vyrc::kParseError},
      {"no signed info", "<CSignature>" + value + object + "</CSignature>", vyrc::kParseError},
      {"no signature value", "<CSignature>" + info + object + "</CSignature>", vyrc::kParseError},
      {"no signed object", "<CSignature>" + info + value + "</CSignature>", vyrc::kParseError},
      {"no key information",
       "<CSignature><SignedInfo><SignatureMethod Algorithm=\"DSTU 4145-2002\"/></SignedInfo>" + value + object +
           "</CSignature>",
       vyrc::kParseError},
      {"other method", "<CSignature><SignedInfo><SignatureMethod Algorithm=\"RSA\"/></SignedInfo></CSignature>",
       vyrc::kUnsupportedAlgorithm},
      {"method name in other case, no subject name",
       "<csignature>" + std::string(skiOnly).replace(skiOnly.find("DSTU"), 4, "dstu") + value + object +
           "</csignature>",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TCXMLNode> doc = parse(c.xml);
    ASSERT_NE(doc, nullptr);
    TVyXMLSigner checker;
    EXPECT_EQ(checker.setSignRoot(doc.get(), false), c.expected);
  }
  // A whole document one level below verifies; a signer unknown to both
  // the container and the look-up has no certificate.
  writeText(path("outer.xml"), "<Outer>" + text.substr(text.find("<CSignature")) + "</Outer>");
  EXPECT_EQ(verifyFresh(path("outer.xml")), 0u);
  std::unique_ptr<TCXMLNode> doc = parse("<CSignature>" + skiOnly + value + object + "</CSignature>");
  TVyXMLSigner checker;
  ASSERT_EQ(checker.setSignRoot(doc.get(), true), 0u);
  EXPECT_EQ(checker.verify(), vyrc::kCertificateNotFound);
  EXPECT_EQ(checker.signer().oneLine(), TVyX509Name().oneLine());
  EXPECT_EQ(checker.getSignerIDStr(), std::string("\x01\x02\x03"));
}

}  // namespace
