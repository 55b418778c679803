// HexDump: the capacity protocol and the text, against OpenSSL's hex
// encoder (OPENSSL_buf2hexstr_ex, upper case, separator between bytes).
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cryptolib/common/hex_dump.h"

namespace cryptolib::test {
namespace {

// OpenSSL's text of the bytes: the separator between them, none after.
std::string OpensslHex(const std::vector<uint8_t>& bytes, char separator) {
  if (bytes.empty()) return "";
  // Three characters per byte cover two digits and a separator, and one more leaves room for the
  // NUL.
  std::string out(bytes.size() * 3 + 1, '\0');
  size_t length = 0;
  EXPECT_EQ(1, OPENSSL_buf2hexstr_ex(out.data(), out.size(), &length, bytes.data(), bytes.size(), separator));
  // The length from OpenSSL counts the NUL: two bytes with a comma give "01,AB" and a length of 6,
  // so 5 characters remain.
  out.resize(length - 1);
  return out;
}

// Our text, sized by the null-output call first.
std::string Dump(const std::vector<uint8_t>& bytes, uint8_t reverse, uint8_t lineBreaks, int8_t separator) {
  uint32_t capacity = 0;
  EXPECT_TRUE(HexDump(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, &capacity, reverse, lineBreaks,
                      separator));
  // The fill is not zero, so the NUL found at the end below must have been written by the second
  // call.
  std::string out(capacity, '\x7f');
  uint32_t given = capacity;
  EXPECT_TRUE(HexDump(bytes.data(), static_cast<uint32_t>(bytes.size()), out.data(), &given, reverse, lineBreaks,
                      separator));
  EXPECT_EQ(given, capacity);
  EXPECT_EQ(out.back(), '\0');
  out.pop_back();
  EXPECT_EQ(out.size() + 1, capacity) << "the count and the text agree";
  return out;
}

std::vector<uint8_t> RandomBytes(size_t n) {
  std::vector<uint8_t> bytes(n);
  // An empty vector may have a null data pointer, so no random bytes are requested for it.
  if (n > 0) {
    EXPECT_EQ(1, RAND_bytes(bytes.data(), static_cast<int>(n)));
  }
  return bytes;
}

TEST(HexDump, MatchesOpensslForEveryOrderAndSeparator) {
  for (size_t n : {1u, 2u, 15u, 16u, 17u, 33u, 64u}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> bytes = RandomBytes(n);
    // Reversal applies to the order of the bytes. The two digits within a byte keep theirs, which
    // is why the expected text comes from reversed bytes and not from a reversed string.
    std::vector<uint8_t> reversed(bytes.rbegin(), bytes.rend());
    // A separator in 1..127 follows every byte, the last one too.
    EXPECT_EQ(Dump(bytes, 0, 0, ','), OpensslHex(bytes, ',') + ",");
    EXPECT_EQ(Dump(bytes, 1, 0, ':'), OpensslHex(reversed, ':') + ":");
    // 0 and 128..255 write none.
    for (int8_t none : {int8_t{0}, static_cast<int8_t>(0x80), static_cast<int8_t>(0xFF)}) {
      // A NUL separator makes OpenSSL write the digits with nothing between them. Passed as
      // int8_t, 0x80 and 0xFF are negative.
      EXPECT_EQ(Dump(bytes, 0, 0, none), OpensslHex(bytes, '\0'));
    }
    EXPECT_EQ(Dump(bytes, 7, 0, 0), OpensslHex(reversed, '\0')) << "any non-zero reverse flag reverses";
  }
}

// A line feed before every sixteenth byte written, in either order; any
// flag value other than 1 writes none.
TEST(HexDump, LineBreaksBeforeEverySixteenthByte) {
  const std::vector<uint8_t> bytes = RandomBytes(40);
  for (uint8_t reverse : {0, 1}) {
    std::vector<uint8_t> order = bytes;
    // Reversed before the lines are cut, since breaks count bytes as written: 40 bytes give lines
    // of 16, 16 and 8 in both orders, with the short line last.
    if (reverse != 0) std::reverse(order.begin(), order.end());
    std::string want;
    for (size_t i = 0; i < order.size(); i += 16) {
      if (i > 0) want += '\n';
      const std::vector<uint8_t> line(order.begin() + i, order.begin() + std::min(order.size(), i + 16));
      // The separator also follows the last byte of a line, so a blank stands before each line
      // feed.
      want += OpensslHex(line, ' ') + ' ';
    }
    EXPECT_EQ(Dump(bytes, reverse, 1, ' '), want);
    EXPECT_EQ(Dump(bytes, reverse, 2, ' ').find('\n'), std::string::npos);
  }
  const std::string seventeen = Dump(RandomBytes(17), 1, 1, 0);
  EXPECT_EQ(std::count(seventeen.begin(), seventeen.end(), '\n'), 1);
  // Sixteen bytes without separators take 32 characters, so the break before the seventeenth byte
  // is at index 32.
  EXPECT_EQ(seventeen.find('\n'), 32u);
}

struct CapacityCase {
  const char* name;
  uint32_t length;
  uint8_t lineBreaks;
  int8_t separator;
  // For 33 bytes with breaks and a blank: 33 * 3 = 99 characters, 2 line feeds and the NUL make
  // 102.
  uint32_t needed;  // the text and its NUL
};

TEST(HexDump, CapacityIsCountedAndEnforced) {
  const CapacityCase cases[] = {
      {"empty", 0, 1, ',', 1},
      {"two bytes, comma", 2, 0, ',', 7},
      {"33 bytes, comma", 33, 0, ',', 100},
      {"17 bytes, breaks", 17, 1, 0, 36},
      {"33 bytes, breaks and blank", 33, 1, ' ', 102},
  };
  for (const CapacityCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = RandomBytes(c.length);
    // An arbitrary start value: with a null output the capacity is only a result and must be
    // overwritten.
    uint32_t capacity = 12345;
    EXPECT_TRUE(HexDump(bytes.data(), c.length, nullptr, &capacity, 0, c.lineBreaks, c.separator));
    EXPECT_EQ(capacity, c.needed);
    // One character short: refused, nothing written, the capacity kept.
    std::string out(c.needed, '#');
    capacity = c.needed - 1;
    // The empty text needs just its NUL, so one short would mean a capacity of 0, which is not
    // tried.
    if (c.needed > 1) {
      EXPECT_FALSE(HexDump(bytes.data(), c.length, out.data(), &capacity, 0, c.lineBreaks, c.separator));
      EXPECT_EQ(capacity, c.needed - 1);
      EXPECT_EQ(out, std::string(c.needed, '#'));
    }
    capacity = c.needed;
    // The exact size must be enough, with the NUL in the last place and the capacity still equal
    // to the size needed.
    EXPECT_TRUE(HexDump(bytes.data(), c.length, out.data(), &capacity, 0, c.lineBreaks, c.separator));
    EXPECT_EQ(capacity, c.needed);
    EXPECT_EQ(out[c.needed - 1], '\0');
  }
}

TEST(HexDump, PublishedExamples) {
  const std::vector<uint8_t> bytes = {0x01, 0xAB};
  EXPECT_EQ(Dump(bytes, 0, 0, ','), "01,AB,");
  EXPECT_EQ(Dump(bytes, 1, 0, 0), "AB01");
  // A byte below 0x10 keeps its leading zero, so each byte takes two digits.
  EXPECT_EQ(Dump({0x0A}, 0, 0, 0), "0A");
}

}  // namespace
}  // namespace cryptolib::test
