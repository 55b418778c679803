// Records that hold a PKI object (a certificate, or a request container)
// together with its DER bytes and its key identifier.
#pragma once

#include "core/records/dyn_buff.h"
#include "core/records/identifier.h"

class TVyX509;
class TVyX509Base;
class TVyX509Req;

class TCX509ObjBuffer : public TCDynBuff {
 public:
  // Class type -1 makes a record without an object.
  explicit TCX509ObjBuffer(int classType);
  // Takes ownership of the object (see set).
  explicit TCX509ObjBuffer(TVyX509Base* object);
  TCX509ObjBuffer(const TCX509ObjBuffer&) = delete;
  TCX509ObjBuffer& operator=(const TCX509ObjBuffer&) = delete;
  ~TCX509ObjBuffer() override;

  // Compares the identifiers.
  int compare(const TCSBaseBuff& other) const override;
  bool copy(const TCSBaseBuff& other) override;
  TCIdentifier* getID() override { return &id_; }
  const TCIdentifier& id() const { return id_; }
  // The bytes released, the identifier cleared, the object destroyed.
  virtual void shutDown();
  // Decodes the object from the bytes: vyrc::kWrongObjectType without an
  // object, vyrc::kAsn1DecodeFailed when the bytes do not decode.
  virtual unsigned loaded();

  // Owns the object; its DER becomes the bytes and its key identifier the
  // identifier. False when the object gives no encoding.
  bool set(TVyX509Base* object);
  TVyX509Base* object() const { return object_; }
  // Without a length pointer the bytes are copied to the buffer; with one,
  // a stated length below the size gives the size back and
  // vyrc::kBufferTooSmall (0 for a size query of length 0).
  unsigned getData(void* buffer, unsigned* length) const;
  TVyX509* asX509() const;
  // The request inside a request container, else null.
  TVyX509Req* asReq() const;

 protected:
  // Copies the DER bytes and decodes them; the identifier is the object's.
  void assignDer(const void* der, int length);

 private:
  TCIdentifier id_;
  TVyX509Base* object_ = nullptr;
};

class TCX509CertBuffer : public TCX509ObjBuffer {
 public:
  TCX509CertBuffer();
  TCX509CertBuffer(const void* der, int length);
};

class TCX509ReqBuffer : public TCX509ObjBuffer {
 public:
  TCX509ReqBuffer();
  TCX509ReqBuffer(const void* der, int length);
};
