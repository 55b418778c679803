#include "engine/bridges/velmar_rsa_padding.h"

#include <openssl/err.h>
#include <openssl/rsa.h>

namespace velmar {

void velmar_retract_last_error(unsigned int retract) {
  ERR_STATE* state = ERR_get_state();
  if (state == nullptr) return;
  // The entry stays in place, flagged: the queue skips cleared entries, and
  // moving its top would take a different path for the two outcomes.
  const int mask = -static_cast<int>(retract & 1u);
  state->err_flags[state->top] |= mask & ERR_FLAG_CLEAR;
}

int velmar_rsa_open_private_block(unsigned char* to, int k, const unsigned char* block, int padding) {
  int opened = -1;
  switch (padding) {
    case RSA_PKCS1_PADDING: opened = RSA_padding_check_PKCS1_type_2(to, k, block, k, k); break;
    case RSA_NO_PADDING: opened = RSA_padding_check_none(to, k, block, k, k); break;
    default: opened = RSA_padding_check_PKCS1_OAEP(to, k, block, k, k, nullptr, 0); break;
  }
  // Raised every time, withdrawn when the padding was good (opened >= 0).
  ERR_raise(ERR_LIB_RSA, RSA_R_PADDING_CHECK_FAILED);
  velmar_retract_last_error(1u & ~(static_cast<unsigned int>(opened) >> 31));
  return opened;
}

}  // namespace velmar
