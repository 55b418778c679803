// Owning pointers of crypto-library objects, each released by its own free
// function when the pointer goes out of scope.
#pragma once

#include <memory>

template <class T, void (*Free)(T*)>
struct TVyOsslDeleter {
  void operator()(T* p) const { Free(p); }
};

template <class T, void (*Free)(T*)>
using TVyOsslPtr = std::unique_ptr<T, TVyOsslDeleter<T, Free>>;
