// Downloads one file over HTTP or HTTPS into a folder (the update files).
// One time-out limits connecting and each stall of the transfer. A named
// proxy and the server may ask for credentials; Basic credentials are sent
// only over HTTPS. The file lands under a temporary name and takes its name
// only when it arrived whole (the announced length, when there is one) and
// within the size limit; a failure leaves no file. Every failure is logged
// with the WinHTTP error's number and name.
#pragma once

#include <cstdint>
#include <string>

#include "ctxviewer/net/http_transport.h"
#include "rtl/TCString.h"

class TCWinHTTP {
 public:
  // Runtime codes of the file failures (logged negated).
  enum : int { kWriteFailed = 238, kLengthMismatch = 239, kNoFileName = 250 };
  static constexpr int64_t kDefaultMaxBytes = int64_t{512} << 20;

  TCWinHTTP();
  ~TCWinHTTP();
  TCWinHTTP(const TCWinHTTP&) = delete;
  TCWinHTTP& operator=(const TCWinHTTP&) = delete;

  void setTimeout(int seconds) { timeout_ = seconds; }
  void setProxy(const char* address) { proxy_ = address ? address : ""; }
  void setProxyCredentials(const char* user, const char* password);
  void setServerCredentials(const char* user, const char* password);
  void setTrustFile(const char* pemFile) { trustFile_ = pemFile ? pemFile : ""; }
  void setMaxBytes(int64_t bytes) { maxBytes_ = bytes; }

  bool download(const char* url, const char* folder);
  int lastError() const { return lastError_; }
  long status() const { return status_; }
  void close(bool withSession);

 private:
  // Logs error e of a function (0 does nothing): the code becomes -e.
  void logError(int error, const char* function, const std::string& systemText);
  // Chooses the scheme of a challenge for a record; false when none can be used.
  bool chooseScheme(const THttpOutcome& outcome, bool proxy, const std::string& url);
  // The exchange with its authentication rounds; the body in `body`.
  bool fetch(const std::string& url, std::string& body, THttpOutcome& outcome);

  std::string proxy_;
  THttpCredentials proxyCredentials_;
  THttpCredentials serverCredentials_;
  std::string trustFile_;
  int64_t maxBytes_ = kDefaultMaxBytes;
  int lastError_ = 0;
  long status_ = 0;
  int timeout_ = 0;
};
