// The two public system-parameter objects: CECCommonSystemParams for the
// elliptic-curve families (17, 19-22, 24-27, 38) and CKCCommonSystemParams for
// the SEC 2 Koblitz families (39, 40). Both are typed stores with checks and
// byte-order conversion; the only value they compute is the GF(2^m) field
// polynomial rebuilt from its exponents.
#pragma once

#include <cstdint>
#include <vector>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/front/icommon_system_params.h"

namespace cryptolib {

// What both objects hold: size, mode, option, field, order, cofactor and the
// base point with its form.
class CurveParamStore {
 public:
  using Bytes = std::vector<uint8_t>;

  explicit CurveParamStore(uint32_t size) : size_(size) {}

  uint32_t size_;
  uint32_t mode_ = 0;
  uint8_t option_ = 0;
  Bytes field_;
  Bytes order_;
  uint8_t prefix_ = 4;
  Bytes gx_, gy_;
  uint32_t cofactor_ = 1;
  uint32_t pointForm_ = kPointEncoded;

  // Stores bytes little-endian: unchanged for kind 1, reversed otherwise.
  static void StoreBytes(Bytes& to, const uint8_t* bytes, uint32_t length, uint32_t kind);
  // At most 4 little-endian bytes into a number; -6 for a longer input.
  static int32_t ReadNumber(const uint8_t* bytes, uint32_t length, uint32_t& to);

  // Indices 0-3, which both objects hold alike.
  int32_t SetShared(uint32_t index, const uint8_t* bytes, uint32_t length, uint32_t kind);
  int32_t GetShared(uint32_t index, void* buffer, uint32_t* length, uint32_t* kind) const;

  int32_t SetBasePoint(const uint8_t* bytes, uint32_t length, uint32_t kind);
  int32_t GetBasePoint(uint8_t* buffer, uint32_t* length, uint32_t* kind) const;
};

// Copies a value into the caller's buffer, or reports the needed length (-6).
int32_t PutBytes(const uint8_t* value, uint32_t size, void* buffer, uint32_t* length);
int32_t PutNumber(uint32_t value, void* buffer, uint32_t* length);

// The operations both objects answer alike.
class CommonParamsBase : public ICommonSystemParams, public TMemAligner<16> {
 public:
  explicit CommonParamsBase(uint32_t size) : store_(size) {}

  uint32_t GetSize() override { return store_.size_; }
  void SetOption(uint8_t option) override { store_.option_ = option; }
  uint8_t GetOption() override { return store_.option_; }
  void SetMode(uint32_t mode) override { store_.mode_ = mode; }
  uint32_t GetMode() override { return store_.mode_; }
  int32_t ReservedSetter(uint32_t, const void*, uint32_t, uint32_t) override { return -1; }
  int32_t ReservedGetter(uint32_t, void*) override { return 0; }
  int32_t Release() override {
    delete this;
    return 0;
  }

 protected:
  virtual ~CommonParamsBase() = default;

  CurveParamStore store_;
};

class CECCommonSystemParams final : public CommonParamsBase {
 public:
  CECCommonSystemParams(uint32_t family, uint32_t size) : CommonParamsBase(size), family_(family), m_(size) {}

  uint32_t GetParamCount() override { return 12; }
  int32_t SetParam(uint32_t index, const void* bytes, uint32_t length, uint32_t kind) override;
  int32_t GetParam(uint32_t index, void* buffer, uint32_t* length, uint32_t* kind) override;

 private:
  enum class AForm { kNumber, kBytes, kNone };
  AForm FormOfA() const;
  int32_t SetPolynomialPart(uint32_t index, const uint8_t* bytes, uint32_t length);
  void RebuildPolynomial();

  uint32_t family_;
  uint32_t m_, k1_ = 0, k2_ = 0, k3_ = 0;
  uint32_t a_ = 0;
  CurveParamStore::Bytes aBytes_;
  CurveParamStore::Bytes b_;
  CurveParamStore::Bytes extra_;
  uint32_t extraTag_ = 0;
};

class CKCCommonSystemParams final : public CommonParamsBase {
 public:
  explicit CKCCommonSystemParams(uint32_t size) : CommonParamsBase(size) {}

  uint32_t GetParamCount() override { return 5; }
  int32_t SetParam(uint32_t index, const void* bytes, uint32_t length, uint32_t kind) override;
  int32_t GetParam(uint32_t index, void* buffer, uint32_t* length, uint32_t* kind) override;

 private:
  uint32_t param4_ = 0;
};

}  // namespace cryptolib
