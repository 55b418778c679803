/*
 * Implements what container records have in common: filling, comparing, in-place encryption and
 * the stream form. Derived classes supply the storage through allocate, setSize and reserveKeep.
 * The size is that of the plain data even while the bytes are encrypted, and getFileSize turns it
 * into the body length. The stream carries neither flags nor handle, so the encoded flag must be
 * set before an encrypted record is read.
 */
#include "core/records/record_base.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/common/result_codes.h"
#include "core/csp_contract/storage_device.h"
#include "core/records/base_key.h"
#include "core/velmar_engine/ossl_binding.h"
#include "rtl/misc.h"
#include "rtl/textutil.h"

// The cap follows the device image bound: that bound in whole cipher blocks.
static_assert(kMaxRecordBytes == static_cast<int>((kDevMaxObjectSize + 7) / 8 * 8));

bool vyStreamRead(TVyStreamReadFn fn, void* user, void* buffer, unsigned n) {
  // Moving nothing succeeds without a callback, so fn may be null when n is 0.
  return n == 0 || (fn != nullptr && fn(user, buffer, n) == static_cast<int>(n));
}

bool vyStreamWrite(TVyStreamWriteFn fn, void* user, const void* buffer, unsigned n) {
  return n == 0 || (fn != nullptr && fn(user, buffer, n) == static_cast<int>(n));
}

TCSBaseBuff::~TCSBaseBuff() = default;

void TCSBaseBuff::clear() {
  size_ = 0;
  flags_ = 0;
  handle_ = 0;
}

// Null clears the record whatever n is. Otherwise the flags stay as they were, the encoded flag
// included.
unsigned TCSBaseBuff::setData(const void* p, int n) {
  if (p == nullptr) {
    clear();
    return 0;
  }
  if (n < 0 || allocate(n) < n) return vyrc::kBufferTooSmall;
  // The source may overlap the record's own buffer, hence memmove.
  if (n > 0) std::memmove(buffPtr(), p, static_cast<size_t>(n));
  // Set after allocate(), which may have replaced the block and reset the size to 0.
  setSize(n);
  return 0;
}

unsigned TCSBaseBuff::fromHex(const char* text) {
  const size_t len = text != nullptr ? std::strlen(text) : 0;
  // An odd digit count rounds up: three digits need (3 + 1) / 2 = 2 bytes. The limit is checked
  // before the narrowing to int.
  if ((len + 1) / 2 > static_cast<size_t>(kMaxRecordBytes)) return vyrc::kBufferTooSmall;
  const int n = static_cast<int>((len + 1) / 2);
  if (allocate(n) < n) return vyrc::kBufferTooSmall;
  if (n > 0) {
    std::memset(buffPtr(), 0, static_cast<size_t>(n));
    hex2bin(text, buffPtr(), n);
  }
  setSize(n);
  return 0;
}

unsigned TCSBaseBuff::readSize(TVyStreamReadFn fn, void* user) {
  unsigned char field[4];
  if (!vyStreamRead(fn, user, field, 4)) return vyrc::kReadError;
  // Bytes 20 01 00 00 (hex) give 0x120, which is 288.
  const int32_t n = static_cast<int32_t>(uint32_t(field[0]) | uint32_t(field[1]) << 8 | uint32_t(field[2]) << 16 |
                                         uint32_t(field[3]) << 24);
  if (n < 0 || n > kMaxRecordBytes) return vyrc::kWrongStructure;
  // Written directly, because setSize() could allocate the announced length before a byte of the
  // body has arrived. Until readBody succeeds, the size may exceed the buffer.
  size_ = n;
  return 0;
}

unsigned TCSBaseBuff::writeSize(TVyStreamWriteFn fn, void* user) {
  const uint32_t n = static_cast<uint32_t>(getSize());
  const unsigned char field[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                  static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  return vyStreamWrite(fn, user, field, 4) ? 0 : vyrc::kWriteError;
}

unsigned TCSBaseBuff::readBody(TVyStreamReadFn fn, void* user) {
  const int size = getSize();
  if (size == 0) return 0;
  // For an encoded record of size 20 whose encoded size is 24, the body is 24 bytes while the size
  // stays 20.
  const int body = getFileSize();
  // The body arrives in bounded chunks before the record is sized: a stream
  // that announces more than it holds ends with a short read, not with a
  // block of the announced length.
  constexpr int kChunk = 64 * 1024;
  // Growing the outer vector moves the chunks without copying their bytes, so wipe() reaches all
  // that was read.
  std::vector<std::vector<unsigned char>> chunks;
  auto wipe = [&chunks] {
    for (auto& c : chunks) OPENSSL_cleanse(c.data(), c.size());
  };
  unsigned rc = 0;
  try {
    for (int got = 0; got < body && rc == 0; got += kChunk) {
      chunks.emplace_back(static_cast<size_t>(std::min(kChunk, body - got)));
      if (!vyStreamRead(fn, user, chunks.back().data(), static_cast<unsigned>(chunks.back().size())))
        rc = vyrc::kReadError;
    }
  } catch (const std::bad_alloc&) {
    rc = vyrc::kBufferTooSmall;
  }
  int capacity = 0;
  if (rc == 0) {
    try {
      capacity = allocate(body);
    } catch (const std::bad_alloc&) {
      capacity = 0;
    }
    if (capacity < body) rc = vyrc::kBufferTooSmall;
  }
  if (rc != 0) {
    wipe();
    // Drops the size taken from the length field, which has no body behind it.
    setSize(0);
    return rc;
  }
  unsigned char* out = buffPtr();
  for (const auto& c : chunks) {
    std::memcpy(out, c.data(), c.size());
    out += c.size();
  }
  wipe();
  // A new block starts empty: the size read stays the record's size.
  size_ = size;
  return 0;
}

unsigned TCSBaseBuff::read(TVyStreamReadFn fn, void* user) {
  const unsigned rc = readSize(fn, user);
  if (rc != 0) return rc;
  return readBody(fn, user);
}

unsigned TCSBaseBuff::write(TVyStreamWriteFn fn, void* user) {
  unsigned rc = writeSize(fn, user);
  if (rc != 0) return rc;
  if (getSize() == 0) return 0;
  const int body = getFileSize();
  // An encoded body can be longer than the size; this keeps the write from running past the
  // buffer.
  if (body > getAllocSize()) return vyrc::kWrongStructure;
  return vyStreamWrite(fn, user, buffPtr(), static_cast<unsigned>(body)) ? 0 : vyrc::kWriteError;
}

// An empty record returns init unchanged, so checksums can be chained across records. Padding
// after the size is not covered.
uint32_t TCSBaseBuff::crc32(uint32_t init) const {
  return getSize() > 0 ? zCrc32c(init, buffPtr(), static_cast<size_t>(getSize())) : init;
}

bool TCSBaseBuff::copy(const TCSBaseBuff& other) {
  if (&other == this) return true;
  clear();
  setData(other.getSize() > 0 ? other.buffPtr() : nullptr, other.getSize());
  flags_ = other.flags_;
  handle_ = other.handle_;
  return true;
}

// Length decides before content: 8 bytes against 32 gives -24 whatever they hold. Flags and
// handles play no part.
int TCSBaseBuff::compare(const TCSBaseBuff& other) const {
  if (getSize() != other.getSize()) return getSize() - other.getSize();
  if (getSize() == 0) return 0;
  return std::memcmp(buffPtr(), other.buffPtr(), static_cast<size_t>(getSize()));
}

int TCSBaseBuff::getEncodedSize() const { return calcEncodedSize(getSize()); }

int TCSBaseBuff::getFileSize() const { return encoded() ? getEncodedSize() : getSize(); }

// For a size of 20 and an encoded size of 24, bytes 20-23 become zero. An encoded record is
// skipped because its tail is ciphertext.
void TCSBaseBuff::updateEncTail() {
  if (encoded() || empty()) return;
  const int size = getSize(), padded = getEncodedSize();
  if (padded > size && reserveKeep(padded)) std::memset(buffPtr() + size, 0, static_cast<size_t>(padded - size));
}

unsigned TCSBaseBuff::encode(TCSBaseKey* key, TCSBlock* sbox) {
  // Keeps a record from being encrypted twice.
  if (encoded()) return 0;
  // Room for the padding is secured first, since updateEncTail() does not report a failed growth.
  if (key == nullptr || !reserveKeep(getEncodedSize())) return vyrc::kEncryptFailed;
  updateEncTail();
  const unsigned rc = key->gostSSEncode(true, buffPtr(), static_cast<unsigned>(getEncodedSize()), sbox);
  if (rc == 0) setFlags(kRecordEncoded, true);
  return rc;
}

// The encoded flag is not tested, so the caller must know that the bytes are encrypted. The size
// needs no trimming afterwards, as it never included the padding.
unsigned TCSBaseBuff::decode(TCSBaseKey* key, TCSBlock* sbox) {
  // The buffer must hold the whole encrypted body.
  if (key == nullptr || getAllocSize() < getEncodedSize()) return vyrc::kDecryptFailed;
  const unsigned rc = key->gostSSEncode(false, buffPtr(), static_cast<unsigned>(getEncodedSize()), sbox);
  if (rc == 0) setFlags(kRecordEncoded, false);
  return rc;
}

unsigned TCSBaseBuff::set_oct_str(const ASN1_STRING* s) {
  if (s == nullptr) return setData(nullptr, 0);
  return setData(ASN1_STRING_get0_data(s), ASN1_STRING_length(s));
}

bool TCSBaseBuff::get_oct_str(ASN1_STRING* s) const {
  return s != nullptr && ASN1_OCTET_STRING_set(s, buffPtr(), getSize()) == 1;
}

// The string does not own these bytes: it must not free them, and it goes stale once the record's
// block is replaced.
void TCSBaseBuff::get_oct_str(ASN1_STRING& s) const {
  s.data = buffPtr();
  s.length = getSize();
}

TCString TCSBaseBuff::asHex() const {
  TCString out;
  if (getSize() > 0) out.assignBuffer(buffPtr(), getSize());
  return out;
}
