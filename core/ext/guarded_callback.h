// Conversion functions that the crypto library calls back: no C++ exception
// may cross into it, so each is entered through this guard, which turns an
// exception into a queued error and a failed result (null or 0).
#pragma once

#include <openssl/err.h>

template <auto Fn>
struct VyxGuarded;

template <typename R, typename... Args, R (*Fn)(Args...)>
struct VyxGuarded<Fn> {
  static R call(Args... args) noexcept {
    try {
      return Fn(args...);
    } catch (...) {
      ERR_raise(ERR_LIB_X509V3, ERR_R_INTERNAL_ERROR);
      return R{};
    }
  }
};
