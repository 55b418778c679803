// The code table of CreateRNG in a production build: this binary links no
// test generators, so the replay and runtime codes answer -33 like 0x66,
// and the seeded generators are made as in the test build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "cryptolib/common/status.h"
#include "cryptolib/rng/rng_factory.h"

namespace {
// While set, the aligned allocation the library's objects use fails.
thread_local bool t_failAlignedNew = false;
}  // namespace

// The program's replacement of the aligned non-throwing allocation, so that a
// test can make it fail; otherwise it allocates as usual.
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  if (t_failAlignedNew) return nullptr;
  return std::aligned_alloc(static_cast<std::size_t>(align), (size + static_cast<std::size_t>(align) - 1) &
                                                                 ~(static_cast<std::size_t>(align) - 1));
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }

namespace cryptolib {
namespace {

TEST(RngProductionCodes, FailedAllocationCreatesNothing) {
  for (uint32_t code : {0x07000361u, 0x07001460u, 0x07001464u, 0x07001265u, 0x07000461u}) {
    IRNG* rng = reinterpret_cast<IRNG*>(0x1);
    t_failAlignedNew = true;
    const int32_t status = CreateRNG(code, &rng);
    t_failAlignedNew = false;
    EXPECT_EQ(status, kNotCreated) << std::hex << code;
    EXPECT_EQ(rng, nullptr);
  }
}

TEST(RngProductionCodes, TestGeneratorsAreNotOffered) {
  for (uint32_t code : {0x07000062u, 0x07FF5562u, 0x07000063u, 0x07123463u, 0x07000066u}) {
    IRNG* rng = reinterpret_cast<IRNG*>(0x1);
    EXPECT_EQ(CreateRNG(code, &rng), kNotSupported) << std::hex << code;
    EXPECT_EQ(rng, nullptr);
  }
}

TEST(RngProductionCodes, SeededGeneratorsAreMade) {
  for (uint32_t code : {0x07000361u, 0x07001460u, 0x07001464u, 0x07001465u}) {
    IRNG* rng = nullptr;
    ASSERT_EQ(CreateRNG(code, &rng), kOk) << std::hex << code;
    ASSERT_EQ(rng->Instantiate(nullptr, 0), kOk);
    uint8_t out[40] = {};
    EXPECT_EQ(rng->GenerateRandom(out, sizeof out), kOk);
    EXPECT_EQ(rng->Release(), kOk);
  }
}

}  // namespace
}  // namespace cryptolib
