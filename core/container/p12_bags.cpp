/*
 * Turns container records into PKCS#12 safe bags and reads or writes octet attributes. Except for
 * PKCS#8 key bags, which OpenSSL makes itself, a bag is put together as raw DER by the small
 * helpers and then decoded into an OpenSSL object. baseBuff2bag picks the packing from the type
 * NID, and labelBag adds the record's identifier as localKeyID. Each function that returns a bag
 * gives it to the caller to free, or returns null.
 */
#include "core/container/p12_bags.h"

#include <openssl/err.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/common/ossl_ptr.h"
#include "core/container/obj_buffer.h"
#include "core/keys/dstu_asn1.h"
#include "core/keys/private_evp_key.h"
#include "core/oid/national_objects.h"
#include "core/records/private_key_record.h"

namespace {

using Bytes = std::vector<unsigned char>;

// DER length: below 128 it is one byte, otherwise a count byte and the big-endian digits. For 300
// the loop collects 2C, 01, then 82 is written and the digits go out in reverse, giving 82 01 2C.
void appendLength(Bytes& out, size_t n) {
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
    return;
  }
  unsigned char digits[sizeof(size_t)];
  int count = 0;
  for (size_t v = n; v != 0; v >>= 8) digits[count++] = static_cast<unsigned char>(v);
  out.push_back(static_cast<unsigned char>(0x80 | count));
  while (count > 0) out.push_back(digits[--count]);
}

Bytes tlv(unsigned char tag, const Bytes& content) {
  Bytes out{tag};
  appendLength(out, content.size());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

bool oidDer(int nid, Bytes& out) {
  const ASN1_OBJECT* obj = OBJ_nid2obj(nid);
  const int n = obj == nullptr ? 0 : i2d_ASN1_OBJECT(obj, nullptr);
  if (n <= 0) return false;
  out.resize(static_cast<size_t>(n));
  // The first call only measured. This one moves the pointer it is given past the written bytes,
  // hence the separate p.
  unsigned char* p = out.data();
  return i2d_ASN1_OBJECT(obj, &p) == n;
}

// SafeBag ::= SEQUENCE { bagId, [0] EXPLICIT SEQUENCE { typeId, [0] EXPLICIT value } }
PKCS12_SAFEBAG* packBag(const Bytes& value, int typeNid, int bagNid) {
  Bytes bagOid, typeOid;
  if (!oidDer(bagNid, bagOid) || !oidDer(typeNid, typeOid)) return nullptr;
  // Built from the inside out, because each header states the length of content that must already
  // be complete.
  const Bytes inner = tlv(0x30, concat(typeOid, tlv(0xA0, value)));
  const Bytes der = tlv(0x30, concat(bagOid, tlv(0xA0, inner)));
  const unsigned char* p = der.data();
  PKCS12_SAFEBAG* bag = d2i_PKCS12_SAFEBAG(nullptr, &p, static_cast<long>(der.size()));
  if (bag == nullptr) ERR_raise(ERR_LIB_PKCS12, ERR_R_MALLOC_FAILURE);
  return bag;
}

bool labelBag(PKCS12_SAFEBAG* bag, TCSBaseBuff* record) {
  TCIdentifier* id = record->getID();
  // A record without an identifier is no error: its bag simply stays unlabelled.
  if (id == nullptr || id->empty()) return true;
  return PKCS12_add_localkeyid(bag, id->buffPtr(), id->getSize()) == 1;
}

}  // namespace

PKCS12_SAFEBAG* PKCS12_buff_pack_safebag(const void* data, int length, int typeNid, int bagNid) {
  if (data == nullptr || length <= 0) return nullptr;
  const auto* bytes = static_cast<const unsigned char*>(data);
  Bytes value(bytes, bytes + length);
  // Certificate and CRL bags carry their DER inside an OCTET STRING, so 5 bytes become 04 05 and
  // the bytes. A secret bag takes the value as it is, so it must already be valid DER.
  if (bagNid != NID_secretBag) value = tlv(V_ASN1_OCTET_STRING, value);
  return packBag(value, typeNid, bagNid);
}

PKCS12_SAFEBAG* PKCS12_sequence_pack_safebag(const ASN1_ITEM* item, void* object, int typeNid, int bagNid) {
  unsigned char* der = nullptr;
  const int n = ASN1_item_i2d(static_cast<ASN1_VALUE*>(object), &der, item);
  if (n <= 0) {
    ERR_raise(ERR_LIB_PKCS12, ERR_R_MALLOC_FAILURE);
    return nullptr;
  }
  PKCS12_SAFEBAG* bag = packBag(Bytes(der, der + n), typeNid, bagNid);
  // The encoding can hold key material, as it does for PKCS12_createGostKeyBag, so this buffer is
  // wiped when freed.
  OPENSSL_clear_free(der, static_cast<size_t>(n));
  return bag;
}

PKCS12_SAFEBAG* PKCS12_createGostKeyBag(TCPrivateKey* key) {
  if (key == nullptr) return nullptr;
  GOST28147_KEY* gost = privateKey2GostKey(key, nullptr);
  if (gost == nullptr) return nullptr;
  const uint16_t type = key->getType();
  // The type is written low byte first whatever the machine's byte order: 0x0102 becomes 02 01.
  const unsigned char typeBytes[2] = {static_cast<unsigned char>(type), static_cast<unsigned char>(type >> 8)};
  PKCS12_SAFEBAG* bag = nullptr;
  if (attrsSetBuffer(&gost->attributes, vyNid(VyObj::AttrGostKeyType), typeBytes, 2))
    bag = PKCS12_sequence_pack_safebag(ASN1_ITEM_rptr(GOST28147_KEY), gost, vyNid(VyObj::BagGostKey), NID_secretBag);
  // Can be freed whether or not packing worked, since the bag was decoded from an encoding and
  // shares nothing with the key structure.
  GOST28147_KEY_free(gost);
  if (bag != nullptr && !labelBag(bag, key)) {
    PKCS12_SAFEBAG_free(bag);
    bag = nullptr;
  }
  return bag;
}

PKCS12_SAFEBAG* PKCS12_createKeyBag(TCPrivateEVPKey* key) {
  PKCS8_PRIV_KEY_INFO* p8 = key == nullptr ? nullptr : key->getPKCS8();
  if (p8 == nullptr) return nullptr;
  PKCS12_SAFEBAG* bag = PKCS12_SAFEBAG_create0_p8inf(p8);
  // PKCS12_SAFEBAG_create0_p8inf takes over p8 only on success; after a failure it must be freed
  // here.
  if (bag == nullptr) PKCS8_PRIV_KEY_INFO_free(p8);
  return bag;
}

PKCS12_SAFEBAG* baseBuff2bag(TCSBaseBuff* record, int typeNid) {
  if (record == nullptr) return nullptr;
  PKCS12_SAFEBAG* bag = nullptr;
  if (typeNid == NID_keyBag) {
    bag = PKCS12_createKeyBag(dynamic_cast<TCPrivateEVPKey*>(record));
  } else if (typeNid == NID_x509Certificate) {
    bag = PKCS12_buff_pack_safebag(record->buffPtr(), record->getSize(), typeNid, NID_certBag);
  } else if (typeNid == NID_x509Crl) {
    bag = PKCS12_buff_pack_safebag(record->buffPtr(), record->getSize(), typeNid, NID_crlBag);
  } else if (vyIs(typeNid, VyObj::BagRequestContainer)) {
    bag = PKCS12_buff_pack_safebag(record->buffPtr(), record->getSize(), typeNid, NID_secretBag);
  } else if (vyIs(typeNid, VyObj::BagGostKey)) {
    // Returns at once because PKCS12_createGostKeyBag has already labelled the bag; going on to
    // labelBag would label it twice.
    return PKCS12_createGostKeyBag(dynamic_cast<TCPrivateKey*>(record));
  }
  if (bag != nullptr && !labelBag(bag, record)) {
    PKCS12_SAFEBAG_free(bag);
    bag = nullptr;
  }
  return bag;
}

int attrsGetBuffer(const STACK_OF(X509_ATTRIBUTE)* attributes, int nid, void* buffer, int length) {
  const int at = X509at_get_attr_by_NID(attributes, nid, -1);
  if (at < 0) return 0;
  X509_ATTRIBUTE* attr = X509at_get_attr(attributes, at);
  ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attr, 0);
  // These types do not keep an ASN1_STRING in the value union, so reading asn1_string for them
  // would misread memory.
  if (value == nullptr || value->type == V_ASN1_BOOLEAN || value->type == V_ASN1_NULL ||
      value->type == V_ASN1_OBJECT)
    return 0;
  const ASN1_STRING* s = value->value.asn1_string;
  // A longer value is cut: 5 bytes read with length 2 give the first 2 and the answer 2. A null
  // buffer still gets the count.
  const int n = std::min(length, ASN1_STRING_length(s));
  if (n > 0 && buffer != nullptr) memcpy(buffer, ASN1_STRING_get0_data(s), static_cast<size_t>(n));
  return n;
}

bool attrsSetBuffer(STACK_OF(X509_ATTRIBUTE)** attributes, int nid, const void* data, int length) {
  // OpenSSL creates the attribute stack if it is null and copies the data, so a caller's local
  // array is enough.
  return X509at_add1_attr_by_NID(attributes, nid, V_ASN1_OCTET_STRING, static_cast<const unsigned char*>(data),
                                 length) != nullptr;
}
