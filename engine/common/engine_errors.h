// The engine's own error library on the crypto library's error queue. OpenSSL
// 3 keeps no function codes: an entry carries the library, the reason, the
// source file and line.
#pragma once

namespace velmar {

// Reason codes of the engine's library; the crypto library's common reasons
// (ERR_R_ENGINE_LIB, ERR_R_EVP_LIB, ...) are used beside them.
enum DstuReason : int {
  kReasonAmethInitFailed = 100,
  kReasonPmethInitFailed = 101,
  kReasonInvalidAsn1Parameters = 102,
  kReasonAsn1ParameterEncodeFailed = 103,
  kReasonNotDstuKey = 104,
  kReasonPointCompressFailed = 105,
  kReasonPointUncompressFailed = 106,
  kReasonIncorrectFieldType = 107,
  kReasonInvalidDigestType = 108,
  kReasonCipherIvNotSet = 109,
  kReasonCipherPartialBlock = 110,
  kReasonCipherNotPbe = 112,
  kReasonCipherCannotPad = 113,
};

// Function codes, kept for the callers' reports; OpenSSL 3 drops them.
enum DstuFunction : int {
  kFuncBindDstu = 100,
  kFuncAsn1ParamDecode = 101,
  kFuncAsn1ParamCopy = 102,
  kFuncAsn1ParamEncode = 103,
  kFuncAsn1ParamPrint = 104,
  kFuncAsn1PrivDecode = 105,
  kFuncAsn1PrivEncode = 106,
  kFuncAsn1PubDecode = 107,
  kFuncAsn1PubEncode = 108,
  kFuncPkeyInitBe = 111,
  kFuncPkeyInitLe = 112,
  kFuncPkeyKeygen = 113,
  kFuncPkeySign = 114,
  kFuncPkeyVerify = 115,
  kFuncPkeyCtrl = 116,
};

// The library number, taken from the crypto library on first use.
int dstu_error_library();
void dstu_put_error(int function, int reason, const char* file, int line);
// Loads the library's name and reason texts once per process.
void dstu_load_error_strings();

}  // namespace velmar

#define DSTU_PUT_ERROR(function, reason) ::velmar::dstu_put_error((function), (reason), __FILE__, __LINE__)
