// A PKI object over a certificate built in memory with OpenSSL: subject,
// extensions, key and signature algorithm identifiers that a test sets.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>
#include <utility>
#include <vector>

#include "core/ext/x509v3_ext_list.h"
#include "core/objects/class_table.h"
#include "core/objects/pki_base.h"

// Stands in for a loaded certificate: the constructor builds one from a subject and a stack of
// extensions, and the overrides answer the base class from it. Algorithm identifiers are plain
// fields that a test sets before calling the routine. ExtStack below prepares the extensions and
// stays their owner.
class RoutinesObject : public TVyX509Base {
 public:
  using Entries = std::vector<std::pair<std::string, std::string>>;

  RoutinesObject(const Entries& subject, STACK_OF(X509_EXTENSION) * exts) {
    init(kVyXClassCertificate);
    x_ = X509_new();
    X509_NAME* name = X509_get_subject_name(x_);
    for (const auto& [sn, value] : subject)
      X509_NAME_add_entry_by_txt(name, sn.c_str(), MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
    // A null stack counts as -1, so the loop is skipped. X509_add_ext stores a copy, and the
    // caller's stack stays its own.
    for (int i = 0; i < sk_X509_EXTENSION_num(exts); ++i) X509_add_ext(x_, sk_X509_EXTENSION_value(exts, i), -1);
    exts_ = new TX509v3ExtList(X509_get0_extensions(x_));
  }
  ~RoutinesObject() override {
    // The list was built from a pointer into x_, so it goes before the certificate.
    delete exts_;
    X509_free(x_);
  }

  X509_NAME* getSubjectName() const override { return X509_get_subject_name(x_); }
  TX509v3ExtList* getExtList() const override { return exts_; }
  int algID_nid() const override { return keyNid; }
  int signID_nid() const override { return signNid; }

  int keyNid = 0;
  int signNid = 0;

 private:
  X509* x_ = nullptr;
  TX509v3ExtList* exts_ = nullptr;
};

// Owns a stack of extensions made by a test.
struct ExtStack {
  STACK_OF(X509_EXTENSION)* s = nullptr;
  ExtStack() = default;
  // A copy would hold the same stack and free it a second time.
  ExtStack(const ExtStack&) = delete;
  ExtStack& operator=(const ExtStack&) = delete;
  ~ExtStack() { sk_X509_EXTENSION_pop_free(s, X509_EXTENSION_free); }
  // Encodes the value and leaves it to the caller to free. The first call creates the stack, and
  // appending does not look for an extension of the same kind.
  void add(int nid, void* value) { X509V3_add1_i2d(&s, nid, value, 0, X509V3_ADD_APPEND); }
};
