// The binary request protocol of the CA's CMP service: a fixed little-endian
// request record (224 bytes) wrapped as the content of a PKCS#7 data object;
// the answer is a PKCS#7 object whose content starts with an 8-byte header
// (echoed request kind, status) and may carry a PKCS#7 signed-data object
// holding the found certificates.
#pragma once

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>

// Request kinds.
constexpr uint32_t CMP_KIND_SEARCH = 13;
constexpr uint32_t CMP_KIND_OBJECT = 201;

// Status numbers of the protocol (and of this library's own results).
enum : int {
  CMP_OK = 0,
  CMP_NO_KEY_ID = 2,          // no key identifier found in a payload / the CA could not parse
  CMP_SERVER_ERROR = 7,
  CMP_UNSUPPORTED = 8,        // a payload class that cannot be read
  CMP_NOT_FOUND = 9,
  CMP_BAD_ANSWER = 22,        // an answer that cannot be decoded
  CMP_NO_FIRST_KEY_ID = 23,   // a search without a first key identifier
};

constexpr size_t CMP_KEY_ID_SIZE = 32;
constexpr size_t CMP_RECORD_SIZE = 224;
constexpr size_t CMP_OBJECT_HEADER_SIZE = 48;
constexpr size_t CMP_ANSWER_HEADER_SIZE = 8;

// Byte offsets of the record's fields.
constexpr size_t CMP_OFF_KIND = 0;
constexpr size_t CMP_OFF_COUNT_OR_TYPE = 8;
constexpr size_t CMP_OFF_KEY_ID1 = 12;
constexpr size_t CMP_OFF_KEY_ID2 = 44;  // in an object request: the payload length (4 bytes)
constexpr size_t CMP_OFF_KEY_ID3 = 76;
constexpr size_t CMP_OFF_OPTIONS = 108;  // three 32-bit options

// One request: the record and, for an object request, its payload.
struct cmp_request {
  uint8_t record[CMP_RECORD_SIZE] = {};
  unsigned char* payload = nullptr;  // the crypto library's allocation when owned
  size_t payload_length = 0;
  bool owns_payload = false;
  cmp_request() = default;
  cmp_request(const cmp_request&) = delete;
  cmp_request& operator=(const cmp_request&) = delete;
  ~cmp_request();
  uint32_t kind() const;
};

// One owned PKCS7 object; a new wrapper holds an empty signed-data object
// whose inner content type is data.
class ngx_pkcs7_t {
 public:
  ngx_pkcs7_t();
  ~ngx_pkcs7_t();
  ngx_pkcs7_t(const ngx_pkcs7_t&) = delete;
  ngx_pkcs7_t& operator=(const ngx_pkcs7_t&) = delete;

  // Makes the object a data object with these octets (copied, or taken over
  // when copy is false: then bytes must come from OPENSSL_malloc).
  bool set_data(unsigned char* bytes, size_t length, bool copy);
  // DER length, written to *out (allocated by the crypto library when allocate); -1 on failure.
  int to_der(unsigned char** out, bool allocate) const;
  // The position after the decoded bytes, or null.
  const unsigned char* from_der(const unsigned char* bytes, size_t length);
  // The content octets (see the answer layout), or null.
  const ASN1_OCTET_STRING* content() const;
  STACK_OF(X509)* certificates() const;
  int certificate_count() const;
  X509* certificate_at(int index, bool duplicate) const;
  int type() const;
  bool is_type(int nid) const { return type() == nid; }
  PKCS7* get() const { return p7_; }

 private:
  PKCS7* p7_ = nullptr;
};

int cmp_make_search(cmp_request& request, unsigned options, const unsigned char* const keyIDs[3],
                    const size_t keyIDLengths[3]);
int cmp_make_object_request(cmp_request& request, int classType, const unsigned char* payload, size_t length,
                            bool copyPayload, const unsigned char* keyID, size_t keyIDLength);
// The DER of the envelope in *out (free with OPENSSL_free); 0, or CMP_BAD_ANSWER when it cannot be made.
int cmp_encode(const cmp_request& request, unsigned char** out, size_t* outLength);
int cmp_decode(const unsigned char* answer, size_t length, uint8_t header[CMP_ANSWER_HEADER_SIZE],
               ngx_pkcs7_t* certificates);
int cmp_decode_certs(const unsigned char* answer, size_t length, uint8_t header[CMP_ANSWER_HEADER_SIZE],
                     STACK_OF(X509) * certificates);

// The result code of an answer: the status's code when the header echoes the
// kind sent; otherwise the HTTP result when it is an error, else 0xC0C00330
// (an empty, undecodable or wrongly echoed answer is no success).
uint32_t cmp_result_code(const uint8_t header[CMP_ANSWER_HEADER_SIZE], uint32_t kindSent, uint32_t httpResult);

uint32_t cmp_read_le32(const uint8_t* bytes);
