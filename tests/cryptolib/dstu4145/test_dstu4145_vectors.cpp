// The standard's worked example (m = 163) and Bouncy Castle's published
// vectors (m = 173 and 431, and a hash longer than the field), reproduced
// through the pre-signature: the placed e gives x(eP), r and s, and the
// public key Q = -dP; each signature then verifies.
#include <gtest/gtest.h>

#include "tests/cryptolib/dstu4145/dstu4145_test_util.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {
namespace {

template <int m>
void CheckVector(const std::string& name) {
  SCOPED_TRACE(name);
  constexpr size_t L = (m + 7) / 8;
  const auto blocks = vytest::VectorFile("dstu4145-example.txt").Blocks();
  ASSERT_TRUE(blocks.count(name)) << "dstu4145-example.txt lacks " << name;
  const auto& v = blocks.at(name);
  std::shared_ptr<TDSTU4145SystemParamsBase<m>> params;
  ASSERT_EQ(kOk, CreateDstu4145Params<m>(DomainOfBlock<m>(v), false, true, 0, 0, params));
  FailingRng noDraws;  // a placed e needs no random bytes
  std::unique_ptr<IDSPrivateKey, void (*)(IDSPrivateKey*)> signer(
      new TDSTU4145Signer<m>(0x04110020, &noDraws, params), [](IDSPrivateKey* k) { k->Release(); });
  const Bytes d = LeBytes(v.at("d"), L);
  ASSERT_EQ(kOk, signer->SetPrivateKey(d.data(), L, 1, 0));

  IDSPublicKey* pub = nullptr;
  ASSERT_EQ(kOk, signer->GetPublicKey(&pub));
  Bytes q(2 * L);
  uint32_t length = static_cast<uint32_t>(q.size());
  ASSERT_EQ(kOk, pub->GetPublicKey(q.data(), &length, 0));
  EXPECT_EQ(Concat({LeBytes(v.at("Qx"), L), LeBytes(v.at("Qy"), L)}), q);

  const Bytes e = LeBytes(v.at("e"), L);
  IPreSignature* slot = signer->GetPreSignature();
  ASSERT_EQ(kOk, slot->SetComponent(0, e.data(), L, 0));
  ASSERT_EQ(kOk, slot->SetComponent(1, nullptr, 0, 0));
  ASSERT_EQ(kOk, signer->PreSign(nullptr));
  Bytes fe(L);
  length = L;
  ASSERT_EQ(kOk, slot->GetComponent(1, fe.data(), &length, 0));
  EXPECT_EQ(LeBytes(v.at("eP_x_Fe"), L), fe);

  const std::string hHex = v.at("H");
  const Bytes hash = LeBytes(hHex, (hHex.size() + 1) / 2);
  ISignature* sig = nullptr;
  ASSERT_EQ(kOk, signer->CreateSignature(&sig));
  ASSERT_EQ(kOk, signer->Sign(hash.data(), static_cast<uint32_t>(hash.size()), sig));
  Bytes rs(2 * L);
  length = static_cast<uint32_t>(rs.size());
  ASSERT_EQ(kOk, sig->GetEncoded(rs.data(), &length, 0, 1));  // most significant byte first
  const std::string rHex = v.at("r"), sHex = v.at("s");
  Bytes expected = Concat({LeBytes(rHex, L), LeBytes(sHex, L)});
  rs.resize(length);
  // Compare as numbers: reverse each big-endian half back.
  Bytes r(rs.begin(), rs.begin() + length / 2), s(rs.begin() + length / 2, rs.end());
  std::reverse(r.begin(), r.end());
  std::reverse(s.begin(), s.end());
  r.resize(L, 0);
  s.resize(L, 0);
  EXPECT_EQ(expected, Concat({r, s}));

  EXPECT_EQ(kOk, pub->Verify(hash.data(), static_cast<uint32_t>(hash.size()), sig));
  Bytes other = hash;
  other[0] ^= 1;
  EXPECT_EQ(kCheckFailed, pub->Verify(other.data(), static_cast<uint32_t>(other.size()), sig));
  // The pre-signature is consumed: a second signature needs a new one.
  EXPECT_EQ(kNoPresignature, signer->Sign(hash.data(), static_cast<uint32_t>(hash.size()), sig));
  sig->Release();
  pub->Release();
}

TEST(Dstu4145VectorsTest, StandardWorkedExample163) { CheckVector<163>("DSTU4145_EXAMPLE_163"); }
TEST(Dstu4145VectorsTest, BouncyCastleVector173) { CheckVector<173>("DSTU4145_BC_173"); }
TEST(Dstu4145VectorsTest, BouncyCastleVector431) { CheckVector<431>("DSTU4145_BC_431"); }
TEST(Dstu4145VectorsTest, HashLongerThanTheField173) { CheckVector<173>("DSTU4145_BC_173_TRUNCATION"); }

}  // namespace
}  // namespace cryptolib::test
