/*
 * Runs one HTTP or HTTPS request on a fresh libcurl handle and gathers its answer or failure into
 * a single outcome. perform() checks the extra roots, sets the options and blocks in
 * curl_easy_perform. Meanwhile the callbacks share one Transfer record on its stack, through which
 * they fill the outcome, feed the sink and note why they stopped. Afterwards a noted cancel or
 * stall takes precedence over libcurl's own error text.
 */
#include "ctxviewer/net/http_transport.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <strings.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "ctxviewer/framework/work_cancel.h"
#include "rtl/TCString.h"
#include "rtl/files.h"
#include "rtl/translate.h"

// Declaring a destructor removes the implicit move, so even std::move copies the password; each
// copy wipes its own buffer.
THttpCredentials::~THttpCredentials() { wipe(); }

void THttpCredentials::wipe() {
  // Must come before clear(), which sets the size to 0 and leaves the bytes in memory. A plain
  // memset could be optimised away here.
  if (!password.empty()) OPENSSL_cleanse(password.data(), password.size());
  password.clear();
}

std::vector<std::string> THttpOutcome::headerValues(const char* name) const {
  std::vector<std::string> values;
  const size_t length = strlen(name);
  for (const std::string& line : headers) {
    // The size test guards line[length], and the colon keeps "Content" from matching
    // "Content-Type". For "Content-Length: 512" the colon is at index 14, the value starts at 16
    // and "512" is returned.
    if (line.size() > length && line[length] == ':' && strncasecmp(line.c_str(), name, length) == 0) {
      size_t start = length + 1;
      while (start < line.size() && line[start] == ' ') ++start;
      size_t end = line.size();
      while (end > start && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ')) --end;
      // A header without a value adds an empty string, and repeated headers keep their order.
      values.push_back(line.substr(start, end - start));
    }
  }
  return values;
}

bool TCHttpTransport::globalInit() {
  static std::once_flag once;
  static bool ok = false;
  // The result is remembered: after a failed initialisation later calls return false without
  // trying again.
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

// True for a stall as well, because perform() rewrites the code of a stalled transfer.
bool httpIsTimeout(const THttpOutcome& outcome) { return outcome.curlCode == CURLE_OPERATION_TIMEDOUT; }

bool httpIsTlsFailure(const THttpOutcome& outcome) {
  switch (outcome.curlCode) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    // Also the code perform() gives a bad trust file, before a connection is made.
    case CURLE_SSL_CACERT_BADFILE:
      return true;
    default:
      return false;
  }
}

namespace {

// Borrows its pointers from perform()'s arguments and locals, so it is valid only during that
// call.
struct Transfer {
  const THttpSink* sink;
  THttpOutcome* outcome;
  const std::string* trustFile;
  // The stall watch: when bytes last moved, and how many had moved then.
  std::chrono::steady_clock::duration stallLimit{};
  std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
  // Compared for inequality, so a total that falls back also counts as movement.
  curl_off_t moved = 0;
  bool stalled = false;
  bool cancelled = false;
};

// Ends a transfer in which no byte moved for the stall limit, and one whose
// work was cancelled (libcurl calls in at least once a second, also while
// it connects or waits for the answer).
int onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* transfer = static_cast<Transfer*>(context);
  if (workCancelRequested()) {
    // The nonzero return makes libcurl report CURLE_ABORTED_BY_CALLBACK for a cancel and a stall
    // alike; the flags tell them apart.
    transfer->cancelled = true;
    return 1;
  }
  if (transfer->stallLimit == std::chrono::steady_clock::duration::zero()) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (downloaded + uploaded != transfer->moved) {
    transfer->moved = downloaded + uploaded;
    transfer->lastMove = now;
    return 0;
  }
  // With a limit of 60 s and the last movement seen at 10 s, a call at 69 s lets the transfer go
  // on and one at 70 s ends it.
  if (now - transfer->lastMove < transfer->stallLimit) return 0;
  transfer->stalled = true;
  return 1;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const size_t length = size * count;
  // Returning fewer bytes than were offered makes libcurl fail with a write error. The refused
  // piece is not counted in received.
  if (!(*transfer->sink)(data, length)) return 0;
  transfer->outcome->received += static_cast<int64_t>(length);
  return length;
}

size_t onHeader(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const size_t length = size * count;
  std::string line(data, length);
  // A new status line starts the headers of a further answer (a 401 or 407 round, a redirect).
  if (line.rfind("HTTP/", 0) == 0) {
    // Without this, headerValues() would mix the challenges of an earlier round with the final
    // answer's headers.
    transfer->outcome->headers.clear();
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    transfer->outcome->statusLine = line;
  } else if (line != "\r\n" && line != "\n") {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    transfer->outcome->headers.push_back(line);
  }
  return length;
}

// Adds the roots of the settings' PEM file to the store that libcurl filled
// from the system store.
CURLcode onSslContext(CURL*, void* sslContext, void* context) {
  const auto* transfer = static_cast<Transfer*>(context);
  // With no file named, the system roots stand alone.
  if (transfer->trustFile->empty()) return CURLE_OK;
  // The context keeps ownership of this store, so it must not be freed here.
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  return X509_STORE_load_file(store, transfer->trustFile->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// What is wrong with the settings' PEM file of extra roots, as the user is
// told it; empty when it holds a certificate. A fault of that file is the
// file's, not the server's: the transfer does not start.
std::string trustFileFault(const std::string& path) {
  if (path.empty()) return {};
  if (!fileExists(path.c_str()))
    return TCString::format(vlmTranslateString("Файл доверенных корневых сертификатов '%s' не найден"), path.c_str())
        .str();
  // A throwaway store tests the file with the same loader that onSslContext uses later.
  std::unique_ptr<X509_STORE, void (*)(X509_STORE*)> store(X509_STORE_new(), X509_STORE_free);
  // The mark lets a failed load drop just its own entries from the thread's OpenSSL error queue,
  // where later TLS calls could take them for their own.
  ERR_set_mark();
  const bool loaded = store && X509_STORE_load_file(store.get(), path.c_str()) == 1;
  ERR_pop_to_mark();
  if (loaded) return {};
  return TCString::format(vlmTranslateString("Файл доверенных корневых сертификатов '%s' не содержит сертификатов в формате PEM"),
                          path.c_str())
      .str();
}

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* context) {
  if (type != CURLINFO_HEADER_OUT) return 0;
  auto* lines = static_cast<std::vector<std::string>*>(context);
  // Each request of an exchange replaces the lines of the one before, so the last one sent
  // remains.
  lines->clear();
  std::string text(data, size);
  size_t start = 0;
  while (start < text.size()) {
    // Two header lines and the closing blank line give two entries, as the empty piece is dropped.
    // Text without a final line break ends at its size, and start then passes the end of the loop.
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Credentials never leave the transfer: their header is kept without its value.
    for (const char* secret : {"Authorization:", "Proxy-Authorization:"})
      if (strncasecmp(line.c_str(), secret, strlen(secret)) == 0) line = std::string(secret) + " ***";
    if (!line.empty()) lines->push_back(line);
    start = end + 2;
  }
  return 0;
}

void setCredentials(CURL* curl, const THttpCredentials* credentials, bool proxy) {
  // Without a chosen scheme the request goes out without credentials, so the server can answer
  // with its challenge.
  if (credentials == nullptr || credentials->scheme == 0) return;
  curl_easy_setopt(curl, proxy ? CURLOPT_PROXYUSERNAME : CURLOPT_USERNAME, credentials->user.c_str());
  curl_easy_setopt(curl, proxy ? CURLOPT_PROXYPASSWORD : CURLOPT_PASSWORD, credentials->password.c_str());
  curl_easy_setopt(curl, proxy ? CURLOPT_PROXYAUTH : CURLOPT_HTTPAUTH, credentials->scheme);
}

}  // namespace

// An HTTP error status is no failure here: a 404 leaves curlCode 0 and its body goes to the sink.
THttpOutcome TCHttpTransport::perform(const THttpRequest& request, const THttpOptions& options,
                                      const THttpSink& sink) {
  THttpOutcome outcome;
  // Done before the early returns, so a failed start does not show the previous exchange's
  // headers.
  sentHeaders_.clear();
  if (!globalInit()) {
    outcome.curlCode = CURLE_FAILED_INIT;
    outcome.errorText = curl_easy_strerror(CURLE_FAILED_INIT);
    return outcome;
  }
  // Only a TLS peer is checked against the file.
  if (strncasecmp(request.url.c_str(), "https:", 6) == 0) outcome.errorText = trustFileFault(options.trustFile);
  // At this point a nonempty text can only come from the trust file check.
  if (!outcome.errorText.empty()) {
    outcome.curlCode = CURLE_SSL_CACERT_BADFILE;
    return outcome;
  }
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    outcome.curlCode = CURLE_FAILED_INIT;
    outcome.errorText = curl_easy_strerror(CURLE_FAILED_INIT);
    return outcome;
  }
  Transfer transfer{&sink, &outcome, &options.trustFile};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Another scheme fails as an unsupported protocol. Following redirects is left off, so a 302
  // comes back as the answer.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its time-outs, which is unsafe with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Runs after libcurl has loaded its own roots, so the file adds to them instead of replacing
  // them.
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, onDebug);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &sentHeaders_);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);  // feeds onDebug only; nothing is printed
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  if (options.connectTimeout > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connectTimeout);
  // The watch also runs while connecting: with a connect limit of 60 s and a stall limit of 20 s,
  // a silent connect ends after about 20 s.
  if (options.stallTimeout > 0) transfer.stallLimit = std::chrono::seconds(options.stallTimeout);
  // Progress calls are off by default; without this line neither the cancel nor the stall check
  // would run.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // The program's proxy first; without one, libcurl takes the system's from
  // http_proxy, https_proxy, all_proxy and no_proxy.
  if (!options.proxy.empty()) curl_easy_setopt(c, CURLOPT_PROXY, options.proxy.c_str());
  setCredentials(c, options.proxyCredentials, true);
  setCredentials(c, options.serverCredentials, false);

  // An empty value removes the header that libcurl would otherwise add to larger POSTs, waiting
  // for the server's go-ahead.
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  if (!request.contentType.empty())
    headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
  // libcurl does not copy the list, so it is freed only after the transfer.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // The body is not copied either and must outlive the transfer. The explicit size lets it
    // contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    // A method other than exactly "POST" is sent as GET, and the body is ignored.
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  // Work cancelled before it reached the server sends nothing.
  CURLcode code = workCancelRequested() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(c);
  // Covers work cancelled before the transfer, when onProgress never ran to set the flag.
  if (code == CURLE_ABORTED_BY_CALLBACK && workCancelRequested()) transfer.cancelled = true;
  // Turns the callback abort (42) into a time-out (28), which httpIsTimeout() and the error
  // mapping recognise.
  if (transfer.stalled) code = CURLE_OPERATION_TIMEDOUT;
  curl_slist_free_all(headers);
  outcome.curlCode = code;
  long osErrno = 0;
  curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno);
  outcome.osErrno = static_cast<int>(osErrno);
  // Stays 0 when no answer arrived.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &outcome.status);
  curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &outcome.tlsVerifyResult);
  curl_off_t length = -1;
  // libcurl gives -1 for an unannounced length, as with chunked answers; contentLength then keeps
  // its own -1.
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
    outcome.contentLength = static_cast<int64_t>(length);
  outcome.cancelled = transfer.cancelled;
  if (transfer.cancelled)
    outcome.errorText = vlmTranslateString("Обмен с сервером отменен пользователем");
  else if (transfer.stalled)
    outcome.errorText = TCString::format(vlmTranslateString("Нет данных от сервера в течение %ld с"),
                                         options.stallTimeout).str();
  else if (code != CURLE_OK)
    outcome.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
  return outcome;
}
