// One DSTU 4145 parameter object shared by a thread that replaces its base
// point and one that signs over it: the signer works on the group it took
// when it started, and the helgrind run of this suite (CMakeLists.txt)
// finds no data race.
#include <gtest/gtest.h>

#include <thread>

#include "tests/cryptolib/dstu4145/dstu4145_test_util.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {
namespace {

constexpr uint32_t kElementBytes = 21;  // bytes of an element of GF(2^163)

Signer MakeSigner163(IRNG* rng) {
  IDSPrivateKey* out = nullptr;
  EXPECT_EQ(kOk, CreateSignature(0x04110020, rng, 163, 0, 0, &out));
  return Signer(out);
}

Bytes BasePointOf(IDSPrivateKey& signer) {
  Bytes point(2 * kElementBytes);
  uint32_t length = static_cast<uint32_t>(point.size());
  EXPECT_EQ(kOk, signer.GetParam(0, point.data(), &length, 0));
  point.resize(length);
  return point;
}

TEST(SharedDstu4145Params, ReplacingTheBasePointWhileAnotherThreadSigns) {
  SeededRng rng;
  Signer replacer = MakeSigner163(&rng);
  ASSERT_NE(nullptr, replacer);
  const Bytes standard = BasePointOf(*replacer);
  ASSERT_EQ(kOk, replacer->GenerateParam(0));
  const Bytes drawn = BasePointOf(*replacer);
  ASSERT_NE(standard, drawn);
  ASSERT_EQ(kOk, replacer->SetParam(0, standard.data(), static_cast<uint32_t>(standard.size()), 0));

  // The clone shares the parameter object and the generator; while the
  // threads run only the signer draws from it (replacing draws nothing).
  IDSPrivateKey* made = nullptr;
  ASSERT_EQ(kOk, replacer->Clone(&made));
  Signer signer(made);
  ASSERT_EQ(kOk, signer->GenerateKeyPair());

  constexpr int kRounds = 3;
  std::vector<int32_t> replaced, signed_;
  std::thread replacing([&] {
    for (int round = 0; round < kRounds; ++round)
      for (const Bytes* point : {&drawn, &standard})
        replaced.push_back(replacer->SetParam(0, point->data(), static_cast<uint32_t>(point->size()), 0));
  });
  std::thread signing([&] {
    const Bytes hash(kElementBytes, 0x24);
    for (int round = 0; round < kRounds; ++round) {
      ISignature* value = nullptr;
      signed_.push_back(signer->CreateSignature(&value));
      Signature held(value);
      signed_.push_back(signer->PreSign(nullptr));
      signed_.push_back(signer->Sign(hash.data(), kElementBytes, value));
      const Bytes point = BasePointOf(*signer);
      signed_.push_back(point == standard || point == drawn ? kOk : kBadValue);
    }
  });
  replacing.join();
  signing.join();
  EXPECT_EQ(std::vector<int32_t>(2 * kRounds, kOk), replaced);
  EXPECT_EQ(std::vector<int32_t>(4 * kRounds, kOk), signed_);
  // The standard point went in last, with a group over it.
  const auto& params = ParamsOf<163>(signer.get());
  EXPECT_EQ(standard, BasePointOf(*signer));
  EXPECT_TRUE(params.GetGroup()->GetBasePoint()->IsEqual(*params.GetBasePoint()));
}

}  // namespace
}  // namespace cryptolib::test
