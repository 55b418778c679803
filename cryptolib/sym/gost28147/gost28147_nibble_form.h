// The cycles and the chained modes of the one-block chains that hold a
// register one nibble to a byte (the permute chain, gost28147_permute_chain.h,
// and the nibble chain, gost28147_nibble_chain.h), over a form that gives
// their steps as static functions:
//   Form::Tables, Form::LoadTables(table), Form::LoadKeys(key, k),
//   Form::Spread(word), Form::Gather(vector), Form::Step(t, a, b, k).
// A form's functions are compiled for its instruction sets and are not forced
// inline, so that these templates, compiled for none, may call them; the
// entry points that run the templates are compiled for the form's sets and
// marked `flatten`, which inlines the whole cycle into them. x86-64 only.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/sym/gost28147/gost28147_permute_chain.h"

namespace cryptolib::gost28147_nibble_form {

// Eight steps with the subkeys in order, or in reverse; odd steps update b
// from a, even steps a from b.
template <class Form, bool Up>
inline void EightSteps(const typename Form::Tables& t, const __m128i* k, __m128i& a, __m128i& b) {
#pragma GCC unroll 4
  for (int i = 0; i < 8; i += 2) {
    Form::Step(t, a, b, k[Up ? i : 7 - i]);
    Form::Step(t, b, a, k[Up ? i + 1 : 6 - i]);
  }
}

// The 32-step cycles and the 16-step MAC cycle on the registers (a, b).
template <class Form>
inline void Encipher(const typename Form::Tables& t, const __m128i* k, __m128i& a, __m128i& b) {
  for (int pass = 0; pass < 3; ++pass) EightSteps<Form, true>(t, k, a, b);
  EightSteps<Form, false>(t, k, a, b);
}
template <class Form>
inline void Decipher(const typename Form::Tables& t, const __m128i* k, __m128i& a, __m128i& b) {
  EightSteps<Form, true>(t, k, a, b);
  for (int pass = 0; pass < 3; ++pass) EightSteps<Form, false>(t, k, a, b);
}
template <class Form>
inline void MacCycle(const typename Form::Tables& t, const __m128i* k, __m128i& a, __m128i& b) {
  for (int pass = 0; pass < 2; ++pass) EightSteps<Form, true>(t, k, a, b);
}

// One cycle on the registers a, b under key words key[0..7].
template <class Form>
inline TGost28147Registers RunCycle(Gost28147Cycle cycle, const uint8_t table[128], const uint32_t* key,
                                    TGost28147Registers r) {
  const typename Form::Tables t = Form::LoadTables(table);
  __m128i k[8];
  Form::LoadKeys(key, k);
  __m128i x = Form::Spread(r.a), y = Form::Spread(r.b);
  if (cycle == Gost28147Cycle::kEncrypt) Encipher<Form>(t, k, x, y);
  else if (cycle == Gost28147Cycle::kDecrypt) Decipher<Form>(t, k, x, y);
  else MacCycle<Form>(t, k, x, y);
  SecureWipe(k, sizeof k);
  return {Form::Gather(x), Form::Gather(y)};
}

// The MAC over `count` 8-byte blocks from the registers a, b (see
// Gost28147PermuteMacBlocks).
template <class Form>
inline TGost28147Registers RunMacBlocks(const uint8_t table[128], const uint32_t* key, TGost28147Registers r,
                                        const uint8_t* blocks, size_t count) {
  const typename Form::Tables t = Form::LoadTables(table);
  __m128i k[8];
  Form::LoadKeys(key, k);
  __m128i x = Form::Spread(r.a), y = Form::Spread(r.b);
  for (size_t n = 0; n < count; ++n, blocks += 8) {
    // The nibble form is linear in XOR: the block joins the registers in it.
    x = _mm_xor_si128(x, Form::Spread(bytes::LoadLe32(blocks)));
    y = _mm_xor_si128(y, Form::Spread(bytes::LoadLe32(blocks + 4)));
    MacCycle<Form>(t, k, x, y);
  }
  SecureWipe(k, sizeof k);
  return {Form::Gather(x), Form::Gather(y)};
}

// CBC or CFB encryption of `count` blocks (see Gost28147PermuteChainedEncrypt).
// Each output block is b || a: in CBC the next input's first word is the
// plaintext's first word XOR b and its second the plaintext's second XOR a;
// in CFB the ciphertext is those same XORs, and the next input.
template <class Form>
inline void RunChainedEncrypt(Gost28147ChainedMode mode, const uint8_t table[128], const uint32_t* key,
                              uint8_t chain[8], const uint8_t* in, uint8_t* out, size_t count) {
  const typename Form::Tables t = Form::LoadTables(table);
  __m128i k[8];
  Form::LoadKeys(key, k);
  __m128i last1 = Form::Spread(bytes::LoadLe32(chain)), last2 = Form::Spread(bytes::LoadLe32(chain + 4));
  for (size_t n = 0; n < count; ++n, in += 8, out += 8) {
    const __m128i plain1 = Form::Spread(bytes::LoadLe32(in)), plain2 = Form::Spread(bytes::LoadLe32(in + 4));
    if (mode == Gost28147ChainedMode::kCbc) {
      __m128i a = _mm_xor_si128(last1, plain1), b = _mm_xor_si128(last2, plain2);
      Encipher<Form>(t, k, a, b);
      last1 = b;
      last2 = a;
    } else {
      __m128i a = last1, b = last2;
      Encipher<Form>(t, k, a, b);
      last1 = _mm_xor_si128(b, plain1);
      last2 = _mm_xor_si128(a, plain2);
    }
    bytes::StoreLe32(out, Form::Gather(last1));
    bytes::StoreLe32(out + 4, Form::Gather(last2));
  }
  bytes::StoreLe32(chain, Form::Gather(last1));
  bytes::StoreLe32(chain + 4, Form::Gather(last2));
  SecureWipe(k, sizeof k);
}

}  // namespace cryptolib::gost28147_nibble_form

#endif
