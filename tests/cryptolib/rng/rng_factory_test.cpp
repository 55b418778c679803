// CreateRNG's code table and the GOST 28147 generator's own entry, the
// generator front's answers and parameter statuses, the engine's generator
// from kernel entropy, a fork, two threads on one generator, and the replay
// and runtime generators of the test build.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <typeinfo>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/rng/rng_factory.h"
#include "rng_test_util.h"

namespace cryptolib {
namespace {

using test::RngPtr;
using Bytes = std::vector<uint8_t>;

// Drives the generators through the IRNG interface alone, judging them by status codes and by
// whether outputs differ or repeat. Most tests get their generator from Create, which records a
// failure for a status other than kOk and returns an owner that calls Release at scope end. A
// seeded generator then goes through a fixed order: parameters if wanted, Instantiate, then
// requests. Its output cannot be predicted, so those tests look for non-zero or unequal blocks,
// while the replay and runtime generators are checked against exact bytes.
RngPtr Create(uint32_t code) {
  IRNG* rng = nullptr;
  EXPECT_EQ(CreateRNG(code, &rng), kOk) << std::hex << code;
  return RngPtr(rng);
}

// Every code that makes a seeded generator, with its strength and parameter count.
struct Made {
  uint32_t code, strength, params;
};
// The low byte picks the kind of generator and byte 1 the algorithm within it. 0x07001464 and
// 0x07001465 share 0x14 and strength 256, but the first kind has 2 parameters and the second 7.
const Made kMade[] = {
    {0x07001060, 256, 7}, {0x07001260, 160, 7}, {0x07001360, 224, 7}, {0x07001460, 256, 7}, {0x07001560, 384, 7},
    {0x07001660, 512, 7}, {0x07001960, 256, 7}, {0x07001A60, 384, 7}, {0x07001B60, 512, 7},
    {0x07000161, 64, 7},  {0x07000261, 192, 7}, {0x07000361, 256, 7}, {0x07000461, 128, 7}, {0x07000561, 192, 7},
    {0x07000661, 256, 7}, {0x07000761, 128, 7}, {0x07000861, 256, 7}, {0x07000961, 256, 7}, {0x07000A61, 512, 7},
    {0x07000B61, 512, 7}, {0x07000C61, 256, 7}, {0x07000D61, 512, 7},
    {0x07001064, 256, 2}, {0x07001264, 160, 2}, {0x07001364, 224, 2}, {0x07001464, 256, 2}, {0x07001564, 384, 2},
    {0x07001664, 512, 2}, {0x07001964, 256, 2}, {0x07001A64, 384, 2}, {0x07001B64, 512, 2}, {0x07001C64, 224, 2},
    {0x07001D64, 256, 2}, {0x07001E64, 384, 2}, {0x07001F64, 512, 2}, {0x07009164, 128, 2}, {0x07009264, 256, 2},
    {0x07001065, 256, 7}, {0x07001265, 160, 7}, {0x07001365, 224, 7}, {0x07001465, 256, 7}, {0x07001565, 384, 7},
    {0x07001665, 512, 7}, {0x07001965, 256, 7}, {0x07001A65, 384, 7}, {0x07001B65, 512, 7}, {0x07001C65, 224, 7},
    {0x07001D65, 256, 7}, {0x07001E65, 384, 7}, {0x07001F65, 512, 7}, {0x07009165, 128, 7}, {0x07009265, 256, 7},
};

TEST(RngFactory, MakesEveryGeneratorOfTheTable) {
  for (const Made& m : kMade) {
    SCOPED_TRACE(testing::Message() << std::hex << m.code);
    // 0x07001060 is requested as 0x07AB1060, and GetAlgorithmCode must give back the AB as well.
    const uint32_t code = m.code | 0x00AB0000;  // byte 2 is not examined, but kept
    RngPtr rng = Create(code);
    ASSERT_NE(rng, nullptr);
    EXPECT_EQ(rng->GetAlgorithmCode(), code);
    EXPECT_EQ(rng->GetStrength(), m.strength);
    EXPECT_EQ(rng->GetParamCount(), m.params);
    EXPECT_EQ(rng->CheckInstantiated(), kNotReady);
    // Indexes start at 0, so the count itself is the first one out of range: with 7 parameters, 0
    // to 6 exist and 7 does not.
    EXPECT_EQ(rng->SetParam(m.params, nullptr, 0, 0), kParamOutOfRange);
    ASSERT_EQ(rng->Instantiate(nullptr, 0), kOk);
    EXPECT_EQ(rng->CheckInstantiated(), kOk);
    Bytes out(40, 0);
    ASSERT_EQ(rng->GenerateRandom(out.data(), 40), kOk);
    // Forty zero bytes would come up by chance once in 2^320 requests, so equality here means the
    // buffer was not filled.
    EXPECT_NE(out, Bytes(40, 0));
  }
}

TEST(RngFactory, RefusesWhatItDoesNotMake) {
  // A known low byte with an unlisted byte 1 gives kFamilyNotOffered, and an unknown low byte
  // gives kAlgorithmNotOffered. Byte 1 is judged per kind: 0x1C is made with 0x64 and 0x65 but
  // refused with 0x60.
  const std::pair<uint32_t, int32_t> refused[] = {
      {0x07001764, kFamilyNotOffered},    {0x07001865, kFamilyNotOffered},    {0x07001160, kFamilyNotOffered},
      {0x07001C60, kFamilyNotOffered},    {0x07000E61, kFamilyNotOffered},    {0x07000061, kFamilyNotOffered},
      {0x07001164, kFamilyNotOffered},    {0x07009365, kFamilyNotOffered},    {0x07000066, kNotSupported},
      {0x07000067, kAlgorithmNotOffered}, {0x07000000, kAlgorithmNotOffered}, {0x070000FF, kAlgorithmNotOffered},
  };
  for (const auto& [code, status] : refused) {
    // A non-null marker that is never dereferenced; it shows that a refusal writes null rather
    // than leaving the pointer alone.
    IRNG* rng = reinterpret_cast<IRNG*>(0x1);
    EXPECT_EQ(CreateRNG(code, &rng), status) << std::hex << code;
    EXPECT_EQ(rng, nullptr);
  }
  // A wrong top byte is answered before the output is written, so the marker survives. The null
  // output pointer is tested earlier still: with both faults the answer is kNullPointer.
  IRNG* untouched = reinterpret_cast<IRNG*>(0x1);
  EXPECT_EQ(CreateRNG(0x04000361, &untouched), kWrongCategory);
  EXPECT_EQ(untouched, reinterpret_cast<IRNG*>(0x1));
  EXPECT_EQ(CreateRNG(0x07000361, nullptr), kNullPointer);
  EXPECT_EQ(CreateRNG(0x04000361, nullptr), kNullPointer);
}

// The GOST 28147 generator's own entry makes the class CreateRNG makes for
// its code and refuses every other code.
TEST(RngFactory, GostGeneratorEntryMakesTheTablesClass) {
  IRNG* made = nullptr;
  ASSERT_EQ(CreateGost28147BlockCipherRng(0x07AB0361, &made), kOk);
  RngPtr own(made);
  RngPtr table = Create(0x07AB0361);
  // typeid needs the object, not the pointer, to report the dynamic class; on two IRNG pointers it
  // would compare equal whatever was made.
  const IRNG& ownObject = *own;
  const IRNG& tableObject = *table;
  EXPECT_EQ(typeid(ownObject), typeid(tableObject));
  EXPECT_EQ(own->GetAlgorithmCode(), 0x07AB0361u);
  EXPECT_EQ(own->GetStrength(), 256u);
  ASSERT_EQ(own->Instantiate(nullptr, 0), kOk);
  Bytes out(40, 0);
  ASSERT_EQ(own->GenerateRandom(out.data(), 40), kOk);
  EXPECT_NE(out, Bytes(40, 0));
  // The first three are codes CreateRNG does make, yet this entry refuses them. 0x07000E61 gets
  // kFamilyNotOffered from CreateRNG but kAlgorithmNotOffered here.
  for (uint32_t code : {0x07000461u, 0x07000261u, 0x07001460u, 0x07000362u, 0x07000E61u}) {
    IRNG* rng = reinterpret_cast<IRNG*>(0x1);
    EXPECT_EQ(CreateGost28147BlockCipherRng(code, &rng), kAlgorithmNotOffered) << std::hex << code;
    EXPECT_EQ(rng, nullptr);
  }
  IRNG* untouched = reinterpret_cast<IRNG*>(0x1);
  EXPECT_EQ(CreateGost28147BlockCipherRng(0x04000361, &untouched), kWrongCategory);
  EXPECT_EQ(untouched, reinterpret_cast<IRNG*>(0x1));
  EXPECT_EQ(CreateGost28147BlockCipherRng(0x07000361, nullptr), kNullPointer);
}

TEST(RngFront, RefusesOutputUntilInstantiated) {
  RngPtr rng = Create(0x07001465);
  uint8_t out[16];
  std::memset(out, 0x5A, sizeof out);
  EXPECT_EQ(rng->GenerateRandom(out, 16), kNotReady);
  // Readiness is checked before the arguments, so even a null buffer of length 0 gives kNotReady;
  // once instantiated, the same kind of mistake gives kNullPointer.
  EXPECT_EQ(rng->GenerateRandom(nullptr, 0), kNotReady);
  EXPECT_EQ(out[0], 0x5A);
  // These two calls return no status, so a generator that is not ready shows only as false and 0.
  EXPECT_FALSE(rng->GenerateBit());
  EXPECT_EQ(rng->GenerateByte(), 0);
  ASSERT_EQ(rng->Instantiate(nullptr, 0), kOk);
  EXPECT_EQ(rng->GenerateRandom(nullptr, 16), kNullPointer);
  // A zero length is refused with the null-pointer status although the buffer is valid.
  EXPECT_EQ(rng->GenerateRandom(out, 0), kNullPointer);
  Bytes big(100000, 0);
  EXPECT_EQ(rng->GenerateRandom(big.data(), uint32_t(big.size())), kOk);
  // Looks at the last 64 bytes, to show that a large request is filled to its end and not just at
  // the front.
  EXPECT_NE(Bytes(big.end() - 64, big.end()), Bytes(64, 0));
  int ones = 0;
  for (int i = 0; i < 64; ++i) ones += rng->GenerateBit() ? 1 : 0;
  // Sixty-four equal bits would occur by chance once in 2^63 runs, so both values must appear.
  EXPECT_GT(ones, 0);
  EXPECT_LT(ones, 64);
}

TEST(RngFront, ParameterStatuses) {
  // Both limits are inclusive: 2^48 and 65536 are accepted, one more is kBadValue. They are passed
  // as 8-byte integers, so giving the 48-bit limit with length 4 is kBadLength.
  const uint64_t limit48 = uint64_t(1) << 48, over48 = limit48 + 1, limit16 = 65536, over16 = 65537;
  // Large enough for the longest length in the table, 1023.
  const uint8_t data[1024] = {};
  struct Case {
    uint32_t code, index;
    const void* data;
    uint32_t length;
    int32_t status;
  };
  // The order of checks shows in the rows for 0x07001260 at index 1: 21 bytes fail on length with
  // kBadValue, while 20 bytes pass that check and end in kWrongCategory.
  const Case cases[] = {
      {0x07001465, 7, nullptr, 0, kParamOutOfRange},  // the index is checked before the data
      {0x07001464, 2, data, 1, kParamOutOfRange},
      {0x07001464, 0, nullptr, 1, kNullPointer},
      {0x07001464, 1, data, 8, kBadValue},
      {0x07001465, 5, &limit48, 8, kOk},
      {0x07001465, 5, &over48, 8, kBadValue},
      {0x07001465, 5, &limit48, 4, kBadLength},
      {0x07000161, 6, &limit16, 8, kOk},
      {0x07000161, 6, &over16, 8, kBadValue},
      {0x07000161, 1, data, 9, kBadValue},
      {0x07000161, 1, data, 3, kOk},  // a short key fills the key field from the start
      {0x07000161, 3, data, 9, kBadLength},
      {0x07000161, 4, data, 8, kOk},
      {0x07000161, 0, data, 8, kBadValue},
      {0x07000161, 2, data, 64, kBadValue},
      {0x07000761, 0, data, 1023, kBadLength},
      {0x07000761, 0, data, 0, kBadValue},
      {0x07000761, 2, data, 63, kBadLength},
      {0x07000361, 0, data, 5, kBadLength},  // passed on from the S-box setting
      {0x07001265, 1, data, 21, kBadValue},
      {0x07001265, 1, data, 20, kOk},
      {0x07001265, 0, data, 1, kBadValue},
      {0x07001465, 3, data, 0, kOk},
      {0x07001260, 1, data, 20, kWrongCategory},
      {0x07001260, 1, data, 21, kBadValue},
      {0x07001260, 0, data, 1, kBadValue},
      {0x07001260, 3, data, 0, kOk},
      {0x07001260, 4, data, 7, kOk},
  };
  for (const Case& c : cases) {
    // A new generator for each row keeps a parameter accepted in one from affecting the next.
    RngPtr rng = Create(c.code);
    EXPECT_EQ(rng->SetParam(c.index, c.data, c.length, 0), c.status)
        << std::hex << c.code << " index " << std::dec << c.index << " length " << c.length;
  }
  // The GOST 34.310-95 generator takes no personalisation string.
  RngPtr gost = Create(0x07001460);
  // The pointer decides, not the length: non-null with length 0 is refused and leaves the
  // generator uninstantiated, while null with length 10 is accepted.
  EXPECT_EQ(gost->Instantiate(data, 0), kNotReady);
  EXPECT_EQ(gost->CheckInstantiated(), kNotReady);
  EXPECT_EQ(gost->Instantiate(nullptr, 10), kOk);
}

// The engine's generator: block-cipher generator over GOST 28147-89 with
// kernel entropy, instantiated without a seed.
TEST(RngFront, EngineGeneratorServesKernelEntropy) {
  RngPtr a = Create(0x07000361), b = Create(0x07000361);
  ASSERT_EQ(a->Instantiate(nullptr, 0), kOk);
  ASSERT_EQ(b->Instantiate(nullptr, 0), kOk);
  Bytes x(64), y(64);
  ASSERT_EQ(a->GenerateRandom(x.data(), 64), kOk);
  ASSERT_EQ(b->GenerateRandom(y.data(), 64), kOk);
  EXPECT_NE(x, y);
  ASSERT_EQ(a->Instantiate(nullptr, 0), kOk);  // a second instantiation seeds again
  EXPECT_EQ(a->CheckInstantiated(), kOk);
}

// A forked child must not hand out the bytes its parent hands out next.
TEST(RngFront, ForkedChildReseeds) {
  // One code for each of the four kinds of seeded generator.
  for (uint32_t code : {0x07000361u, 0x07001465u, 0x07001464u, 0x07001460u}) {
    SCOPED_TRACE(testing::Message() << std::hex << code);
    RngPtr rng = Create(code);
    ASSERT_EQ(rng->Instantiate(nullptr, 0), kOk);
    uint8_t warm[8];
    // Without this request the child might inherit an empty cache and differ from its parent
    // merely by refilling it.
    ASSERT_EQ(rng->GenerateRandom(warm, 8), kOk);  // the cache is full now
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child only reports through the pipe and leaves with _exit, so it neither runs the
      // remaining tests nor flushes output buffers copied from the parent.
      uint8_t bytes[64] = {};
      const int32_t status = rng->GenerateRandom(bytes, 64);
      const bool written = write(fds[1], bytes, 64) == 64 && write(fds[1], &status, 4) == 4;
      _exit(written ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies early makes the reads below return
    // short instead of blocking forever.
    close(fds[1]);
    Bytes parent(64);
    ASSERT_EQ(rng->GenerateRandom(parent.data(), 64), kOk);
    Bytes fromChild(64);
    int32_t childStatus = -1;
    ASSERT_EQ(read(fds[0], fromChild.data(), 64), 64);
    ASSERT_EQ(read(fds[0], &childStatus, 4), 4);
    close(fds[0]);
    int wstatus = 0;
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    // The status matters as well: a child that failed and sent its zeroed buffer would still
    // differ from the parent.
    EXPECT_EQ(childStatus, kOk);
    EXPECT_NE(fromChild, parent);
  }
}

// Two threads on one generator: every request is served whole, and no two
// requests get the same bytes.
TEST(RngFront, TwoThreadsOnOneGenerator) {
  for (uint32_t code : {0x07000361u, 0x07001465u}) {
    RngPtr rng = Create(code);
    ASSERT_EQ(rng->Instantiate(nullptr, 0), kOk);
    constexpr int kRequests = 40;
    // One list per thread, so the generator is the only object both threads change.
    std::vector<Bytes> results[2];
    auto work = [&](std::vector<Bytes>* out) {
      for (int i = 0; i < kRequests; ++i) {
        Bytes b(333, 0);
        // A failed request is stored as an empty block, which the size check catches after the
        // threads have joined.
        if (rng->GenerateRandom(b.data(), uint32_t(b.size())) != kOk) b.clear();
        out->push_back(std::move(b));
      }
    };
    std::thread t0(work, &results[0]), t1(work, &results[1]);
    t0.join();
    t1.join();
    std::vector<Bytes> all(results[0]);
    all.insert(all.end(), results[1].begin(), results[1].end());
    for (const Bytes& b : all) ASSERT_EQ(b.size(), 333u);
    // Sorting brings equal blocks together, so one pass over neighbours covers every pair among
    // the 80 requests.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  }
}

TEST(TestGenerators, ReplayGeneratorHandsOutItsBytesOnce) {
  RngPtr rng = Create(0x07FF5562);  // bytes 1 and 2 are not looked at
  EXPECT_EQ(rng->GetAlgorithmCode(), 0x07FF5562u);
  // Unlike the seeded generators, this one counts as instantiated from the start.
  EXPECT_EQ(rng->CheckInstantiated(), kOk);
  const uint8_t bytes[3] = {0x05, 0xFF, 0x80};
  ASSERT_EQ(rng->Instantiate(bytes, 3), kOk);
  // A bit uses up a whole byte: 0x05 gives true, and the next call already returns 0xFF.
  EXPECT_TRUE(rng->GenerateBit());
  EXPECT_EQ(rng->GenerateByte(), 0xFF);
  uint8_t out = 0;
  EXPECT_EQ(rng->GenerateRandom(&out, 1), kOk);
  EXPECT_EQ(out, 0x80);
  // All three bytes are spent. GenerateByte now answers 0, while GenerateRandom still reports kOk
  // but leaves the buffer as it was, hence the 0x11 below.
  EXPECT_EQ(rng->GenerateByte(), 0);
  out = 0x11;
  EXPECT_EQ(rng->GenerateRandom(&out, 1), kOk);
  EXPECT_EQ(out, 0x11);

  const uint8_t four[4] = {1, 2, 3, 4};
  ASSERT_EQ(rng->Instantiate(four, 4), kOk);
  uint8_t five[5] = {};
  EXPECT_EQ(rng->GenerateRandom(five, 5), kOk);
  EXPECT_EQ(five[0], 0);  // too few left: nothing written, nothing used
  ASSERT_EQ(rng->Instantiate(nullptr, 9), kOk);  // keeps bytes and position
  // All four bytes are still there, which proves that the five-byte request consumed none.
  EXPECT_EQ(rng->GenerateRandom(five, 4), kOk);
  EXPECT_EQ(std::memcmp(five, four, 4), 0);
}

TEST(TestGenerators, RuntimeGeneratorFollowsTheThreadSequence) {
  RngPtr rng = Create(0x07000063);
  const uint8_t one[4] = {1, 0, 0, 0};
  Bytes seeded(3), unseeded(3);
  // The sequence belongs to the thread, not to the generator object, so each step runs in a new
  // thread. The join also keeps the steps from overlapping on the shared generator.
  std::thread([&] {
    ASSERT_EQ(rng->Instantiate(one, 4), kOk);
    rng->GenerateRandom(seeded.data(), 3);
  }).join();
  std::thread([&] { rng->GenerateRandom(unseeded.data(), 3); }).join();
  EXPECT_EQ(seeded, (Bytes{0x29, 0x23, 0xBE}));
  // A thread that never seeded gets the sequence of seed bytes 1, 0, 0, 0 from its beginning,
  // although the same object has already handed out three bytes elsewhere.
  EXPECT_EQ(unseeded, seeded);
  const uint8_t seed[4] = {9, 8, 7, 6};
  Bytes a(32), b(32);
  std::thread([&] {
    rng->Instantiate(seed, 4);
    rng->GenerateRandom(a.data(), 32);
  }).join();
  std::thread([&] {
    rng->Instantiate(seed, 4);
    rng->GenerateRandom(b.data(), 32);
  }).join();
  // Seeding again with the same four bytes in another new thread repeats all 32 bytes.
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace cryptolib
