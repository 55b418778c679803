#include "engine/common/engine_rand.h"

#include <atomic>
#include <mutex>

#include "cryptolib/common/status.h"
#include "cryptolib/rng/rng_factory.h"
#include "engine/common/engine_log.h"

namespace velmar {
namespace {

// The DSTU 4145-2002 generator over GOST 28147, made by its own factory
// entry: the module links no other generator.
constexpr uint32_t kSharedGeneratorCode = 0x07000361;

std::once_flag g_generatorOnce;
std::atomic<cryptolib::IRNG*> g_generator{nullptr};

void MakeGenerator() {
  cryptolib::IRNG* generator = nullptr;
  int32_t status = cryptolib::CreateGost28147BlockCipherRng(kSharedGeneratorCode, &generator);
  if (status == cryptolib::kOk) {
    status = generator->Instantiate(nullptr, 0);
    if (status != cryptolib::kOk) {
      generator->Release();
      generator = nullptr;
    }
  }
  if (generator == nullptr) VELMAR_LOG() << "shared generator could not be made ret-> " << status;
  g_generator.store(generator);
}

// Releases the generator when the module's static objects go (at process
// exit: the module itself is never unmapped). Later draws fail cleanly.
struct GeneratorRelease {
  ~GeneratorRelease() {
    if (cryptolib::IRNG* generator = g_generator.exchange(nullptr)) generator->Release();
  }
} g_generatorRelease;

int RandSeed(const void*, int) { return 1; }
int RandAdd(const void*, int, double) { return 1; }
void RandCleanup() {}

// Not const: OpenSSL takes the method by pointer, and tests wrap its bytes
// callback in place to count the draws that reach the engine.
RAND_METHOD g_randMethod = {
    RandSeed, velmar_rand_bytes, RandCleanup, RandAdd, velmar_rand_bytes, velmar_rand_status,
};

}  // namespace

cryptolib::IRNG* SharedGenerator() {
  std::call_once(g_generatorOnce, MakeGenerator);
  return g_generator.load();
}

int velmar_rand_bytes(unsigned char* buffer, int count) {
  if (count == 0) return 1;
  if (buffer == nullptr || count < 0) return 0;
  cryptolib::IRNG* generator = SharedGenerator();
  if (generator == nullptr) return 0;
  const int32_t status = generator->GenerateRandom(buffer, static_cast<uint32_t>(count));
  if (status != cryptolib::kOk) {
    VELMAR_LOG() << "GenerateRandom failed ret-> " << status;
    return 0;
  }
  return 1;
}

int velmar_rand_status() {
  cryptolib::IRNG* generator = SharedGenerator();
  return generator != nullptr && generator->CheckInstantiated() == cryptolib::kOk ? 1 : 0;
}

RAND_METHOD* velmar_rand_method() { return &g_randMethod; }

}  // namespace velmar
