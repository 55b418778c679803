/*
 * Builds and reads the binary messages of the CMP service: fixed records of little-endian numbers
 * and key identifiers, carried as the content of a PKCS#7 data structure. A sender fills a
 * cmp_request with cmp_make_search or cmp_make_object_request, then gets its DER from cmp_encode.
 * The answer goes through cmp_decode or cmp_decode_certs, which hand the answer's header back to
 * the caller. cmp_result_code turns that header, together with the kind sent, into the program's
 * result code. ngx_pkcs7_t owns the OpenSSL structure beneath, so pointers it lends last no longer
 * than that structure.
 */
#include "ctxviewer/ca/iit_cmp_lib.h"

#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>

#include "core/common/result_codes.h"
#include "ctxviewer/ca/jcmp_result_codes.h"

namespace {

// Writes the lowest byte first whatever the machine's own order: 0x00010203 becomes 03 02 01 00.
void writeLE32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The slot has a fixed size: a shorter identifier is padded with zeros, a longer one is cut to
// CMP_KEY_ID_SIZE.
void writeKeyID(uint8_t* at, const unsigned char* keyID, size_t length) {
  memset(at, 0, CMP_KEY_ID_SIZE);
  if (keyID != nullptr) memcpy(at, keyID, std::min(length, CMP_KEY_ID_SIZE));
}

// The octets of an inner content: data that is not detached, or another
// type whose value is an OCTET STRING.
const ASN1_OCTET_STRING* innerOctets(const PKCS7* inner) {
  if (inner == nullptr) return nullptr;
  if (OBJ_obj2nid(inner->type) == NID_pkcs7_data) return inner->d.data;
  if (inner->d.other != nullptr && inner->d.other->type == V_ASN1_OCTET_STRING)
    return inner->d.other->value.octet_string;
  return nullptr;
}

// The subject key identifier among the extensions (none and empty alike), or null.
ASN1_OCTET_STRING* keyIDOfExtensions(const STACK_OF(X509_EXTENSION) * extensions) {
  if (extensions == nullptr) return nullptr;
  // OpenSSL answers null when the extension is absent and also when it occurs more than once. A
  // found identifier is a new object that the caller frees.
  return static_cast<ASN1_OCTET_STRING*>(X509V3_get_d2i(extensions, NID_subject_key_identifier, nullptr, nullptr));
}

// Decoding moves only the local copy of `der`. The identifier is decoded into an object of its
// own, so it outlives the request and the extensions freed here.
ASN1_OCTET_STRING* keyIDOfRequest(const unsigned char* der, long length) {
  X509_REQ* request = d2i_X509_REQ(nullptr, &der, length);
  if (request == nullptr) return nullptr;
  STACK_OF(X509_EXTENSION)* extensions = X509_REQ_get_extensions(request);
  ASN1_OCTET_STRING* keyID = keyIDOfExtensions(extensions);
  sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
  X509_REQ_free(request);
  return keyID;
}

ASN1_OCTET_STRING* keyIDOfRevokedEntry(const unsigned char* der, long length) {
  X509_REVOKED* entry = d2i_X509_REVOKED(nullptr, &der, length);
  if (entry == nullptr) return nullptr;
  auto* keyID = static_cast<ASN1_OCTET_STRING*>(
      X509_REVOKED_get_ext_d2i(entry, NID_subject_key_identifier, nullptr, nullptr));
  X509_REVOKED_free(entry);
  return keyID;
}

// The key identifier carried by a payload of that class type; *status tells why none.
ASN1_OCTET_STRING* keyIDOfPayload(int classType, const unsigned char* payload, size_t length, int* status) {
  *status = CMP_NO_KEY_ID;
  // Type 3 is a bare PKCS#10 request. Types 18 and 19 are wrapped in PKCS#7 data, holding a
  // request and a revoked entry respectively; other types are answered with CMP_UNSUPPORTED.
  if (classType == 3) return keyIDOfRequest(payload, static_cast<long>(length));
  if (classType != 18 && classType != 19) {
    *status = CMP_UNSUPPORTED;
    return nullptr;
  }
  ngx_pkcs7_t wrapper;
  if (wrapper.from_der(payload, length) == nullptr || !wrapper.is_type(NID_pkcs7_data)) return nullptr;
  const ASN1_OCTET_STRING* octets = wrapper.content();
  if (octets == nullptr) return nullptr;
  return classType == 18 ? keyIDOfRequest(octets->data, octets->length)
                         : keyIDOfRevokedEntry(octets->data, octets->length);
}

}  // namespace

// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int. The bytes 04 01 00 00 give 260.
uint32_t cmp_read_le32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

cmp_request::~cmp_request() {
  // A payload that was only borrowed stays with the caller.
  if (owns_payload) OPENSSL_free(payload);
}

uint32_t cmp_request::kind() const { return cmp_read_le32(record + CMP_OFF_KIND); }

// ---- ngx_pkcs7_t

ngx_pkcs7_t::ngx_pkcs7_t() {
  // Starts as an empty signed structure with data content. If OpenSSL fails, the pointer stays
  // null; to_der then answers -1, type 0 and content null.
  p7_ = PKCS7_new();
  if (p7_ != nullptr && (PKCS7_set_type(p7_, NID_pkcs7_signed) != 1 || PKCS7_content_new(p7_, NID_pkcs7_data) != 1)) {
    PKCS7_free(p7_);
    p7_ = nullptr;
  }
}

ngx_pkcs7_t::~ngx_pkcs7_t() { PKCS7_free(p7_); }

// Replaces whatever was held. Without `copy` the bytes must come from OPENSSL_malloc and belong to
// the structure once true is returned; after false they are still the caller's.
bool ngx_pkcs7_t::set_data(unsigned char* bytes, size_t length, bool copy) {
  PKCS7_free(p7_);
  p7_ = PKCS7_new();
  if (p7_ == nullptr || PKCS7_set_type(p7_, NID_pkcs7_data) != 1) return false;
  if (copy) return ASN1_OCTET_STRING_set(p7_->d.data, bytes, static_cast<int>(length)) == 1;
  ASN1_STRING_set0(p7_->d.data, bytes, static_cast<int>(length));
  return true;
}

int ngx_pkcs7_t::to_der(unsigned char** out, bool allocate) const {
  if (p7_ == nullptr) return -1;
  // A null target makes i2d_PKCS7 allocate the output, which the caller frees with OPENSSL_free.
  // Without `allocate` it writes at *out and moves that pointer forward; with a null `out` it only
  // answers the length.
  if (allocate && out != nullptr) *out = nullptr;
  return i2d_PKCS7(p7_, out);
}

const unsigned char* ngx_pkcs7_t::from_der(const unsigned char* bytes, size_t length) {
  PKCS7_free(p7_);
  p7_ = nullptr;
  const unsigned char* position = bytes;
  p7_ = d2i_PKCS7(nullptr, &position, static_cast<long>(length));
  // The answer points just past the structure that was read, so bytes may follow it. The old
  // content is gone even when decoding fails.
  return p7_ != nullptr ? position : nullptr;
}

// The octets stay the property of the structure. For the enveloped types they are the data still
// encrypted.
const ASN1_OCTET_STRING* ngx_pkcs7_t::content() const {
  if (p7_ == nullptr || p7_->d.ptr == nullptr) return nullptr;
  switch (type()) {
    case NID_pkcs7_data:
      return p7_->d.data;
    case NID_pkcs7_signed:
      return innerOctets(p7_->d.sign->contents);
    case NID_pkcs7_digest:
      return innerOctets(p7_->d.digest->contents);
    case NID_pkcs7_enveloped:
      return p7_->d.enveloped->enc_data ? p7_->d.enveloped->enc_data->enc_data : nullptr;
    case NID_pkcs7_signedAndEnveloped:
      return p7_->d.signed_and_enveloped->enc_data ? p7_->d.signed_and_enveloped->enc_data->enc_data : nullptr;
    default:
      return nullptr;
  }
}

STACK_OF(X509) * ngx_pkcs7_t::certificates() const {
  if (p7_ == nullptr || p7_->d.ptr == nullptr) return nullptr;
  if (type() == NID_pkcs7_signed) return p7_->d.sign->cert;
  if (type() == NID_pkcs7_signedAndEnveloped) return p7_->d.signed_and_enveloped->cert;
  return nullptr;
}

int ngx_pkcs7_t::certificate_count() const {
  STACK_OF(X509)* certs = certificates();
  return certs != nullptr ? sk_X509_num(certs) : 0;
}

// With `duplicate` the caller gets a copy to free; without it, a pointer that must not be freed or
// used after the structure is gone. An index out of range gives null.
X509* ngx_pkcs7_t::certificate_at(int index, bool duplicate) const {
  STACK_OF(X509)* certs = certificates();
  if (certs == nullptr || index < 0 || index >= sk_X509_num(certs)) return nullptr;
  X509* cert = sk_X509_value(certs, index);
  return duplicate ? X509_dup(cert) : cert;
}

int ngx_pkcs7_t::type() const { return p7_ != nullptr ? OBJ_obj2nid(p7_->type) : 0; }

// ---- records

int cmp_make_search(cmp_request& request, unsigned options, const unsigned char* const keyIDs[3],
                    const size_t keyIDLengths[3]) {
  memset(request.record, 0, sizeof request.record);
  if (keyIDs[0] == nullptr || keyIDLengths[0] == 0) return CMP_NO_FIRST_KEY_ID;
  uint32_t count = 0;
  const size_t offsets[3] = {CMP_OFF_KEY_ID1, CMP_OFF_KEY_ID2, CMP_OFF_KEY_ID3};
  for (int i = 0; i < 3; ++i) {
    // An identifier keeps the slot of its index, and gaps stay zero. With the first and third
    // given, the count is 2 and the second slot is empty. The first one is mandatory.
    if (keyIDs[i] == nullptr || keyIDLengths[i] == 0) continue;
    writeKeyID(request.record + offsets[i], keyIDs[i], keyIDLengths[i]);
    ++count;
  }
  writeLE32(request.record + CMP_OFF_KIND, CMP_KIND_SEARCH);
  writeLE32(request.record + CMP_OFF_COUNT_OR_TYPE, count);
  // Each option bit becomes a 32-bit word of its own: options 5 is written as 1, 0, 1.
  writeLE32(request.record + CMP_OFF_OPTIONS, (options & 1) ? 1 : 0);
  writeLE32(request.record + CMP_OFF_OPTIONS + 4, (options & 2) ? 1 : 0);
  writeLE32(request.record + CMP_OFF_OPTIONS + 8, (options & 4) ? 1 : 0);
  return CMP_OK;
}

int cmp_make_object_request(cmp_request& request, int classType, const unsigned char* payload, size_t length,
                            bool copyPayload, const unsigned char* keyID, size_t keyIDLength) {
  memset(request.record, 0, sizeof request.record);
  // A request may be filled again, so a payload it owns from before is released first. The new
  // payload must therefore not point into that old buffer.
  if (request.owns_payload) OPENSSL_free(request.payload);
  request.payload = nullptr;
  request.owns_payload = false;
  request.payload_length = 0;
  ASN1_OCTET_STRING* found = nullptr;
  // Without an identifier from the caller, the one inside the payload is used; if there is none,
  // the status tells why and no record is made.
  if (keyID == nullptr) {
    int status = CMP_OK;
    found = keyIDOfPayload(classType, payload, length, &status);
    if (found == nullptr) return status;
    keyID = found->data;
    keyIDLength = static_cast<size_t>(found->length);
  }
  writeLE32(request.record + CMP_OFF_KIND, CMP_KIND_OBJECT);
  writeLE32(request.record + CMP_OFF_COUNT_OR_TYPE, static_cast<uint32_t>(classType));
  writeKeyID(request.record + CMP_OFF_KEY_ID1, keyID, keyIDLength);
  // In an object record the place of the second key identifier holds the payload length.
  writeLE32(request.record + CMP_OFF_KEY_ID2, static_cast<uint32_t>(length));
  // Freed only now, because `keyID` may point into it until writeKeyID has copied the bytes.
  // Freeing null does nothing.
  ASN1_OCTET_STRING_free(found);
  if (copyPayload) {
    request.payload = static_cast<unsigned char*>(OPENSSL_memdup(payload, length));
    if (request.payload == nullptr && length != 0) return CMP_SERVER_ERROR;
    request.owns_payload = true;
  } else {
    // A borrowed payload has to stay alive until cmp_encode has copied it.
    request.payload = const_cast<unsigned char*>(payload);
  }
  request.payload_length = length;
  return CMP_OK;
}

int cmp_encode(const cmp_request& request, unsigned char** out, size_t* outLength) {
  *out = nullptr;
  *outLength = 0;
  const bool object = request.kind() == CMP_KIND_OBJECT;
  // An object message is the shorter header followed by the payload; a search is the full record
  // with nothing after it.
  const size_t headerLength = object ? CMP_OBJECT_HEADER_SIZE : CMP_RECORD_SIZE;
  const size_t length = headerLength + (object ? request.payload_length : 0);
  auto* content = static_cast<unsigned char*>(OPENSSL_malloc(length));
  if (content == nullptr) return CMP_BAD_ANSWER;
  memcpy(content, request.record, headerLength);
  if (object && request.payload_length != 0) memcpy(content + headerLength, request.payload, request.payload_length);
  ngx_pkcs7_t envelope;
  // On success the envelope owns `content` and frees it, so it is released by hand only when this
  // fails.
  if (!envelope.set_data(content, length, false)) {
    OPENSSL_free(content);
    return CMP_BAD_ANSWER;
  }
  unsigned char* der = nullptr;
  const int derLength = envelope.to_der(&der, true);
  if (derLength <= 0) return CMP_BAD_ANSWER;
  *out = der;
  *outLength = static_cast<size_t>(derLength);
  return CMP_OK;
}

int cmp_decode(const unsigned char* answer, size_t length, uint8_t header[CMP_ANSWER_HEADER_SIZE],
               ngx_pkcs7_t* certificates) {
  // Cleared first, so the caller never reads stale words after a failed decode.
  memset(header, 0, CMP_ANSWER_HEADER_SIZE);
  ngx_pkcs7_t envelope;
  if (envelope.from_der(answer, length) == nullptr) return CMP_BAD_ANSWER;
  const ASN1_OCTET_STRING* octets = envelope.content();
  if (octets == nullptr || octets->length < static_cast<int>(CMP_ANSWER_HEADER_SIZE)) return CMP_BAD_ANSWER;
  memcpy(header, octets->data, CMP_ANSWER_HEADER_SIZE);
  if (certificates == nullptr) return CMP_OK;
  // With no certificates behind the header, its second word, the service's status, becomes the
  // answer.
  if (octets->length == static_cast<int>(CMP_ANSWER_HEADER_SIZE))
    return static_cast<int>(cmp_read_le32(header + 4));
  const size_t rest = static_cast<size_t>(octets->length) - CMP_ANSWER_HEADER_SIZE;
  return certificates->from_der(octets->data + CMP_ANSWER_HEADER_SIZE, rest) != nullptr ? CMP_OK : CMP_BAD_ANSWER;
}

int cmp_decode_certs(const unsigned char* answer, size_t length, uint8_t header[CMP_ANSWER_HEADER_SIZE],
                     STACK_OF(X509) * certificates) {
  if (certificates == nullptr) return cmp_decode(answer, length, header, nullptr);
  ngx_pkcs7_t found;
  const int status = cmp_decode(answer, length, header, &found);
  if (status != CMP_OK) return status;
  for (int i = 0; i < found.certificate_count(); ++i) {
    // Copies are pushed because `found` and its certificates are gone on return. A copy the stack
    // did not take is freed here; the others belong to the caller's stack.
    X509* copy = found.certificate_at(i, true);
    if (copy != nullptr && sk_X509_push(certificates, copy) == 0) X509_free(copy);
  }
  return status;
}

uint32_t cmp_result_code(const uint8_t header[CMP_ANSWER_HEADER_SIZE], uint32_t kindSent, uint32_t httpResult) {
  // The first word must repeat the kind that was sent. If it does not, the header says nothing
  // about this request, so an HTTP error explains the failure when there is one.
  if (cmp_read_le32(header) != kindSent) return httpResult >= vyrc::kErrorBase ? httpResult : jcmp::kBadAnswer;
  switch (cmp_read_le32(header + 4)) {
    case CMP_NO_KEY_ID:
      return jcmp::kParseError;
    case CMP_SERVER_ERROR:
      return jcmp::httpCode(500);
    case CMP_UNSUPPORTED:
      return jcmp::kUnsupported;
    case CMP_NOT_FOUND:
      return jcmp::kNotFound;
    case CMP_BAD_ANSWER:
      return jcmp::kBadAnswer;
    // A status not listed above, CMP_OK included, counts as success.
    default:
      return 0;
  }
}
