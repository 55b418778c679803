// The program's client of the CA's web service: five JSON operations
// (register, issue, status, load, issuing restrictions) and the binary CMP
// envelope, each one synchronous HTTP exchange. Every operation ends in
// setResult, which keeps the result code and message and logs failures.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/json/json_parser.h"
#include "ctxviewer/net/http_transport.h"
#include "ctxviewer/net/stall_setting.h"
#include "rtl/TCString.h"

class TVyX509Base;
class TVyX509List;
class TVyX509Csp;
class TCXCertsChain;
class TCStringList;

// Certificate-issuing parameters of `issueCertificate`.
struct TCjCMPIssuePars {
  uint32_t flags = 0;        // TCjCMPClient::kJson* bits
  time_t notBefore = 0;      // 0 = none
  int64_t notAfterOrDays = 0;  // 0 = none
};

class TCjCMPClient {
 public:
  // Object class types that bodies and paths carry.
  enum : int { kCertificate = 2, kPkcs10 = 3, kSignedRequest = 8, kRevocation = 9, kChain = 20 };
  // Issuing restriction flags.
  enum : uint32_t { kAcceptStart = 16, kAcceptSelf = 32, kAcceptPreterm = 64, kIssueEnabled = 128 };
  // Option flags.
  enum : uint32_t { kLogSuccess = 1, kDumpExchanges = 2 };
  // Bits of the JSON "options" member: the options of registerRequest and
  // the flags of the issuing parameters.
  enum : uint32_t {
    kJsonFullChain = 1,        // "fullChain" (issue)
    kJsonServiceCerts = 2,     // "includeServiceCerts" (issue)
    kJsonIgnoreSimilar = 4,    // "ignoreSimilar" (register, issue)
    kJsonSendImmediately = 8,  // "sendImmediately" (register)
    kJsonLifeInDays = 0x100,   // notAfterOrDays is "lifeDays", not "notAfter" (issue)
  };
  // Connect and stall limits of CA exchanges unless set otherwise: a silent CA ends the exchange.
  static constexpr long kDefaultStallSeconds = kTransferStallSeconds;
  // Largest answer body that is accepted.
  static constexpr size_t kMaxAnswerBytes = 16u << 20;

  explicit TCjCMPClient(const char* baseURL = "");
  virtual ~TCjCMPClient();
  TCjCMPClient(const TCjCMPClient&) = delete;
  TCjCMPClient& operator=(const TCjCMPClient&) = delete;

  virtual uint32_t setResult(uint32_t code, const TCString& message);
  virtual uint32_t getIssuingRestrictions(uint32_t& flags);

  void setBaseURL(const char* address);
  const TCString& baseURL() const { return baseURL_; }
  void setOptions(uint32_t options) { options_ = options; }
  uint32_t options() const { return options_; }
  // Transport settings: extra trusted roots (PEM file), connect and stall limits in seconds.
  void setTrustFile(const char* pemFile) { http_.trustFile = pemFile ? pemFile : ""; }
  void setTimeouts(long connectSeconds, long stallSeconds);
  // Folder of the exchange dumps ("" = the current folder).
  void setDumpFolder(const char* folder) { dumpFolder_ = folder ? folder : ""; }

  uint32_t lastResult() const { return result_; }
  const TCString& lastMessage() const { return message_; }
  long httpStatus() const { return status_; }
  const TCJSNode* lastAnswer() const { return answer_ ? &answer_->root() : nullptr; }

  // JSON operations; each returns the last result code.
  uint32_t registerRequest(const void* data, size_t size, int type, uint32_t options);
  uint32_t registerObject(TVyX509Base& object, uint32_t options);
  uint32_t issueCertificate(int type, const void* data, size_t size, int& outType, void* outBuffer,
                            size_t& outSize, const TCjCMPIssuePars* parameters);
  // The same with the whole issued object in `out`, whatever its size: the
  // CA is asked once, as issuing changes its state.
  uint32_t issueCertificate(int type, const void* data, size_t size, int& outType, std::vector<uint8_t>& out,
                            const TCjCMPIssuePars* parameters);
  uint32_t getStatus(int type, const char* id, int& value, TCString* description);
  uint32_t loadData(int type, const char* id, void* buffer, size_t& size);
  uint32_t loadObject(TVyX509Base& object, const char* id);
  // Loads the chain of the object and verifies it to a configured CA root
  // (ca_trust_roots.h); with none configured it says so and trusts nothing.
  uint32_t loadChain(TCXCertsChain& chain, const char* id);

  // CMP envelope operations.
  uint32_t postEnvelope(const char* address, const std::string& request, const char* contentType);
  uint32_t sendObjectEnvelope(const void* der, size_t length, int type, const void* keyID, size_t keyIDLength);
  uint32_t findCertificates(TVyX509List& list, const std::vector<std::string>& keyIDs, bool option2);
  uint32_t findCertificatesByIDs(const TCStringList& ids, TVyX509List& list);

  // Texts of the result codes, translated.
  static TCString errorText(uint32_t code);

 protected:
  void prepareRequest(const char* contentType, bool clearMessage);
  TCString makeURL(const TCString& relativePath);
  // Sends the prepared request; false after a transport failure (already set as the result).
  bool exchange(const char* method, const TCString& url);
  uint32_t report(uint32_t code, const char* format, ...) RTL_PRINTF(3, 4);
  // The result with a text that says in full what happened and what to do:
  // logged as it is, without the failed request's lead.
  uint32_t tell(uint32_t code, const TCString& text);
  uint32_t parseResult();
  // Parses the answer body: 0 for a JSON object with at least one member
  // (kept as the last answer), else the parser's refusal or kInvalid.
  int parseAnswerObject();
  // The result of an answer that parseAnswerObject refused.
  uint32_t answerRefused(int parsed);

  const TCJSNode* jsonFind(const char* path, TCString* errorText) const;
  bool jsonString(const char* path, TCString& out, const char* def, TCString* errorText) const;
  bool jsonBool(const char* path, bool def) const;
  int64_t jsonInt(const char* path, int64_t def, TCString* errorText) const;
  // Decodes the answer's Base64 object member: the shared tail of issue and load.
  uint32_t takeBase64(const char* prefix, std::vector<uint8_t>& bytes);
  // The same into the caller's buffer; a buffer too small answers its needed size.
  uint32_t takeBase64(const char* prefix, const char* sizeFormat, void* buffer, size_t& size)
      __attribute__((format(printf, 3, 0)));
  // The container whose root CA certificates count among the trust anchors
  // of loaded chains, besides the configured roots; none here.
  virtual TVyX509Csp* trustContainer() const { return nullptr; }
  // Posts the issue request and reads the answer's object type.
  uint32_t postIssue(int type, const void* data, size_t size, int& outType, const TCjCMPIssuePars* parameters);
  // At the end of a successful operation: an HTTP error status overrides a success code.
  uint32_t finish();
  void dumpExchange();
  TCString requestDescription() const;

  TCString baseURL_;
  TCString url_;
  TCString relativePath_;
  std::string method_;
  std::string contentType_;
  std::string requestBody_;
  std::string answerBody_;
  std::unique_ptr<TCJSParser> answer_;
  uint32_t options_ = 0;
  TCString message_;
  uint32_t result_ = 0;
  long status_ = 0;
  THttpOptions http_;
  TCHttpTransport transport_;
  THttpOutcome outcome_;
  std::string dumpFolder_;
};
