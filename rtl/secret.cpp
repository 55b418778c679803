/*
 * Owns a secret in a single malloc block with a closing zero, and wipes that block before freeing
 * it. Copies go through assign, while moves hand the block over and leave the source empty. data_
 * is null exactly when size_ is 0.
 */
#include "rtl/secret.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <new>

TCSecret::TCSecret(const char* text) { assign(text); }

TCSecret::TCSecret(const void* data, size_t len) { assign(data, len); }

TCSecret::TCSecret(const TCSecret& other) { assign(other.data_, other.size_); }

TCSecret::TCSecret(TCSecret&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

TCSecret& TCSecret::operator=(const TCSecret& other) {
  if (this != &other) assign(other.data_, other.size_);
  return *this;
}

TCSecret& TCSecret::operator=(TCSecret&& other) noexcept {
  // Without this test a self-move would wipe the very bytes it is about to take.
  if (this != &other) {
    wipe();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

TCSecret::~TCSecret() { wipe(); }

void TCSecret::assign(const void* data, size_t len) {
  if (!data) len = 0;
  // The new bytes are copied before the old block goes: data may point into it.
  char* block = nullptr;
  if (len > 0) {
    block = static_cast<char*>(std::malloc(len + 1));
    // Thrown before anything is changed, so the old secret survives a failed allocation.
    if (!block) throw std::bad_alloc();
    std::memcpy(block, data, len);
    block[len] = '\0';
  }
  wipe();
  data_ = block;
  size_ = len;
}

void TCSecret::assign(const char* text) { assign(text, text ? std::strlen(text) : 0); }

void TCSecret::wipe() {
  if (data_) {
    // The extra byte is the closing zero.
    OPENSSL_cleanse(data_, size_ + 1);
    std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
}

bool TCSecret::equals(const char* text) const {
  if (!text) text = "";
  // The length test comes first and keeps memcmp within both blocks. A secret with a zero byte
  // inside equals no text.
  return std::strlen(text) == size_ && std::memcmp(c_str(), text, size_) == 0;
}
