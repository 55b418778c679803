// A typed, owning list of container records: new, active and previous keys,
// requests, certificates, S-boxes and storage keys. Its type says which
// record buildBaseBuff makes; the PKCS#12 reader fills lists through it.
#pragma once

#include <openssl/asn1.h>

#include "core/container/obj_buffer.h"
#include "rtl/collections.h"

class TCBaseUserKeysContext;
class TCPrivateEVPKey;
class TCPrivateKey;
class TCSBlock;
class TCXCertsChain;
class TVyX509;
class TVyX509Req;

// List types (low 4 bits of the type byte).
enum : unsigned char {
  kListNewKeys = 1,
  kListActiveKeys = 2,
  kListRequests = 3,
  kListCertificates = 4,
  kListSBlocks = 5,
  kListStorageKeys = 6,
  kListPrevKeys = 7,
};

class TCSBaseKeysList : public TCNSCollection {
 public:
  using Creator = TCSBaseBuff* (*)(unsigned char type, void* user);

  explicit TCSBaseKeysList(unsigned char type);
  ~TCSBaseKeysList() override;

  // Destroys the record through its virtual destructor.
  void freeItem(void* item) override;
  // A new empty record of the list's kind; null when there is none.
  virtual TCSBaseBuff* buildBaseBuff();
  // The index of the new record, or of a present one with the same identifier.
  virtual int addCertificate(const void* der, int length);
  virtual void deleteBuff(TCSBaseBuff* record);

  unsigned char getType() const { return type_ & 0x0F; }
  void setType(unsigned char type) { type_ = static_cast<unsigned char>((type_ & 0xF0) | (type & 0x0F)); }
  TCSBaseBuff* at(int i) const { return static_cast<TCSBaseBuff*>(TCNSCollection::at(i)); }
  TCSBaseBuff* atGet(int i) const { return i >= 0 && i < getCount() ? at(i) : nullptr; }
  void setExtCerator(Creator fn, void* user) {
    creator_ = fn;
    creatorUser_ = user;
  }
  Creator getExtCerator(void** user) const {
    if (user != nullptr) *user = creatorUser_;
    return creator_;
  }
  TCBaseUserKeysContext* getOwner() const { return owner_; }
  void setOwner(TCBaseUserKeysContext* owner) { owner_ = owner; }
  // Appends copies of the source's records (existing records stay).
  void copy(const TCSBaseKeysList& source);

  // Typed views: null when the list's type does not match.
  TCPrivateEVPKey* asPrivateKey(int i) const;
  TCPrivateKey* asGOSTKey(int i) const;
  TCSBlock* asSblock(int i) const;
  TVyX509* asX509(int i) const;
  TVyX509Req* asTVyX509Req(int i) const;

  int indexById(const TCIdentifier* id) const;
  TCSBaseBuff* findById(const TCIdentifier* id) const;
  TCSBaseBuff* byKeyID(const ASN1_STRING* keyId) const;
  // With replace a present record of the same identifier gives way.
  int addRequest(const void* der, int length, bool replace);
  void deleteBuffAt(int i) { deleteBuff(at(i)); }

  // fn is called for every record until it answers non-zero: that index, else -1.
  int enumerateGOSTKeys(void* user, int (*fn)(void* user, TCPrivateKey*));
  int enumeratePrivateKeys(void* user, int (*fn)(void* user, TCPrivateEVPKey*));

  // Chain of the certificate with issuers from this list: vyrc::kCertificateNotFound
  // without a certificate or when an issuer is missing.
  unsigned loadChain(TCXCertsChain* chain, TVyX509* certificate);
  // Certificate lists only: the record of the certificate's root when a chain
  // loads, else the first root CA certificate; checkDate keeps only roots not
  // yet valid.
  TCSBaseBuff* findCARootRec(TVyX509* certificate, bool checkDate);

 private:
  int addObjectRecord(TCX509ObjBuffer* record, bool replace);

  unsigned char type_;
  void* creatorUser_ = nullptr;
  Creator creator_ = nullptr;
  TCBaseUserKeysContext* owner_ = nullptr;
};
