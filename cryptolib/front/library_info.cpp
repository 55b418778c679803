/*
 * Answers numbered queries about the library with text. GetLibraryInfo has Answer build the whole
 * string, then copies it out or reports the size it needs. The processor, system, OpenMP and SSE2
 * words are fixed at compile time, while the other feature words depend on CpuHas at run time.
 */
#include "cryptolib/front/library_info.h"

#include <cstring>
#include <string>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/common/status.h"

namespace cryptolib {
namespace {

constexpr const char* kVersion = "2.5.6.9";
constexpr const char* kShortName = "VyPlus";
constexpr const char* kLongName = "Velmar Crypto Performance Primitives - Velmar Plus";

constexpr const char* Processor() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__i386__)
  return "x86";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

constexpr const char* System() {
#if defined(__linux__)
  return "Linux";
#else
  return "Unknown";
#endif
}

// Each word names a fast path the library chose at run time; SSE2 is part of
// the x86-64 baseline the library is built for.
std::string Features() {
  // Each later word brings its own leading space, so the line has no stray separator when features
  // are absent.
  std::string text = Processor();
#if VY_USE_OPENMP
  text += " OpenMP";
#endif
#if defined(__SSE2__)
  text += " SSE2";
#endif
  if (CpuHas(CpuFeature::kAes)) text += " AES-NI";
  if (CpuHas(CpuFeature::kPclmul)) text += " CLMul-NI";
  if (CpuHas(CpuFeature::kAdx)) text += " ADX";
  if (CpuHas(CpuFeature::kSha)) text += " SHA-NI";
  if (CpuHas(CpuFeature::kAvx2)) text += " AVX2";
  if (CpuHas(CpuFeature::kAvx512Vl)) text += " AVX-512";
  if (CpuHas(CpuFeature::kAvx512Ifma)) text += " AVX-512-IFMA";
  return text;
}

std::string Answer(uint32_t query) {
  switch (query) {
    case kInfoVersion: return kVersion;
    case kInfoShortName: return kShortName;
    case kInfoLongName: return kLongName;
    case kInfoFeatures: return Features();
    case kInfoShortTitle: return std::string(kShortName) + " v" + kVersion;
    case kInfoLongTitle: return std::string(kLongName) + " v" + kVersion;
    case kInfoProcessor: return Processor();
    case kInfoSystem: return std::string(System()) + " " + Processor();
    // An unknown query is answered with text, so the caller gets kOk and not an error status.
    default: return "Unknown Info";
  }
}

}  // namespace

int32_t GetLibraryInfo(uint32_t query, void* buffer, uint32_t* length) {
  if (length == nullptr) return kNullPointer;
  const std::string answer = Answer(query);
  const uint32_t needed = static_cast<uint32_t>(answer.size());
  // A null buffer serves as a size query, whatever *length holds.
  if (buffer == nullptr || *length < needed) {
    *length = needed;
    return kBadLength;
  }
  std::memcpy(buffer, answer.data(), needed);
  *length = needed;
  return kOk;
}

}  // namespace cryptolib
