/*
 * Keeps curve domain parameters set by index and reads them back by index. SetParam checks its
 * arguments, sends indices 0 to 3 to the shared CurveParamStore and keeps the others in the
 * object; GetParam mirrors this. Byte strings, apart from the opaque extra one, are turned
 * little-endian on the way in, so reads need no conversion. The family number decides how kParamA
 * is held, and the polynomial exponents, once they are in descending order, rebuild the field and
 * replace what kParamField stored.
 */
#include "cryptolib/front/common_system_params.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cryptolib/common/status.h"

namespace cryptolib {

void CurveParamStore::StoreBytes(Bytes& to, const uint8_t* bytes, uint32_t length, uint32_t kind) {
  to.assign(bytes, bytes + length);
  if (kind != kLittleEndian) std::reverse(to.begin(), to.end());
}

int32_t CurveParamStore::ReadNumber(const uint8_t* bytes, uint32_t length, uint32_t& to) {
  // A fifth byte would need a shift by 32, past the width of the number. Shorter input is
  // zero-extended, so the bytes 01 02 give 0x0201 = 513, and a refused input leaves `to`
  // unchanged.
  if (length > 4) return kBadLength;
  uint32_t value = 0;
  for (uint32_t i = 0; i < length; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  to = value;
  return kOk;
}

int32_t CurveParamStore::SetBasePoint(const uint8_t* bytes, uint32_t length, uint32_t kind) {
  if (kind > kPointKindMax) return kUnsupportedForm;
  const bool little = kind >= kPointLittleEndian;
  // StoreBytes knows only byte-string kinds, so the point form is translated first. Passed on
  // directly, form 1 (prefix || X || Y, big-endian) would be taken for kLittleEndian.
  const uint32_t order = little ? kLittleEndian : 0u;
  const uint32_t base = little ? uint32_t{kPointLittleEndian} : 0u;
  uint32_t form = kind - base;
  // Resolves the encoded form to a concrete one. Kind 13 with first byte 4 gives base 7 and form
  // 6, which becomes kPointPrefixXY; with 65 bytes each coordinate then takes (65 - 1) / 2 = 32.
  if (form == kPointEncoded) {
    const uint8_t first = bytes[0];
    form = (first == 2 || first == 3) ? kPointPrefixX : first == 4 ? kPointPrefixXY : kPointXY;
  }
  switch (form) {
    case kPointXY: {
      const uint32_t half = length / 2;
      StoreBytes(gx_, bytes, half, order);
      StoreBytes(gy_, bytes + half, half, order);
      pointForm_ = base + kPointXY;
      break;
    }
    case kPointPrefixXY: {
      const uint32_t half = (length - 1) / 2;
      prefix_ = bytes[0];
      StoreBytes(gx_, bytes + 1, half, order);
      StoreBytes(gy_, bytes + 1 + half, half, order);
      // Recorded as plain XY: with both coordinates held, a later read returns X || Y without the
      // prefix byte.
      pointForm_ = base + kPointXY;
      break;
    }
    case kPointX:
      StoreBytes(gx_, bytes, length, order);
      gy_.clear();
      pointForm_ = base + kPointX;
      break;
    case kPointPrefixX:
      prefix_ = bytes[0];
      StoreBytes(gx_, bytes + 1, length - 1, order);
      gy_.clear();
      pointForm_ = base + kPointPrefixX;
      break;
    case kPointSetX:
      StoreBytes(gx_, bytes, length, order);
      // Forms 4 and 5 each replace one coordinate and record XY, so the two halves may arrive in
      // either order. Until the other half is set, a read fills its place with zeros.
      pointForm_ = base + kPointXY;
      break;
    default:  // kPointSetY
      StoreBytes(gy_, bytes, length, order);
      pointForm_ = base + kPointXY;
      break;
  }
  return kOk;
}

int32_t CurveParamStore::GetBasePoint(uint8_t* buffer, uint32_t* length, uint32_t* kind) const {
  if (pointForm_ > kPointKindMax) return kUnsupportedForm;
  // Removes the byte-order offset, so 0 and 7 both give kPointXY. A store whose point was never
  // set still holds kPointEncoded, which matches no readable form and ends in kUnsupportedForm.
  const uint32_t form = pointForm_ % kPointLittleEndian;
  const bool withPrefix = form == kPointPrefixXY || form == kPointPrefixX;
  const bool withY = form == kPointXY || form == kPointPrefixXY;
  if (!withY && form != kPointX && form != kPointPrefixX) return kUnsupportedForm;
  // Both coordinates are written zero-extended to the longer one.
  const uint32_t width = static_cast<uint32_t>(withY ? std::max(gx_.size(), gy_.size()) : gx_.size());
  const uint32_t size = (withPrefix ? 1 : 0) + width * (withY ? 2 : 1);
  if (*length < size) {
    *length = size;
    return kBadLength;
  }
  // The zeros become the high bytes of a shorter coordinate, since little-endian values are copied
  // from their low end. With 2 bytes of X and 3 of Y, size is 6 and byte 2 stays zero.
  std::memset(buffer, 0, size);
  uint8_t* at = buffer;
  if (withPrefix) *at++ = prefix_;
  std::copy(gx_.begin(), gx_.end(), at);
  if (withY) std::copy(gy_.begin(), gy_.end(), at + width);
  *length = size;
  // The coordinates are held little-endian whatever order they came in, so a point set with kind 0
  // is reported as kind 7.
  if (kind != nullptr) *kind = kPointLittleEndian + form;
  return kOk;
}

int32_t PutBytes(const uint8_t* value, uint32_t size, void* buffer, uint32_t* length) {
  if (*length < size) {
    *length = size;
    return kBadLength;
  }
  // An empty vector may give a null data pointer, which memcpy must not receive even for zero
  // bytes.
  if (size != 0) std::memcpy(buffer, value, size);
  *length = size;
  return kOk;
}

int32_t PutNumber(uint32_t value, void* buffer, uint32_t* length) {
  // Shifts fix the order as little-endian on any host, and a number takes four bytes whatever its
  // value: 513 is written as 01 02 00 00.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return PutBytes(bytes, 4, buffer, length);
}

namespace {

int32_t PutByteString(const CurveParamStore::Bytes& value, void* buffer, uint32_t* length, uint32_t* kind) {
  const int32_t status = PutBytes(value.data(), static_cast<uint32_t>(value.size()), buffer, length);
  if (status == kOk && kind != nullptr) *kind = kLittleEndian;
  return status;
}

// The checks every GetParam makes before it looks at the index's value.
int32_t CheckGetArguments(uint32_t index, uint32_t count, const void* buffer, const uint32_t* length) {
  if (index >= count) return kParamOutOfRange;
  if (buffer == nullptr) return kBadValue;
  if (length == nullptr) return kNullPointer;
  // A zero capacity is refused here, so a caller asking for the needed size must pass a real
  // buffer and a length of at least 1 to reach the kBadLength answer.
  if (*length == 0) return kBadValue;
  return kOk;
}

}  // namespace

int32_t CurveParamStore::SetShared(uint32_t index, const uint8_t* bytes, uint32_t length, uint32_t kind) {
  switch (index) {
    case kParamField: StoreBytes(field_, bytes, length, kind); return kOk;
    case kParamOrder: StoreBytes(order_, bytes, length, kind); return kOk;
    case kParamBasePoint: return SetBasePoint(bytes, length, kind);
    default: return ReadNumber(bytes, length, cofactor_);
  }
}

int32_t CurveParamStore::GetShared(uint32_t index, void* buffer, uint32_t* length, uint32_t* kind) const {
  switch (index) {
    case kParamField: return PutByteString(field_, buffer, length, kind);
    case kParamOrder: return PutByteString(order_, buffer, length, kind);
    case kParamBasePoint: return GetBasePoint(static_cast<uint8_t*>(buffer), length, kind);
    default: return PutNumber(cofactor_, buffer, length);
  }
}

// Reads the current family_, which kParamFamily can change. Numbers and byte strings live in
// separate members, so a value of A set under one form is not carried over when the family moves
// to another.
CECCommonSystemParams::AForm CECCommonSystemParams::FormOfA() const {
  switch (family_) {
    case 17: case 19: case 20: case 21: case 24: case 25: case 27:
      return AForm::kNumber;
    case 26: case 38:
      return AForm::kBytes;
    default:
      return AForm::kNone;
  }
}

int32_t CECCommonSystemParams::SetParam(uint32_t index, const void* data, uint32_t length, uint32_t kind) {
  if (index > kParamFamily) return kParamOutOfRange;
  if (data == nullptr || length == 0) return kBadValue;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The vectors can throw when they grow; the handler turns that into a status so that the
  // exception does not reach the caller.
  try {
    if (index < kParamA) return store_.SetShared(index, bytes, length, kind);
    switch (index) {
      case kParamA:
        switch (FormOfA()) {
          case AForm::kNumber: return CurveParamStore::ReadNumber(bytes, length, a_);
          case AForm::kBytes: CurveParamStore::StoreBytes(aBytes_, bytes, length, kind); return kOk;
          case AForm::kNone: return kOk;
        }
        return kOk;
      case kParamB: CurveParamStore::StoreBytes(b_, bytes, length, kind); return kOk;
      case kParamExtra:
        extra_.assign(bytes, bytes + length);
        // For this index `kind` is a tag and not a byte order: the bytes are kept unreversed, and
        // GetParam demands the same tag.
        extraTag_ = kind;
        return kOk;
      case kParamFamily: return CurveParamStore::ReadNumber(bytes, length, family_);
      default: return SetPolynomialPart(index, bytes, length);
    }
  } catch (const std::bad_alloc&) {
    return kNotCreated;
  }
}

// The value stays stored even when its check fails, as callers set the
// exponents one by one in any order.
int32_t CECCommonSystemParams::SetPolynomialPart(uint32_t index, const uint8_t* bytes, uint32_t length) {
  uint32_t value = 0;
  const int32_t status = CurveParamStore::ReadNumber(bytes, length, value);
  if (status != kOk) return status;
  bool valid = false;
  // Each exponent is checked against its larger neighbour as stored now. Setting 3, 6, 7 as k3,
  // k2, k1 with m = 163 returns kBadValue twice, then k1 passes and the rebuild runs with all
  // three.
  switch (index) {
    case kParamDegree: m_ = value; valid = m_ == store_.size_; break;
    case kParamK1: k1_ = value; valid = k1_ < m_; break;
    case kParamK2: k2_ = value; valid = k2_ < k1_; break;
    default: k3_ = value; valid = k3_ <= k2_; break;
  }
  if (!valid) return kBadValue;
  // k2 may equal k3 so that both can be zero, which leaves the trinomial x^m + x^k1 + 1. The
  // initial k1 = 0 fails k1 > k2, so setting the degree alone does not overwrite the field.
  if (m_ > k1_ && k1_ > k2_ && k2_ >= k3_) RebuildPolynomial();
  return kOk;
}

// x^m + x^k1 + x^k2 + x^k3 + 1 in m/8 + 1 bytes (that is ceil(m/8) unless m is
// a multiple of 8, where bit m needs the extra byte).
void CECCommonSystemParams::RebuildPolynomial() {
  CurveParamStore::Bytes poly(m_ / 8 + 1, 0);
  // Zero exponents are skipped as unused, and the constant term is set separately below. For 163,
  // 7, 6, 3 there are 21 bytes: byte 20 is 0x08 and byte 0 is 0xC9.
  for (uint32_t bit : {m_, k1_, k2_, k3_})
    if (bit != 0) poly[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  poly[0] |= 1;
  store_.field_ = std::move(poly);
}

int32_t CECCommonSystemParams::GetParam(uint32_t index, void* buffer, uint32_t* length, uint32_t* kind) {
  const int32_t checked = CheckGetArguments(index, GetParamCount(), buffer, length);
  if (checked != kOk) return checked;
  if (index < kParamA) return store_.GetShared(index, buffer, length, kind);
  switch (index) {
    case kParamA:
      switch (FormOfA()) {
        case AForm::kNumber: return PutNumber(a_, buffer, length);
        case AForm::kBytes: return PutByteString(aBytes_, buffer, length, kind);
        // Families without a stored A succeed here with buffer and *length untouched, just as
        // SetParam accepts and drops their value.
        case AForm::kNone: return kOk;
      }
      return kOk;
    case kParamB: return PutByteString(b_, buffer, length, kind);
    case kParamExtra:
      if (*length < extra_.size()) {
        *length = static_cast<uint32_t>(extra_.size());
        return kBadLength;
      }
      // Here `kind` is an input that must match the stored tag. The length test comes first, so
      // the size can be asked for without knowing the tag.
      if (kind == nullptr || *kind != extraTag_) return kBadEncoding;
      return PutBytes(extra_.data(), static_cast<uint32_t>(extra_.size()), buffer, length);
    case kParamDegree: return PutNumber(m_, buffer, length);
    case kParamK1: return PutNumber(k1_, buffer, length);
    case kParamK2: return PutNumber(k2_, buffer, length);
    case kParamK3: return PutNumber(k3_, buffer, length);
    default: return PutNumber(family_, buffer, length);
  }
}

int32_t CKCCommonSystemParams::SetParam(uint32_t index, const void* data, uint32_t length, uint32_t kind) {
  if (index > kParamA) return kParamOutOfRange;
  if (data == nullptr || length == 0) return kBadValue;
  const auto* bytes = static_cast<const uint8_t*>(data);
  try {
    if (index < kParamA) return store_.SetShared(index, bytes, length, kind);
    // Index 4 is a plain number of at most four bytes in this class, whatever `kind` says; there
    // is no family to choose another form.
    return CurveParamStore::ReadNumber(bytes, length, param4_);
  } catch (const std::bad_alloc&) {
    return kNotCreated;
  }
}

int32_t CKCCommonSystemParams::GetParam(uint32_t index, void* buffer, uint32_t* length, uint32_t* kind) {
  const int32_t checked = CheckGetArguments(index, GetParamCount(), buffer, length);
  if (checked != kOk) return checked;
  if (index < kParamA) return store_.GetShared(index, buffer, length, kind);
  return PutNumber(param4_, buffer, length);
}

}  // namespace cryptolib
