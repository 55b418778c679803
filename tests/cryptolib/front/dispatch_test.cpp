// The asymmetric dispatchers route by category and family and add only their
// own checks; the system-parameter factory picks the object by algorithm byte.
#include <gtest/gtest.h>

#include <functional>

#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/rng/rng_factory.h"
#include "tests/support/aligned_allocation_failure.h"

namespace {

using namespace cryptolib;

// Compares a dispatcher's answer with that of the factory or the fuller dispatcher for the same
// code, and uses tables of fixed statuses for the refusals and for the parameter factory. Codes
// are packed with the category in the top byte, the family below it and the algorithm at the
// bottom, so Code(4, 17, 0xFF) gives 0x041100FF. Nothing is masked, so each part must fit its own
// byte or it would spill into the next one. Parameter objects feed the FromCommon calls and are
// released after the last of them.
uint32_t Code(uint32_t category, uint32_t family, uint32_t algorithm) {
  return category << 24 | family << 16 | algorithm;
}

class Dispatch : public ::testing::Test {
 protected:
  // The generator is created but not instantiated, which is enough here: the tests on this fixture
  // make objects and compare statuses, and none of them generates a key or signs.
  void SetUp() override { ASSERT_EQ(CreateRNG(0x07000361, &generator_), 0); }
  void TearDown() override { generator_->Release(); }
  IRNG* generator_ = nullptr;
};

// Whatever the family offers by now, the dispatcher answers what the family's
// factory answers; the algorithm byte 0xFF is one no family offers, so no
// object is made either way.
TEST_F(Dispatch, HandsEachFamilyToItsFactory) {
  using SigFactory = int32_t (*)(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IDSPrivateKey**);
  // Several families share a factory, such as 19 and 20 or 21 and 38, so each family has its own
  // row even where the function repeats.
  const struct {
    uint32_t family;
    SigFactory factory;
  } signatures[] = {
      {0, CreateIFSignature},        {17, CreateDSTU4145Signature}, {19, CreateFIPS1863Signature},
      {20, CreateFIPS1863Signature}, {21, CreateRFC5639Signature},  {38, CreateRFC5639Signature},
      {32, CreateRFC8032Signature},  {39, CreateSEC2Signature},
  };
  for (const auto& c : signatures) {
    const uint32_t code = Code(4, c.family, 0xFF);
    IDSPrivateKey* direct = nullptr;
    IDSPrivateKey* routed = nullptr;
    const int32_t expected = c.factory(code, generator_, 163, 0, 0, &direct);
    // This guards the premise of the test: should a factory start to accept 0xFF, the row fails
    // here, and another unused algorithm byte has to be chosen.
    EXPECT_LT(expected, 0) << c.family;
    EXPECT_EQ(CreateSignature(code, generator_, 163, 0, 0, &routed), expected) << c.family;
    EXPECT_EQ(routed, nullptr);
  }

  using CommonFactory = int32_t (*)(uint32_t, IRNG*, ICommonSystemParams*, IDSPrivateKey**);
  ICommonSystemParams* params = nullptr;
  // One parameter object of family 17 serves every row below, even for other families, because
  // only the refusal is compared and no key is made from it.
  ASSERT_EQ(CreateCommonSystemParams(0x04110020, 163, &params), 0);
  // Families 22, 24 to 27 and 40 appear here but not in the table above, while 32 is missing
  // because making a signer from common parameters refuses it with -4, as OwnChecks shows.
  const struct {
    uint32_t family;
    CommonFactory factory;
  } fromCommon[] = {
      {0, CreateIFParamsFromCommon},        {17, CreateDSTU4145ParamsFromCommon},
      {22, CreateDSTU4145ParamsFromCommon}, {19, CreateFIPS1863ParamsFromCommon},
      {20, CreateFIPS1863ParamsFromCommon}, {24, CreateFIPS1863ParamsFromCommon},
      {25, CreateFIPS1863ParamsFromCommon}, {21, CreateRFC5639ParamsFromCommon},
      {26, CreateRFC5639ParamsFromCommon},  {27, CreateRFC5639ParamsFromCommon},
      {38, CreateRFC5639ParamsFromCommon},  {39, CreateSEC2ParamsFromCommon},
      {40, CreateSEC2ParamsFromCommon},
  };
  for (const auto& c : fromCommon) {
    const uint32_t code = Code(4, c.family, 0xFF);
    IDSPrivateKey* direct = nullptr;
    IDSPrivateKey* routed = nullptr;
    const int32_t expected = c.factory(code, generator_, params, &direct);
    EXPECT_LT(expected, 0) << c.family;
    EXPECT_EQ(CreateSignatureFromCommon(code, generator_, params, &routed), expected) << c.family;
    EXPECT_EQ(routed, nullptr);
  }
  params->Release();

  using KasFactory = int32_t (*)(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IKASPrivateKey**);
  const struct {
    uint32_t family;
    KasFactory factory;
  } agreements[] = {
      {17, CreateDSTU4145KeyAgreement}, {19, CreateFIPS1863KeyAgreement}, {20, CreateFIPS1863KeyAgreement},
      {21, CreateRFC5639KeyAgreement},  {38, CreateRFC5639KeyAgreement},  {39, CreateSEC2KeyAgreement},
      {42, CreateRFC7748KeyAgreement},
  };
  for (const auto& c : agreements) {
    // Key agreement codes carry category 6, so family 17 becomes 0x061100FF; with category 4 the
    // dispatcher would answer -1 before it looked at the family.
    const uint32_t code = Code(6, c.family, 0xFF);
    IKASPrivateKey* direct = nullptr;
    IKASPrivateKey* routed = nullptr;
    const int32_t expected = c.factory(code, generator_, 163, 0, 0, &direct);
    EXPECT_LT(expected, 0) << c.family;
    EXPECT_EQ(CreateKeyAgreement(code, generator_, 163, 0, 0, &routed), expected) << c.family;
    EXPECT_EQ(routed, nullptr);
  }
}

// The curve-only dispatchers answer what the full ones answer for every
// elliptic-curve family, making an object of the same code where the full one
// makes one; RSA and RFC 8032 codes are not served.
TEST_F(Dispatch, CurveDispatchersMatchTheFullOnes) {
  // The rows mix codes that can give an object with ones meant to be refused: an unoffered
  // algorithm byte (0x041100FF), family 23 (0x04170021) and category 5 (0x05140021). No expected
  // status is listed, since the full dispatcher supplies it.
  const struct {
    uint32_t code;
    uint32_t size;
  } curves[] = {
      {0x04110020, 163}, {0x04110020, 257}, {0x04140021, 256}, {0x04140021, 521}, {0x04130021, 233},
      {0x04150021, 256}, {0x04260021, 384}, {0x04270021, 256}, {0x04140022, 256}, {0x041100FF, 163},
      {0x04170021, 256}, {0x05140021, 256},
  };
  for (const auto& c : curves) {
    IDSPrivateKey* full = nullptr;
    IDSPrivateKey* curve = nullptr;
    const int32_t expected = CreateSignature(c.code, generator_, c.size, 0, 0, &full);
    ASSERT_EQ(CreateECSignature(c.code, generator_, c.size, 0, 0, &curve), expected) << std::hex << c.code;
    // Both must give an object or both must give none. Stopping the test on a mismatch also keeps
    // the calls below from going through a null pointer, as only one of the two is tested for
    // null.
    ASSERT_EQ(curve == nullptr, full == nullptr) << std::hex << c.code;
    if (full == nullptr) continue;
    EXPECT_EQ(curve->GetAlgorithmCode(), full->GetAlgorithmCode());
    curve->Release();
    full->Release();
  }
  ICommonSystemParams* params = nullptr;
  ASSERT_EQ(CreateCommonSystemParams(0x04110020, 163, &params), 0);
  // Family 23 closes the list as one that CreateSignature refuses with -4 in OwnChecks; the
  // curve-only dispatcher has to give whatever the full one gives here too.
  for (uint32_t family : {17u, 19u, 20u, 21u, 22u, 24u, 25u, 26u, 27u, 38u, 39u, 40u, 23u}) {
    const uint32_t code = Code(4, family, 0x20);
    IDSPrivateKey* full = nullptr;
    IDSPrivateKey* curve = nullptr;
    const int32_t expected = CreateSignatureFromCommon(code, generator_, params, &full);
    ASSERT_EQ(CreateECSignatureFromCommon(code, generator_, params, &curve), expected) << family;
    ASSERT_EQ(curve == nullptr, full == nullptr) << family;
    if (curve != nullptr) curve->Release();
    if (full != nullptr) full->Release();
  }
  for (uint32_t code : {0x04000027u, 0x04200049u}) {
    // The pointer starts at a non-null dummy address, so finding null afterwards proves that the
    // call wrote it. It is set again before the second call for the same reason, and it is never
    // dereferenced.
    IDSPrivateKey* out = reinterpret_cast<IDSPrivateKey*>(0x10);
    EXPECT_EQ(CreateECSignature(code, generator_, 2048, 0, 0, &out), -4) << std::hex << code;
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<IDSPrivateKey*>(0x10);
    EXPECT_EQ(CreateECSignatureFromCommon(code, generator_, params, &out), -4) << std::hex << code;
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(CreateECSignature(0x04110020, generator_, 163, 0, 0, nullptr), -14);
  // Both pointers are null here, so this row shows the status but not which of the two was noticed
  // first.
  EXPECT_EQ(CreateECSignatureFromCommon(0x04110020, generator_, nullptr, nullptr), -14);
  params->Release();
}

TEST_F(Dispatch, OwnChecks) {
  // The dummy addresses only mark whether a call wrote to its out-pointer; nothing is ever read
  // through them.
  auto* const sentinel = reinterpret_cast<IDSPrivateKey*>(0x10);
  auto* const kasSentinel = reinterpret_cast<IKASPrivateKey*>(0x10);
  ICommonSystemParams* params = nullptr;
  ASSERT_EQ(CreateCommonSystemParams(0x04110020, 163, &params), 0);
  const struct {
    const char* what;
    // Wrapping each call lets signature and agreement dispatchers share one table: a row uses the
    // pointer of its own kind and ignores the other. The lambdas capture params by reference, so
    // it must stay alive until the loop is done.
    std::function<int32_t(IDSPrivateKey**, IKASPrivateKey**)> call;
    // A null argument gives -14, a wrong category -1 and a family without a route -4.
    int32_t status;
    // The rows fix an order of work: null and category refusals leave the out-pointer as it was,
    // while a family refusal finds it already cleared. Moving the clearing ahead of the category
    // check would break the -1 rows.
    bool outCleared;
  } cases[] = {
      {"signature, null out", [&](auto*, auto*) { return CreateSignature(0x04110020, generator_, 163, 0, 0, nullptr); }, -14, false},
      {"signature, category 5", [&](auto* o, auto*) { return CreateSignature(0x05110020, generator_, 163, 0, 0, o); }, -1, false},
      {"signature, family 23", [&](auto* o, auto*) { return CreateSignature(0x04170020, generator_, 163, 0, 0, o); }, -4, true},
      {"signature, family 42", [&](auto* o, auto*) { return CreateSignature(0x042A0049, generator_, 255, 0, 0, o); }, -4, true},
      {"common, null params", [&](auto* o, auto*) { return CreateSignatureFromCommon(0x04110020, generator_, nullptr, o); }, -14, false},
      {"common, null out", [&](auto*, auto*) { return CreateSignatureFromCommon(0x04110020, generator_, params, nullptr); }, -14, false},
      {"common, category 6", [&](auto* o, auto*) { return CreateSignatureFromCommon(0x06110020, generator_, params, o); }, -1, false},
      {"common, family 32", [&](auto* o, auto*) { return CreateSignatureFromCommon(0x0420002A, generator_, params, o); }, -4, true},
      {"common, family 42", [&](auto* o, auto*) { return CreateSignatureFromCommon(0x042A0049, generator_, params, o); }, -4, true},
      {"agreement, null generator", [&](auto*, auto* k) { return CreateKeyAgreement(0x06110040, nullptr, 163, 0, 0, k); }, -14, false},
      {"agreement, null out", [&](auto*, auto*) { return CreateKeyAgreement(0x06110040, generator_, 163, 0, 0, nullptr); }, -14, false},
      {"agreement, category 4", [&](auto*, auto* k) { return CreateKeyAgreement(0x04110040, generator_, 163, 0, 0, k); }, -1, false},
      {"agreement, family 0", [&](auto*, auto* k) { return CreateKeyAgreement(0x06000040, generator_, 1024, 0, 0, k); }, -4, true},
      {"agreement, family 22", [&](auto*, auto* k) { return CreateKeyAgreement(0x06160040, generator_, 163, 0, 0, k); }, -4, true},
  };
  for (const auto& c : cases) {
    // Both pointers are reset for every row, otherwise a pointer cleared by one row would count as
    // cleared in the next.
    IDSPrivateKey* out = sentinel;
    IKASPrivateKey* kas = kasSentinel;
    EXPECT_EQ(c.call(&out, &kas), c.status) << c.what;
    // Both out-pointers start at the sentinel; the one the call used is
    // cleared only when the dispatcher got past its own checks.
    const bool cleared = out == nullptr || kas == nullptr;
    // Rows that pass a null out-pointer touch neither variable, so they expect false.
    EXPECT_EQ(cleared, c.outCleared) << c.what;
  }
  params->Release();
}

TEST(SystemParamsFactory, ObjectByAlgorithmByte) {
  const struct {
    uint32_t code;
    // Two refusals are told apart: -13 for an algorithm byte that has no parameter object, as in
    // 0x04110023, and -2 for a known algorithm byte with a family that has none, as in 0x04170021.
    int32_t status;
    uint32_t paramCount;  // 12 elliptic-curve object, 5 Koblitz object
    uint32_t family;      // parameter 11 of an elliptic-curve object
  } cases[] = {
      {0x04130020, 0, 12, 17},   // byte 32 means DSTU 4145 whatever the family byte
      {0x04140021, 0, 12, 20},
      {0x04160022, 0, 12, 22},
      {0x06140040, 0, 12, 20},   // category byte not examined
      {0x00260048, 0, 12, 38},
      {0x04270021, 0, 5, 0},
      {0x06280040, 0, 5, 0},
      {0x04170021, -2, 0, 0},    // family 23: no object
      {0x042A0049, -13, 0, 0},
      {0x04110023, -13, 0, 0},
      {0x04000027, -13, 0, 0},
  };
  for (const auto& c : cases) {
    // Starting from a non-null dummy shows that a refused call clears the pointer, unlike the -1
    // and -14 refusals of the key dispatchers.
    ICommonSystemParams* params = reinterpret_cast<ICommonSystemParams*>(0x10);
    ASSERT_EQ(CreateCommonSystemParams(c.code, 233, &params), c.status) << std::hex << c.code;
    if (c.status != 0) {
      EXPECT_EQ(params, nullptr);
      continue;
    }
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->GetSize(), 233u);
    EXPECT_EQ(params->GetParamCount(), c.paramCount);
    // Parameter 11 is read only from the 12-parameter object, as the Koblitz one has just five;
    // that is why its rows carry family 0.
    if (c.paramCount == 12) {
      uint8_t family[4];
      uint32_t length = 4;
      ASSERT_EQ(params->GetParam(11, family, &length, nullptr), 0);
      // The parameter is given four bytes of room but only the first is compared, which is enough
      // to tell the listed families apart, as the largest is 38.
      EXPECT_EQ(family[0], c.family);
    }
    EXPECT_EQ(params->Release(), 0);
  }
  EXPECT_EQ(CreateCommonSystemParams(0x04110020, 163, nullptr), -14);
}

TEST(SystemParamsFactory, AllocationFailureCreatesNothing) {
  // One code for each kind of object, elliptic-curve and Koblitz, so both creation paths meet the
  // failed allocation.
  for (uint32_t code : {0x04110020u, 0x04270021u}) {
    ICommonSystemParams* params = nullptr;
    vytest::gFailAlignedAllocation = true;
    const int32_t status = CreateCommonSystemParams(code, 163, &params);
    // The switch is global, so it is turned off straight after the call, before the checks run;
    // left on, it would reach code outside this test.
    vytest::gFailAlignedAllocation = false;
    EXPECT_EQ(status, -2);
    EXPECT_EQ(params, nullptr);
  }
}

}  // namespace
