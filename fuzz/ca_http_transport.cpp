// The CA transport over a real loopback connection: the input (after its
// first byte) is the server's whole answer, status line, headers and body
// as sent. The first byte picks the request method and the body size cap
// of the sink, which refuses a body beyond it as the CA client's does.
// The sink never holds more than the cap, the transport counts what it
// handed over, a refused body fails the transfer, and every header line is
// kept without its line end.
#include <cstdint>
#include <iterator>
#include <string>

#include "ctxviewer/net/http_transport.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/loopback_http_server.h"

namespace {

constexpr size_t kCaps[] = {0, 1, 16, 200, 4096, 1 << 16};

bool endsLine(char c) { return c == '\r' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cap = kCaps[data[0] % std::size(kCaps)];
  vyfuzz::LoopbackHttpServer& server = vyfuzz::LoopbackHttpServer::instance();
  server.setAnswer(data + 1, size - 1);
  THttpRequest request;
  request.url = server.url();
  if (data[0] & 0x80) {
    request.method = "POST";
    request.contentType = "application/json";
    request.body = "{\"request\": 1}";
  }
  THttpOptions options;
  options.connectTimeout = 5;
  options.stallTimeout = 5;
  std::string body;
  bool refused = false;
  TCHttpTransport transport;
  const THttpOutcome outcome = transport.perform(request, options, [&](const char* bytes, size_t length) {
    if (body.size() + length > cap) {
      refused = true;
      return false;
    }
    body.append(bytes, length);
    return true;
  });
  VY_FUZZ_CHECK(body.size() <= cap);
  VY_FUZZ_CHECK(outcome.received == static_cast<int64_t>(body.size()));
  if (refused) VY_FUZZ_CHECK(!outcome.ok());
  VY_FUZZ_CHECK(outcome.statusLine.empty() || !endsLine(outcome.statusLine.back()));
  for (const std::string& line : outcome.headers) VY_FUZZ_CHECK(line.empty() || !endsLine(line.back()));
  for (const char* name : {"Content-Type", "Content-Length", "Location", ""}) (void)outcome.headerValues(name);
  return 0;
}
