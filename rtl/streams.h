// Byte streams. TCBaseIOStream is the abstract stream; TCMemoryIOStream a
// growable memory buffer that loads and saves whole files (saves atomic).
// Sizes and positions are 64-bit. Read and write return the number of bytes
// transferred (fewer than asked = end or failure).
//
// String form of readString/writeString: a 4-byte little-endian length, then
// the bytes (no terminating zero).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "rtl/TCString.h"

class RTL_API TCBaseIOStream {
 public:
  virtual ~TCBaseIOStream();
  virtual int64_t read(void* buf, int64_t len) = 0;
  virtual int64_t write(const void* buf, int64_t len) = 0;
  virtual int64_t getSize() const = 0;
  virtual int64_t getPosition() const = 0;
  virtual bool seek(int64_t pos) = 0;            // absolute
  virtual bool isEOF() const { return getPosition() >= getSize(); }

  bool readString(TCString& s);
  bool writeString(const TCString& s);
  bool writeString(const char* s);
  bool readUInt32(uint32_t& v);                   // little-endian
  bool writeUInt32(uint32_t v);
  bool readExact(void* buf, int64_t len) { return read(buf, len) == len; }
  bool writeExact(const void* buf, int64_t len) { return write(buf, len) == len; }
  // Appends the rest of another stream; bytes copied.
  int64_t copyFrom(TCBaseIOStream& from, int64_t len = -1);
};

class RTL_API TCMemoryIOStream : public TCBaseIOStream {
 public:
  explicit TCMemoryIOStream(int64_t capacity = 0);
  TCMemoryIOStream(const void* data, int64_t len);   // a copy, position 0
  ~TCMemoryIOStream() override;

  int64_t read(void* buf, int64_t len) override;
  int64_t write(const void* buf, int64_t len) override;   // grows as needed
  int64_t getSize() const override { return static_cast<int64_t>(buf_.size()); }
  int64_t getPosition() const override { return pos_; }
  bool seek(int64_t pos) override;

  uint8_t* getData() { return buf_.data(); }
  const uint8_t* getData() const { return buf_.data(); }
  uint8_t* data() { return buf_.data(); }
  const uint8_t* data() const { return buf_.data(); }
  int64_t size() const { return getSize(); }
  void setSize(int64_t n);                 // grows with zeros or cuts
  void reserve(int64_t n) { buf_.reserve(static_cast<size_t>(n)); }
  void clear();                            // empty, position 0 (bytes wiped)
  void rewind() { pos_ = 0; }
  bool assign(const void* data, int64_t len);
  // Whole files: 0 or a negative error (-errno). saveToFile is atomic and
  // makes a file for the user alone (kFileModePrivate): streams carry keys.
  int loadFromFile(const char* fileName);
  int saveToFile(const char* fileName) const;

 protected:
  std::vector<uint8_t> buf_;
  int64_t pos_ = 0;
};

// A stream over an open file.
class RTL_API TCFileIOStream : public TCBaseIOStream {
 public:
  TCFileIOStream() = default;
  ~TCFileIOStream() override;
  // mode: "rb", "wb", "r+b", "ab" as fopen. 0 or a negative error.
  int open(const char* fileName, const char* mode);
  void close();
  bool isOpen() const { return f_ != nullptr; }
  int64_t read(void* buf, int64_t len) override;
  int64_t write(const void* buf, int64_t len) override;
  int64_t getSize() const override;
  int64_t getPosition() const override;
  bool seek(int64_t pos) override;

 private:
  FILE* f_ = nullptr;
};
