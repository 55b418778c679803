/*
 * Wraps one OpenSSL PKCS7 structure, held in p7_, to build, read, sign, encrypt and verify
 * messages. A new message, whether decoded, made from plain data or produced by signBIO, replaces
 * and frees the old one. signData and signFile both feed signBIO, which makes a fresh signed
 * message, while sign() adds a signer to the one already held and needs its content set first.
 * x509verify finds the signer by certificate, runs the content through digest BIOs and checks the
 * signature, with RSASSA-PSS signers taking a separate path.
 */
#include "core/pkcs7/pkcs7_message.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <climits>
#include <cstring>

#include "core/common/ossl_ptr.h"
#include "core/common/result_codes.h"
#include "core/csp_contract/csp_contract.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/class_table.h"
#include "core/pkcs7/rsa_pss_signature.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"

namespace {

// init(type) comes after the constructor's own init(kVyXClassPkcs7), so the requested class id is
// the last one set.
TVyX509Base* makePkcs7(int type) {
  auto* message = new TVyXPkcs7();
  message->init(type);
  return message;
}

// The constructor of g_pkcs7Makers registers the maker while static objects are initialised, so no
// explicit call is needed. The four class ids share one C++ class.
struct Pkcs7MakerRegistration {
  Pkcs7MakerRegistration() {
    for (int type : {kVyXClassPkcs7, kVyXClassP7Request, kVyXClassP7Revocation, kVyXClassP7Chain})
      registerVyXObjectMaker(type, makePkcs7);
  }
} g_pkcs7Makers;

using BioPtr = TVyOsslPtr<BIO, BIO_free_all>;
// Frees the certificates along with the stack, so whatever is pushed onto a CertStackPtr must be a
// copy or a reference of its own.
void freeCertStack(STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); }
using CertStackPtr = TVyOsslPtr<STACK_OF(X509), freeCertStack>;

PKCS7* newDataMessage() {
  PKCS7* p7 = PKCS7_new();
  if (p7 != nullptr && PKCS7_set_type(p7, NID_pkcs7_data) != 1) {
    PKCS7_free(p7);
    return nullptr;
  }
  return p7;
}

// The inner content of a signed or digested message, by the outer type.
PKCS7* innerContent(const PKCS7* p7) {
  switch (OBJ_obj2nid(p7->type)) {
    case NID_pkcs7_signed:
      return p7->d.sign == nullptr ? nullptr : p7->d.sign->contents;
    case NID_pkcs7_digest:
      return p7->d.digest == nullptr ? nullptr : p7->d.digest->contents;
    default:
      return nullptr;
  }
}

ASN1_OCTET_STRING* encryptedContent(PKCS7_ENC_CONTENT* enc) { return enc == nullptr ? nullptr : enc->enc_data; }

using MdCtxPtr = TVyOsslPtr<EVP_MD_CTX, EVP_MD_CTX_free>;

// The digest of the content that the message's digest BIOs computed under
// the signer's digest algorithm, and that algorithm.
bool contentDigest(BIO* chain, const PKCS7_SIGNER_INFO* si, unsigned char* out, unsigned* length,
                   const EVP_MD** md) {
  const int nid = OBJ_obj2nid(si->digest_alg->algorithm);
  // The chain can hold digest BIOs for several algorithms, so the search goes on until one matches
  // the signer's.
  for (BIO* b = BIO_find_type(chain, BIO_TYPE_MD); b != nullptr; b = BIO_find_type(BIO_next(b), BIO_TYPE_MD)) {
    EVP_MD_CTX* ctx = nullptr;
    if (BIO_get_md_ctx(b, &ctx) <= 0 || ctx == nullptr) return false;
    const EVP_MD* found = EVP_MD_CTX_get0_md(ctx);
    if (found == nullptr || EVP_MD_get_type(found) != nid) continue;
    // Finalising ends a digest context, so a copy is finalised and the original stays usable for
    // another signer.
    MdCtxPtr copy(EVP_MD_CTX_new());
    if (copy == nullptr || EVP_MD_CTX_copy_ex(copy.get(), ctx) != 1 || EVP_DigestFinal_ex(copy.get(), out, length) != 1)
      return false;
    *md = found;
    return true;
  }
  return false;
}

// An RSASSA-PSS signer, checked as the crypto library checks the others: the
// message-digest attribute must equal the content's digest and the signature
// covers the attributes' SET encoding; without attributes it covers the
// content, hashed by the signature's own hash. 1 valid, 0 not.
int verifyPssSigner(BIO* chain, PKCS7_SIGNER_INFO* si, X509* cert) {
  TRsaPssParams params;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned digestLength = 0;
  const EVP_MD* md = nullptr;
  if (!decodeRsaPssParams(si->digest_enc_alg, params) || !contentDigest(chain, si, digest, &digestLength, &md))
    return 0;
  STACK_OF(X509_ATTRIBUTE)* attrs = PKCS7_get_signed_attributes(si);
  if (sk_X509_ATTRIBUTE_num(attrs) > 0) {
    const ASN1_OCTET_STRING* expected = PKCS7_digest_from_attributes(attrs);
    if (expected == nullptr || static_cast<unsigned>(ASN1_STRING_length(expected)) != digestLength ||
        std::memcmp(ASN1_STRING_get0_data(expected), digest, digestLength) != 0)
      return 0;
    // PKCS7_ATTR_VERIFY encodes the attributes as a SET in the order received, because those are
    // the bytes the signer hashed; sorting them again could change the hash. From here on digest
    // holds the hash of the attributes, made with the PSS hash, and no longer that of the content.
    unsigned char* der = nullptr;
    const int derLength =
        ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(attrs), &der, ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
    const bool hashed = derLength > 0 && EVP_Digest(der, static_cast<size_t>(derLength), digest, &digestLength,
                                                    params.md, nullptr) == 1;
    OPENSSL_free(der);
    if (!hashed) return 0;
  } else if (EVP_MD_get_type(md) != EVP_MD_get_type(params.md)) {
    // Without attributes the digest at hand was made with digest_alg and can serve as the PSS hash
    // only if both are the same algorithm. A SHA-256 content digest under SHA-384 parameters is
    // refused.
    return 0;
  }
  const auto sigLength = static_cast<size_t>(ASN1_STRING_length(si->enc_digest));
  return verifyRsaPssDigest(X509_get0_pubkey(cert), params, digest, digestLength,
                            ASN1_STRING_get0_data(si->enc_digest), sigLength);
}

}  // namespace

// Starts as a signed message. PKCS7_set_detached drops the inner octet string, so getOctetString()
// gives null until setData() is called. If a step fails the object is left without a message.
TVyXPkcs7::TVyXPkcs7() {
  init(kVyXClassPkcs7);
  p7_ = PKCS7_new();
  if (p7_ == nullptr || PKCS7_set_type(p7_, NID_pkcs7_signed) != 1 || PKCS7_content_new(p7_, NID_pkcs7_data) != 1 ||
      PKCS7_set_detached(p7_, 1) != 1)
    free();
  // Without content, but not marked detached: the data is given later.
  if (p7_ != nullptr) p7_->detached = 0;
}

TVyXPkcs7::TVyXPkcs7(const void* data, unsigned length) {
  init(kVyXClassPkcs7);
  setPlainData(data, length, false);
}

TVyXPkcs7::TVyXPkcs7(const TCString& fileName) {
  init(kVyXClassPkcs7);
  read(fileName.c_str());
}

TVyXPkcs7::~TVyXPkcs7() { TVyXPkcs7::free(); }

void TVyXPkcs7::free() {
  PKCS7_free(p7_);
  p7_ = nullptr;
}

// Takes ownership of p7, which must not be the message already held, as that one is freed first.
void TVyXPkcs7::set(PKCS7* p7) {
  free();
  p7_ = p7;
}

// With dup the caller owns the copy and frees it with PKCS7_free; without it the pointer is good
// only until the message is replaced.
PKCS7* TVyXPkcs7::get(bool dup) const { return dup && p7_ != nullptr ? PKCS7_dup(p7_) : p7_; }

int TVyXPkcs7::derSize() const { return p7_ == nullptr ? 0 : i2d_PKCS7(p7_, nullptr); }

// i2d_PKCS7 moves the pointer it is given, so it gets a copy of out. A null out only returns the
// size; otherwise out needs room for derSize() bytes.
int TVyXPkcs7::_do_i2d(unsigned char* out) {
  unsigned char* cursor = out;
  return p7_ == nullptr ? 0 : i2d_PKCS7(p7_, out == nullptr ? nullptr : &cursor);
}

// The old message goes first, so a failed decode leaves the object empty, unlike pem_read(), which
// keeps it. Bytes after the structure are allowed; the result points to them.
const unsigned char* TVyXPkcs7::_do_d2i(const unsigned char* p, int size) {
  free();
  if (p == nullptr || size <= 0) return nullptr;
  const unsigned char* cursor = p;
  p7_ = d2i_PKCS7(nullptr, &cursor, size);
  return p7_ == nullptr ? nullptr : cursor;
}

bool TVyXPkcs7::pem_write(BIO* bio) const { return p7_ != nullptr && PEM_write_bio_PKCS7(bio, p7_) == 1; }

bool TVyXPkcs7::pem_read(BIO* bio) {
  PKCS7* p7 = PEM_read_bio_PKCS7(bio, nullptr, nullptr, nullptr);
  if (p7 == nullptr) return false;
  set(p7);
  return true;
}

// With take the buffer passes to the message, which later releases it with OPENSSL_free, so it
// must come from OPENSSL_malloc. On false the caller still owns it. The INT_MAX limit is there
// because ASN.1 strings keep their length in an int.
bool TVyXPkcs7::setPlainData(const void* data, unsigned length, bool take) {
  if ((data == nullptr && length != 0) || length > INT_MAX) return false;
  if (!isTypeOf(NID_pkcs7_data)) {
    PKCS7* p7 = newDataMessage();
    if (p7 == nullptr) return false;
    set(p7);
  }
  if (take) {
    ASN1_STRING_set0(p7_->d.data, const_cast<void*>(data), static_cast<int>(length));
    return true;
  }
  return ASN1_OCTET_STRING_set(p7_->d.data, static_cast<const unsigned char*>(data), static_cast<int>(length)) == 1;
}

// Replaces the inner content but keeps existing signers, whose digests were taken over the old
// content, so data must be set before sign(). A negative length is refused because
// ASN1_OCTET_STRING_set would then measure the data with strlen.
bool TVyXPkcs7::setData(const void* data, int length) {
  if (!isTypeOf(NID_pkcs7_signed) || (data == nullptr && length != 0) || length < 0) return false;
  if (PKCS7_content_new(p7_, NID_pkcs7_data) != 1) return false;
  p7_->detached = 0;
  return ASN1_OCTET_STRING_set(p7_->d.sign->contents->d.data, static_cast<const unsigned char*>(data), length) == 1;
}

int TVyXPkcs7::getType() const { return p7_ == nullptr ? 0 : OBJ_obj2nid(p7_->type); }

// Outside these six types OpenSSL keeps the content in d.other. An OID it does not know maps to
// NID_undef and so also counts as other.
bool TVyXPkcs7::isOther(const PKCS7* p7) {
  if (p7 == nullptr) return false;
  switch (OBJ_obj2nid(p7->type)) {
    case NID_pkcs7_data:
    case NID_pkcs7_signed:
    case NID_pkcs7_enveloped:
    case NID_pkcs7_signedAndEnveloped:
    case NID_pkcs7_digest:
    case NID_pkcs7_encrypted:
      return false;
    default:
      return true;
  }
}

ASN1_OCTET_STRING* TVyXPkcs7::getOctetString(PKCS7* p7) {
  if (p7 == nullptr) return nullptr;
  if (PKCS7_type_is_data(p7)) return p7->d.data;
  // A signed message may wrap a type of its own, as a time-stamp token does; its content is usable
  // here only if it was encoded as an OCTET STRING.
  if (isOther(p7) && p7->d.other != nullptr && p7->d.other->type == V_ASN1_OCTET_STRING)
    return p7->d.other->value.octet_string;
  return nullptr;
}

ASN1_OCTET_STRING* TVyXPkcs7::getOctetString() const {
  if (p7_ == nullptr) return nullptr;
  switch (getType()) {
    case NID_pkcs7_data:
      return p7_->d.data;
    case NID_pkcs7_signed:
    case NID_pkcs7_digest: {
      PKCS7* inner = innerContent(p7_);
      if (inner != nullptr && PKCS7_type_is_data(inner) && p7_->detached) return nullptr;
      return getOctetString(inner);
    }
    // For both enveloped types the result is the ciphertext; nothing is decrypted here.
    case NID_pkcs7_enveloped:
      return p7_->d.enveloped == nullptr ? nullptr : encryptedContent(p7_->d.enveloped->enc_data);
    case NID_pkcs7_signedAndEnveloped:
      return p7_->d.signed_and_enveloped == nullptr ? nullptr
                                                     : encryptedContent(p7_->d.signed_and_enveloped->enc_data);
    default:
      return nullptr;
  }
}

// A null buffer asks for the size. Empty content is a success with size 0, while absent or
// detached content gives kWrongObjectType. When the buffer is too small *length stays as passed,
// so ask for the size first.
unsigned TVyXPkcs7::getData(void* buffer, unsigned* length) const {
  const ASN1_OCTET_STRING* content = getOctetString();
  if (content == nullptr || length == nullptr) return vyrc::kWrongObjectType;
  const auto size = static_cast<unsigned>(ASN1_STRING_length(content));
  if (buffer != nullptr) {
    if (*length < size) return vyrc::kBufferTooSmall;
    if (size > 0) std::memcpy(buffer, ASN1_STRING_get0_data(content), size);
  }
  *length = size;
  return 0;
}

STACK_OF(X509) * TVyXPkcs7::getCertStack() const {
  if (p7_ == nullptr) return nullptr;
  switch (getType()) {
    case NID_pkcs7_signed:
      return p7_->d.sign == nullptr ? nullptr : p7_->d.sign->cert;
    case NID_pkcs7_signedAndEnveloped:
      return p7_->d.signed_and_enveloped == nullptr ? nullptr : p7_->d.signed_and_enveloped->cert;
    default:
      return nullptr;
  }
}

// Gives -1, not 0, when there is no certificate stack, because that is how OpenSSL counts a null
// one.
int TVyXPkcs7::numCert() const { return sk_X509_num(getCertStack()); }

X509* TVyXPkcs7::getX509(int i, bool dup) const {
  STACK_OF(X509)* stack = getCertStack();
  if (i < 0 || i >= sk_X509_num(stack)) return nullptr;
  X509* x = sk_X509_value(stack, i);
  return dup ? X509_dup(x) : x;
}

TVyX509* TVyXPkcs7::getCert(int i) const {
  X509* x = getX509(i, true);
  return x == nullptr ? nullptr : new TVyX509(x);
}

void TVyXPkcs7::addX509(X509* cert, bool dup) {
  if (p7_ == nullptr || cert == nullptr) return;
  // The crypto library keeps its own reference to the certificate it adds.
  X509* added = dup ? X509_dup(cert) : cert;
  if (added == nullptr) return;
  PKCS7_add_certificate(p7_, added);
  if (dup) X509_free(added);
}

void TVyXPkcs7::addCert(TVyX509* cert, bool dup) {
  if (cert != nullptr) addX509(cert->getCert(), dup);
}

// PKCS#7 identifies a signer by issuer name and serial number, and both must agree. For types
// without signers the stack is null, its count is -1 and the loop is skipped. The result still
// belongs to the message.
PKCS7_SIGNER_INFO* TVyXPkcs7::findSignerInfo(const X509* cert) const {
  if (p7_ == nullptr || cert == nullptr) return nullptr;
  STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(p7_);
  for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(infos); ++i) {
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(infos, i);
    const PKCS7_ISSUER_AND_SERIAL* ias = si->issuer_and_serial;
    if (ias != nullptr && X509_NAME_cmp(ias->issuer, X509_get_issuer_name(cert)) == 0 &&
        ASN1_INTEGER_cmp(ias->serial, X509_get0_serialNumber(cert)) == 0)
      return si;
  }
  return nullptr;
}

PKCS7_SIGNER_INFO* TVyXPkcs7::findSignInfo(const TVyX509* cert) const {
  return cert == nullptr ? nullptr : findSignerInfo(cert->getCert());
}

PKCS7_SIGNER_INFO* TVyXPkcs7::signerInfoAt(int i) const {
  STACK_OF(PKCS7_SIGNER_INFO)* infos = p7_ == nullptr ? nullptr : PKCS7_get_signer_info(p7_);
  if (i < 0 || i >= sk_PKCS7_SIGNER_INFO_num(infos)) return nullptr;
  return sk_PKCS7_SIGNER_INFO_value(infos, i);
}

unsigned TVyXPkcs7::sign(TVyXCspInterface* csp) {
  TCPrivateEVPKey* privateKey = csp == nullptr ? nullptr : csp->signPrivateKey();
  EVP_PKEY* key = privateKey == nullptr ? nullptr : privateKey->get(false);
  if (key == nullptr) return vyrc::kKeyMissing;
  TVyX509* own = csp->getSelfCrt();
  if (own == nullptr || own->getCert() == nullptr) return vyrc::kCertificateNotFound;
  if (isAlreadySigned(own)) return vyrc::kObjectExists;
  if (!isTypeOf(NID_pkcs7_signed)) return vyrc::kWrongObjectType;

  // The null digest lets OpenSSL use the key's default, and si->digest_alg then tells which one it
  // was. PKCS7_SIGNER_INFO_sign must come last, because it signs the attributes as they stand,
  // digest included.
  PKCS7_SIGNER_INFO* si = PKCS7_sign_add_signer(p7_, own->getCert(), key, nullptr, signMode_.value());
  // The signed attributes carry the digest of the content, so that the
  // signature covers it; an absent content is signed as empty.
  bool ok = si != nullptr;
  if (ok) {
    const EVP_MD* md = EVP_get_digestbyobj(si->digest_alg->algorithm);
    const ASN1_OCTET_STRING* content = getOctetString();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    ok = md != nullptr &&
         EVP_Digest(content == nullptr ? static_cast<const void*>("") : ASN1_STRING_get0_data(content),
                    content == nullptr ? 0 : static_cast<size_t>(ASN1_STRING_length(content)), digest, &size, md,
                    nullptr) == 1 &&
         PKCS7_add1_attrib_digest(si, digest, static_cast<int>(size)) == 1 && PKCS7_SIGNER_INFO_sign(si) == 1;
  }
  ERR_clear_error();
  return ok ? 0 : vyrc::kSignFailed;
}

unsigned TVyXPkcs7::signBIO(TVyXCspInterface* csp, BIO* in, const TCFlags<unsigned>& flags) {
  if (csp == nullptr || in == nullptr) return vyrc::kParameterMissing;
  TVyX509* own = csp->getSelfCrt();
  TCPrivateEVPKey* privateKey = csp->signPrivateKey();
  EVP_PKEY* key = privateKey == nullptr ? nullptr : privateKey->get(false);
  if (key == nullptr) return vyrc::kKeyMissing;
  if (own == nullptr || own->getCert() == nullptr) return vyrc::kCertificateNotFound;

  CertStackPtr extra(sk_X509_new_null());
  if (extra == nullptr) return vyrc::kSignFailed;
  if (!flags.has(PKCS7_NOCHAIN)) {
    TCXCertsChain chain;
    const unsigned code = csp->loadChain(chain);
    if (code >= vyrc::kErrorBase) return code;
    // The signer's own certificate is added by the signing itself.
    for (TVyX509* cert : chain)
      if (cert->getCert() != nullptr && X509_cmp(cert->getCert(), own->getCert()) != 0)
        sk_X509_push(extra.get(), X509_dup(cert->getCert()));
  }
  // Builds a separate message, so the one held is replaced only after success. Without
  // PKCS7_BINARY in flags the content's line ends are converted to CRLF before signing.
  PKCS7* signedMessage = PKCS7_sign(own->getCert(), key, extra.get(), in, flags.value());
  ERR_clear_error();
  if (signedMessage == nullptr) return vyrc::kSignFailed;
  set(signedMessage);
  return 0;
}

unsigned TVyXPkcs7::signData(TVyXCspInterface* csp, const void* data, unsigned length, const TCFlags<unsigned>& flags) {
  if (length > INT_MAX) return vyrc::kBufferTooSmall;
  // The BIO reads data in place, so data must stay valid until signBIO returns. A negative length
  // would mean strlen, hence the INT_MAX check above.
  BioPtr in(BIO_new_mem_buf(data, static_cast<int>(length)));
  if (in == nullptr) return vyrc::kBufferTooSmall;
  return signBIO(csp, in.get(), flags);
}

unsigned TVyXPkcs7::signFile(TVyXCspInterface* csp, const char* inName, const char* outName,
                             const TCFlags<unsigned>& flags) {
  BioPtr in(inName == nullptr ? nullptr : BIO_new_file(inName, "r"));
  if (in == nullptr) {
    ERR_clear_error();
    return vyrc::kFileOpenFailed;
  }
  const unsigned code = signBIO(csp, in.get(), flags);
  // A missing or empty outName is not an error: the signed message just stays in this object.
  if (code >= vyrc::kErrorBase || outName == nullptr || *outName == '\0') return code;
  return write(outName, false) ? 0 : vyrc::kWriteError;
}

// Nothing is returned; success shows in get() being non-null. Without a recipient the old message
// stays, but past that check it is dropped even if the file cannot be opened.
void TVyXPkcs7::encryptFile(TVyX509* recipient, const TCString& fileName) {
  if (recipient == nullptr || recipient->getCert() == nullptr) return;
  BioPtr in(BIO_new_file(fileName.c_str(), "r"));
  free();
  CertStackPtr recipients(sk_X509_new_null());
  if (in != nullptr && recipients != nullptr && sk_X509_push(recipients.get(), X509_dup(recipient->getCert())) > 0)
    p7_ = PKCS7_encrypt(recipients.get(), in.get(), EVP_des_ede3_cbc(), PKCS7_BINARY);
  ERR_clear_error();
}

// An object that is not a TVyX509 becomes null in the cast and ends as kNoMatchingSignature, like
// a certificate that did not sign. Once si is found, cert is therefore known to be non-null.
unsigned TVyXPkcs7::x509verify(TVyX509Base* object) {
  auto* cert = dynamic_cast<TVyX509*>(object);
  PKCS7_SIGNER_INFO* si = findSignInfo(cert);
  if (si == nullptr) return vyrc::kNoMatchingSignature;
  // A detached message carries nothing the signature could be checked over:
  // that is a message without content, not a bad signature.
  if (getOctetString() == nullptr) return vyrc::kContainerEmpty;
  // The content runs through the digest BIOs of the message, then the
  // signer's signature is checked over that digest and its attributes.
  BioPtr chain(PKCS7_dataInit(p7_, nullptr));
  int verified = 0;
  if (chain != nullptr) {
    unsigned char buffer[4096];
    // The data itself is discarded; reading it is what feeds the digest BIOs, and it has to reach
    // the end before a digest is taken.
    while (BIO_read(chain.get(), buffer, sizeof buffer) > 0) {
    }
    verified = isRsaPssAlgorithm(si->digest_enc_alg) ? verifyPssSigner(chain.get(), si, cert->getCert())
                                                     : PKCS7_signatureVerify(chain.get(), p7_, si, cert->getCert());
  }
  ERR_clear_error();
  return verified == 1 ? 0 : vyrc::kSignatureInvalid;
}
