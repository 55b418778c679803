// A signed message of the system's own: DER data in an NSKZ envelope marked
// with an 8-byte header ("MXyV", the message type) kept in the envelope's
// tag, outside the signed bytes. The type is the sender's label only: it is
// not signed, so nothing decides on it.
#pragma once

#include <cstdint>

#include "core/nskz/nskz_pkcs7.h"

#pragma pack(push, 1)
struct TVyX509MessageHeader {
  static constexpr char kMagic[4] = {'M', 'X', 'y', 'V'};

  char magic[4] = {};
  uint16_t type = 0;  // little-endian in the tag
  uint16_t reserved = 0;

  void clear() { *this = TVyX509MessageHeader(); }
  void setType(unsigned short t);
  bool hasMagic() const;
};
#pragma pack(pop)
static_assert(sizeof(TVyX509MessageHeader) == 8, "the message header keeps its byte layout");

class TVyX509Message : public TVyXNPkcs7 {
 public:
  TVyX509Message();
  explicit TVyX509Message(const TVyXNPkcs7& other);
  explicit TVyX509Message(const NSKZ_PKCS7* p7);
  explicit TVyX509Message(const TCString& fileName);

  // data must be a complete DER encoding: it is embedded unchanged.
  bool setData(const void* data, unsigned length, unsigned short type);
  void setMessageType(unsigned short type) { header_.setType(type); }
  unsigned short messageType() const { return header_.type; }
  bool loadHeader();

  using TVyXNPkcs7::set;
  void set(const NSKZ_PKCS7* p7) override;
  bool read(const char* fileName) override;
  bool empty() const override;
  void clean() override;
  TVyX509Base* duplicate() const override;

 private:
  TVyX509MessageHeader header_;
};
