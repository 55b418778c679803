/*
 * Decides whether a fast path may run by combining the processor's CPUID words, the bits an
 * environment variable removes, and the register state the operating system saves. CpuHas() asks
 * the portable switch first; ProcessorHas() then looks up what the feature needs and tests it word
 * by word. The CPUID words, the parsed disable list and the portable switch each sit in a
 * function-local static, so they are computed at first use and later changes to the environment go
 * unseen. Off x86 the feature test answers false, though the disable list is still parsed for
 * CpuDisableText().
 */
#include "cryptolib/common/cpu_features.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace cryptolib {

namespace {

// CPUID bits by name.
namespace bit {
constexpr unsigned kPclmul = 1u << 1, kSsse3 = 1u << 9, kAes = 1u << 25, kOsXsave = 1u << 27;  // leaf 1 ECX
constexpr unsigned kBmi1 = 1u << 3, kAvx2 = 1u << 5, kBmi2 = 1u << 8, kAvx512F = 1u << 16,
                   kAvx512Dq = 1u << 17, kAdx = 1u << 19, kAvx512Ifma = 1u << 21, kSha = 1u << 29,
                   kAvx512Bw = 1u << 30, kAvx512Vl = 1u << 31;  // leaf 7 EBX
constexpr unsigned kAvx512Vbmi = 1u << 1, kGfni = 1u << 8, kVaes = 1u << 9, kVpclmul = 1u << 10;  // leaf 7 ECX
}  // namespace bit

// AVX2 and AVX-512 also need the operating system to save their registers:
// XCR0 bits 1 and 2 (SSE, AVX), and 5 to 7 (opmask, upper ZMM) for AVX-512.
constexpr unsigned kYmmState = 0x06u;
constexpr unsigned kZmmState = 0xE6u;

// What a feature needs: every CPUID bit listed, and the register state saved.
struct FeatureNeeds {
  CpuidBits bits;
  unsigned xcr0;
};

// Every AVX-512 form also uses AVX2 instructions.
constexpr unsigned kAvx512Base = bit::kAvx2 | bit::kAvx512F;

// The inner braces follow the field order of CpuidBits: leaf 1 ECX, leaf 7 EBX, leaf 7 ECX. An
// xcr0 of 0 skips the register-state test in OsSavesState().
FeatureNeeds NeedsOf(CpuFeature feature) {
  switch (feature) {
    case CpuFeature::kPclmul: return {{bit::kPclmul, 0, 0}, 0};
    case CpuFeature::kAes: return {{bit::kAes, 0, 0}, 0};
    case CpuFeature::kSha: return {{0, bit::kSha, 0}, 0};
    case CpuFeature::kBmi2: return {{0, bit::kBmi2, 0}, 0};
    case CpuFeature::kAdx: return {{0, bit::kAdx, 0}, 0};
    case CpuFeature::kAvx2: return {{0, bit::kAvx2, 0}, kYmmState};
    case CpuFeature::kAvx512Ifma: return {{0, kAvx512Base | bit::kAvx512Vl | bit::kAvx512Ifma, 0}, kZmmState};
    case CpuFeature::kAvx512Vl: return {{0, kAvx512Base | bit::kAvx512Vl, 0}, kZmmState};
    case CpuFeature::kBmi1: return {{0, bit::kBmi1, 0}, 0};
    case CpuFeature::kSsse3: return {{bit::kSsse3, 0, 0}, 0};
    case CpuFeature::kAvx512Bw: return {{0, kAvx512Base | bit::kAvx512Bw, 0}, kZmmState};
    case CpuFeature::kAvx512Vbmi: return {{0, kAvx512Base, bit::kAvx512Vbmi}, kZmmState};
    case CpuFeature::kGfni: return {{0, 0, bit::kGfni}, 0};
    case CpuFeature::kVaesYmm: return {{bit::kAes, bit::kAvx2, bit::kVaes}, kYmmState};
    case CpuFeature::kVpclmulYmm: return {{bit::kPclmul, bit::kAvx2, bit::kVpclmul}, kYmmState};
  }
  // Reached only by a value outside the enumeration; needing every bit of all three words makes
  // the test fail on a processor that lacks any one of them.
  return {{~0u, ~0u, ~0u}, 0};
}

// Only an unset variable, an empty one and exactly "0" leave the switch off; "00" or "no" turn it
// on.
bool ReadPortableSwitch() {
  const char* value = std::getenv("VY_PORTABLE_CRYPTO");
  return value != nullptr && value[0] != '\0' && !(value[0] == '0' && value[1] == '\0');
}

#if defined(__x86_64__) || defined(__i386__)
bool OsSavesState(unsigned leaf1Ecx, unsigned xcr0Bits) {
  if (xcr0Bits == 0) return true;
  // XGETBV raises an invalid-opcode fault unless the system has enabled XSAVE, so this test must
  // come before it.
  if (!(leaf1Ecx & bit::kOsXsave)) return false;
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  // Every requested bit must be set. With XCR0 = 0x07 the YMM mask 0x06 passes, but 0x07 & 0xE6 is
  // 0x06, not 0xE6, so the ZMM forms are refused.
  return (lo & xcr0Bits) == xcr0Bits;
}

// The CPUID words the features are read from, read once: under a hypervisor
// each CPUID traps and costs microseconds. (clang's __builtin_cpu_supports
// knows neither "sha" nor "adx", so the bits are read here.)
struct CpuidWords {
  bool present = false;
  CpuidBits bits;
};

CpuidWords ReadCpuidWords() {
  CpuidWords words;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return words;
  words.present = true;
  words.bits.leaf1Ecx = c;
  // When leaf 7 is not offered its two words stay zero: features that need them are absent, while
  // those of leaf 1 alone can still be found.
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    words.bits.leaf7Ebx = b;
    words.bits.leaf7Ecx = c;
  }
  return words;
}
#endif

bool ProcessorHas(CpuFeature feature) {
#if defined(__x86_64__) || defined(__i386__)
  static const CpuidWords words = ReadCpuidWords();
  if (!words.present) return false;
  const CpuidBits removed = CpuDisabledBits();
  const FeatureNeeds needs = NeedsOf(feature);
  // A needed word of 0 passes. With "avx2" disabled, bit 5 of leaf 7 EBX is cleared, so kAvx512Vl
  // fails too, because kAvx512Base includes that bit.
  auto hasAll = [](unsigned word, unsigned removedBits, unsigned needed) {
    return ((word & ~removedBits) & needed) == needed;
  };
  return hasAll(words.bits.leaf1Ecx, removed.leaf1Ecx, needs.bits.leaf1Ecx) &&
         hasAll(words.bits.leaf7Ebx, removed.leaf7Ebx, needs.bits.leaf7Ebx) &&
         hasAll(words.bits.leaf7Ecx, removed.leaf7Ecx, needs.bits.leaf7Ecx) &&
         OsSavesState(words.bits.leaf1Ecx, needs.xcr0);
#else
  (void)feature;
  return false;
#endif
}

// Only the input is lowered, so table names must be lower-case. The input ends at length rather
// than at a NUL, and the length test also keeps name[i] within the name.
bool SameName(const char* begin, size_t length, const char* name) {
  if (std::strlen(name) != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(begin[i])) != name[i]) return false;
  return true;
}

struct DisableSwitch {
  CpuidBits bits;
  std::string unknown;
};

DisableSwitch ReadDisableSwitch() {
  DisableSwitch result;
  result.bits = ParseCpuDisableList(std::getenv("VY_CPU_DISABLE"), &result.unknown);
  return result;
}

const DisableSwitch& Disabled() {
  static const DisableSwitch value = ReadDisableSwitch();
  return value;
}

}  // namespace

// CpuDisableText() prints names in this order. Clearing "avx512f" alone already disables each
// AVX-512 form, since NeedsOf() puts that bit in all of them.
const CpuDisableName kCpuDisableNames[] = {
    {"pclmul", {bit::kPclmul, 0, 0}},
    {"ssse3", {bit::kSsse3, 0, 0}},
    {"aesni", {bit::kAes, 0, 0}},
    {"sha", {0, bit::kSha, 0}},
    {"bmi1", {0, bit::kBmi1, 0}},
    {"bmi2", {0, bit::kBmi2, 0}},
    {"adx", {0, bit::kAdx, 0}},
    {"avx2", {0, bit::kAvx2, 0}},
    {"avx512", {0, bit::kAvx512F | bit::kAvx512Dq | bit::kAvx512Ifma | bit::kAvx512Bw | bit::kAvx512Vl,
                bit::kAvx512Vbmi}},
    {"avx512f", {0, bit::kAvx512F, 0}},
    {"avx512vl", {0, bit::kAvx512Vl, 0}},
    {"avx512bw", {0, bit::kAvx512Bw, 0}},
    {"avx512ifma", {0, bit::kAvx512Ifma, 0}},
    {"avx512vbmi", {0, 0, bit::kAvx512Vbmi}},
    {"gfni", {0, 0, bit::kGfni}},
    {"vaes", {0, 0, bit::kVaes}},
    {"vpclmulqdq", {0, 0, bit::kVpclmul}},
};
const int kCpuDisableNameCount = sizeof(kCpuDisableNames) / sizeof(kCpuDisableNames[0]);

// Bits of several names are ORed together. " AVX2 ,foo" sets bit 5 of leaf7Ebx and appends "foo"
// to unknown.
CpuidBits ParseCpuDisableList(const char* list, std::string* unknown) {
  CpuidBits bits;
  if (list == nullptr) return bits;
  const char* cursor = list;
  while (*cursor != '\0') {
    const char* end = std::strchr(cursor, ',');
    if (end == nullptr) end = cursor + std::strlen(cursor);
    const char* begin = cursor;
    const char* last = end;
    while (begin < last && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    while (last > begin && std::isspace(static_cast<unsigned char>(last[-1]))) --last;
    // Empty items, as in "sha,,adx", are neither applied nor reported.
    if (last > begin) {
      bool known = false;
      for (const CpuDisableName& entry : kCpuDisableNames) {
        if (!SameName(begin, size_t(last - begin), entry.name)) continue;
        bits.leaf1Ecx |= entry.bits.leaf1Ecx;
        bits.leaf7Ebx |= entry.bits.leaf7Ebx;
        bits.leaf7Ecx |= entry.bits.leaf7Ecx;
        known = true;
      }
      if (!known && unknown != nullptr) {
        if (!unknown->empty()) *unknown += ',';
        unknown->append(begin, last);
      }
    }
    // Stepping past the comma starts the next item; without one the cursor rests on the NUL and
    // the loop ends.
    cursor = *end == ',' ? end + 1 : end;
  }
  return bits;
}

CpuidBits CpuDisabledBits() { return Disabled().bits; }

std::string CpuDisableText() {
  const DisableSwitch& disabled = Disabled();
  std::string text;
  for (const CpuDisableName& entry : kCpuDisableNames) {
    // A name is listed when all its bits are gone, whether or not it was typed: "avx512" also
    // lists "avx512f" and the other single AVX-512 names, but "avx512f" alone does not list
    // "avx512".
    const bool all = (disabled.bits.leaf1Ecx & entry.bits.leaf1Ecx) == entry.bits.leaf1Ecx &&
                     (disabled.bits.leaf7Ebx & entry.bits.leaf7Ebx) == entry.bits.leaf7Ebx &&
                     (disabled.bits.leaf7Ecx & entry.bits.leaf7Ecx) == entry.bits.leaf7Ecx;
    if (!all) continue;
    if (!text.empty()) text += ',';
    text += entry.name;
  }
  // With nothing but an unknown name "foo" the text is "none unknown: foo".
  if (text.empty()) text = "none";
  if (!disabled.unknown.empty()) text += " unknown: " + disabled.unknown;
  return text;
}

bool PortableCryptoForced() {
  static const bool forced = ReadPortableSwitch();
  return forced;
}

bool CpuHas(CpuFeature feature) { return !PortableCryptoForced() && ProcessorHas(feature); }

}  // namespace cryptolib
