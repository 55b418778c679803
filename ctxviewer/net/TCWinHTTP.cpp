/*
 * Downloads a file over HTTP into a folder, answering server and proxy login challenges on the
 * way. download takes the file name from the URL, has fetch collect the whole body in memory,
 * compares its length and only then writes the file. fetch repeats the request after a 401 or 407,
 * once chooseScheme has settled how to log in. The chosen schemes live in the two credential
 * records and outlast a download, until new credentials are set or close(true) runs.
 */
#include "ctxviewer/net/TCWinHTTP.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstring>

#include "ctxviewer/net/winhttp_errors.h"
#include "rtl/files.h"
#include "rtl/log.h"
#include "rtl/translate.h"

namespace {

// Bound of the authentication rounds of one download.
constexpr int kMaxRounds = 8;

// Errors are logged as the negated number in unsigned form: 5 becomes 0xFFFFFFFB.
uint32_t logCode(int error) { return static_cast<uint32_t>(-error); }

// Compares only the length of the prefix, so "digest realm=..." matches "Digest" whatever
// parameters follow.
bool startsWithIC(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// The file name a URL ends in (query and fragment left out), "" when none.
std::string fileNameOf(const std::string& url) {
  // The query goes first, because it may contain slashes itself: "/a/b.crl?x=/c" is cut to
  // "/a/b.crl" and gives "b.crl". A path ending in a slash gives an empty name.
  const std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  std::string name = path.substr(slash + 1);
  // These two name directories, not files, and the result is later joined to the target folder.
  return name == "." || name == ".." ? std::string() : name;
}

// Returns the libcurl bit of the scheme a challenge header names, or 0 for an unknown one.
// Negotiate and NTLM count only when the libcurl in use was built with them; otherwise a scheme it
// cannot perform could be picked over a usable Digest.
unsigned long schemeNamed(const std::string& challenge) {
  const unsigned long features = static_cast<unsigned long>(curl_version_info(CURLVERSION_NOW)->features);
  if (startsWithIC(challenge, "Negotiate")) return (features & CURL_VERSION_SPNEGO) ? CURLAUTH_NEGOTIATE : 0;
  if (startsWithIC(challenge, "NTLM")) return (features & CURL_VERSION_NTLM) ? CURLAUTH_NTLM : 0;
  if (startsWithIC(challenge, "Digest")) return CURLAUTH_DIGEST;
  if (startsWithIC(challenge, "Basic")) return CURLAUTH_BASIC;
  return 0;
}

}  // namespace

TCWinHTTP::TCWinHTTP() = default;

TCWinHTTP::~TCWinHTTP() { close(true); }

// Null counts as empty, and chooseScheme refuses a login with an empty user or password. Scheme 0
// makes the next challenge choose anew, since the old choice belonged to the previous credentials.
void TCWinHTTP::setProxyCredentials(const char* user, const char* password) {
  proxyCredentials_.wipe();
  proxyCredentials_.user = user ? user : "";
  proxyCredentials_.password = password ? password : "";
  proxyCredentials_.scheme = 0;
}

void TCWinHTTP::setServerCredentials(const char* user, const char* password) {
  serverCredentials_.wipe();
  serverCredentials_.user = user ? user : "";
  serverCredentials_.password = password ? password : "";
  serverCredentials_.scheme = 0;
}

void TCWinHTTP::close(bool withSession) {
  status_ = 0;
  lastError_ = 0;
  // Users and passwords are kept either way; only the schemes learned from earlier challenges are
  // forgotten.
  if (withSession) {
    proxyCredentials_.scheme = 0;
    serverCredentials_.scheme = 0;
  }
}

void TCWinHTTP::logError(int error, const char* function, const std::string& systemText) {
  // Zero is no error: nothing is logged and an earlier lastError_ stays.
  if (error == 0) return;
  lastError_ = -error;
  if (!systemText.empty())
    VY_HLogFmtText(logCode(error), vlmTranslateString("Ошибка %d при выполнении функции '%s':'%s'(%s)!"), error,
                   function, systemText.c_str(), winhttp::errorName(error));
  else
    VY_HLogFmtText(logCode(error), vlmTranslateString("Ошибка %d (%s) выполнения функции '%s'!"), error,
                   winhttp::errorName(error), function);
}

bool TCWinHTTP::chooseScheme(const THttpOutcome& outcome, bool proxy, const std::string& url) {
  THttpCredentials& record = proxy ? proxyCredentials_ : serverCredentials_;
  // A scheme chosen earlier is kept and the headers are not read again. The choice is made only on
  // the first challenge or after a reset to 0.
  if (record.scheme == 0) {
    const auto challenges = outcome.headerValues(proxy ? "Proxy-Authenticate" : "WWW-Authenticate");
    unsigned long offered = 0;
    for (const std::string& challenge : challenges) offered |= schemeNamed(challenge);
    if (offered == 0) {
      logError(winhttp::kLoginFailure, "WinHttpQueryAuthSchemes", "");
      return false;
    }
    // The order is the preference: when Digest and Basic are both offered, Digest is taken.
    for (unsigned long scheme : {CURLAUTH_NEGOTIATE, CURLAUTH_NTLM, CURLAUTH_DIGEST, CURLAUTH_BASIC}) {
      if (offered & scheme) {
        record.scheme = scheme;
        break;
      }
    }
  }
  const char* function = proxy ? "SetProxyCredentials" : "SetServerCredentials";
  if (record.user.empty() || record.password.empty()) {
    logError(winhttp::kLoginFailure, function, "");
    return false;
  }
  // Basic sends the password readable: only inside TLS.
  const bool encrypted = startsWithIC(proxy ? proxy_ : url, "https://");
  // For a proxy login it is the proxy's own address that must be https, whatever the target URL
  // is. Resetting the scheme lets a later challenge choose again instead of staying with Basic.
  if (record.scheme == CURLAUTH_BASIC && !encrypted) {
    record.scheme = 0;
    logError(winhttp::kLoginFailure, function,
             vlmTranslateString("Пароль не передается по открытому каналу (Basic без HTTPS)"));
    return false;
  }
  return true;
}

bool TCWinHTTP::fetch(const std::string& url, std::string& body, THttpOutcome& outcome) {
  THttpOptions options;
  options.trustFile = trustFile_;
  options.connectTimeout = timeout_;
  options.stallTimeout = timeout_;
  options.proxy = proxy_;
  // Passed as pointers, so a scheme set by chooseScheme between rounds is seen by the next request
  // without rebuilding the options.
  options.proxyCredentials = &proxyCredentials_;
  options.serverCredentials = &serverCredentials_;
  THttpRequest request;
  request.url = url;
  TCHttpTransport transport;
  long previous = 0;
  int serverRounds = 0;
  int proxyRounds = 0;
  for (int round = 0; round < kMaxRounds; ++round) {
    // Drops the body of the previous answer, such as the page that came with a 401, so that it
    // does not end up in the file.
    body.clear();
    bool oversize = false;
    outcome = transport.perform(request, options, [&](const char* data, size_t size) {
      // Checked before appending, so the body never grows past maxBytes_. The flag is needed
      // because a transfer stopped from here would otherwise be reported as a transport error.
      if (static_cast<int64_t>(body.size() + size) > maxBytes_) {
        oversize = true;
        return false;
      }
      body.append(data, size);
      return true;
    });
    status_ = outcome.status;
    if (oversize) {
      VY_HLogFmtText(logCode(kLengthMismatch), vlmTranslateString("Размер файла превышает допустимый (%lld)!"),
                     static_cast<long long>(maxBytes_));
      return false;
    }
    // Handled ahead of the general error below so that a transfer cut short is logged with both
    // lengths.
    if (outcome.curlCode == CURLE_PARTIAL_FILE && status_ == 200) {
      VY_HLogFmtText(logCode(kLengthMismatch),
                     vlmTranslateString("Размер полученных данных (%d) отличается от исходного размера файла (%d)!"),
                     static_cast<int>(outcome.received), static_cast<int>(outcome.contentLength));
      return false;
    }
    if (!outcome.ok()) {
      // A status means the answer had begun, so the failure is put down to reading; without one it
      // is put down to sending.
      logError(winhttp::errorOf(outcome), status_ != 0 ? "WinHttpReadData" : "WinHttpSendRequest",
               outcome.errorText);
      return false;
    }
    // No other status counts as success: a 204 or a 206 ends in the error branch below.
    if (status_ == 200) return true;
    if (status_ == 401) {
      // The third 401 in a row ends the login: the first sets serverRounds to 1, the second to 2,
      // and the third finds it above 1. A 407 in between changes previous, and then kMaxRounds is
      // what bounds the loop.
      if (previous == 401 && serverRounds > 1) break;
      if (!chooseScheme(outcome, false, url)) return false;
      ++serverRounds;
    } else if (status_ == 407) {
      if (previous == 407 && proxyRounds > 1) break;
      if (!chooseScheme(outcome, true, url)) return false;
      ++proxyRounds;
    } else {
      // Status 404 is kept as -404, with the sign logError uses as well.
      lastError_ = -static_cast<int>(status_);
      VY_HLogFmtText(static_cast<uint32_t>(lastError_), vlmTranslateString("HTTP-запрос обработан с ошибкой %d: '%s'!"),
                     static_cast<int>(status_), winhttp::reasonPhrase(status_));
      return false;
    }
    previous = status_;
  }
  // Reached when a login was rejected repeatedly or the rounds ran out.
  logError(winhttp::kLoginFailure, "WinHttpReceiveResponse", "");
  return false;
}

bool TCWinHTTP::download(const char* url, const char* folder) {
  // Clears the last status and error but keeps the login schemes, so a further download need not
  // choose them again.
  close(false);
  const std::string address = url ? url : "";
  const std::string name = fileNameOf(address);
  if (name.empty()) {
    VY_HLogFmtText(logCode(kNoFileName), vlmTranslateString("Ошибка определения имени файла из URL '%s'!"),
                   address.c_str());
    return false;
  }
  const TCString target = makePathName(folder, name.c_str());
  std::string body;
  THttpOutcome outcome;
  if (!fetch(address, body, outcome)) return false;
  // A negative length means the size was not announced, and then there is nothing to compare.
  if (outcome.contentLength >= 0 && outcome.received != outcome.contentLength) {
    VY_HLogFmtText(logCode(kLengthMismatch),
                   vlmTranslateString("Размер полученных данных (%d) отличается от исходного размера файла (%d)!"),
                   static_cast<int>(outcome.received), static_cast<int>(outcome.contentLength));
    return false;
  }
  // Written under a temporary name and renamed: a failure leaves no file.
  const int written = atomicWriteFile(target.c_str(), body.data(), body.size(), kFileModeShared);
  if (written != 0) {
    VY_HLogFmtText(logCode(kWriteFailed), vlmTranslateString("Сохранение файла '%s' при скачивании. %s!"),
                   target.c_str(), rtlErrorText(written).c_str());
    return false;
  }
  return true;
}
