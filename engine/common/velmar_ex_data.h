// What the engine keeps in an OpenSSL key's ex_data: the callbacks that
// free it with the key and keep it out of the key's copies, and its
// attachment on first use.
#pragma once

#include <openssl/crypto.h>

#include <mutex>

namespace velmar {

// Frees the kept object of type T with the key.
template <class T>
void VelmarExDataDelete(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<T*>(ptr);
}

// A copy of the key (RSA or EC_KEY duplication) starts without the kept
// object: OpenSSL would otherwise copy the pointer, and both keys would free
// the one object.
inline int VelmarExDataNotCopied(CRYPTO_EX_DATA*, const CRYPTO_EX_DATA*, void** kept, int, long, void*) {
  *kept = nullptr;
  return 1;
}

// The key's kept T at `index`, made on first use; null when the index or the
// ex_data fails. get() reads the slot, set(T*) writes it (1 on success).
template <class T, class Get, class Set>
T* VelmarExDataAttached(int index, Get&& get, Set&& set) {
  static std::mutex attachLock;
  if (index < 0) return nullptr;
  std::lock_guard<std::mutex> hold(attachLock);
  auto* kept = static_cast<T*>(get());
  if (kept != nullptr) return kept;
  kept = new T();
  if (set(kept) != 1) {
    delete kept;
    return nullptr;
  }
  return kept;
}

}  // namespace velmar
