// The key containers of active and HSM tokens for the CSPs of the API
// library: once this library is loaded, a CSP given an "@:" or "$:" name
// works on a token-backed key context (keys on the token, the rest of the
// container in the token's data object), and saving a container under such
// a name copies it onto the token.
#include "api/csp/x509_csp.h"
#include "core/common/result_codes.h"
#include "core/container/p11_keys_context.h"

namespace {

TCBaseUserKeysContext* makeTokenContext(int mediaType) {
  return new TVyXP11KeysContext(true, static_cast<uint32_t>(mediaType));
}

// Opens the token under the PIN and empties it for the container to come.
unsigned openTokenStorage(TCBaseUserKeysContext* context, const char* pin) {
  return context != nullptr ? context->initializeNewCtx(pin, false) : vyrc::kUnsupportedDevice;
}

unsigned duplicateOntoToken(TCBaseUserKeysContext* context, TCBaseUserKeysContext* source) {
  auto* token = dynamic_cast<TVyXP11KeysContext*>(context);
  return token != nullptr ? token->duplicateFrom(source) : vyrc::kNotSupported;
}

void closeTokenStorage(TCBaseUserKeysContext* context) {
  if (context != nullptr) context->endSession();
}

const TVyXTokenContextOps kTokenContextOps = {makeTokenContext, openTokenStorage, duplicateOntoToken,
                                              closeTokenStorage};

[[maybe_unused]] const bool kTokenContextOpsInstalled = [] {
  setVyXTokenContextOps(&kTokenContextOps);
  return true;
}();

}  // namespace
