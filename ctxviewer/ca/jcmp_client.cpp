// The exchange machinery of the CA client: request preparation, the HTTP
// call with its failure mapping, the result store with its log line, the
// common result of JSON answers and the JSON value helpers.
#include <curl/curl.h>

#include <cerrno>
#include <cstdarg>

#include "ctxviewer/ca/VyX509jCMPClient.h"
#include "ctxviewer/ca/jcmp_texts.h"
#include "ctxviewer/framework/foreign_texts.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

// Carries an exchange with the CA from the cleared state of prepareRequest() through exchange() to
// a code and message in result_ and message_. An operation calls prepareRequest() first, fills
// requestBody_, then calls exchange(); JSON operations go on with parseResult(), the field readers
// and finish(). The parsed answer stays in answer_ until the next prepareRequest() or parse, and
// the json helpers read from it. The members are shared by consecutive calls, so one client holds
// the state of one exchange at a time.
struct PathDescription {
  const char* key;
  const char* description;
};
constexpr PathDescription kDescriptions[] = {
    {"register", "Зарегистрировать запрос"},
    {"issue", "Издать сертификат"},
    {"status", "Получить статус"},
    {"load", "Получить объект"},
};

// A two-line message reads as two sentences on one line.
TCString cleanMessage(TCString text) {
  // Only the last carriage return and the character after it are replaced: "a\r\nb" becomes "a.
  // b". A carriage return at the very end has no character after it, and the text stays as it is.
  const int cr = text.lastCharPos('\r');
  if (cr >= 0 && cr + 1 < text.length()) {
    text.at(cr) = '.';
    text.at(cr + 1) = ' ';
  }
  return text;
}

// The socket error number of a transport failure, 0 when it has none.
uint32_t socketNumberOf(const THttpOutcome& outcome) {
  switch (outcome.curlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return jcmp::kSocketNoHost;
    case CURLE_OPERATION_TIMEDOUT:
      return jcmp::kSocketTimeout;
    case CURLE_COULDNT_CONNECT:
      // libcurl gives one code for a failed connection, so the system's error number separates a
      // refusal from a timeout; other causes give 0 and end as a general transport error.
      if (outcome.osErrno == ECONNREFUSED) return jcmp::kSocketRefused;
      if (outcome.osErrno == ETIMEDOUT) return jcmp::kSocketTimeout;
      return 0;
    case CURLE_GOT_NOTHING:
      return jcmp::kSocketReset;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return outcome.osErrno == ECONNRESET || outcome.osErrno == EPIPE ? jcmp::kSocketReset : 0;
    default:
      return 0;
  }
}

}  // namespace

TCjCMPClient::TCjCMPClient(const char* baseURL) : baseURL_(baseURL) {
  jcmp::registerTexts();
  http_.connectTimeout = kDefaultStallSeconds;
  http_.stallTimeout = kDefaultStallSeconds;
}

TCjCMPClient::~TCjCMPClient() = default;

void TCjCMPClient::setBaseURL(const char* address) {
  baseURL_ = address;
  if (!baseURL_.isEmpty() && !baseURL_.endsWith("/")) baseURL_ += "/";
}

void TCjCMPClient::setTimeouts(long connectSeconds, long stallSeconds) {
  http_.connectTimeout = connectSeconds;
  http_.stallTimeout = stallSeconds;
}

TCString TCjCMPClient::errorText(uint32_t code) { return jcmp::errorText(code); }

// Must run before requestBody_ is filled, since it empties it. It leaves result_ as it was, and a
// null or empty contentType keeps the one of the previous request.
void TCjCMPClient::prepareRequest(const char* contentType, bool clearMessage) {
  requestBody_.clear();
  answerBody_.clear();
  answer_.reset();
  outcome_ = THttpOutcome();
  status_ = 0;
  if (contentType != nullptr && *contentType != '\0') contentType_ = contentType;
  if (clearMessage) message_.clear();
}

// Joins by plain concatenation and so relies on the base address ending in a slash, which
// setBaseURL() adds. The path is remembered for the log texts and the dump.
TCString TCjCMPClient::makeURL(const TCString& relativePath) {
  relativePath_ = relativePath;
  return baseURL_ + relativePath;
}

TCString TCjCMPClient::requestDescription() const {
  // Matches by prefix, so "status/5/ab" is found by the row "status"; a path without a row, such
  // as "issuingRestrictions", is shown as it is.
  for (const PathDescription& row : kDescriptions)
    if (relativePath_.startsWith(row.key)) return vlmTranslateString(row.description);
  return relativePath_;
}

// On false the code and message are already set and logged, and the caller just returns result_.
// On true the callers still have to judge status_.
bool TCjCMPClient::exchange(const char* method, const TCString& url) {
  method_ = method;
  url_ = url;
  THttpRequest request;
  request.method = method;
  request.url = url.str();
  request.contentType = contentType_;
  request.body = requestBody_;
  bool oversize = false;
  outcome_ = transport_.perform(request, http_, [this, &oversize](const char* data, size_t size) {
    // Tested before the append, so answerBody_ never grows past the limit; the flag lets the code
    // below tell this refusal from a network failure.
    if (answerBody_.size() + size > kMaxAnswerBytes) {
      oversize = true;
      return false;
    }
    answerBody_.append(data, size);
    return true;
  });
  status_ = outcome_.status;
  // Comes before the body is cleared, so the dump also shows what arrived of a failed answer.
  if (options_ & kDumpExchanges) dumpExchange();
  if (outcome_.ok()) return true;
  // Callers test answerBody_.empty() before decoding, so a partial body must not remain.
  answerBody_.clear();
  if (oversize) {
    setResult(jcmp::kTransportError,
              TCString::format(vlmTranslateString("Ответ сервера длиннее %zu байт"), kMaxAnswerBytes));
    return false;
  }
  const uint32_t socket = socketNumberOf(outcome_);
  // libcurl's English text follows a sentence in the program's language.
  const TCString text = cleanMessage(outcome_.errorText);
  setResult(socket != 0 ? jcmp::httpCode(socket) : jcmp::kTransportError,
            withLeadSentence(leadSentenceOfTransfer(outcome_.curlCode, outcome_.osErrno), text.c_str()));
  return false;
}

// A given message wins; without one an earlier message_ is kept, and only an error with neither
// gets the text of its code. Errors are logged each time, successes only under kLogSuccess.
uint32_t TCjCMPClient::setResult(uint32_t code, const TCString& message) {
  result_ = code;
  if (!message.isEmpty())
    message_ = message;
  else if (message_.isEmpty() && vyIsError(code))
    // Facility 0x0C0 belongs to the token storage in the registry: the client's codes have their own texts.
    message_ = vyFacilityOf(code) == VY_FACILITY_PKCS11 ? errorText(code) : TCString(vyMessageByCode(code));
  if (vyIsError(code)) {
    VY_HLogFmtText(code, vlmTranslateString("Ошибка выполнения запроса '%s': %s"), requestDescription().c_str(),
                   message_.c_str());
  } else if (options_ & kLogSuccess) {
    const TCString request = TCString::format("%s %s", method_.c_str(), relativePath_.c_str());
    VY_HLogFmtText(code, vlmTranslateString("Результат выполнения запроса '%s': %s"), request.c_str(),
                   message_.c_str());
  }
  return code;
}

// Unlike setResult(), stores the text even when it is empty and logs it whatever the code.
uint32_t TCjCMPClient::tell(uint32_t code, const TCString& text) {
  result_ = code;
  message_ = text;
  VY_HLogText(code, text.c_str());
  return code;
}

uint32_t TCjCMPClient::report(uint32_t code, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  TCString text;
  text.vprintf(vlmTranslateString(format), ap);
  va_end(ap);
  // setResult() logs errors itself, so only a success is logged here.
  if (!vyIsError(code)) VY_HLogText(code, text.c_str());
  return setResult(code, text);
}

// Gives 0 or a negative parser code. answer_ is set only on success, so the json helpers never
// read a rejected answer; an array or an empty object is rejected too.
int TCjCMPClient::parseAnswerObject() {
  answer_.reset();
  auto parser = std::make_unique<TCJSParser>();
  const int parsed = parser->parse(answerBody_.c_str(), static_cast<unsigned>(answerBody_.size()));
  if (parsed < 0) return parsed;
  const TCJSNode& root = parser->root();
  if (root.type() != jsnObject || root.count() == 0) return TCJSNParser::kInvalid;
  answer_ = std::move(parser);
  return 0;
}

uint32_t TCjCMPClient::answerRefused(int parsed) {
  // A body of short values costs the parser far more than its size.
  if (parsed == TCJSNParser::kTooLarge)
    return setResult(jcmp::kParseError, vlmTranslateString("В отклике сервера слишком много значений для его размера"));
  return setResult(jcmp::kParseError, vlmTranslateString("Ошибка разбора JSON-объекта в отклике сервера"));
}

uint32_t TCjCMPClient::parseResult() {
  const uint32_t http = jcmp::httpCode(status_);
  if (answerBody_.empty()) return setResult(http, vlmTranslateString("Cервер вернул пустую строку"));
  const int parsed = parseAnswerObject();
  // A body that is not JSON, such as a proxy's HTML error page, is reported by its HTTP status;
  // only with status 200 is it a parse error.
  if (parsed != 0) return status_ == 200 ? answerRefused(parsed) : setResult(http, errorText(http));
  const TCJSNode* result = answer_->root().byPath("result");
  if (result == nullptr || result->type() != jsnObject)
    return setResult(jcmp::kParseError, vlmTranslateString("В отклике отсутсвует результат операции"));
  const TCJSNode* codeNode = result->byPath("code");
  if (codeNode == nullptr)
    return setResult(jcmp::kParseError, vlmTranslateString("В отклике отсутсвует код операции"));
  // The code may come as unsigned or signed decimal text or as "0x" hexadecimal text.
  TCString codeText = codeNode->value();
  codeText.trim();
  long long value = 0;
  uint64_t hex = 0;
  bool converted = false;
  if (codeText.startsWith("0x", true)) {
    converted = codeText.asUInt64(hex, 16) && hex <= 0xFFFFFFFFull;
    value = static_cast<long long>(hex);
  } else {
    // The range covers both signed and unsigned 32-bit notation: "-1061158096", "3233809200" and
    // "0xC0C00330" all end as the code 0xC0C00330.
    converted = codeText.asInt64(value, 10) && value >= -0x80000000ll && value <= 0xFFFFFFFFll;
  }
  if (!converted)
    return setResult(jcmp::kParseError, vlmTranslateString("Ошибка преобразования кода операции в отклике сервера"));
  const uint32_t code = static_cast<uint32_t>(value);
  const TCJSNode* messageNode = result->byPath("message");
  // A missing message does not make the operation fail; the server's code stands.
  if (messageNode == nullptr) return setResult(code, vlmTranslateString("В отклике отсутствует текст сообщения"));
  return setResult(code, messageNode->value());
}

// The server's own error code takes precedence. A success code that came with status 400 or above
// is replaced by the HTTP code.
uint32_t TCjCMPClient::finish() {
  if (!vyIsError(result_) && status_ > 399) result_ = jcmp::httpCode(status_);
  return result_;
}

const TCJSNode* TCjCMPClient::jsonFind(const char* path, TCString* errorText) const {
  const TCJSNode* node = nullptr;
  if (answer_) {
    TCString slashed(path);
    // byPath() is given slashes, while callers write dots: "x509object.type" is looked up as
    // "x509object/type".
    slashed.substChar('.', '/');
    node = answer_->root().byPath(slashed.c_str());
  }
  if (node == nullptr && errorText != nullptr)
    errorText->printf(vlmTranslateString("Ошибка получения значения поля '%s'!"), path);
  return node;
}

bool TCjCMPClient::jsonString(const char* path, TCString& out, const char* def, TCString* errorText) const {
  const TCJSNode* node = jsonFind(path, errorText);
  if (node == nullptr) {
    out = def;
    return false;
  }
  TCString value = node->value();
  // A null value in any letter case becomes an empty string, yet the field counts as present and
  // the result is true.
  if (TCString(value).lower().equals("null")) value.clear();
  out = value;
  return true;
}

bool TCjCMPClient::jsonBool(const char* path, bool def) const {
  const TCJSNode* node = jsonFind(path, nullptr);
  if (node == nullptr) return def;
  // A present value other than "true" gives false, not def.
  return TCString(node->value()).lower().equals("true");
}

int64_t TCjCMPClient::jsonInt(const char* path, int64_t def, TCString* errorText) const {
  const TCJSNode* node = jsonFind(path, errorText);
  if (node == nullptr) return def;
  long long value = 0;
  // Text that is no number gives def as well, but errorText is filled only when the field is
  // missing.
  return TCString(node->value()).asInt64(value, 10, def) ? value : def;
}
