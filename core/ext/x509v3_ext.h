// One owned X.509 v3 extension with its names, text and HTML views, and its
// creation from the crypto library's extension configuration text.
#pragma once

#include <openssl/x509v3.h>

#include "rtl/TCString.h"

class x509v3ext {
 public:
  x509v3ext();
  // Encoded from a value; the wrapper is empty when the value cannot be encoded.
  x509v3ext(int nid, void* value, bool critical);
  x509v3ext(X509_EXTENSION* ext, bool duplicate);
  x509v3ext(const x509v3ext& other);
  x509v3ext& operator=(const x509v3ext& other);
  x509v3ext(int nid, const TCString& conf, v3_ext_ctx* ctx);
  x509v3ext(int nid, const char* value, const char* section);
  virtual ~x509v3ext();

  // From a configuration value ("critical,CA:TRUE"); keyUsage and
  // nsCertType accept translated bit names too.
  void create(int nid, const TCString& conf, v3_ext_ctx* ctx);
  // From a value that refers to a configuration section ("@san" or
  // "critical,@san") and that section's text.
  void createConf(int nid, const char* value, const char* section);

  X509_EXTENSION* take();
  void set(const X509_EXTENSION* ext);
  void setX509_Ext(X509_EXTENSION* ext);
  X509_EXTENSION* get(bool duplicate = false) const;

  const ASN1_OBJECT* obj() const;
  int nid() const;
  const char* sn() const;
  const char* ln() const;
  TCString oid() const;
  TCString getObject() const;
  TCString getObjectView() const;
  bool getCritical() const;
  bool isValid() const;
  bool haseMethod() const;
  // The decoded value (the caller frees it with the method's item); null on failure.
  void* d2i() const;
  int getExtValue(TCString&) const { return 0; }
  // The value's bytes: the content of a DER OCTET STRING when it is one.
  TCString valueBytes() const;

  TCString getValue(bool postProcess) const;
  TCString postProcessTextValue(const TCString& text) const;
  // Values that came from certificates are escaped before they reach HTML.
  TCString getHtml(bool skipEmpty) const;

 private:
  void resetCaches() const {
    obj_ = nullptr;
    sn_ = nullptr;
  }
  X509_EXTENSION* ext_ = nullptr;
  mutable const ASN1_OBJECT* obj_ = nullptr;
  mutable const char* sn_ = nullptr;
};

// Display callbacks for extensions without method: the callback writes a
// zero-terminated text of at most `textSize` bytes and answers 0.
using TExtViewCallback = int (*)(const char* shortName, const void* data, unsigned length, void* userData,
                                 char* text);
void addExtViewCbk(int nid, TExtViewCallback callback, void* userData);
int allocPString(int size);
int extTextSize();

// Text escaped for HTML (&, <, >, ").
TCString htmlEscape(const char* text);
