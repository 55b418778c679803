/*
 * Builds the permute table from the S-box cells and runs single cycles, the MAC and chained
 * encryption by handing TPermuteForm to the shared nibble-form templates. Callers check
 * availability first, then pass the table and key words on each call; state continues only through
 * the returned registers or the chain buffer. Without x86-64 the table builder remains and
 * availability is false.
 */
#include "cryptolib/sym/gost28147/gost28147_permute_chain.h"

#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__)
// See gost28147_permute_steps.h.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "cryptolib/sym/gost28147/gost28147_nibble_form.h"
#include "cryptolib/sym/gost28147/gost28147_permute_steps.h"
#define VY_GOST_PERMUTE_CHAIN 1
#endif

namespace cryptolib {

// Cells must be below 16, or the cast drops bits: 0xB becomes 0xA1. A 64-bit rotation by 19 then
// takes bit 0 of byte i to bit 3 of byte i+2, and bits 5-7 to bits 0-2 of byte i+3, which equals
// rotating the packed word by 11.
void Gost28147BuildPermuteTable(const uint8_t cells[128], uint8_t table[128]) {
  for (int i = 0; i < 128; ++i) table[i] = static_cast<uint8_t>((cells[i] & 1) | (cells[i] >> 1) << 5);
}

#ifdef VY_GOST_PERMUTE_CHAIN
using gost28147_permute::TPermuteForm;
namespace form = gost28147_nibble_form;

bool Gost28147PermuteChainAvailable() {
  static const bool available = CpuHas(CpuFeature::kAvx512Vbmi) && CpuHas(CpuFeature::kAvx512Vl) &&
                                CpuHas(CpuFeature::kAvx512Bw) && CpuHas(CpuFeature::kBmi2);
  return available;
}

VY_GOST_PERMUTE_ENTRY TGost28147Registers Gost28147PermuteChain(Gost28147Cycle cycle, const uint8_t table[128],
                                                                const uint32_t* k, TGost28147Registers r) {
  return form::RunCycle<TPermuteForm>(cycle, table, k, r);
}

VY_GOST_PERMUTE_ENTRY TGost28147Registers Gost28147PermuteMacBlocks(const uint8_t table[128], const uint32_t* k,
                                                                    TGost28147Registers r, const uint8_t* blocks,
                                                                    size_t count) {
  return form::RunMacBlocks<TPermuteForm>(table, k, r, blocks, count);
}

// On return chain holds the last ciphertext block, so a message may be split across calls at block
// boundaries.
VY_GOST_PERMUTE_ENTRY void Gost28147PermuteChainedEncrypt(Gost28147ChainedMode mode, const uint8_t table[128],
                                                          const uint32_t* k, uint8_t chain[8], const uint8_t* in,
                                                          uint8_t* out, size_t count) {
  form::RunChainedEncrypt<TPermuteForm>(mode, table, k, chain, in, out, count);
}
#else
bool Gost28147PermuteChainAvailable() { return false; }
// Never reached: the caller checks Gost28147PermuteChainAvailable() first.
TGost28147Registers Gost28147PermuteChain(Gost28147Cycle, const uint8_t*, const uint32_t*, TGost28147Registers r) {
  return r;
}
TGost28147Registers Gost28147PermuteMacBlocks(const uint8_t*, const uint32_t*, TGost28147Registers r, const uint8_t*,
                                              size_t) {
  return r;
}
void Gost28147PermuteChainedEncrypt(Gost28147ChainedMode, const uint8_t*, const uint32_t*, uint8_t*, const uint8_t*,
                                    uint8_t*, size_t) {}
#endif

}  // namespace cryptolib
