#include "cryptolib/sym/gost28147/gost28147_permute_chain.h"

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__)
// See gost28147_permute_steps.h.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "cryptolib/sym/gost28147/gost28147_permute_steps.h"
#define VY_GOST_PERMUTE_CHAIN 1
#endif

namespace cryptolib {

void Gost28147BuildPermuteTable(const uint8_t cells[128], uint8_t table[128]) {
  for (int i = 0; i < 128; ++i) table[i] = static_cast<uint8_t>((cells[i] & 1) | (cells[i] >> 1) << 5);
}

#ifdef VY_GOST_PERMUTE_CHAIN
namespace {

using namespace gost28147_permute;

VY_GOST_PERMUTE TGost28147Registers RunChain(Gost28147Cycle cycle, const uint8_t table[128], const uint32_t* key,
                                             TGost28147Registers r) {
  const TTables t = LoadTables(table);
  __m128i k[8];
  LoadKeys(key, k);
  __m128i x = Spread(r.a), y = Spread(r.b);
  if (cycle == Gost28147Cycle::kEncrypt) Encipher(t, k, x, y);
  else if (cycle == Gost28147Cycle::kDecrypt) Decipher(t, k, x, y);
  else MacCycle(t, k, x, y);
  return {Gather(x), Gather(y)};
}

VY_GOST_PERMUTE TGost28147Registers RunMacBlocks(const uint8_t table[128], const uint32_t* key,
                                                 TGost28147Registers r, const uint8_t* blocks, size_t count) {
  const TTables t = LoadTables(table);
  __m128i k[8];
  LoadKeys(key, k);
  __m128i x = Spread(r.a), y = Spread(r.b);
  for (size_t n = 0; n < count; ++n, blocks += 8) {
    // The nibble form is linear in XOR: the block joins the registers in it.
    x = _mm_xor_si128(x, Spread(bytes::LoadLe32(blocks)));
    y = _mm_xor_si128(y, Spread(bytes::LoadLe32(blocks + 4)));
    MacCycle(t, k, x, y);
  }
  return {Gather(x), Gather(y)};
}

// Each output block is b || a: in CBC the next input's first word is the
// plaintext's first word XOR b and its second the plaintext's second XOR a;
// in CFB the ciphertext is those same XORs, and the next input.
VY_GOST_PERMUTE void RunChainedEncrypt(Gost28147ChainedMode mode, const uint8_t table[128], const uint32_t* key,
                                       uint8_t chain[8], const uint8_t* in, uint8_t* out, size_t count) {
  const TTables t = LoadTables(table);
  __m128i k[8];
  LoadKeys(key, k);
  __m128i last1 = Spread(bytes::LoadLe32(chain)), last2 = Spread(bytes::LoadLe32(chain + 4));
  for (size_t n = 0; n < count; ++n, in += 8, out += 8) {
    const __m128i plain1 = Spread(bytes::LoadLe32(in)), plain2 = Spread(bytes::LoadLe32(in + 4));
    if (mode == Gost28147ChainedMode::kCbc) {
      __m128i a = _mm_xor_si128(last1, plain1), b = _mm_xor_si128(last2, plain2);
      Encipher(t, k, a, b);
      last1 = b;
      last2 = a;
    } else {
      __m128i a = last1, b = last2;
      Encipher(t, k, a, b);
      last1 = _mm_xor_si128(b, plain1);
      last2 = _mm_xor_si128(a, plain2);
    }
    bytes::StoreLe32(out, Gather(last1));
    bytes::StoreLe32(out + 4, Gather(last2));
  }
  bytes::StoreLe32(chain, Gather(last1));
  bytes::StoreLe32(chain + 4, Gather(last2));
}

}  // namespace

bool Gost28147PermuteChainAvailable() {
  static const bool available = CpuHas(CpuFeature::kAvx512Vbmi) && CpuHas(CpuFeature::kAvx512Vl) &&
                                CpuHas(CpuFeature::kAvx512Bw) && CpuHas(CpuFeature::kBmi2);
  return available;
}

TGost28147Registers Gost28147PermuteChain(Gost28147Cycle cycle, const uint8_t table[128], const uint32_t* k,
                                          TGost28147Registers r) {
  return RunChain(cycle, table, k, r);
}

TGost28147Registers Gost28147PermuteMacBlocks(const uint8_t table[128], const uint32_t* k, TGost28147Registers r,
                                              const uint8_t* blocks, size_t count) {
  return RunMacBlocks(table, k, r, blocks, count);
}

void Gost28147PermuteChainedEncrypt(Gost28147ChainedMode mode, const uint8_t table[128], const uint32_t* k,
                                    uint8_t chain[8], const uint8_t* in, uint8_t* out, size_t count) {
  RunChainedEncrypt(mode, table, k, chain, in, out, count);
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
