// Conversion functions that the crypto library calls back: an exception
// becomes a queued error and a failed result (null or 0).
#pragma once

#include <openssl/err.h>

#include "core/common/guarded_call.h"

struct VyxQueueCryptoError {
  template <typename R, typename... Args>
  static R failed(Args...) noexcept {
    ERR_raise(ERR_LIB_X509V3, ERR_R_INTERNAL_ERROR);
    return R{};
  }
};

template <auto Fn>
using VyxCryptoGuarded = VyxGuarded<Fn, VyxQueueCryptoError>;
