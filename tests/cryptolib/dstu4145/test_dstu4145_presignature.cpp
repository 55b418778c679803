// The pre-signature object: its value and component forms and their length
// rules, and a pair prepared by one signer used by another over the same
// parameters.
#include <gtest/gtest.h>

#include "tests/cryptolib/dstu4145/dstu4145_test_util.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {
namespace {

constexpr uint32_t L = 21;  // m = 163

TEST(Dstu4145PreSignatureTest, ValueAndComponentRules) {
  std::unique_ptr<TDSTU4145PreSignature<163>> pre(new TDSTU4145PreSignature<163>);
  Bytes out(2 * L + 5, 0xEE);
  uint32_t length = static_cast<uint32_t>(out.size());
  ASSERT_EQ(kOk, pre->GetValue(out.data(), &length));
  EXPECT_EQ(2 * L, length);
  EXPECT_EQ(Bytes(2 * L + 5, 0), out);  // zeros, and the rest of the buffer cleared
  Bytes value(2 * L);
  for (uint32_t i = 0; i < 2 * L; ++i) value[i] = static_cast<uint8_t>(i + 1);
  value[2 * L - 1] = 0x03;  // Fe below x^163
  ASSERT_EQ(kOk, pre->SetValue(value.data(), 2 * L));
  length = 2 * L;
  ASSERT_EQ(kOk, pre->GetValue(out.data(), &length));
  EXPECT_EQ(value, Bytes(out.begin(), out.begin() + 2 * L));
  EXPECT_EQ(kNoPresignature, pre->SetValue(value.data(), 2 * L + 2));
  EXPECT_EQ(kNoPresignature, pre->SetValue(value.data(), 2 * L - 1));
  EXPECT_EQ(kNullPointer, pre->SetValue(nullptr, 2));
  length = 2 * L - 1;
  EXPECT_EQ(kBadLength, pre->GetValue(out.data(), &length));
  EXPECT_EQ(2 * L, length);
  const uint8_t four[4] = {1, 2, 3, 4};
  ASSERT_EQ(kOk, pre->SetValue(four, 4));  // e = 0x0201, Fe = 0x0403
  EXPECT_EQ(0x0201u, pre->e.w[0]);
  EXPECT_EQ(0x0403u, pre->fe.w[0]);

  EXPECT_EQ(2u, pre->GetComponentCount());
  length = 0;
  EXPECT_EQ(kParamOutOfRange, pre->GetComponent(2, nullptr, &length, 0));
  EXPECT_EQ(kBadLength, pre->GetComponent(0, nullptr, &length, 0));
  EXPECT_EQ(L, length);
  Bytes longE(L + 1, 1);
  EXPECT_EQ(kBadLength, pre->SetComponent(0, longE.data(), L + 1, 0));
  Bytes longFe(L + 1, 0);
  longFe[0] = 7;
  EXPECT_EQ(kOk, pre->SetComponent(1, longFe.data(), L + 1, 0));  // longer, but a field element
  longFe[L] = 1;
  EXPECT_EQ(kBadValue, pre->SetComponent(1, longFe.data(), L + 1, 0));  // x^168: not one
  EXPECT_EQ(kOk, pre->SetComponent(0, nullptr, 0, 0));
  EXPECT_TRUE(TBigNum<163>::Words::IsZero(pre->e.w));

  std::unique_ptr<TDSTU4145PreSignature<163>> copy(new TDSTU4145PreSignature<163>);
  ASSERT_EQ(kOk, copy->Assign(*pre));
  EXPECT_EQ(0, std::memcmp(copy->fe.w, pre->fe.w, sizeof pre->fe.w));
}

// A pair prepared by one signer and given to another (same parameters, same
// key) yields the signature the first would have made.
TEST(Dstu4145PreSignatureTest, PreparedPairSignsElsewhere) {
  SeededRng rng;
  IDSPrivateKey* raw = nullptr;
  ASSERT_EQ(kOk, CreateSignature(0x04110020, &rng, 163, 0, 0, &raw));
  Signer first(raw);
  ASSERT_EQ(kOk, first->GenerateKeyPair());
  ASSERT_EQ(kOk, first->Clone(&raw));
  Signer second(raw);
  ASSERT_EQ(kOk, first->PreSign(nullptr));
  IPreSignature* kept = nullptr;
  ASSERT_EQ(kOk, first->CreatePreSignature(&kept));
  std::unique_ptr<IPreSignature, KeyReleaser> pair(kept);
  ASSERT_EQ(kOk, pair->Assign(*first->GetPreSignature()));
  const Bytes hash(32, 0x61);
  ISignature* a = nullptr;
  ISignature* b = nullptr;
  ASSERT_EQ(kOk, first->CreateSignature(&a));
  ASSERT_EQ(kOk, second->CreateSignature(&b));
  Signature sa(a), sb(b);
  ASSERT_EQ(kOk, first->Sign(hash.data(), 32, a));
  ASSERT_EQ(kOk, second->PreSign(pair.get()));
  ASSERT_EQ(kOk, second->Sign(hash.data(), 32, b));
  Bytes ea(2 * L), eb(2 * L);
  uint32_t la = 2 * L, lb = 2 * L;
  ASSERT_EQ(kOk, a->GetEncoded(ea.data(), &la, 0, 0));
  ASSERT_EQ(kOk, b->GetEncoded(eb.data(), &lb, 0, 0));
  EXPECT_EQ(ea, eb);
  // Used once: the slot is wiped and not ready any more.
  EXPECT_EQ(kNoPresignature, first->Sign(hash.data(), 32, a));
  EXPECT_TRUE(TBigNum<163>::Words::IsZero(dynamic_cast<TDSTU4145PreSignature<163>*>(first->GetPreSignature())->e.w));
}

}  // namespace
}  // namespace cryptolib::test
