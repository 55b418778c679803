// Per-call working memory on the heap for buffers too large for a thread's
// stack (an OpenMP worker may have only a few tens of kilobytes): aligned to
// a cache line and wiped before it is freed, since it may hold values derived
// from a secret.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

#include "cryptolib/common/secure_wipe.h"

namespace cryptolib {

// One S, left uninitialised. Allocation failure leaves the holder empty
// (false), never an exception: the caller picks a path that needs no scratch.
template <class S>
class TWipedScratch {
  static_assert(std::is_trivially_default_constructible_v<S> && std::is_trivially_destructible_v<S>,
                "scratch holds plain words and bytes");

 public:
  static constexpr std::size_t kAlign = 64;

  TWipedScratch() {
    void* memory = ::operator new(sizeof(S), std::align_val_t{kAlign}, std::nothrow);
    if (memory != nullptr) p_ = ::new (memory) S;
  }
  ~TWipedScratch() {
    if (p_ == nullptr) return;
    SecureWipe(p_, sizeof(S));
    ::operator delete(static_cast<void*>(p_), std::align_val_t{kAlign});
  }
  TWipedScratch(const TWipedScratch&) = delete;
  TWipedScratch& operator=(const TWipedScratch&) = delete;

  explicit operator bool() const { return p_ != nullptr; }
  S& operator*() const { return *p_; }
  S* operator->() const { return p_; }

 private:
  S* p_ = nullptr;
};

}  // namespace cryptolib
