/*
 * Builds time-stamp requests from a digest or from raw data and reads the status and failure bits
 * of responses. fromData() hashes its input and hands over to fromDigest(), which fills in the
 * message imprint and, on request, a nonce from makeTspNonce(). The policy is set separately, in
 * any order with these. The response queries only look at a structure already held and never
 * create one.
 */
#include "core/messages/tsp_messages.h"

#include <openssl/bn.h>
#include <openssl/rand.h>

#include <climits>

#include "core/common/ossl_ptr.h"
#include "core/objects/class_table.h"
#include "core/velmar_engine/ossl_binding.h"

namespace {

constexpr int kNonceBits = 64;

using ImprintPtr = TVyOsslPtr<TS_MSG_IMPRINT, TS_MSG_IMPRINT_free>;
using AlgorPtr = TVyOsslPtr<X509_ALGOR, X509_ALGOR_free>;
using IntegerPtr = TVyOsslPtr<ASN1_INTEGER, ASN1_INTEGER_free>;
using ObjectPtr = TVyOsslPtr<ASN1_OBJECT, ASN1_OBJECT_free>;

}  // namespace

// structure() calls this for a new request, so the version is set before other code sees it. On
// failure nothing is left allocated and null is returned.
TS_REQ* TVyXTsRequestOps::create() {
  TS_REQ* p = TS_REQ_new();
  if (p != nullptr && TS_REQ_set_version(p, 1) != 1) {
    TS_REQ_free(p);
    return nullptr;
  }
  return p;
}

ASN1_INTEGER* makeTspNonce(int bits) {
  if (bits <= 0 || bits > kTspMaxNonceBits) return nullptr;
  unsigned char bytes[kTspMaxNonceBits / 8];
  // Rounds up to whole bytes: 64 bits give 63 / 8 + 1 = 8, 65 give 9, and the maximum of 512 gives
  // 64, which exactly fills the buffer.
  const int count = (bits - 1) / 8 + 1;
  if (RAND_bytes(bytes, count) != 1) return nullptr;
  // Skips leading zero bytes but keeps the last byte, so at least one byte is converted.
  int first = 0;
  while (first < count - 1 && bytes[first] == 0) ++first;
  BIGNUM* bn = BN_bin2bn(bytes + first, count - first, nullptr);
  ASN1_INTEGER* nonce = bn == nullptr ? nullptr : BN_to_ASN1_INTEGER(bn, nullptr);
  BN_free(bn);
  return nonce;
}

TVyXTSPRequest::TVyXTSPRequest() : TVyXAsn1Holder(kVyXClassTspRequest) {}

TVyXTSPRequest::TVyXTSPRequest(const void* der, int length) : TVyXTSPRequest() {
  d2i(static_cast<const unsigned char*>(der), length);
}

TVyXTSPRequest::TVyXTSPRequest(const void* digest, unsigned length, const EVP_MD* md, bool nonce)
    : TVyXTSPRequest() {
  fromDigest(digest, length, md, nonce);
}

bool TVyXTSPRequest::fromDigest(const void* digest, unsigned length, const EVP_MD* md, bool nonce) {
  if (md == nullptr) md = defUA_md();
  // The upper limit protects the cast to int further down. These checks come before req(), so
  // rejected input does not create an empty request.
  if (md == nullptr || digest == nullptr || length == 0 || length > INT_MAX) return false;
  TS_REQ* request = req();
  if (request == nullptr) return false;

  AlgorPtr algorithm(X509_ALGOR_new());
  ImprintPtr imprint(TS_MSG_IMPRINT_new());
  if (algorithm == nullptr || imprint == nullptr) return false;
  ASN1_OBJECT* object = OBJ_nid2obj(EVP_MD_type(md));
  if (object == nullptr || X509_ALGOR_set0(algorithm.get(), object, V_ASN1_NULL, nullptr) != 1) return false;
  if (TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get()) != 1) return false;
  if (TS_MSG_IMPRINT_set_msg(imprint.get(), static_cast<unsigned char*>(const_cast<void*>(digest)),
                             static_cast<int>(length)) != 1)
    return false;
  // The TS setters copy their arguments, so the smart pointers still own and free the algorithm,
  // imprint and nonce.
  if (TS_REQ_set_msg_imprint(request, imprint.get()) != 1) return false;

  if (nonce) {
    IntegerPtr value(makeTspNonce(kNonceBits));
    if (value == nullptr || TS_REQ_set_nonce(request, value.get()) != 1) return false;
  }
  return true;
}

bool TVyXTSPRequest::fromData(const void* data, unsigned length, const EVP_MD* md, bool nonce) {
  // Resolved before hashing, so that the digest and the algorithm named in the imprint come from
  // the same md. Empty data is valid, even with a null pointer.
  if (md == nullptr) md = defUA_md();
  if (md == nullptr || (data == nullptr && length != 0)) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_Digest(data, length, digest, &size, md, nullptr) != 1) return false;
  return fromDigest(digest, size, md, nonce);
}

bool TVyXTSPRequest::setPolicy(const char* policy, bool dottedOnly) {
  if (policy == nullptr || *policy == '\0') return false;
  // A second argument of 1 makes the library accept only the dotted form. The request stores its
  // own copy, and object is freed on return.
  ObjectPtr object(OBJ_txt2obj(policy, dottedOnly ? 1 : 0));
  if (object == nullptr) return false;
  return TS_REQ_set_policy_id(req(), object.get()) == 1;
}

TVyXTSPResponse::TVyXTSPResponse() : TVyXAsn1Holder(kVyXClassTspResponse) {}

TVyXTSPResponse::TVyXTSPResponse(const void* der, int length) : TVyXTSPResponse() {
  d2i(static_cast<const unsigned char*>(der), length);
}

TVyXTSPResponse::TVyXTSPResponse(TS_RESP* p, bool keepCopy) : TVyXTSPResponse() {
  // A null p leaves the holder empty, and status() then gives kNoResponse.
  adopt(keepCopy && p != nullptr ? TS_RESP_dup(p) : p);
}

int TVyXTSPResponse::status() const {
  TS_RESP* p = peek();
  if (p == nullptr) return kNoResponse;
  const ASN1_INTEGER* value = TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(p));
  return value == nullptr ? kNoResponse : static_cast<int>(ASN1_INTEGER_get(value));
}

bool TVyXTSPResponse::haseFailure(int bit) const {
  TS_RESP* p = peek();
  if (p == nullptr || bit < 0) return false;
  const ASN1_BIT_STRING* info = TS_STATUS_INFO_get0_failure_info(TS_RESP_get_status_info(p));
  // Bit 0 is the highest bit of the first byte, so bit 14 is tested in the second byte with mask
  // 0x02. Bits past the end of the string count as unset.
  return info != nullptr && ASN1_BIT_STRING_get_bit(info, bit) == 1;
}
