// Distinguished names: one crypto-library X509_NAME (subject or issuer) with
// entries by index, NID or name, entries added with the right string type,
// comparisons for matching issuers and owners, the one-line, DN and file
// text forms, and the HTML rows of certificate views. Texts are UTF-8.
#pragma once

#include <openssl/x509.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/asn1/asn1_base.h"

class TCX509NameList;

class TVyX509Name : public TCASN1Base {
 public:
  TVyX509Name();
  explicit TVyX509Name(const X509_NAME* n);
  TVyX509Name(const TVyX509Name& other);
  TVyX509Name& operator=(const TVyX509Name& other);
  ~TVyX509Name() override;

  void set(const X509_NAME* n);
  // The name itself (still owned here), or a copy the caller owns.
  X509_NAME* get(bool copy) const;
  void clean();

  // DER forms.
  std::vector<unsigned char> toDer() const;
  int _do_i2d(unsigned char* out) override;
  // Position after the encoding, or the input position when decoding failed.
  const unsigned char* _do_d2i(const unsigned char* p, int size) override;
  int derSize() const override;

  int entryCount() const;
  bool empty() const { return entryCount() == 0; }
  int nid(int i) const;
  std::string getEntry(int i) const;
  std::string getEntryByNid(int nid) const;
  std::string commonName() const { return getEntryByNid(NID_commonName); }
  static int getNidByName(const std::string& name);
  std::string entryBySn(const std::string& name) const;
  // Short name, long name, value.
  std::vector<std::string> entryList(int i) const;
  std::string getCName() const;

  bool addEntryByNid(int nid, const std::string& value);
  bool addEntryByName(const std::string& shortName, const std::string& value);
  void delEntry(int i);
  int delEntryByNid(int nid);
  int delEntryBySN(const char* sn);
  int cleanupEmptyFields();

  bool isEquivalent(const TVyX509Name& other) const;
  bool operator==(const TVyX509Name& other) const { return isEquivalent(other); }
  // Strict comparison of the encodings (not the negation of ==).
  bool operator!=(const TVyX509Name& other) const;

  std::string oneLine() const;
  void fromOneLine(const std::string& text);
  std::string asDn() const;
  virtual bool write_fp(FILE* f) const;
  virtual bool read_fp(FILE* f);
  std::string& getX509NameSubItems(std::string& out, TCX509NameList* list) const;
  std::string& getX509NameSubItems(std::string& out, const char* listText) const;

  // HTML rows; names and values are escaped.
  std::string& getHtml(std::string& out, TCX509NameList* filter) const;
  void get2colsHtml(std::string& out, int rows, int count, TCX509NameList* filter) const;
  bool addTableEntry(std::string& out, int i, int count, TCX509NameList* filter, const char* indent) const;

 private:
  X509_NAME* name_ = nullptr;
};
