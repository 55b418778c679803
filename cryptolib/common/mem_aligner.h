// Class-level allocation on a fixed boundary for every library object.
#pragma once

#include <cstddef>
#include <new>

namespace cryptolib {

// Empty base: objects of a derived class are allocated on an `Align`-byte
// boundary. Allocation failure yields null (factories turn it into status -2),
// never an exception.
template <std::size_t Align = 16>
class TMemAligner {
 public:
  static void* operator new(std::size_t size) noexcept {
    return ::operator new(size, std::align_val_t{Align}, std::nothrow);
  }
  static void* operator new[](std::size_t size) noexcept {
    return ::operator new[](size, std::align_val_t{Align}, std::nothrow);
  }
  static void operator delete(void* p) noexcept { ::operator delete(p, std::align_val_t{Align}); }
  static void operator delete[](void* p) noexcept { ::operator delete[](p, std::align_val_t{Align}); }
};

}  // namespace cryptolib
