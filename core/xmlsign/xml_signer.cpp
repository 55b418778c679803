/*
 * Wraps an XML document in a signature form, signs a hash of the form's element tree with a
 * container key, and checks such forms again. Signing builds an empty form, puts the document and
 * the key information in, hashes both parts and stores the Base64 signature beside them. Checking
 * loads a form, finds the certificate by the key identifier inside it, repeats the same hash and
 * compares the signature. The node pointers all point into the one tree under root_, so replacing
 * that tree means resetting them together. Key information and document must be in place before
 * the hash is taken.
 */
#include "core/xmlsign/xml_signer.h"

#include <strings.h>

#include <vector>

#include "core/cfg/xml_node_parser.h"
#include "core/common/hashed_text.h"
#include "core/common/result_codes.h"
#include "core/records/base_key.h"
#include "core/x509/x509_cert.h"

namespace {

// These names serve both to build a form and to find its parts on reading. Those of SignedInfo,
// SignedObject and the elements inside SignedInfo are hashed too, so changing one changes the
// digest.
constexpr const char* kCSignature = "CSignature";
constexpr const char* kSignedInfo = "SignedInfo";
constexpr const char* kSignatureMethod = "SignatureMethod";
constexpr const char* kKeyInfo = "KeyInfo";
constexpr const char* kX509Data = "X509Data";
constexpr const char* kX509SKI = "X509SKI";
constexpr const char* kX509SubjectName = "X509SubjectName";
constexpr const char* kSignatureValue = "SignatureValue";
constexpr const char* kSignedObject = "SignedObject";

// A direct child of node by name (exact, else ignoring letter case); null when none.
TCXMLNode* childOf(TCXMLNode* node, const char* name) {
  if (node == nullptr) return nullptr;
  // A search that answers node itself counts as no child, so a caller never takes a parent for its
  // own child.
  TCXMLNode* found = node->_findNode(name);
  return found == node ? nullptr : found;
}

bool sameIC(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The node itself when it is the signature element, else its direct child of that name; null when none.
TCXMLNode* signatureElement(TCXMLNode* node) {
  if (node == nullptr) return nullptr;
  return sameIC(node->name(), kCSignature) ? node : childOf(node, kCSignature);
}

// The walk's hash: one length byte, then the value.
unsigned hashInto(TVyXCspInterface* csp, __VyX_CDSTUBigNum& out) {
  unsigned char hash[256];
  unsigned length = sizeof hash;
  const unsigned rc = csp->hashFinal(hash, length);
  if (rc != 0) return rc;
  // The length must fit the single byte of out.length: 255 still does, while 256 would be stored
  // as 0.
  if (length > 255) return vyrc::kCryptoOpFailed;
  out.length = static_cast<uint8_t>(length);
  std::copy(hash, hash + length, out.data);
  return 0;
}

}  // namespace

TVyXMLSigner::TVyXMLSigner() : csp_(VyX_NewCsp()) {}

TVyXMLSigner::TVyXMLSigner(TVyXGetCertFunc lookup, void* user)
    : csp_(VyX_NewCsp()), lookup_(lookup), user_(user) {}

TVyXMLSigner::~TVyXMLSigner() { free(); }

// Deletes the tree only when the signer owns it. ownsRoot_ goes back to true because
// initSignStructure builds its tree without setting the flag.
void TVyXMLSigner::free() {
  if (ownsRoot_) delete root_;
  root_ = nullptr;
  ownsRoot_ = true;
}

void TVyXMLSigner::clear() {
  free();
  signedInfo_ = signatureValue_ = keyInfo_ = x509SKI_ = x509SubjectName_ = signedObject_ = nullptr;
}

void TVyXMLSigner::setGetCertFunc(TVyXGetCertFunc lookup, void* user) {
  lookup_ = lookup;
  user_ = user;
}

unsigned TVyXMLSigner::openCsp(const char* container, const char* password) {
  if (!csp_) return vyrc::kNotSupported;
  const unsigned rc = csp_->load(container, password);
  if (rc == 0) {
    initSignStructure();
    // The result is not passed on, so a container without a usable certificate still opens.
    // signXMLNode and signXMLFile repeat the call and stop there with kCertificateNotFound.
    setupCspCert();
  }
  return rc;
}

void TVyXMLSigner::initSignStructure() {
  clear();
  root_ = new TCXMLNode(kCSignature);
  signedInfo_ = root_->addChild(root_, kSignedInfo);
  signedInfo_->addChildAndAttribute(kSignatureMethod, "Algorithm", kXmlSignatureMethod);
  // KeyInfo hangs under SignedInfo rather than under the root, which brings the signer's
  // identifier and name into the digest.
  keyInfo_ = signedInfo_->addChild(signedInfo_, kKeyInfo);
  TCXMLNode* data = keyInfo_->addChild(keyInfo_, kX509Data);
  x509SKI_ = data->addChild(data, kX509SKI);
  x509SubjectName_ = data->addChild(data, kX509SubjectName);
  signatureValue_ = root_->addChild(root_, kSignatureValue);
  signedObject_ = root_->addChild(root_, kSignedObject);
  root_->setLevel(0);
}

// Both values written here are part of what prepareSign hashes, so a call after sign() that
// changes them leaves a signature value that no longer matches. When it answers false, neither
// value has been touched.
bool TVyXMLSigner::setupCspCert() {
  TVyX509* own = csp_ ? csp_->getSelfCrt() : nullptr;
  const ASN1_OCTET_STRING* ski = own == nullptr ? nullptr : own->getSubjectKeyID();
  if (ski == nullptr || x509SKI_ == nullptr) return false;
  TCString text;
  text.toBase64(ASN1_STRING_get0_data(ski), ASN1_STRING_length(ski));
  x509SKI_->replaceValue(text.str());
  if (x509SubjectName_ != nullptr) x509SubjectName_->replaceValue(TVyX509Name(own->getSubjectName()).oneLine());
  return true;
}

// Former content is dropped before the insert, so the form holds one document. The signature value
// is not renewed here; sign() has to follow.
void TVyXMLSigner::setObject(TCXMLNode* node, bool) {
  if (root_ == nullptr) initSignStructure();
  if (signedObject_ != nullptr)
    signedObject_->freeAll(false);
  else
    signedObject_ = root_->addChild(root_, kSignedObject);
  signedObject_->insert(node);
}

TCXMLNode* TVyXMLSigner::getObject(bool dup) const {
  if (signedObject_ == nullptr || !dup) return signedObject_;
  return signedObject_->duplicate();
}

TCXMLNode* TVyXMLSigner::getSignRoot(bool dup) const {
  if (root_ == nullptr || !dup) return root_;
  return root_->duplicate();
}

// Without a signature element the tree held before stays in place. Any later error comes after
// clear(), so the new tree is then already held, with only the pointers found so far set.
unsigned TVyXMLSigner::setSignRoot(TCXMLNode* node, bool dup) {
  TCXMLNode* signature = signatureElement(node);
  if (signature == nullptr) return vyrc::kParseError;
  clear();
  root_ = dup ? signature->duplicate() : signature;
  ownsRoot_ = dup;
  signedInfo_ = childOf(root_, kSignedInfo);
  if (signedInfo_ == nullptr) return vyrc::kParseError;
  // The path reads "SignatureMethod.Algorithm": the child's name, a dot, then the attribute.
  const std::string path = std::string(kSignatureMethod) + ".Algorithm";
  if (!sameIC(signedInfo_->getStringAttrNC(path.c_str(), ""), kXmlSignatureMethod))
    return vyrc::kUnsupportedAlgorithm;
  keyInfo_ = childOf(signedInfo_, kKeyInfo);
  // childOf answers null for a null parent, so a missing KeyInfo or X509Data also ends in a null
  // x509SKI_, and the one check below covers all three levels.
  TCXMLNode* data = childOf(keyInfo_, kX509Data);
  x509SKI_ = childOf(data, kX509SKI);
  if (x509SKI_ == nullptr) return vyrc::kParseError;
  // The subject name is optional: signer() answers an empty name without it.
  x509SubjectName_ = childOf(data, kX509SubjectName);
  signatureValue_ = childOf(root_, kSignatureValue);
  signedObject_ = childOf(root_, kSignedObject);
  return signatureValue_ == nullptr || signedObject_ == nullptr ? vyrc::kParseError : 0;
}

// Feeds one element into the running hash: name, then each attribute's name and value, then the
// text, then the children. For <a k="v">t<b/></a> the pieces are a, k, v, t, b. A null node adds
// nothing and counts as success. After the first error nothing more is fed, and that error is
// returned.
unsigned TVyXMLSigner::updateNodeHesh(const TCXMLNode* node, bool recursive) {
  if (!csp_) return vyrc::kNotSupported;
  if (node == nullptr) return 0;
  auto feed = [this](const std::string& text) -> unsigned {
    if (text.empty()) return 0;
    const TCSecret bytes = hashedTextBytes(text);
    return csp_->hashUpdate(bytes.bytes(), static_cast<unsigned>(bytes.length()));
  };
  unsigned rc = feed(node->name());
  for (const auto& a : node->getAttributes()) {
    if (rc == 0) rc = feed(a->name());
    if (rc == 0) rc = feed(a->value());
  }
  if (rc == 0) rc = feed(node->getValue());
  if (!recursive) return rc;
  // Depth first, document order; the parser bounds the tree's depth.
  for (int i = 0; rc == 0 && i < node->nodesCount(); ++i) rc = updateNodeHesh(node->at(i), true);
  return rc;
}

unsigned TVyXMLSigner::calcNodeHesh(TCXMLNode* node, __VyX_CDSTUBigNum& out) {
  if (!csp_) return vyrc::kNotSupported;
  // The hash has to be started before the walk, because updateNodeHesh only adds to the one the
  // CSP object is running.
  unsigned rc = csp_->initSign(nullptr, true);
  if (rc == 0) rc = updateNodeHesh(node, true);
  if (rc == 0) rc = hashInto(csp_.get(), out);
  return rc;
}

unsigned TVyXMLSigner::calcNodeHesh(TCXMLNode* node, TCString& out) {
  __VyX_CDSTUBigNum hash{};
  const unsigned rc = calcNodeHesh(node, hash);
  if (rc == 0) out.toBase64(hash.data, hash.length);
  return rc;
}

unsigned TVyXMLSigner::prepareSign(__VyX_CDSTUBigNum& out, EVP_PKEY* key) {
  if (!csp_) return vyrc::kNotSupported;
  unsigned rc = csp_->initSign(key, true);
  // The order, SignedInfo before SignedObject, is part of the signed format. SignatureValue stays
  // out because it holds the result, so signing an unchanged form again starts from the same
  // digest.
  if (rc == 0) rc = updateNodeHesh(signedInfo_, true);
  if (rc == 0) rc = updateNodeHesh(signedObject_, true);
  if (rc == 0) rc = hashInto(csp_.get(), out);
  return rc;
}

unsigned TVyXMLSigner::sign() {
  if (signatureValue_ == nullptr) return vyrc::kParseError;
  __VyX_CDSTUBigNum hash{};
  unsigned rc = prepareSign(hash, nullptr);
  if (rc != 0) return rc;
  TCSBaseKey signature;
  rc = csp_->signHash(hash.data, hash.length, signature);
  if (rc != 0) return rc;
  TCString text;
  text.toBase64(signature.buffPtr(), signature.getSize());
  // Replaced only once everything has succeeded; a failed attempt keeps the earlier value.
  signatureValue_->replaceValue(text.str());
  return 0;
}

unsigned TVyXMLSigner::verify() {
  if (signatureValue_ == nullptr) return vyrc::kParseError;
  bool decoded = false;
  const std::vector<uint8_t> bytes = TCString(signatureValue_->getValue().c_str()).fromBase64(&decoded);
  if (!decoded || bytes.empty()) return vyrc::kParseError;
  // An identifier that is missing, empty or not Base64 arrives here as an empty string of bytes.
  const TCASN1OctetString keyId = getSignerID();
  if (keyId.getLength() <= 0) return vyrc::kParseError;
  TVyX509 cert;
  unsigned rc = findCertifcate(cert, keyId);
  if (rc != 0) return rc;
  EVP_PKEY* key = cert.getPubKey();
  if (key == nullptr) return vyrc::kKeyMissing;
  __VyX_CDSTUBigNum hash{};
  // Takes the same route as sign(), but with the certificate's key, so both sides hash the same
  // parts in the same order.
  rc = prepareSign(hash, key);
  if (rc != 0) return rc;
  TCSBaseKey signature(bytes.data(), static_cast<int>(bytes.size()));
  return csp_->verifyHash(hash.data, hash.length, signature);
}

// node must not belong to the tree already held, since building the new form destroys an owned
// one. From setObject on it belongs to the signer, even if a later step fails.
unsigned TVyXMLSigner::signXMLNode(TCXMLNode* node, const char* outFile) {
  initSignStructure();
  // The walk hashes attribute values as stored, and loadFromFile converts them too; both sides
  // must convert or the digests would differ.
  convertAttrCP(node);
  setObject(node, false);
  if (!setupCspCert()) return vyrc::kCertificateNotFound;
  const unsigned rc = sign();
  return rc != 0 ? rc : saveToFile(outFile);
}

unsigned TVyXMLSigner::signXMLFile(const char* inFile, const char* outFile) {
  TCXMLNodeParser parser;
  const int parsed = parser.load(inFile);
  if (parsed != 0) return static_cast<unsigned>(parsed);
  initSignStructure();
  TCXMLNode* document = parser.rootPtr();
  if (document == nullptr) return vyrc::kContainerEmpty;
  // Detaches the tree from the parser, leaving the signer as its one owner.
  parser.setRoot(nullptr);
  convertAttrCP(document);
  setObject(document, false);
  // The suffix is added without a dot: "doc.xml" becomes "doc.xmlsxml".
  const std::string output = outFile != nullptr && *outFile ? std::string(outFile) : std::string(inFile) + "sxml";
  if (!setupCspCert()) return vyrc::kCertificateNotFound;
  const unsigned rc = sign();
  return rc != 0 ? rc : saveToFile(output.c_str());
}

unsigned TVyXMLSigner::verifyXMLFile(const char* file) {
  const unsigned rc = loadFromFile(file);
  return rc != 0 ? rc : verify();
}

unsigned TVyXMLSigner::saveToFile(const char* file) const {
  if (root_ == nullptr) return vyrc::kContainerEmpty;
  return root_->saveToFile(file, true) ? 0 : vyrc::kObjectNotSaved;
}

unsigned TVyXMLSigner::loadFromFile(const char* file) {
  TCXMLNodeParser parser;
  parser.setMacroMode(0);
  const int parsed = parser.load(file);
  if (parsed != 0) return static_cast<unsigned>(parsed);
  TCXMLNode* document = parser.rootPtr();
  if (document == nullptr) return vyrc::kContainerEmpty;
  TCXMLNode* signature = signatureElement(document);
  if (signature == nullptr) return vyrc::kParseError;
  // The signature element is taken out of the tree read, not copied: a
  // signed file is held once.
  if (signature == document)
    parser.setRoot(nullptr);
  else
    document->remove(signature);
  convertAttrCP(signature);
  const unsigned rc = setSignRoot(signature, false);
  // Set after setSignRoot, which has just marked the tree as the caller's. This also holds on
  // error: signature is already the signature element, so root_ has been assigned by then and the
  // tree would otherwise be left without an owner.
  ownsRoot_ = true;
  return rc;
}

// False covers two cases, a file that cannot be read as XML and one that has a signature element,
// so it does not mean the file is signed.
bool TVyXMLSigner::isUnsignedFile(const char* file) {
  TCXMLNodeParser parser;
  parser.setMacroMode(0);
  if (parser.load(file) != 0) return false;
  TCXMLNode* document = parser.rootPtr();
  return document != nullptr && signatureElement(document) == nullptr;
}

// out is written only on success.
bool TVyXMLSigner::getSignerID(TCSBaseKey& out) const {
  if (x509SKI_ == nullptr || x509SKI_->getValue().empty()) return false;
  bool decoded = false;
  const std::vector<uint8_t> bytes = TCString(x509SKI_->getValue().c_str()).fromBase64(&decoded);
  if (!decoded || bytes.empty()) return false;
  out.setData(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

TCASN1OctetString TVyXMLSigner::getSignerID() const {
  TCSBaseKey id;
  if (!getSignerID(id)) return {};
  return TCASN1OctetString(id.buffPtr(), id.getSize());
}

std::string TVyXMLSigner::getSignerIDStr() const {
  TCSBaseKey id;
  if (!getSignerID(id)) return {};
  // These are the raw identifier bytes, not text; the explicit size keeps any zero bytes.
  return std::string(reinterpret_cast<const char*>(id.buffPtr()), static_cast<size_t>(id.getSize()));
}

// The name comes from the form's text, not from a certificate, and verify() does not consult it.
TVyX509Name TVyXMLSigner::signer() const {
  TVyX509Name name;
  if (x509SubjectName_ != nullptr && !x509SubjectName_->getValue().empty())
    name.fromOneLine(x509SubjectName_->getValue());
  return name;
}

unsigned TVyXMLSigner::findCertifcate(TVyX509& out, const TCASN1OctetString& keyId) {
  TVyX509* own = csp_ ? csp_->getSelfCrt() : nullptr;
  // The container's own certificate is tried first, so documents signed with this container can be
  // checked without a lookup function.
  if (own != nullptr && own->getKeyID().compare(keyId) == 0) {
    out = *own;
    return 0;
  }
  if (lookup_ == nullptr) return vyrc::kCertificateNotFound;
  return static_cast<unsigned>(lookup_(&out, user_, keyId));
}

void convertAttrCP(TCXMLNode* node) {
  if (node == nullptr) return;
  for (const auto& a : node->getAttributes()) a->setValue(a->strValue());
  for (int i = 0; i < node->nodesCount(); ++i) convertAttrCP(node->at(i));
}
