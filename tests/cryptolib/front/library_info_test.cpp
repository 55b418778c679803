// GetLibraryInfo: the fixed names, the platform as the kernel reports it and
// the fast paths as the processor reports them.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/front/library_info.h"

namespace {

using cryptolib::GetLibraryInfo;

// Room for the longest answer: the feature list of a processor with every
// fast path named is longer than 64 characters.
std::string Info(uint32_t query) {
  char buffer[256];
  // The length goes in as capacity and comes back as the number of characters, which is why the
  // string is built from it and not from a terminator.
  uint32_t length = sizeof buffer;
  EXPECT_EQ(GetLibraryInfo(query, buffer, &length), 0) << query;
  return std::string(buffer, length);
}

// The flags of the first processor in /proc/cpuinfo.
std::set<std::string> ProcessorFlags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 matches only at the start of the line, so a line that has the word
    // further along is passed over.
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string w; words >> w;) flags.insert(w);
    return flags;
  }
  // An empty set means that no flags line was found; the caller's sse2 check turns that into a
  // clear failure.
  return {};
}

TEST(LibraryInfo, FixedAnswers) {
  // Answers 5 and 6 are answers 2 and 3 followed by " v" and answer 1. Unknown queries still
  // succeed with status 0, which Info checks.
  const struct {
    uint32_t query;
    const char* answer;
  } cases[] = {
      {1, "2.5.6.9"},
      {2, "VyPlus"},
      {3, "Velmar Crypto Performance Primitives - Velmar Plus"},
      {5, "VyPlus v2.5.6.9"},
      {6, "Velmar Crypto Performance Primitives - Velmar Plus v2.5.6.9"},
      {0, "Unknown Info"},
      {9, "Unknown Info"},
      {0xFFFFFFFFu, "Unknown Info"},
  };
  for (const auto& c : cases) EXPECT_EQ(Info(c.query), c.answer) << c.query;
}

TEST(LibraryInfo, PlatformIsTheRunningOne) {
  utsname name{};
  ASSERT_EQ(uname(&name), 0);
  EXPECT_EQ(Info(7), name.machine);
  EXPECT_EQ(Info(8), std::string(name.sysname) + " " + name.machine);
}

TEST(LibraryInfo, FeaturesAreThoseTheProcessorHas) {
  std::string expected = Info(7);
#if VY_USE_OPENMP
  expected += " OpenMP";
#endif
#if defined(__x86_64__)
  const std::set<std::string> flags = ProcessorFlags();
  // Every x86-64 processor has SSE2, so its absence can only mean that the flags were not read.
  ASSERT_TRUE(flags.count("sse2")) << "no flags line in /proc/cpuinfo";
  const bool portable = cryptolib::PortableCryptoForced();
  expected += " SSE2";
  // The whole string is compared, so the row order is part of the expectation. With only aes and
  // avx2 set, the result ends in " SSE2 AES-NI AVX2"; when portable code is forced, it stops at "
  // SSE2".
  const struct {
    const char* flag;
    const char* word;
  } words[] = {{"aes", " AES-NI"},   {"pclmulqdq", " CLMul-NI"}, {"adx", " ADX"},
               {"sha_ni", " SHA-NI"}, {"avx2", " AVX2"},          {"avx512vl", " AVX-512"},
               {"avx512ifma", " AVX-512-IFMA"}};
  for (const auto& w : words)
    if (!portable && flags.count(w.flag)) expected += w.word;
#endif
  EXPECT_EQ(Info(4), expected);
}

TEST(LibraryInfo, ShortBufferReportsTheNeededLength) {
  char buffer[64] = {};
  // The answer has 15 characters, so 14 is one short: the call reports 15 and leaves the first
  // byte of the buffer alone.
  uint32_t length = 14;
  EXPECT_EQ(GetLibraryInfo(5, buffer, &length), -6);
  EXPECT_EQ(length, 15u);
  EXPECT_EQ(buffer[0], 0);
  length = 64;
  // A null buffer acts as a length query even though the stated room of 64 would be enough.
  EXPECT_EQ(GetLibraryInfo(5, nullptr, &length), -6);
  EXPECT_EQ(length, 15u);
  EXPECT_EQ(GetLibraryInfo(5, buffer, nullptr), -14);
  // Exactly 15 is accepted, so no room for a terminator is asked for.
  length = 15;
  EXPECT_EQ(GetLibraryInfo(5, buffer, &length), 0);
  EXPECT_EQ(std::string(buffer, length), "VyPlus v2.5.6.9");
}

}  // namespace
