// Functions that C code calls back (the crypto library's conversion methods,
// the XML parser's event handlers) must not let a C++ exception cross the C
// frames. Each is entered through this guard, which turns an exception into
// the caller's own kind of failure: OnThrow::failed<R>(args...), which must
// not throw either.
#pragma once

template <auto Fn, typename OnThrow>
struct VyxGuarded;

template <typename R, typename... Args, R (*Fn)(Args...), typename OnThrow>
struct VyxGuarded<Fn, OnThrow> {
  static R call(Args... args) noexcept {
    try {
      return Fn(args...);
    } catch (...) {
      return OnThrow::template failed<R>(args...);
    }
  }
};
