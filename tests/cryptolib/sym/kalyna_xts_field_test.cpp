// Kalyna XTS makes the field of its block size at the first SetIV: when that
// allocation fails SetIV answers -2 and the object stays without a tweak; a
// later SetIV makes the field and the data unit encrypts as on a fresh object.
#include <gtest/gtest.h>

#include "kalyna_test_util.h"
#include "tests/support/aligned_allocation_failure.h"

namespace {

using namespace symtest;
using cryptolib::symcode::Make;

TEST(KalynaXtsField, FailedFieldAllocationFailsSetIV) {
  for (const KalynaVariant& v : kKalynaVariants) {
    const uint32_t code = Make(cryptolib::symcode::kCategoryCipher, cryptolib::symcode::kModeXts, v.cipherByte);
    const Bytes key = RandomBytes(v.keyBits / 8), iv = RandomBytes(v.blockBits / 8);
    const Bytes plain = RandomBytes(3 * v.blockBits / 8);
    const Bytes want = Crypt(code, key, iv, plain, true);
    ASSERT_EQ(plain.size(), want.size());

    auto c = New(code);
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(0, c->SetKey(key.data(), v.keyBits, 1));
    vytest::gFailAlignedAllocation = true;
    const int32_t failed = c->SetIV(iv.data(), static_cast<uint32_t>(iv.size()));
    vytest::gFailAlignedAllocation = false;
    EXPECT_EQ(-2, failed) << v.cipherByte;
    Bytes out(plain.size());
    EXPECT_EQ(-11, c->ProcessBlocks(out.data(), plain.data(), 1)) << v.cipherByte;

    ASSERT_EQ(0, c->SetIV(iv.data(), static_cast<uint32_t>(iv.size())));
    EXPECT_EQ(ToHex(want), ToHex(symtest::Run(c.get(), plain))) << v.cipherByte;
  }
}

}  // namespace
