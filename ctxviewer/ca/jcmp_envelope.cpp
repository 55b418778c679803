// The CA client's exchanges in the binary CMP protocol: the HTTP post of an
// envelope, the delivery of a request and the certificate search.
#include <openssl/crypto.h>

#include <algorithm>
#include <memory>

#include "core/common/result_codes.h"
#include "core/objects/class_table.h"
#include "core/asn1/asn1_octet_string.h"
#include "core/objects/pki_base.h"
#include "core/x509/x509_list.h"
#include "ctxviewer/ca/VyX509jCMPClient.h"
#include "ctxviewer/ca/iit_cmp_lib.h"
#include "ctxviewer/ca/jcmp_texts.h"
#include "rtl/TCStringList.h"
#include "rtl/log.h"
#include "rtl/translate.h"

namespace {

// Wraps a request record as an envelope, posts it to the base address and derives the result from
// the answer's 8-byte header. Both senders build the request with the cmp_ functions, copy the
// encoded envelope into a string, call postEnvelope() and pass its result with the header to
// cmp_result_code(). The answer is read from answerBody_, which exchange() leaves empty after a
// failed transfer.
constexpr const char* kCmpContentType = "application/cmp-request";

TCString hexOf(const void* bytes, size_t length) {
  TCString text;
  text.assignBuffer(bytes, static_cast<int>(length));
  return text;
}

}  // namespace

uint32_t TCjCMPClient::postEnvelope(const char* address, const std::string& request, const char* contentType) {
  prepareRequest(contentType, true);
  // prepareRequest() keeps the previous result_, so it is reset here; otherwise an old error would
  // be returned after a good exchange.
  result_ = 0;
  requestBody_ = request;
  if (!exchange("POST", address)) return result_;
  if (status_ > 399) result_ = jcmp::httpCode(status_);
  return result_;
}

uint32_t TCjCMPClient::sendObjectEnvelope(const void* der, size_t length, int type, const void* keyID,
                                          size_t keyIDLength) {
  TCASN1OctetString ownKeyID;
  // Without a key identifier the object is decoded as the given type and asked for its own; one
  // that does not decode or has none is refused before anything is sent.
  if (keyID == nullptr) {
    std::unique_ptr<TVyX509Base> object(buildVyXBase(type));
    if (!object || object->d2i(static_cast<const unsigned char*>(der), static_cast<int>(length)) == nullptr)
      return setResult(vyrc::kWrongObjectType, "");
    // ownKeyID is declared outside this block because keyID points into it until the log lines at
    // the end.
    ownKeyID = object->getKeyID();
    if (ownKeyID.getLength() <= 0) return setResult(vyrc::kWrongObjectType, "");
    keyID = ownKeyID.getData();
    keyIDLength = static_cast<size_t>(ownKeyID.getLength());
  }
  cmp_request request;
  unsigned char* envelope = nullptr;
  size_t envelopeLength = 0;
  const auto* keyBytes = static_cast<const unsigned char*>(keyID);
  if (cmp_make_object_request(request, type, static_cast<const unsigned char*>(der), length, true, keyBytes,
                              keyIDLength) != CMP_OK ||
      cmp_encode(request, &envelope, &envelopeLength) != CMP_OK)
    return setResult(jcmp::kBadParameter, "");
  const std::string body(reinterpret_cast<const char*>(envelope), envelopeLength);
  OPENSSL_free(envelope);
  const uint32_t http = postEnvelope(baseURL_.c_str(), body, kCmpContentType);
  // Starts as zeros, so an empty answer echoes kind 0 instead of 201, and cmp_result_code() then
  // gives the HTTP error or 0xC0C00330, not success.
  uint8_t header[CMP_ANSWER_HEADER_SIZE] = {};
  if (!answerBody_.empty())
    cmp_decode(reinterpret_cast<const unsigned char*>(answerBody_.data()), answerBody_.size(), header, nullptr);
  // A header that echoes the kind sent decides the result, even over an HTTP error from
  // postEnvelope().
  result_ = cmp_result_code(header, CMP_KIND_OBJECT, http);
  const TCString id = hexOf(keyID, std::min(keyIDLength, CMP_KEY_ID_SIZE));
  if (vyIsError(result_))
    VY_HLogFmtText(result_, vlmTranslateString("Отправка запроса на сертификат, ID:'%s', на CMP-сервер '%s'. %s!"),
                   id.c_str(), baseURL_.c_str(), errorText(result_).c_str());
  else
    VY_HLogFmtText(result_, vlmTranslateString("Запрос на сертификат, ID:'%s', успешно отправлен на CMP-сервер '%s'."),
                   id.c_str(), baseURL_.c_str());
  return result_;
}

uint32_t TCjCMPClient::findCertificates(TVyX509List& list, const std::vector<std::string>& keyIDs, bool option2) {
  const unsigned char* ids[3] = {};
  size_t lengths[3] = {};
  // At most three identifiers fit into the record; further ones are ignored, and unused places
  // stay null with length 0.
  for (size_t i = 0; i < keyIDs.size() && i < 3; ++i) {
    ids[i] = reinterpret_cast<const unsigned char*>(keyIDs[i].data());
    lengths[i] = keyIDs[i].size();
  }
  cmp_request request;
  // The first option bit is set in every search and option2 adds the second, so the value is 1 or
  // 3. A search that cannot be built returns 0 with nothing sent and the list untouched.
  if (cmp_make_search(request, 1u | (option2 ? 2u : 0u), ids, lengths) != CMP_OK) return 0;
  unsigned char* envelope = nullptr;
  size_t envelopeLength = 0;
  if (cmp_encode(request, &envelope, &envelopeLength) != CMP_OK) return setResult(jcmp::kBadParameter, "");
  const std::string body(reinterpret_cast<const char*>(envelope), envelopeLength);
  OPENSSL_free(envelope);
  const uint32_t http = postEnvelope(baseURL_.c_str(), body, kCmpContentType);
  uint8_t header[CMP_ANSWER_HEADER_SIZE] = {};
  if (!answerBody_.empty()) {
    ngx_pkcs7_t found;
    // The list is filled only from an answer that decodes and holds certificates; the result code
    // is still worked out from the header afterwards.
    if (cmp_decode(reinterpret_cast<const unsigned char*>(answerBody_.data()), answerBody_.size(), header, &found) ==
            CMP_OK &&
        found.certificates() != nullptr)
      list.fromStack(found.certificates());
  }
  result_ = cmp_result_code(header, CMP_KIND_SEARCH, http);
  if (vyIsError(result_))
    VY_HLogFmtText(result_, vlmTranslateString("Поиск сертификата, ID:'%s', на CMP-сервере '%s'. %s!"),
                   hexOf(ids[0], lengths[0]).c_str(), baseURL_.c_str(), errorText(result_).c_str());
  return result_;
}

uint32_t TCjCMPClient::findCertificatesByIDs(const TCStringList& ids, TVyX509List& list) {
  if (ids.getCount() == 0) return setResult(jcmp::kBadParameter, "");
  std::vector<std::string> keyIDs;
  for (int i = 0; i < ids.getCount() && keyIDs.size() < 3; ++i) {
    uint8_t bytes[CMP_KEY_ID_SIZE];
    const int length = ids.at(i)->asBuffer(bytes, sizeof bytes);
    // The first identifier that does not convert ends the collection, so later ones are not
    // searched for: with the second of three unreadable, only the first is used.
    if (length <= 0) break;
    keyIDs.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  }
  return findCertificates(list, keyIDs, false);
}
