// The downloader's error numbers: the WinHTTP error numbers that its log
// lines and last-error codes use, their constant names, the reason phrases
// of HTTP statuses, and the number a libcurl failure stands for.
#pragma once

#include "ctxviewer/net/http_transport.h"

namespace winhttp {

enum : int {
  kTimeout = 12002,
  kInternalError = 12004,
  kInvalidUrl = 12005,
  kUnrecognizedScheme = 12006,
  kNameNotResolved = 12007,
  kLoginFailure = 12015,
  kCannotConnect = 12029,
  kConnectionError = 12030,
  kResendRequest = 12032,
  kCertDateInvalid = 12037,
  kCertCNInvalid = 12038,
  kInvalidCA = 12045,
  kInvalidServerResponse = 12152,
  kSecureChannelError = 12157,
  kSecureFailure = 12175,
};

// "ERROR_WINHTTP_..." or "Unkn".
const char* errorName(int error);
// The standard reason phrase of 400-511, or "Unkn".
const char* reasonPhrase(long status);
// The WinHTTP number of a failed transfer (0 when it did not fail).
int errorOf(const THttpOutcome& outcome);

}  // namespace winhttp
