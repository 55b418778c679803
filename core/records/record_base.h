// Container records: a byte buffer with a size, a flag word and a handle
// word, reached through one set of virtual operations, with a length-prefixed
// stream form written and read through the caller's byte callbacks.
#pragma once

#include <openssl/asn1.h>

#include <cstdint>

#include "rtl/TCString.h"

// Each call answers the number of bytes moved; anything else is a failure.
using TVyStreamReadFn = int (*)(void* user, void* buffer, unsigned count);
using TVyStreamWriteFn = int (*)(void* user, const void* buffer, unsigned count);

class TCIdentifier;
class TCSBaseKey;
class TCSBlock;

// Record flags.
inline constexpr uint32_t kRecordEncoded = 0x80;        // bytes encrypted in place (GOST 28147 ECB)
inline constexpr uint32_t kRecordVolatile = 0x800000;   // kept on a token, not in the container image
inline constexpr uint32_t kRecordSigningKey = 4;
inline constexpr uint32_t kRecordAgreementKey = 8;

// Longest record body a stream may announce. Lengths read from files are
// checked against it before anything is allocated. Every record the key
// container keeps (a key, certificate, request, S-box or storage key) lives
// in its one storage image, and a device takes that image as one object of
// at most 0xFFFF bytes: no real record is longer. The cap is that bound
// rounded up to the 8-byte cipher block, so that a record at the bound
// still has its encrypted form.
inline constexpr int kMaxRecordBytes = 64 * 1024;

class TCSBaseBuff {
 public:
  TCSBaseBuff() = default;
  TCSBaseBuff(const TCSBaseBuff&) = delete;
  TCSBaseBuff& operator=(const TCSBaseBuff& other) {
    copy(other);
    return *this;
  }

  virtual ~TCSBaseBuff();
  virtual unsigned char* buffPtr() const { return nullptr; }
  virtual int getAllocSize() const { return 0; }
  virtual int getSize() const { return size_; }
  virtual void setSize(int n) { size_ = n; }
  virtual int allocate(int n) { return 0; }
  virtual void free() {}
  virtual void clear();
  // 0, or vyrc::kBufferTooSmall when the record cannot hold n bytes.
  virtual unsigned setData(const void* p, int n);
  virtual unsigned fromHex(const char* text);
  // The length field of the stream form: 4 bytes little-endian (1 byte for fixed keys).
  virtual unsigned readSize(TVyStreamReadFn fn, void* user);
  virtual unsigned writeSize(TVyStreamWriteFn fn, void* user);
  // The whole stream form: 0, vyrc::kReadError short read, vyrc::kWriteError short write,
  // vyrc::kWrongStructure a length out of range, vyrc::kBufferTooSmall a body the record cannot hold.
  virtual unsigned read(TVyStreamReadFn fn, void* user);
  virtual unsigned write(TVyStreamWriteFn fn, void* user);
  virtual bool empty() const { return getSize() == 0; }
  virtual uint32_t crc32(uint32_t init) const;
  virtual bool copy(const TCSBaseBuff& other);
  virtual int compare(const TCSBaseBuff& other) const;
  // Encrypts the bytes in place (padding zeroed) and sets the encoded flag.
  virtual unsigned encode(TCSBaseKey* key, TCSBlock* sbox);
  virtual unsigned decode(TCSBaseKey* key, TCSBlock* sbox);
  // Body length of the stream form: the encoded size when encoded, else the size.
  virtual int getFileSize() const;
  virtual void updateEncTail();
  virtual TCIdentifier* getID() { return nullptr; }

  int getEncodedSize() const;
  uint32_t getFlags() const { return flags_; }
  void setFlags(uint32_t bits, bool on) { flags_ = on ? (flags_ | bits) : (flags_ & ~bits); }
  void assignFlags(uint32_t flags) { flags_ = flags; }
  bool checkFlags(uint32_t bits) const { return (flags_ & bits) == bits; }
  bool encoded() const { return checkFlags(kRecordEncoded); }
  bool isVolatile() const { return checkFlags(kRecordVolatile); }
  // The owner's word: wide enough for a pointer.
  uintptr_t getHandle() const { return handle_; }
  void setHandle(uintptr_t handle) { handle_ = handle; }
  void setHPfx(void* p) { handle_ = reinterpret_cast<uintptr_t>(p); }
  void* getHPfx() const { return reinterpret_cast<void*>(handle_); }

  unsigned set_oct_str(const ASN1_STRING* s);
  // Copies the bytes into the string.
  bool get_oct_str(ASN1_STRING* s) const;
  // Points the string at the record's bytes (no copy; valid while the record is).
  void get_oct_str(ASN1_STRING& s) const;
  TCString asHex() const;
  bool operator==(const TCSBaseBuff& other) const { return compare(other) == 0; }
  bool operator!=(const TCSBaseBuff& other) const { return compare(other) != 0; }

 protected:
  // Grows the buffer to hold n bytes keeping the present bytes; false when it cannot.
  virtual bool reserveKeep(int n) { return getAllocSize() >= n; }
  unsigned readBody(TVyStreamReadFn fn, void* user);

  int32_t size_ = 0;
  uint32_t flags_ = 0;
  uintptr_t handle_ = 0;
};

// Stream helpers: true when exactly n bytes moved.
bool vyStreamRead(TVyStreamReadFn fn, void* user, void* buffer, unsigned n);
bool vyStreamWrite(TVyStreamWriteFn fn, void* user, const void* buffer, unsigned n);
