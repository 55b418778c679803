// edwards448's base-point operations on the 56-bit limb field: key
// generation and signing from the base table, verification's joint
// multiplication.
#include "cryptolib/rfc8032/ed448_fast.h"
#include "cryptolib/rfc8032/ed448_limbs.h"
#include "cryptolib/rfc8032/rfc8032_params_table.h"

namespace cryptolib {
namespace ed448_fast {

namespace detail {

void Edwards448::BasePoint(Fe& x, Fe& y) {
  const SEdCRFC8032CommonSystemParams& entry = RFC8032CommonSystemParamsTable[1];
  auto load = [](const uint8_t* bytes, uint32_t length) {
    uint8_t s[kBytes] = {};
    std::memcpy(s, bytes, length < sizeof s ? length : sizeof s);
    return f448::FromBytes(s);
  };
  x = load(entry.baseX, entry.baseXLength);
  y = load(entry.baseY, entry.baseYLength);
}

}  // namespace detail

using detail::Limbs;

bool IsBasePoint(const uint32_t x[14], const uint32_t y[14]) { return Limbs::IsBasePoint(x, y); }

void MultiplyBase(const uint32_t k[14], uint32_t x[14], uint32_t y[14]) { Limbs::MultiplyBase(k, x, y); }

bool CheckSignature(const uint32_t s[14], const uint32_t k[14], const uint32_t ax[14], const uint32_t ay[14],
                    const uint32_t rx[14], const uint32_t ry[14]) {
  return Limbs::CheckSignature(s, k, ax, ay, rx, ry);
}

}  // namespace ed448_fast
}  // namespace cryptolib
