// The removal of the padding that types 9 and 15 write, under memcheck with
// the decrypted block marked undefined: whether the padding is right, and
// where it is wrong, must not steer a branch or an address before the one
// verdict the caller gets. Outside valgrind the marks do nothing and only
// the results are checked.
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cryptolib/sym/modes/padding.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(SecretPadding, FullBlockRemovalRunsWithoutSecretBranches) {
  for (uint32_t b : {16u, 128u}) {
    for (bool reversed : {false, true}) {
      // Counts 1, 5 and b, right; a count 0 and one above b; one pad byte changed.
      for (uint32_t count : {1u, 5u, b, 0u, b + 1}) {
        for (bool changed : {false, true}) {
          Bytes block(b, 0xEE);
          const uint32_t pad = count == 0 ? 1 : (count < b ? count : b);
          for (uint32_t i = 0; i < pad; ++i) block[reversed ? i : b - 1 - i] = static_cast<uint8_t>(count);
          if (changed && pad > 1) block[reversed ? pad - 1 : b - pad] ^= 0x10;
          const bool right = count >= 1 && count <= b && !(changed && pad > 1);
          VALGRIND_MAKE_MEM_UNDEFINED(block.data(), block.size());
          uint32_t length = 0, bits = 0;
          const int32_t status = cryptolib::UnpadFinalBlock(b, reversed, &length, &bits, block.data(), b, 9);
          VALGRIND_MAKE_MEM_DEFINED(&length, sizeof length);
          const std::string where = "B=" + std::to_string(b) + (reversed ? " reversed" : " normal") +
                                    " count=" + std::to_string(count) + (changed ? " changed" : "");
          EXPECT_EQ(status, right ? 0 : -24) << where;
          if (right) {
            EXPECT_EQ(length, b - count) << where;
          }
        }
      }
    }
  }
}

}  // namespace
