/*
 * Translates the end of a libcurl transfer into a WinHTTP error number, and such numbers and HTTP
 * statuses into text. errorOf() works from the outcome alone; for a failed peer check it hands
 * OpenSSL's verify result to tlsErrorOf() for a closer reason. The text lookups scan constant
 * tables, so no state is kept and the returned strings live as long as the program.
 */
#include "ctxviewer/net/winhttp_errors.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include "ctxviewer/net/code_table.h"

namespace winhttp {
namespace {

// The first matching row wins and the order does not matter to the lookup. A constant added to the
// header's enum needs a row here, or its name is given as "Unkn".
constexpr TCodeText kErrorNames[] = {
    {12001, "ERROR_WINHTTP_OUT_OF_HANDLES"},
    {12002, "ERROR_WINHTTP_TIMEOUT"},
    {12004, "ERROR_WINHTTP_INTERNAL_ERROR"},
    {12005, "ERROR_WINHTTP_INVALID_URL"},
    {12006, "ERROR_WINHTTP_UNRECOGNIZED_SCHEME"},
    {12007, "ERROR_WINHTTP_NAME_NOT_RESOLVED"},
    {12009, "ERROR_WINHTTP_INVALID_OPTION"},
    {12011, "ERROR_WINHTTP_OPTION_NOT_SETTABLE"},
    {12012, "ERROR_WINHTTP_SHUTDOWN"},
    {12015, "ERROR_WINHTTP_LOGIN_FAILURE"},
    {12017, "ERROR_WINHTTP_OPERATION_CANCELLED"},
    {12018, "ERROR_WINHTTP_INCORRECT_HANDLE_TYPE"},
    {12019, "ERROR_WINHTTP_INCORRECT_HANDLE_STATE"},
    {12029, "ERROR_WINHTTP_CANNOT_CONNECT"},
    {12030, "ERROR_WINHTTP_CONNECTION_ERROR"},
    {12032, "ERROR_WINHTTP_RESEND_REQUEST"},
    {12037, "ERROR_WINHTTP_SECURE_CERT_DATE_INVALID"},
    {12038, "ERROR_WINHTTP_SECURE_CERT_CN_INVALID"},
    {12044, "ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED"},
    {12045, "ERROR_WINHTTP_SECURE_INVALID_CA"},
    {12057, "ERROR_WINHTTP_SECURE_CERT_REV_FAILED"},
    {12100, "ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN"},
    {12101, "ERROR_WINHTTP_CANNOT_CALL_BEFORE_SEND"},
    {12102, "ERROR_WINHTTP_CANNOT_CALL_AFTER_SEND"},
    {12103, "ERROR_WINHTTP_CANNOT_CALL_AFTER_OPEN"},
    {12150, "ERROR_WINHTTP_HEADER_NOT_FOUND"},
    {12152, "ERROR_WINHTTP_INVALID_SERVER_RESPONSE"},
    {12154, "ERROR_WINHTTP_INVALID_HEADER"},
    {12155, "ERROR_WINHTTP_INVALID_QUERY_REQUEST"},
    {12156, "ERROR_WINHTTP_HEADER_ALREADY_EXISTS"},
    {12157, "ERROR_WINHTTP_SECURE_CHANNEL_ERROR"},
    {12166, "ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT"},
    {12167, "ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT"},
    {12169, "ERROR_WINHTTP_SECURE_INVALID_CERT"},
    {12170, "ERROR_WINHTTP_SECURE_CERT_REVOKED"},
    {12172, "ERROR_WINHTTP_NOT_INITIALIZED"},
    {12175, "ERROR_WINHTTP_SECURE_FAILURE"},
    {12178, "ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR"},
    {12179, "ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE"},
    {12180, "ERROR_WINHTTP_AUTODETECTION_FAILED"},
    {12181, "ERROR_WINHTTP_HEADER_COUNT_EXCEEDED"},
    {12182, "ERROR_WINHTTP_HEADER_SIZE_OVERFLOW"},
    {12183, "ERROR_WINHTTP_CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW"},
    {12184, "ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW"},
    {12185, "ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY"},
    {12186, "ERROR_WINHTTP_CLIENT_CERT_NO_ACCESS_PRIVATE_KEY"},
};

// Holds error statuses only, so 200 or 302 gives "Unkn", as does a gap such as 420.
constexpr TCodeText kReasons[] = {
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// Called only after the peer check failed, which is why even X509_V_OK maps to an error here. An
// expired certificate gives 12037 and a self-signed one 12045.
int tlsErrorOf(long verifyResult) {
  switch (verifyResult) {
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:  // libcurl's own name check failed after a good chain
      return kCertCNInvalid;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return kCertDateInvalid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return kCertCNInvalid;
    // In this group the chain could not be traced to a trusted root, for example when a private
    // root is absent from both the system store and the PEM file.
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return kInvalidCA;
    default:
      // Other reasons, such as a revoked certificate, share the general number 12175.
      return kSecureFailure;
  }
}

}  // namespace

// Expects the positive number: -12002 would become a large unsigned value that has no row, and so
// "Unkn".
const char* errorName(int error) { return codeTextIn(kErrorNames, static_cast<uint32_t>(error), "Unkn"); }
const char* reasonPhrase(long status) { return codeTextIn(kReasons, static_cast<uint32_t>(status), "Unkn"); }

// Looks at the transfer and not at the HTTP status: a 404 that arrived whole gives 0, so callers
// must check the status themselves.
int errorOf(const THttpOutcome& outcome) {
  switch (outcome.curlCode) {
    case CURLE_OK:
      return 0;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kUnrecognizedScheme;
    case CURLE_URL_MALFORMAT:
      return kInvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    // An unknown proxy name and an unknown server name give the same number, 12007.
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      // Covers libcurl's connect time-out and the stall that perform() reports under the same
      // code.
      return kTimeout;
    case CURLE_PEER_FAILED_VERIFICATION:
      return tlsErrorOf(outcome.tlsVerifyResult);
    case CURLE_SSL_CONNECT_ERROR:
      return kSecureChannelError;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    // The connection closed before the announced length arrived, say after 400 of 1000 bytes.
    case CURLE_PARTIAL_FILE:
      return kConnectionError;
    case CURLE_WEIRD_SERVER_REPLY:
      return kInvalidServerResponse;
    case CURLE_LOGIN_DENIED:
      return kLoginFailure;
    default:
      // A cancelled transfer and one refused by the sink both end here as 12004; outcome.cancelled
      // tells the cancel apart.
      return kInternalError;
  }
}

}  // namespace winhttp
