/*
 * Raises the engine's errors on OpenSSL's error queue under a library number that OpenSSL hands
 * out at run time. Raising an error and loading the texts both get that number through the same
 * once-guarded call, so either may happen first. The text tables start with bare codes and are
 * packed with the number before OpenSSL receives them.
 */
#include "engine/common/engine_errors.h"

#include <openssl/err.h>

#include <mutex>

namespace velmar {
namespace {

std::once_flag g_libraryOnce;
int g_library = 0;
// Separate from g_libraryOnce because the loading step calls dstu_error_library inside its own
// call_once; one shared flag would deadlock there.
std::once_flag g_stringsOnce;

// ERR_load_strings keeps pointers into these tables: they live as long as the
// module, which is never unloaded.
ERR_STRING_DATA g_libraryName[] = {{0, "velmar_engine"}, {0, nullptr}};
ERR_STRING_DATA g_reasons[] = {
    {kReasonAmethInitFailed, "ameth init failed"},
    {kReasonAsn1ParameterEncodeFailed, "asn1 parameter encode failed"},
    {kReasonCipherIvNotSet, "cipher iv not set: the full iv comes through its control or parameters"},
    {kReasonCipherCannotPad,
     "cipher cannot pad a block longer than EVP holds: turn padding off and give whole blocks"},
    {kReasonCipherNotPbe, "cipher writes no parameters and cannot encrypt a container: choose another cipher"},
    {kReasonCipherPartialBlock, "cipher input not whole blocks"},
    {kReasonIncorrectFieldType, "incorrect field type"},
    {kReasonInvalidAsn1Parameters, "invalid asn1 parameters"},
    {kReasonInvalidDigestType, "invalid digest type"},
    {kReasonNotDstuKey, "not dstu key"},
    {kReasonPmethInitFailed, "pmeth init failed"},
    {kReasonPointCompressFailed, "point compress failed"},
    {kReasonPointUncompressFailed, "point uncompress failed"},
    {0, nullptr},
};

}  // namespace

int dstu_error_library() {
  // Each request to OpenSSL hands out a new number, so concurrent first callers must share one
  // request.
  std::call_once(g_libraryOnce, [] { g_library = ERR_get_next_error_library(); });
  return g_library;
}

void dstu_put_error(int /*function*/, int reason, const char* file, int line) {
  // Comes first: it opens the queue entry that the next two calls fill in.
  ERR_new();
  ERR_set_debug(file, line, nullptr);
  ERR_set_error(dstu_error_library(), reason, nullptr);
}

void dstu_load_error_strings() {
  std::call_once(g_stringsOnce, [] {
    const int library = dstu_error_library();
    g_libraryName[0].error = ERR_PACK(library, 0, 0);
    // The null string ends the loop. With library 128, reason 100 becomes 128 * 2^23 + 100 =
    // 1073741924.
    for (ERR_STRING_DATA* r = g_reasons; r->string != nullptr; ++r) r->error = ERR_PACK(library, 0, r->error);
    // Packed here: ERR_load_strings would stop at the library entry's 0.
    ERR_load_strings_const(g_libraryName);
    ERR_load_strings_const(g_reasons);
  });
}

}  // namespace velmar
