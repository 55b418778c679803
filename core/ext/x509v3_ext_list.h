// The ordered extension list of a certificate, request or CRL, with look-ups
// and the edits the system makes: key usage, extended key usage with the
// system's marker purposes, qualified statements, the private-certificate
// mark, key-agreement parameters, enumeration and distribution points.
#pragma once

#include <openssl/x509v3.h>

#include "core/asn1/asn1_octet_string.h"
#include "core/ext/x509v3_ext.h"
#include "rtl/TCStringList.h"
#include "rtl/collections.h"

class TCX509ExtEntry;
class TCXExtList;

using TEnumExtsCallback = int (*)(const char* oid, const char* shortName, const char* longName, const void* data,
                                  unsigned length, void* userData);

class TX509v3ExtList : public TCCollection<x509v3ext> {
 public:
  TX509v3ExtList() : TCCollection<x509v3ext>(8, 8) {}
  explicit TX509v3ExtList(const STACK_OF(X509_EXTENSION) * stack) : TX509v3ExtList() { setStack(stack); }
  TX509v3ExtList(const TX509v3ExtList&) = delete;
  TX509v3ExtList& operator=(const TX509v3ExtList&) = delete;
  ~TX509v3ExtList() override;

  void clear() { freeAll(); }
  void setStack(const STACK_OF(X509_EXTENSION) * stack);
  bool setFrom(const TX509v3ExtList& other);

  x509v3ext* byNid(int nid) const;
  x509v3ext* by_sn(const char* shortName) const;
  void* d2iExt(int nid) const;
  bool delByNid(int nid);

  x509v3ext* addExt(int nid, void* value, bool critical);
  x509v3ext* addExt(int nid, const TCString& conf, v3_ext_ctx* ctx);
  x509v3ext* addExt(TCX509ExtEntry* entry);
  x509v3ext* mergeExt(TCXExtList* list, const char* name);
  int mergeExts(TCXExtList* list);

  STACK_OF(X509_EXTENSION) * makeExtStack() const;
  int pushIntoStack(STACK_OF(X509_EXTENSION) * *stack) const;
  void getHtml(TCString& out, bool skipEmpty) const;
  TCASN1OctetString getID(int nid) const;

  int chageKU(unsigned setMask, unsigned clearMask);

  void addEKUFlag(int nid);
  void addEKUTempFlag();
  bool haseEKUTempFlag() const;
  x509v3ext* delEKUObjects(const int* nids);
  x509v3ext* delEKUTempFlag();
  x509v3ext* delEKUIsHiddenFlag();
  x509v3ext* delEKUIssueOrdinaryCert();
  x509v3ext* delEKUObjectsBySns(const char* names);
  void debugEKUFlags(const char* prefix) const;
  bool addEKUTokenObject();

  unsigned getQCStatementFlags() const;
  x509v3ext* addQCStatements(const char* text);
  x509v3ext* delQCStatement(const char* shortName);

  void set_private_certMarc(bool on);
  bool is_private_cert() const;

  X509_ALGOR* getKAExtPars() const;
  void setKAExtPars(const X509_ALGOR* params);

  int enumExts(const char* oids, TEnumExtsCallback callback, void* userData) const;
  int doEnumExts(const TCString& oid, TEnumExtsCallback callback, void* userData) const;

 private:
  // Writes the purposes back (non-critical), or removes the extension when none is left.
  x509v3ext* writeEKU(EXTENDED_KEY_USAGE* eku);
  int indexOfNid(int nid) const;
};

bool addExtKUFlag(STACK_OF(ASN1_OBJECT) * stack, int nid);
bool delExtKUFlag(STACK_OF(ASN1_OBJECT) * stack, int nid);

// Flags of getCDPList.
enum : unsigned {
  kCdpLdap = 1,
  kCdpHttp = 2,
  kCdpFtp = 4,
  kCdpAny = 8,
  kCdpStripLdapDn = 256,
  kCdpFreshest = 1024,
};
int getCDPList(const STACK_OF(X509_EXTENSION) * exts, TCStringList& out, unsigned flags, int nid);
// For each item of the ';'-separated list, the format (a literal with a %d for
// the counter and a %s for the item) filled and appended.
void addExtensionsPoint(TCString& out, int& counter, const char* format, const char* list)
    __attribute__((format(printf, 3, 0)));
// The subjectDirectoryAttributes extension rewritten through the list's
// editable entry for it: its sub-entries take the values of the attributes of
// their names, and those become the new extension (which replaces and frees
// ext). ext comes back unchanged when there is no such entry, no sub-entry
// got a value or the new extension cannot be made.
X509_EXTENSION* repackSDAExt(X509_EXTENSION* ext, TCXExtList& list);
