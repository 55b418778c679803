/*
 * Byte streams with one set of framing helpers on top. The base class builds integers,
 * length-prefixed strings and stream-to-stream copies from the virtual read, write, getSize,
 * getPosition and seek, so the memory and file streams share one wire format. The memory stream
 * keeps a vector and a position that seek and setSize hold within 0..size; its contents are wiped
 * on clear and destruction. The file stream wraps a FILE pointer, and while that is null its
 * transfers return 0.
 */
#include "rtl/streams.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "rtl/files.h"

TCBaseIOStream::~TCBaseIOStream() = default;

bool TCBaseIOStream::readUInt32(uint32_t& v) {
  uint8_t b[4];
  if (read(b, 4) != 4) return false;
  // The casts come before the shifts because a uint8_t is promoted to signed int, where a top byte
  // of 0x80 or more shifted by 24 would not fit. Bytes 01 02 00 00 give 1 + 512 = 513.
  v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}
bool TCBaseIOStream::writeUInt32(uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return write(b, 4) == 4;
}
bool TCBaseIOStream::readString(TCString& s) {
  uint32_t n;
  int64_t start = getPosition();
  if (!readUInt32(n)) return false;
  // Checked before the buffer is allocated, so a corrupt length such as 0xFFFFFFFF in a ten-byte
  // stream costs no 4 GB allocation. The position goes back to the length field and s stays
  // unchanged.
  if (static_cast<int64_t>(n) > getSize() - getPosition()) {  // a length beyond the data
    seek(start);
    return false;
  }
  std::string buf(n, '\0');
  if (n && read(buf.data(), n) != static_cast<int64_t>(n)) return false;
  s = TCString(std::move(buf));
  return true;
}
bool TCBaseIOStream::writeString(const TCString& s) {
  return writeUInt32(static_cast<uint32_t>(s.length())) &&
         (s.length() == 0 || write(s.c_str(), s.length()) == s.length());
}
bool TCBaseIOStream::writeString(const char* s) { return writeString(TCString(s)); }
int64_t TCBaseIOStream::copyFrom(TCBaseIOStream& from, int64_t len) {
  uint8_t buf[65536];
  int64_t done = 0;
  // A negative len means copy until the source gives no more bytes.
  while (len < 0 || done < len) {
    int64_t want = static_cast<int64_t>(sizeof buf);
    if (len >= 0 && len - done < want) want = len - done;
    int64_t n = from.read(buf, want);
    if (n <= 0) break;
    int64_t w = write(buf, n);
    done += w > 0 ? w : 0;
    if (w != n) break;
  }
  return done;
}

TCMemoryIOStream::TCMemoryIOStream(int64_t capacity) {
  if (capacity > 0) buf_.reserve(static_cast<size_t>(capacity));
}
TCMemoryIOStream::TCMemoryIOStream(const void* data, int64_t len) { assign(data, len); }
TCMemoryIOStream::~TCMemoryIOStream() {
  if (!buf_.empty()) OPENSSL_cleanse(buf_.data(), buf_.size());
}
int64_t TCMemoryIOStream::read(void* buf, int64_t len) {
  if (len <= 0 || pos_ >= getSize()) return 0;
  int64_t n = std::min(len, getSize() - pos_);
  memcpy(buf, buf_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}
int64_t TCMemoryIOStream::write(const void* buf, int64_t len) {
  if (len <= 0) return 0;
  // Writing overwrites from the position and grows only past the end: size 10, position 8 and 5
  // bytes give size 13.
  if (pos_ + len > getSize()) buf_.resize(static_cast<size_t>(pos_ + len));
  memcpy(buf_.data() + pos_, buf, static_cast<size_t>(len));
  pos_ += len;
  return len;
}
bool TCMemoryIOStream::seek(int64_t pos) {
  if (pos < 0 || pos > getSize()) return false;
  pos_ = pos;
  return true;
}
void TCMemoryIOStream::setSize(int64_t n) {
  if (n < 0) n = 0;
  buf_.resize(static_cast<size_t>(n), 0);
  if (pos_ > n) pos_ = n;
}
void TCMemoryIOStream::clear() {
  if (!buf_.empty()) OPENSSL_cleanse(buf_.data(), buf_.size());
  buf_.clear();
  pos_ = 0;
}
bool TCMemoryIOStream::assign(const void* data, int64_t len) {
  // Wipes the old bytes first, so data must not point into this stream's own buffer.
  clear();
  if (len > 0 && data) buf_.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
  return true;
}
int TCMemoryIOStream::loadFromFile(const char* fileName) {
  int64_t len = 0;
  int err = 0;
  uint8_t* b = readFileBuff(fileName, &len, &err);
  if (!b) return err ? err : -EIO;
  assign(b, len);
  // The file buffer is a second copy of the contents, so it is wiped before it is freed.
  OPENSSL_cleanse(b, static_cast<size_t>(len));
  freeFileBuff(b);
  return 0;
}
int TCMemoryIOStream::saveToFile(const char* fileName) const {
  // Memory streams carry containers and keys: the file is the user's alone.
  return atomicWriteFile(fileName, buf_.data(), buf_.size(), kFileModePrivate);
}

TCFileIOStream::~TCFileIOStream() { close(); }
int TCFileIOStream::open(const char* fileName, const char* mode) {
  close();
  if (!fileName || !mode) return -EINVAL;
  f_ = fopen(fileName, mode);
  return f_ ? 0 : -errno;
}
void TCFileIOStream::close() {
  if (f_) fclose(f_);
  f_ = nullptr;
}
int64_t TCFileIOStream::read(void* buf, int64_t len) {
  if (!f_ || len <= 0) return 0;
  return static_cast<int64_t>(fread(buf, 1, static_cast<size_t>(len), f_));
}
int64_t TCFileIOStream::write(const void* buf, int64_t len) {
  if (!f_ || len <= 0) return 0;
  return static_cast<int64_t>(fwrite(buf, 1, static_cast<size_t>(len), f_));
}
int64_t TCFileIOStream::getSize() const {
  if (!f_) return 0;
  long cur = ftell(f_);
  fseek(f_, 0, SEEK_END);
  long end = ftell(f_);
  // Measuring moves the shared file position, so it must be put back for the next read or write.
  fseek(f_, cur, SEEK_SET);
  return end;
}
int64_t TCFileIOStream::getPosition() const { return f_ ? ftell(f_) : 0; }
bool TCFileIOStream::seek(int64_t pos) { return f_ && fseeko(f_, static_cast<off_t>(pos), SEEK_SET) == 0; }
