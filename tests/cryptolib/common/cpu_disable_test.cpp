// VY_CPU_DISABLE: the names clear the CPUID bits the processor manuals give
// for their extensions, and a fast path whose extension is removed is not
// taken in a process started with the switch set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/hash/sha512_avx2.h"
#include "cryptolib/hash/sha_ni.h"
#include "cryptolib/sym/aes/aes_gfni.h"
#include "cryptolib/sym/aes/aes_ni.h"
#include "cryptolib/sym/chacha20/chacha20_lanes.h"
#include "cryptolib/sym/chacha20/poly1305.h"
#include "cryptolib/sym/gost28147/gost28147_core.h"
#include "cryptolib/sym/gost28147/gost28147_lanes.h"
#include "cryptolib/sym/kalyna/kalyna_gfni_block.h"
#include "cryptolib/sym/modes/gcm_clmul.h"
#include "cryptolib/sym/modes/gcm_vaes.h"
#include "tests/support/fresh_process.h"

namespace {

using cryptolib::CpuFeature;
using cryptolib::CpuHas;

// One switch value with what the parser must return for it: a mask of the bits to clear in each of
// three CPUID registers, and the names it did not recognize. A null list stands for an unset
// variable.
struct ParseCase {
  const char* list;
  unsigned leaf1Ecx, leaf7Ebx, leaf7Ecx;
  // The unrecognized names in their order, joined by commas. An empty entry is not reported:
  // "avx3,,gfni,sse9" gives "avx3,sse9", and gfni still takes effect.
  const char* unknown;
};

// Bit positions: CPUID leaf 1 ECX (PCLMULQDQ 1, SSSE3 9, AES 25), leaf 7
// EBX (BMI1 3, AVX2 5, BMI2 8, AVX-512 F 16, DQ 17, ADX 19, IFMA 21, SHA 29,
// BW 30, VL 31) and ECX (VBMI 1, GFNI 8, VAES 9, VPCLMULQDQ 10).
const ParseCase kParseCases[] = {
    {nullptr, 0, 0, 0, ""},
    {"", 0, 0, 0, ""},
    {"avx512,gfni", 0, (1u << 16) | (1u << 17) | (1u << 21) | (1u << 30) | (1u << 31), (1u << 1) | (1u << 8), ""},
    {" AVX2 , Sha ", 0, (1u << 5) | (1u << 29), 0, ""},
    {"aesni,pclmul,ssse3", (1u << 25) | (1u << 1) | (1u << 9), 0, 0, ""},
    {"bmi1,bmi2,adx", 0, (1u << 3) | (1u << 8) | (1u << 19), 0, ""},
    {"avx512f,avx512vl,avx512bw,avx512ifma", 0, (1u << 16) | (1u << 31) | (1u << 30) | (1u << 21), 0, ""},
    {"avx512vbmi,vaes,vpclmulqdq", 0, 0, (1u << 1) | (1u << 9) | (1u << 10), ""},
    {"avx3,,gfni,sse9", 0, 0, 1u << 8, "avx3,sse9"},
};

// The table also fixes how names are read: case and surrounding blanks do not matter, and "avx512"
// alone stands for F, DQ, IFMA, BW and VL in EBX together with VBMI in ECX.
TEST(CpuDisableList, NamesClearTheirCpuidBits) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.list != nullptr ? c.list : "(unset)");
    std::string unknown;
    const cryptolib::CpuidBits bits = cryptolib::ParseCpuDisableList(c.list, &unknown);
    EXPECT_EQ(bits.leaf1Ecx, c.leaf1Ecx);
    EXPECT_EQ(bits.leaf7Ebx, c.leaf7Ebx);
    EXPECT_EQ(bits.leaf7Ecx, c.leaf7Ecx);
    EXPECT_EQ(unknown, c.unknown);
  }
}

// A switch value and the paths that must then be out of use.
struct MaskCase {
  // The whole value is the key by which the child process finds its case, so each list may appear
  // only once in the table.
  const char* list;
  std::vector<std::pair<const char*, std::function<bool()>>> paths;
};

// Asks whether a chain is available, which for these cases counts as being in use. The table wraps
// it in lambdas to bind the chain, because its entries take no arguments.
bool Chain(cryptolib::CGOST2814789::BlockChain chain) {
  return cryptolib::CGOST2814789::BlockChainAvailable(chain);
}

const std::vector<MaskCase>& MaskCases() {
  using Chain_ = cryptolib::CGOST2814789::BlockChain;
  // A path is listed under every switch value here that must stop it, not just the extension it is
  // named after. GCM on VAES goes with aesni, pclmul, vaes, vpclmulqdq or avx2 alone, and removing
  // avx2 must also take away AVX-512 VL.
  static const std::vector<MaskCase> cases = {
      {"aesni", {{"AES-NI", cryptolib::AesNiInUse}, {"GCM on VAES", cryptolib::GcmVaesInUse}}},
      {"pclmul", {{"GHASH carry-less", cryptolib::GhashClmulInUse}, {"GCM on VAES", cryptolib::GcmVaesInUse}}},
      {"vaes", {{"GCM on VAES", cryptolib::GcmVaesInUse}}},
      {"vpclmulqdq", {{"GCM on VAES", cryptolib::GcmVaesInUse}}},
      {"sha", {{"SHA-256 extensions", cryptolib::ShaNiInUse}}},
      {"avx2",
       {{"SHA-512 AVX2", cryptolib::Sha512Avx2InUse},
        {"ChaCha20 8 lanes", [] { return cryptolib::ChaCha20LaneWidthInUse(8); }},
        {"ChaCha20 16 lanes", [] { return cryptolib::ChaCha20LaneWidthInUse(16); }},
        {"ChaCha20-Poly1305 one pass", cryptolib::ChaCha20HashingLanesInUse},
        {"Poly1305 AVX2", cryptolib::CPoly1305::VectorInUse},
        {"GOST 28147 lanes", cryptolib::Gost28147LanesInUse},
        {"GOST 28147 nibble shuffle chain", [] { return Chain(Chain_::kNibbles); }},
        {"AVX-512 VL", [] { return CpuHas(CpuFeature::kAvx512Vl); }},
        {"GCM on VAES", cryptolib::GcmVaesInUse}}},
      {"avx512,gfni",
       {{"SHA-512 AVX-512 VL", cryptolib::Sha512Avx512VlInUse},
        {"ChaCha20 16 lanes", [] { return cryptolib::ChaCha20LaneWidthInUse(16); }},
        {"Poly1305 AVX-512", cryptolib::CPoly1305::WideVectorInUse},
        {"Poly1305 IFMA", cryptolib::CPoly1305::IfmaInUse},
        {"AES GFNI", cryptolib::AesGfniInUse},
        {"Kalyna GFNI block", cryptolib::KalynaGfniBlockAvailable},
        {"GOST 28147 shuffle chain", [] { return Chain(Chain_::kShuffles); }},
        {"GOST 28147 permute chain", [] { return Chain(Chain_::kPermutes); }}}},
      {"bmi2",
       {{"GOST 28147 permute chain", [] { return Chain(Chain_::kPermutes); }},
        {"ChaCha20-Poly1305 one pass", cryptolib::ChaCha20HashingLanesInUse}}},
  };
  return cases;
}

// Runs in a child process started with VY_CPU_DISABLE set (below): every
// path of the case of that value is out of use.
TEST(DISABLED_CpuDisableChild, MaskedPathsAreNotTaken) {
  const char* list = std::getenv("VY_CPU_DISABLE");
  // Has to stop the test before the comparison below, which would otherwise build on a null
  // pointer.
  ASSERT_NE(list, nullptr);
  for (const MaskCase& c : MaskCases()) {
    // Compares the full string, so "avx512,gfni" selects its own case and is not split into names.
    if (std::string(c.list) != list) continue;
    for (const auto& [name, inUse] : c.paths) EXPECT_FALSE(inUse()) << name << " runs under VY_CPU_DISABLE=" << list;
    return;
  }
  // Reached only when no case matched. Without it a misspelled or forgotten value would pass with
  // nothing checked.
  FAIL() << "no case for VY_CPU_DISABLE=" << list;
}

// The parent half: for each case it sets the variable and runs the child test by name in a process
// of its own. The DISABLED_ prefix keeps that child out of ordinary runs.
TEST(CpuDisable, MaskedPathsAreNotTakenInAProcessStartedWithTheSwitch) {
  const char* before = std::getenv("VY_CPU_DISABLE");
  // Copied before the first setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = before != nullptr ? before : "";
  for (const MaskCase& c : MaskCases()) {
    SCOPED_TRACE(c.list);
    setenv("VY_CPU_DISABLE", c.list, 1);
    // This string must match the suite and test name of the child above. The compiler does not
    // check it, so rename both together.
    vytest::RunAlone("DISABLED_CpuDisableChild.MaskedPathsAreNotTaken");
  }
  // Tests the pointer rather than the saved text, because an unset variable and one set to an
  // empty string both leave saved empty.
  if (before != nullptr)
    setenv("VY_CPU_DISABLE", saved.c_str(), 1);
  else
    unsetenv("VY_CPU_DISABLE");
}

}  // namespace
