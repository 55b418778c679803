// The CA service's JSON answers, without a network: the answer body is put
// where an exchange leaves it and read the way the operations read it (the
// result object and its code, the issued or loaded object's type and
// Base64 bytes, the status, the issuing restrictions). The first byte picks
// the HTTP status that came with the body. The answers have no writer:
// only crashes and reads past the body are sought.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "ctxviewer/ca/VyX509jCMPClient.h"
#include "ctxviewer/ca/jcmp_texts.h"
#include "rtl/messages.h"

namespace {

constexpr long kStatuses[] = {200, 201, 400, 404, 500};

class AnswerReader : public TCjCMPClient {
 public:
  // The result is kept, not logged: a log line per input would make the
  // run a test of the log.
  uint32_t setResult(uint32_t code, const TCString& message) override {
    result_ = code;
    message_ = message;
    return code;
  }
  void read(long status, std::string body) {
    status_ = status;
    answerBody_ = std::move(body);
    TCString text;
    TCString fieldError;
    std::vector<uint8_t> buffer(64);
    if (!vyIsError(parseResult())) {
      (void)jsonInt("x509object.type", 0, &fieldError);
      size_t size = buffer.size();
      if (takeBase64("issue", "%s %d", buffer.data(), size) == jcmp::kBufferTooSmall && size <= kMaxAnswerBytes) {
        buffer.resize(size);
        (void)takeBase64("load", "%s %d", buffer.data(), size);
      }
      (void)jsonInt("objInfo.status.value", 0, &fieldError);
      (void)jsonString("objInfo.status.description", text, "", &fieldError);
      (void)jsonInt("status.code", 0, nullptr);
      (void)finish();
    }
    if (parseAnswerObject())
      for (const char* member : {"enabled", "acceptStartConfirmed", "acceptSelfConfirmed", "acceptPretermChanged"})
        (void)jsonBool(member, false);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  AnswerReader reader;
  reader.read(kStatuses[data[0] % std::size(kStatuses)], std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
