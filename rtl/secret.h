// Secrets held in memory: passwords, PINs, key texts and key bytes. The bytes
// live in one block of their own (never in a string's small buffer, never in
// a block left behind by growing) and are wiped with OPENSSL_cleanse, which
// the compiler cannot drop, whenever they are replaced or destroyed.
#pragma once

#include <cstddef>

#include "rtl/rtl_base.h"

class RTL_API TCSecret {
 public:
  TCSecret() = default;
  TCSecret(const char* text);  // NOLINT: a secret is made from a text where one is held
  TCSecret(const void* data, size_t len);
  TCSecret(const TCSecret& other);
  TCSecret(TCSecret&& other) noexcept;
  TCSecret& operator=(const TCSecret& other);
  TCSecret& operator=(TCSecret&& other) noexcept;
  ~TCSecret();

  void assign(const void* data, size_t len);
  void assign(const char* text);  // null: empty
  void wipe();                    // wiped and empty

  const char* c_str() const { return data_ ? data_ : ""; }  // zero-terminated
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(c_str()); }
  size_t size() const { return size_; }
  int length() const { return static_cast<int>(size_); }
  bool empty() const { return size_ == 0; }
  bool equals(const char* text) const;
  friend bool operator==(const TCSecret& a, const char* b) { return a.equals(b); }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};
