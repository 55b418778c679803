/*
 * Serves test bytes from a private copy of the seed or from the runtime's sequence. Byte 0 of the
 * code picks the class, Instantiate supplies the bytes or seed, and the Generate calls consume
 * them until Release deletes the object. Replay state belongs to one object, whereas runtime
 * objects used on one thread share its sequence.
 */
#include "cryptolib/rng/test_build/test_generators.h"

#include <cstring>
#include <ctime>
#include <new>

#include "cryptolib/common/crand.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/rng/rng_factory.h"

namespace cryptolib {

CTestRand::~CTestRand() {
  if (bytes_) SecureWipe(bytes_.get(), length_);
}

int32_t CTestRand::Instantiate(const void* data, uint32_t length) {
  if (data == nullptr || length == 0) return kOk;
  // Copying first keeps the earlier replay intact if the allocation fails.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
  if (!copy) return kNotCreated;
  std::memcpy(copy.get(), data, length);
  // Must precede the update of length_, which still holds the old buffer's size.
  if (bytes_) SecureWipe(bytes_.get(), length_);
  bytes_ = std::move(copy);
  length_ = remaining_ = length;
  position_ = 0;
  return kOk;
}

uint8_t CTestRand::GenerateByte() {
  if (remaining_ == 0) return 0;
  --remaining_;
  return bytes_[position_++];
}

// With 5 bytes left, a request for 8 moves nothing and a later request for 5 is still served.
int32_t CTestRand::GenerateRandom(void* out, uint32_t length) {
  if (out == nullptr || remaining_ < length) return kOk;
  std::memcpy(out, bytes_.get() + position_, length);
  position_ += length;
  remaining_ -= length;
  return kOk;
}

int32_t CSimpleRand::Instantiate(const void* data, uint32_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t seed = 0;
  // Non-null data of length 0 seeds with 0, not the time.
  if (data != nullptr) std::memcpy(&seed, data, length < 4 ? length : 4);
  else seed = static_cast<uint32_t>(std::time(nullptr));
  CSRand15(seed);
  return kOk;
}

int32_t CTestGenerator::Release() {
  delete this;
  return kOk;
}

bool CSimpleRand::GenerateBit() {
  std::lock_guard<std::mutex> lock(mutex_);
  return (CRand15() & 1) != 0;
}

uint8_t CSimpleRand::GenerateByte() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<uint8_t>(CRand15());
}

int32_t CSimpleRand::GenerateRandom(void* out, uint32_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (out == nullptr) return kOk;
  auto* p = static_cast<uint8_t*>(out);
  // Calling GenerateByte here would lock the non-recursive mutex_ twice. Each draw gives its low 8
  // bits, so 0x1234 yields 0x34.
  for (uint32_t i = 0; i < length; ++i) p[i] = static_cast<uint8_t>(CRand15());
  return kOk;
}

int32_t CreateTestGenerator(uint32_t code, IRNG** out) {
  IRNG* object = nullptr;
  if (CodeAlgorithm(code) == kRngReplay) object = new CTestRand(code);
  else if (CodeAlgorithm(code) == kRngSimple) object = new CSimpleRand(code);
  else return kAlgorithmNotOffered;
  // A failed allocation also returns kOk, so the caller must clear *out beforehand to recognise
  // it.
  if (object != nullptr) *out = object;
  return kOk;
}

}  // namespace cryptolib
