// The JSON operations of the CA client and the object loads built on them.
#include <openssl/crypto.h>

#include <cstring>

#include "core/objects/class_table.h"
#include "core/objects/pki_base.h"
#include "core/common/result_codes.h"
#include "core/x509/certs_chain.h"
#include "ctxviewer/ca/ca_trust_roots.h"
#include "ctxviewer/ca/VyX509jCMPClient.h"
#include "ctxviewer/ca/jcmp_texts.h"
#include "rtl/messages.h"
#include "rtl/log.h"
#include "rtl/textutil.h"
#include "rtl/translate.h"

namespace {

// Builds the JSON requests, sends them and turns the answers into types, statuses, flags and
// decoded objects. The usual order is prepareRequest(), the body if there is one, exchange(),
// parseResult(), the field reads and last finish(), and a failing step returns result_ at once
// because its code is already stored. getIssuingRestrictions() judges the HTTP status itself
// instead. loadObject() and loadChain() stand on top of loadData() and add decoding and, for a
// chain, the verification.
constexpr const char* kJsonContentType = "application/json; charset=utf-8";
constexpr const char* kIssueAnswerPrefix = "Обработка отклика издания сертификатата, id запроса:";
// Largest object a load takes after its size query.
constexpr size_t kMaxObjectBytes = 4u << 20;

// The options text is pasted in right after the object, so it must be empty or begin with a comma,
// as registerOptions() and issueOptions() return it.
TCString objectBody(int type, const void* data, size_t size, const TCString& options) {
  const std::string base64 = base64Encode(data, size);
  return TCString::format("{\"x509object\":{\"type\":\"%d\", \"base64object\" :\"%s\" }%s}", type, base64.c_str(),
                          options.c_str());
}

TCString registerOptions(uint32_t options) {
  if (options == 0) return {};
  TCString text = ",\"options\":{";
  if (options & TCjCMPClient::kJsonIgnoreSimilar) text += "\"ignoreSimilar\":\"true\"";
  if (options & TCjCMPClient::kJsonSendImmediately) {
    // The comma is needed only between the two members; with both flags the result is
    // ,"options":{"ignoreSimilar":"true","sendImmediately":"true"}.
    if (options & TCjCMPClient::kJsonIgnoreSimilar) text += ",";
    text += "\"sendImmediately\":\"true\"";
  }
  text += "}";
  return text;
}

// ISO 8601 UTC time text of the issuing options.
TCString isoTime(time_t t) {
  struct tm parts {};
  gmtime_r(&t, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Null parameters leave the options out, while parameters with nothing set give an empty options
// object. Each item is written with a trailing comma, and the last one is cut off at the end.
TCString issueOptions(const TCjCMPIssuePars* parameters) {
  if (parameters == nullptr) return {};
  TCString items;
  if (parameters->flags & TCjCMPClient::kJsonFullChain) items += "\"fullChain\":\"true\",";
  if (parameters->flags & TCjCMPClient::kJsonServiceCerts) items += "\"includeServiceCerts\":\"true\",";
  if (parameters->flags & TCjCMPClient::kJsonIgnoreSimilar) items += "\"ignoreSimilar\":\"true\",";
  if (parameters->notBefore != 0) items.cat_printf("\"notBefore\":\"%s\",", isoTime(parameters->notBefore).c_str());
  if (parameters->notAfterOrDays != 0) {
    // The flag decides how the number is read: 365 is sent as "lifeDays":"365" with it, and as the
    // time 1970-01-01T00:06:05Z without it.
    if (parameters->flags & TCjCMPClient::kJsonLifeInDays)
      items.cat_printf("\"lifeDays\":\"%lld\",", static_cast<long long>(parameters->notAfterOrDays));
    else
      items.cat_printf("\"notAfter\":\"%s\",", isoTime(static_cast<time_t>(parameters->notAfterOrDays)).c_str());
  }
  if (items.endsWith(",")) items.setLength(items.length() - 1);
  return TCString::format(",\"options\":{%s}", items.c_str());
}

}  // namespace

// Reads the answer that parseResult() has just parsed, so it must follow a successful one. On
// success it returns the result_ already there, which keeps a non-error code of the server.
uint32_t TCjCMPClient::takeBase64(const char* prefix, std::vector<uint8_t>& bytes) {
  TCString fieldError;
  TCString text;
  if (!jsonString("x509object.base64object", text, "", &fieldError))
    return report(jcmp::kMissingValue, "%s. %s!", prefix, fieldError.c_str());
  // An empty or null field decodes to no bytes and is an error too, so a success always delivers
  // data.
  if (!base64Decode(text.c_str(), text.str().size(), bytes) || bytes.empty())
    return report(jcmp::kParseError, "%s. Ошибка декодирования принятых данных!", prefix);
  return result_;
}

// On entry size is the buffer's room, on success the number of bytes written. When the room is too
// small, size becomes the number needed and the buffer is not touched; loadObject() relies on this
// for its second try.
uint32_t TCjCMPClient::takeBase64(const char* prefix, const char* sizeFormat, void* buffer, size_t& size) {
  std::vector<uint8_t> bytes;
  if (vyIsError(takeBase64(prefix, bytes))) return result_;
  if (size < bytes.size()) {
    size = bytes.size();
    return report(jcmp::kBufferTooSmall, sizeFormat, prefix, static_cast<int>(bytes.size()));
  }
  memcpy(buffer, bytes.data(), bytes.size());
  size = bytes.size();
  return result_;
}

// The options are the kJson flags, of which registerOptions() writes two. An error code from the
// server is returned as it came; finish() only adds an HTTP error to a success code.
uint32_t TCjCMPClient::registerRequest(const void* data, size_t size, int type, uint32_t options) {
  prepareRequest(kJsonContentType, true);
  requestBody_ = objectBody(type, data, size, registerOptions(options)).str();
  if (!exchange("POST", makeURL("register"))) return result_;
  if (vyIsError(parseResult())) return result_;
  return finish();
}

uint32_t TCjCMPClient::registerObject(TVyX509Base& object, uint32_t options) {
  unsigned size = 0;
  void* der = object.i2d(size, nullptr);
  if (der == nullptr) {
    VY_HLogFmtText(vyrc::kAsn1EncodeFailed, vlmTranslateString("Ошибка DER-кодирования %s"), object.gi_caption());
    return vyrc::kAsn1EncodeFailed;
  }
  const uint32_t result = registerRequest(der, size, object.getClass(), options);
  // The encoding belongs to the crypto library's allocator and is no longer needed:
  // registerRequest() has put its base64 text into the request body.
  OPENSSL_free(der);
  return result;
}

// The part common to both issueCertificate() forms. It leaves finish() to them, since they still
// have to read the object from the same answer.
uint32_t TCjCMPClient::postIssue(int type, const void* data, size_t size, int& outType,
                                 const TCjCMPIssuePars* parameters) {
  prepareRequest(kJsonContentType, true);
  requestBody_ = objectBody(type, data, size, issueOptions(parameters)).str();
  if (!exchange("POST", makeURL("issue"))) return result_;
  if (vyIsError(parseResult())) return result_;
  TCString fieldError;
  // 0 marks a missing type, so a type sent as 0 or as text that is no number is refused as well.
  outType = static_cast<int>(jsonInt("x509object.type", 0, &fieldError));
  if (outType == 0)
    return report(jcmp::kMissingValue, "%s. %s!", vlmTranslateString(kIssueAnswerPrefix), fieldError.c_str());
  return result_;
}

uint32_t TCjCMPClient::issueCertificate(int type, const void* data, size_t size, int& outType, void* outBuffer,
                                        size_t& outSize, const TCjCMPIssuePars* parameters) {
  if (vyIsError(postIssue(type, data, size, outType, parameters))) return result_;
  const TCString prefix = vlmTranslateString(kIssueAnswerPrefix);
  // With too small a buffer the certificate has already been requested, and outSize tells the room
  // needed; calling again posts a new issue request.
  if (vyIsError(takeBase64(prefix.c_str(), "%s. Размер буфера данных ментше требуемого (%d)!", outBuffer, outSize)))
    return result_;
  return finish();
}

uint32_t TCjCMPClient::issueCertificate(int type, const void* data, size_t size, int& outType,
                                        std::vector<uint8_t>& out, const TCjCMPIssuePars* parameters) {
  if (vyIsError(postIssue(type, data, size, outType, parameters))) return result_;
  if (vyIsError(takeBase64(vlmTranslateString(kIssueAnswerPrefix), out))) return result_;
  return finish();
}

uint32_t TCjCMPClient::getStatus(int type, const char* id, int& value, TCString* description) {
  prepareRequest(kJsonContentType, true);
  if (!exchange("GET", makeURL(TCString::format("status/%d/%s", type, id)))) return result_;
  if (vyIsError(parseResult())) return result_;
  TCString fieldError;
  value = static_cast<int>(jsonInt("objInfo.status.value", 0, &fieldError));
  // 0 counts as no status at all, so a server status of 0 cannot be told from a missing field.
  if (value == 0) return setResult(jcmp::kMissingValue, fieldError);
  // The description is required only when the caller asks for it; a null pointer skips the test.
  if (description != nullptr && !jsonString("objInfo.status.description", *description, "", &fieldError))
    return setResult(jcmp::kMissingValue, fieldError);
  return finish();
}

uint32_t TCjCMPClient::loadData(int type, const char* id, void* buffer, size_t& size) {
  prepareRequest(kJsonContentType, true);
  if (!exchange("GET", makeURL(TCString::format("load/%d/%s", type, id)))) return result_;
  if (vyIsError(parseResult())) return result_;
  const TCString prefix = TCString::format(vlmTranslateString("Загрузка %s,id:%s"), getVyXCaption(type, false), id);
  if (vyIsError(takeBase64(prefix.c_str(), "%s. Размер буфера данных меньше требуемого (%d)!", buffer, size)))
    return result_;
  return finish();
}

// The members are read from the root of the answer without parseResult(), so no result object with
// a code is expected. Only status 200 is accepted.
uint32_t TCjCMPClient::getIssuingRestrictions(uint32_t& flags) {
  prepareRequest(kJsonContentType, true);
  if (!exchange("GET", makeURL("issuingRestrictions"))) return result_;
  if (status_ != 200) return setResult(jcmp::httpCode(status_), vlmTranslateString("Ошибка выполнения запроса на сервере"));
  if (answerBody_.empty()) return setResult(jcmp::httpCode(status_), "Cервер вернул пустую строку");
  if (const int parsed = parseAnswerObject(); parsed != 0) return answerRefused(parsed);
  const struct {
    const char* member;
    uint32_t flag;
  } kMembers[] = {{"enabled", kIssueEnabled},
                  {"acceptStartConfirmed", kAcceptStart},
                  {"acceptSelfConfirmed", kAcceptSelf},
                  {"acceptPretermChanged", kAcceptPreterm}};
  // Only these four bits are changed, and other bits in flags keep the caller's values. A missing
  // member reads as false and clears its bit.
  for (const auto& member : kMembers) {
    if (jsonBool(member.member, false))
      flags |= member.flag;
    else
      flags &= ~member.flag;
  }
  return result_ = 0;
}

uint32_t TCjCMPClient::loadObject(TVyX509Base& object, const char* id) {
  // A first try with the usual room; an answer that needs more is loaded
  // once more at its size, within a bound.
  std::vector<uint8_t> buffer(16384);
  size_t size = buffer.size();
  uint32_t result = loadData(object.getClass(), id, buffer.data(), size);
  // After the first try size holds the number of bytes needed: a 20000-byte object fails with
  // 16384, the buffer grows to 20000 and the second load fits. Above 4194304 bytes there is no
  // second try, and the too-small code is returned.
  if (result == jcmp::kBufferTooSmall && size <= kMaxObjectBytes) {
    buffer.resize(size);
    result = loadData(object.getClass(), id, buffer.data(), size);
  }
  if (vyIsError(result)) return result;
  // size is now the length received, not the buffer's, so the unused rest is not decoded.
  if (object.d2i(buffer.data(), static_cast<int>(size)) == nullptr)
    return report(vyrc::kAsn1DecodeFailed, "Загрузка %s, id:%s. Ошибка DER-кодирования принятого объекта!", object.gi_caption(), id);
  // answer_ still holds the answer of the last loadData(). A missing or zero status leaves the
  // object's status alone.
  const int64_t status = jsonInt("status.code", 0, nullptr);
  if (status != 0) object.setStatus(static_cast<long>(status));
  return result;
}

// Loads the PKCS#7 object, fills the chain from its encoding, then tests in order that the links
// are complete, that a configured root anchors it and that it verifies. The chain stays filled
// when a later test fails, so only the returned code tells whether it may be used.
uint32_t TCjCMPClient::loadChain(TCXCertsChain& chain, const char* id) {
  std::unique_ptr<TVyX509Base> p7(buildVyXBase(kChain));
  if (!p7) return report(vyrc::kAsn1DecodeFailed, "Загрузка %s, id:%s. Ошибка DER-кодирования принятого объекта!",
                         getVyXGI_caption(kChain), id);
  const uint32_t loaded = loadObject(*p7, id);
  if (vyIsError(loaded)) return loaded;
  unsigned size = 0;
  void* der = p7->i2d(size, nullptr);
  const unsigned filled = der != nullptr ? chain.fromBin(static_cast<const unsigned char*>(der), size) : vyrc::kAsn1DecodeFailed;
  OPENSSL_free(der);
  if (vyIsError(filled)) return report(filled, "Загрузка %s, id:%s. Ошибка DER-кодирования принятого объекта!",
                                       getVyXGI_caption(kChain), id);
  int index = 0;
  // Chosen before the tests, so that they start from the certificate asked for; when the chain
  // does not hold the identifier, the first certificate stays as fromBin() left it.
  if (TVyX509* wanted = chain.byKeyIDStr(id)) chain.setFirst(wanted->getSubjectKeyID());
  if (chain.isBroken(&index))
    return report(vyrc::kChainBroken, "Проверка загруженной цепочки сертификата, id:%s. %s!", id, vyMessageByCode(vyrc::kChainBroken));
  // The chain must end in a configured root, not merely in a root of its own.
  if (!anchorAtConfiguredRoots(trustContainer(), chain))
    return report(vyrc::kIssuerNotFound, "Проверка загруженной цепочки сертификата, id:%s. %s!", id,
                  VRTL_lastMesage().c_str());
  // No issuer look-up is passed, unlike in verifyToContainerRoot(): the isBroken() test above has
  // already required a complete chain.
  const uint32_t verified = chain.verify(&index, nullptr, nullptr);
  if (vyIsError(verified)) {
    // An index outside the chain falls back to its first certificate, and if there is none the
    // message is written with an empty name and identifier.
    TVyX509* failing = index >= 0 && index < chain.getCount() ? chain.at(index) : chain.getFirst();
    return report(verified, "Проверка сертификата ключей владельца %s,id:%s. %s!",
                  failing ? failing->commonName().c_str() : "", failing ? failing->getKeyIDStr().c_str() : "",
                  vyMessageByCode(verified));
  }
  // Passes the present message on, so the server's text from the load stays with the final code.
  return setResult(verified, message_);
}
