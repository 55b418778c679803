// The signature record: the signature bytes with a magic word, a 16-bit
// field, a date and an identifier, each in its own stream form.
#pragma once

#include <cstdint>

#include "core/records/base_key.h"
#include "core/records/identifier.h"

class TVyXSign : public TCSBaseKey {
 public:
  // The stored bytes read "SXyV".
  static constexpr uint32_t kMagic = 0x56795853u;

  TVyXSign();
  explicit TVyXSign(const TCSBaseKey& source);
  ~TVyXSign() override;

  void clearFields();
  void clear() override;
  // Stream form: magic (4), field (2), flags (1: replaces the whole flag word
  // on reading), date (4), identifier, then the record itself.
  unsigned read(TVyStreamReadFn fn, void* user) override;
  unsigned write(TVyStreamWriteFn fn, void* user) override;
  uint64_t i64ID() const { return id_.getIn64(); }

  uint16_t field() const { return field_; }
  void setField(uint16_t v) { field_ = v; }
  // Seconds since 1970 as a stored 32-bit field.
  uint32_t date() const { return date_; }
  void setDate(uint32_t v) { date_ = v; }
  TCIdentifier& id() { return id_; }

 private:
  uint32_t magic_ = kMagic;
  uint16_t field_ = 0;
  uint32_t date_ = 0;
  TCIdentifier id_;
};
