// One owned crypto-library ASN.1 structure behind the ASN.1 root: the
// structure is made empty when first asked for, encoded and decoded by the
// crypto library's DER functions, duplicated on request and freed with the
// holder. Ops gives the structure's functions (create, release, dup, i2d, d2i).
#pragma once

#include <openssl/crypto.h>

#include "core/asn1/asn1_base.h"

template <class T, class Ops>
class TVyXAsn1Holder : public TCASN1Base {
 public:
  TVyXAsn1Holder(const TVyXAsn1Holder&) = delete;
  TVyXAsn1Holder& operator=(const TVyXAsn1Holder&) = delete;
  ~TVyXAsn1Holder() override { releaseValue(); }

  // Frees the structure; the next access starts an empty one.
  virtual void free() { releaseValue(); }
  // The structure or a duplicate that the caller owns.
  T* get(bool dup) {
    T* p = structure();
    return dup && p != nullptr ? Ops::dup(p) : p;
  }
  // The structure as it is, without making one; null when absent.
  T* peek() const { return value_; }

  int derSize() const override {
    T* p = const_cast<TVyXAsn1Holder*>(this)->structure();
    return p == nullptr ? 0 : Ops::i2d(p, nullptr);
  }
  int _do_i2d(unsigned char* out) override {
    T* p = structure();
    unsigned char* cursor = out;
    return p == nullptr ? 0 : Ops::i2d(p, out == nullptr ? nullptr : &cursor);
  }
  const unsigned char* _do_d2i(const unsigned char* p, int size) override {
    free();
    if (p == nullptr || size <= 0) return nullptr;
    const unsigned char* cursor = p;
    value_ = Ops::d2i(&cursor, size);
    if (value_ != nullptr && !rereadable(value_)) releaseValue();
    return value_ == nullptr ? nullptr : cursor;
  }

 protected:
  explicit TVyXAsn1Holder(int classType) { setClass(classType); }
  // The structure, made empty first when absent.
  T* structure() {
    if (value_ == nullptr) value_ = Ops::create();
    return value_;
  }
  // Holds p (owned from now on) in place of the current structure.
  void adopt(T* p) {
    free();
    value_ = p;
  }

 private:
  // The crypto library accepts some encodings it cannot write back readably
  // (a constructed end-of-contents octet as an algorithm's parameters is
  // written as a primitive one, which ends the reading). Such a message is
  // refused when read, so that a stored copy never becomes unreadable.
  static bool rereadable(T* value) {
    unsigned char* der = nullptr;
    const int length = Ops::i2d(value, &der);
    bool ok = false;
    if (length > 0) {
      const unsigned char* cursor = der;
      T* again = Ops::d2i(&cursor, length);
      ok = again != nullptr && cursor == der + length;
      if (again != nullptr) Ops::release(again);
    }
    OPENSSL_free(der);
    return ok;
  }

  void releaseValue() {
    if (value_ != nullptr) Ops::release(value_);
    value_ = nullptr;
  }

  T* value_ = nullptr;
};
