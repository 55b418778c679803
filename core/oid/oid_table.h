// The process-wide table of object-identifier descriptors that the program
// registers from its objects file; each row is also created in the crypto
// library so that names, NIDs and DER work everywhere.
#pragma once

#include <cstddef>
#include <vector>

struct OID_DESCRIPTOR_str {
  char* sn;             // short name (unique in the table)
  char* ln;             // long name, translated at registration
  char* oid;            // dotted object identifier
  int nid;              // crypto-library NID, 0 until created
  unsigned valueType;   // the registering caller's value type, kept as given
};

// Sorted by short name (byte-wise); owns its descriptors.
class TC_OID_DESCRIPTOR_List {
 public:
  TC_OID_DESCRIPTOR_List() = default;
  ~TC_OID_DESCRIPTOR_List();
  TC_OID_DESCRIPTOR_List(const TC_OID_DESCRIPTOR_List&) = delete;
  TC_OID_DESCRIPTOR_List& operator=(const TC_OID_DESCRIPTOR_List&) = delete;

  // NID of the row with the same short name when there is one (nothing is
  // added); otherwise the new row's NID (0 when the crypto library refused).
  int addOID(const OID_DESCRIPTOR_str* descr);
  int addOID(const char* sn, const char* ln, const char* oid, unsigned valueType);
  static OID_DESCRIPTOR_str* createDescr(const OID_DESCRIPTOR_str* descr);
  static void freeDescr(OID_DESCRIPTOR_str* descr);

  int nidBySn(const char* sn) const;
  OID_DESCRIPTOR_str* bySn(const char* sn) const;
  OID_DESCRIPTOR_str* byNID(int nid) const;
  OID_DESCRIPTOR_str* at(int i) const;
  int count() const { return static_cast<int>(items_.size()); }
  static const char* keyOf(const OID_DESCRIPTOR_str* item) { return item->sn; }
  // Creates the objects of rows still without NID; answers how many were processed.
  int registerObjects();
  void freeAll();

 private:
  size_t lowerBound(const char* sn) const;

  std::vector<OID_DESCRIPTOR_str*> items_;
};

// The process-wide table.
TC_OID_DESCRIPTOR_List& VyXOidTable();

int VyXRegisterObject(const OID_DESCRIPTOR_str* descr);
int VyXRegisterObjects();
OID_DESCRIPTOR_str* VyXObjectsTable(int i);
OID_DESCRIPTOR_str* OID_descrBySN(const char* sn);
OID_DESCRIPTOR_str* OID_descrByNid(int nid);

// ASN.1 string type of an attribute's value: PrintableString (19) for
// telephoneNumber, the system's printable attribute types and the owner's
// directory attributes, else 4.
int getAttrTypeByNid(int nid);
// A PrintableString (19) whose text holds a byte of 0x80 or above becomes UTF8String (12).
int ruCheckAttrType(int type, const char* text);
