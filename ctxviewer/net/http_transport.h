// One HTTP exchange over libcurl, shared by the CA client and the file
// downloader. TLS peer and host verification are always on; the trusted
// roots are the system store plus an optional PEM file. Limits: a connect
// time-out, and a stall time-out that ends a transfer when no byte moved for
// that long (never a limit on the whole transfer). The request sends the
// given Content-Type (GETs too) and never "Expect: 100-continue"; the answer
// body is read on every status. Cancelled long work (work_cancel.h) ends the
// transfer at once, or sends nothing when it comes before the transfer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct THttpCredentials {
  std::string user;
  std::string password;
  unsigned long scheme = 0;  // CURLAUTH_* bit; 0 = none chosen
  ~THttpCredentials();       // wipes the password
  void wipe();
};

struct THttpOptions {
  std::string trustFile;      // extra trusted roots (PEM), "" for none
  long connectTimeout = 0;    // seconds, 0 = libcurl's default
  long stallTimeout = 0;      // seconds without progress, 0 = none
  std::string proxy;          // "host:port" or a URL, "" = the environment's (http_proxy, ...)
  const THttpCredentials* proxyCredentials = nullptr;
  const THttpCredentials* serverCredentials = nullptr;
};

struct THttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::string contentType;     // "" sends none
  std::string body;            // POST body
};

// What a transfer ended with: libcurl's code (0 = an answer arrived), the
// system's error number of a failed socket call, libcurl's text of the failure.
struct THttpOutcome {
  int curlCode = 0;
  int osErrno = 0;
  long status = 0;
  std::string errorText;
  std::vector<std::string> headers;  // raw answer header lines of the last answer
  std::string statusLine;            // "HTTP/1.1 200 OK"
  int64_t contentLength = -1;        // announced length, -1 when none
  int64_t received = 0;              // body bytes handed to the sink
  long tlsVerifyResult = 0;          // the crypto library's X509_V_* reason of the peer check
  bool cancelled = false;            // the work of the thread was cancelled (workCancelRequested)
  bool ok() const { return curlCode == 0; }
  // The values of every answer header of that name (case-insensitive).
  std::vector<std::string> headerValues(const char* name) const;
};

// Receives the answer body piece by piece; false aborts the transfer.
using THttpSink = std::function<bool(const char* data, size_t size)>;

class TCHttpTransport {
 public:
  // Makes libcurl's global state once per process.
  static bool globalInit();
  THttpOutcome perform(const THttpRequest& request, const THttpOptions& options, const THttpSink& sink);
  // The raw request header lines of the last exchange (for exchange dumps).
  const std::vector<std::string>& sentHeaders() const { return sentHeaders_; }

 private:
  std::vector<std::string> sentHeaders_;
};

// libcurl's result codes that a transfer ends with, as the tests name them.
bool httpIsTimeout(const THttpOutcome& outcome);
bool httpIsTlsFailure(const THttpOutcome& outcome);
