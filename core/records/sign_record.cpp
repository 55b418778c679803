/*
 * Stores a signature record as an 11-byte little-endian head, then the identifier, then the base
 * buffer; read() and write() must keep this same order and the same offsets. Both constructors
 * start from default fields, and the converting one takes over field, date and identifier only
 * when its source is itself a signature record.
 */
#include "core/records/sign_record.h"

#include "core/common/result_codes.h"
#include "rtl/timeutil.h"

namespace {

constexpr int kSignCapacity = 1024;

void put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Least significant byte first: the bytes 53 58 79 56 (hex) give 0x56795853, which equals kMagic.
uint32_t get32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

TVyXSign::TVyXSign() {
  allocate(kSignCapacity);
  clearFields();
}

TVyXSign::TVyXSign(const TCSBaseKey& source) {
  allocate(kSignCapacity);
  TCDynBuff::copy(source);
  // Must come before the assignments below, which it would otherwise overwrite with defaults.
  clearFields();
  if (const auto* sign = dynamic_cast<const TVyXSign*>(&source)) {
    field_ = sign->field_;
    date_ = sign->date_;
    id_.copy(sign->id_);
  }
}

TVyXSign::~TVyXSign() = default;

void TVyXSign::clearFields() {
  magic_ = kMagic;
  field_ = 0;
  date_ = static_cast<uint32_t>(today(false));
  id_.clear();
}

void TVyXSign::clear() {
  TCSBaseKey::clear();
  clearFields();
}

unsigned TVyXSign::read(TVyStreamReadFn fn, void* user) {
  unsigned char head[11];
  if (!vyStreamRead(fn, user, head, sizeof head)) return vyrc::kReadError;
  magic_ = get32(head);
  field_ = static_cast<uint16_t>(head[4] | head[5] << 8);
  flags_ = head[6];
  date_ = get32(head + 7);
  unsigned rc = id_.read(fn, user);
  if (rc != 0) return rc;
  return TCSBaseBuff::read(fn, user);
}

unsigned TVyXSign::write(TVyStreamWriteFn fn, void* user) {
  unsigned char head[11];
  put32(head, kMagic);
  put16(head + 4, field_);
  // Only the low eight flag bits fit the head: a flag word of 0x80001 is stored as 0x01.
  head[6] = static_cast<unsigned char>(flags_ & 0xFF);
  put32(head + 7, date_);
  if (!vyStreamWrite(fn, user, head, sizeof head)) return vyrc::kWriteError;
  unsigned rc = id_.write(fn, user);
  if (rc != 0) return rc;
  return TCSBaseBuff::write(fn, user);
}
