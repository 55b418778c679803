// The root of every DER-coded thing of the core library, and the wrapper of
// one crypto-library ASN1_STRING that the value classes derive from.
#pragma once

#include <openssl/asn1.h>

#include "rtl/TCString.h"
#include "rtl/streams.h"

// Names of a class type, given by the class-descriptor table once it is
// registered: what = 0 class name, 1 caption, 2 genitive caption, 3 default
// file extension. Without a provider the names are empty.
using TVyXClassInfoFn = const char* (*)(int classType, int what);
void setVyXClassInfoProvider(TVyXClassInfoFn provider);

class TCASN1Base {
 public:
  TCASN1Base() = default;
  TCASN1Base(const TCASN1Base&) = default;
  TCASN1Base& operator=(const TCASN1Base&) = default;

  virtual ~TCASN1Base();
  // Writes the DER into out; the number of bytes, 0 on failure.
  virtual int _do_i2d(unsigned char* out) { return 0; }
  // Replaces the value by the one decoded from p; the position after it, or null.
  virtual const unsigned char* _do_d2i(const unsigned char* p, int size) { return nullptr; }
  virtual bool i2b(TCString& text);
  virtual bool b2i(TCString& text);
  // DER into the caller's buffer, or into a new CRYPTO_malloc buffer when
  // none is given or it is too small (the caller frees it with CRYPTO_free).
  virtual void* i2d(unsigned& size, void* buffer);
  // Guarded _do_d2i: a decoder that throws is logged and gives null.
  virtual const unsigned char* d2i(const unsigned char* p, int size);
  virtual int derSize() const { return 0; }
  virtual void changeClass(int type) { classType_ = type; }
  virtual int readAdditionalData(TCBaseIOStream* stream) { return 0; }
  virtual int writeAdditionalData(TCBaseIOStream* stream) { return 0; }

  int getClass() const { return classType_; }
  void setClass(int type) { classType_ = type; }
  const char* getClassName() const;
  const char* caption() const;
  const char* gi_caption() const;
  const char* def_ext() const;

 protected:
  int classType_ = 0;
};

class TCASN1String : public TCASN1Base {
 public:
  TCASN1String() = default;
  TCASN1String(ASN1_STRING* p, bool copy);
  TCASN1String(const TCASN1String& other);
  TCASN1String& operator=(const TCASN1String& other);
  ~TCASN1String() override;

  virtual ASN1_STRING* create() { return ASN1_STRING_new(); }
  virtual void free();
  virtual void clear() { free(); }
  // The value; when absent and `create` is set a new empty one is made first.
  virtual ASN1_STRING* get(bool create);
  virtual ASN1_STRING* dup();
  // Frees the old value; then a duplicate of p (copy) or p itself (adopted).
  virtual void set(ASN1_STRING* p, bool copy);
  virtual TCString getString() const { return {}; }
  virtual bool setString(const char* text) { return false; }
  virtual int compare(const TCASN1String& other) const;

  ASN1_STRING* value() { return get(true); }
  ASN1_STRING* peek() const { return value_; }
  // Refers to a string owned elsewhere; it is never freed here.
  void setRefTo(ASN1_STRING* p);
  bool isReference() const { return referenced_; }
  virtual bool empty() const { return value_ == nullptr || ASN1_STRING_length(value_) == 0; }

  bool operator==(const ASN1_STRING* s) const;
  bool operator!=(const ASN1_STRING* s) const { return !(*this == s); }
  bool operator==(const TCASN1String& o) const { return compare(o) == 0; }
  bool operator!=(const TCASN1String& o) const { return compare(o) != 0; }
  bool operator>(const TCASN1String& o) const { return compare(o) > 0; }
  bool operator<(const TCASN1String& o) const { return compare(o) < 0; }

 protected:
  using TDecodeFn = ASN1_STRING* (*)(ASN1_STRING**, const unsigned char**, long);
  // setString of the value types: text (1 to 0x7FFF bytes) taken as the
  // content octets of a primitive DER value of `tag`, decoded by `decode`.
  bool setFromContentOctets(const char* text, int tag, TDecodeFn decode);

  ASN1_STRING* value_ = nullptr;
  bool referenced_ = false;
};

// The last crypto-library error text kept by the library: none is kept.
const char* getLastOpenSLLErrorText();
