// SHA-1, SHA-2 and SHA-3 cores on both paths: the portable rounds, and the
// SHA extensions (SHA-1, SHA-224/256), the vector schedule with BMI2 rounds
// (SHA-384/512, compiled for AVX-512VL or AVX2; the two forms are also
// compared directly) and the fastest Keccak rounds (SHA-3, SHAKE): messages of 0
// to 9 blocks with tails at the padding limits, unaligned, in one call and in
// many, against OpenSSL's EVP digests.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cryptolib/hash/sha1.h"
#include "cryptolib/hash/sha2.h"
#include "cryptolib/hash/sha3.h"
#include "cryptolib/hash/sha512_avx2.h"
#include "tests/support/code_path.h"
#include "tests/support/vector_file.h"

namespace {

using namespace cryptolib;
using Bytes = std::vector<uint8_t>;
using vytest::ToHex;

using Path = vytest::CodePath;

// One hash core behind one interface: digest of `length` bytes at `data`,
// fed in chunks of the given sizes (cycled; empty means one call).
class Core {
 public:
  virtual ~Core() = default;
  virtual Bytes Digest(Path path, const uint8_t* data, size_t length, const std::vector<uint32_t>& chunks) = 0;
};

template <class C>
class CoreOf final : public Core {
 public:
  Bytes Digest(Path path, const uint8_t* data, size_t length, const std::vector<uint32_t>& chunks) override {
    C core;
    if constexpr (requires { core.UseHardware(true); }) core.UseHardware(path == Path::kHardware);
    EXPECT_EQ(core.Init(), 0);
    size_t at = 0;
    for (size_t call = 0; at < length || call == 0; ++call) {
      const size_t left = length - at;
      const size_t n = chunks.empty() ? left : std::min<size_t>(left, chunks[call % chunks.size()]);
      core.Update(data + at, static_cast<uint32_t>(n));
      at += n;
    }
    EXPECT_EQ(core.Final(0, 0), 0);
    Bytes value(C::kHashSize);
    core.ReadHashValue(value.data(), C::kHashSize);
    return value;
  }
};

struct HashCase {
  const char* evpName;
  bool (*hardware)();  // whether its hardware path runs here
  uint32_t block;     // block (rate) in bytes
  uint32_t lengthBytes;  // bytes of the length field the padding appends
  std::function<std::unique_ptr<Core>()> make;
};

template <class C>
std::unique_ptr<Core> Make() {
  return std::make_unique<CoreOf<C>>();
}

const HashCase kHashes[] = {
    {"SHA1", ShaNiInUse, 64, 8, Make<CSHA160>},
    {"SHA224", ShaNiInUse, 64, 8, Make<CSHA224>},
    {"SHA256", ShaNiInUse, 64, 8, Make<CSHA256>},
    {"SHA384", Sha512Avx2InUse, 128, 16, Make<CSHA384>},
    {"SHA512", Sha512Avx2InUse, 128, 16, Make<CSHA512>},
    {"SHA512-224", Sha512Avx2InUse, 128, 16, Make<CSHA512_224>},
    {"SHA512-256", Sha512Avx2InUse, 128, 16, Make<CSHA512_256>},
    {"SHA3-224", CSHA3_224::HardwareInUse, 144, 0, Make<CSHA3_224>},
    {"SHA3-256", CSHA3_256::HardwareInUse, 136, 0, Make<CSHA3_256>},
    {"SHA3-384", CSHA3_384::HardwareInUse, 104, 0, Make<CSHA3_384>},
    {"SHA3-512", CSHA3_512::HardwareInUse, 72, 0, Make<CSHA3_512>},
    {"SHAKE128", CSHAKE_128::HardwareInUse, 168, 0, Make<CSHAKE_128>},
    {"SHAKE256", CSHAKE_256::HardwareInUse, 136, 0, Make<CSHAKE_256>},
};

bool AnyHardwarePathInUse() { return ShaNiInUse() || Sha512Avx2InUse() || CSHA3_256::HardwareInUse(); }

Bytes EvpDigest(const char* name, const uint8_t* data, size_t length) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  EXPECT_NE(md, nullptr) << name;
  if (md == nullptr) return {};
  EXPECT_EQ(EVP_Digest(data, length, out.data(), &n, md, nullptr), 1);
  EVP_MD_free(md);
  out.resize(n);
  return out;
}

using ShaPath = vytest::CodePathTest<AnyHardwarePathInUse>;

TEST_P(ShaPath, DigestsMatchEvpAcrossLengthsAlignmentsAndSplits) {
  for (const auto& hash : kHashes) {
    if (GetParam() == Path::kHardware && !hash.hardware()) continue;
    const uint32_t n = hash.block;
    // Tails: none, one byte, the longest that leaves room for the padding in
    // the same block, the shortest that does not, and one short of a block.
    const uint32_t fits = n - hash.lengthBytes - 1;
    const std::vector<std::vector<uint32_t>> splits = {{}, {1, n - 1}, {n + 1, 7}, {3 * n}};
    auto core = hash.make();
    for (uint32_t blocks = 0; blocks <= 9; ++blocks) {
      for (uint32_t tail : {0u, 1u, fits, fits + 1, n - 1}) {
        const size_t length = size_t(n) * blocks + tail;
        Bytes buffer(length + 8);
        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 131 + blocks * 7 + tail);
        for (size_t offset : {0, 1, 3, 7}) {
          const uint8_t* data = buffer.data() + offset;
          const std::string expected = ToHex(EvpDigest(hash.evpName, data, length));
          for (const auto& chunks : splits) {
            EXPECT_EQ(ToHex(core->Digest(GetParam(), data, length, chunks)), expected)
                << hash.evpName << " length " << length << " offset " << offset << " chunks "
                << (chunks.empty() ? 0 : chunks[0]);
          }
        }
      }
    }
  }
}

// SHA-384/512 and the truncated forms: every length up to four blocks in
// one call, and messages at the block edges and padding limits split at
// every point into two calls and into three whose middle call ends on the
// next block boundary, so that the compression meets runs of whole blocks,
// single blocks and a padding that comes alone.
TEST_P(ShaPath, EveryLengthAndSplitOfShortSha512MessagesMatchesEvp) {
  constexpr uint32_t n = 128;
  Bytes buffer(4 * n);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 73 + 29);
  for (const auto& hash : kHashes) {
    if (hash.block != n) continue;
    if (GetParam() == Path::kHardware && !hash.hardware()) continue;
    auto core = hash.make();
    for (size_t length = 0; length < buffer.size(); ++length) {
      EXPECT_EQ(ToHex(core->Digest(GetParam(), buffer.data(), length, {})),
                ToHex(EvpDigest(hash.evpName, buffer.data(), length)))
          << hash.evpName << " length " << length;
    }
    for (uint32_t blocks = 0; blocks < 4; ++blocks) {
      for (uint32_t tail : {0u, 1u, n - 17, n - 16, n - 1}) {
        const uint32_t length = n * blocks + tail;
        const std::string expected = ToHex(EvpDigest(hash.evpName, buffer.data(), length));
        for (uint32_t split = 0; split <= length; ++split) {
          const uint32_t edge = std::min(length, (split / n + 1) * n);
          EXPECT_EQ(ToHex(core->Digest(GetParam(), buffer.data(), length, {split, length - split})), expected)
              << hash.evpName << " length " << length << " split " << split;
          EXPECT_EQ(ToHex(core->Digest(GetParam(), buffer.data(), length, {split, edge - split, length - edge})),
                    expected)
              << hash.evpName << " length " << length << " splits " << split << ", " << edge;
        }
      }
    }
  }
}

// Block counts that meet every kind of block the AVX2 compression has (a
// call's first, whose rounds carry its pair's whole schedule; a pair's second,
// which loads the next pair and carries the first half of its schedule, or
// has none when no block follows; a pair's first, which carries the second
// half of its own), and every kind as a call's last.
const size_t kSha512RunBlocks[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 31, 64, 65};

// Random blocks: a byte pattern that repeats every 256 bytes gives every
// second block the same words, and a block read from the wrong pair's
// schedule would still give the right digest.
Bytes DistinctBlocks(size_t blocks, size_t offset) {
  std::mt19937_64 random(0x5A512 + blocks);
  Bytes data(128 * blocks + offset);
  for (auto& byte : data) byte = static_cast<uint8_t>(random() >> 56);
  return data;
}

// Runs of distinct SHA-384/512 blocks at an odd address: in one call, and in
// calls of five and seven blocks in turn, so that calls start from the state
// others left and end on odd and even counts.
TEST_P(ShaPath, RunsOfDistinctSha512BlocksMatchEvp) {
  for (const auto& hash : kHashes) {
    if (hash.block != 128) continue;
    if (GetParam() == Path::kHardware && !hash.hardware()) continue;
    auto core = hash.make();
    for (size_t blocks : kSha512RunBlocks) {
      const Bytes buffer = DistinctBlocks(blocks, 3);
      const size_t length = 128 * blocks;
      const std::string expected = ToHex(EvpDigest(hash.evpName, buffer.data() + 3, length));
      EXPECT_EQ(ToHex(core->Digest(GetParam(), buffer.data() + 3, length, {})), expected)
          << hash.evpName << ", " << blocks << " blocks in one call";
      EXPECT_EQ(ToHex(core->Digest(GetParam(), buffer.data() + 3, length, {5 * 128, 7 * 128})), expected)
          << hash.evpName << ", " << blocks << " blocks in calls of 5 and 7";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ShaPath, vytest::kBothCodePaths, vytest::CodePathName);

// The SHA-384/512 compression compiled for AVX-512VL (the hardware path where
// the processor has it, checked against OpenSSL above) and the AVX2 form give
// the same state from the same state and distinct blocks at an odd address,
// for every kind of block either form has.
TEST(Sha512VectorForms, Avx2FormMatchesTheAvx512VlForm) {
  if (!Sha512Avx512VlInUse()) GTEST_SKIP() << "no AVX-512VL here (or the portable code is forced)";
  for (size_t blocks : kSha512RunBlocks) {
    const Bytes data = DistinctBlocks(blocks, 3);
    uint64_t avx2[8], avx512[8];
    for (int i = 0; i < 8; ++i) avx2[i] = avx512[i] = 0x0123456789ABCDEFull * (blocks + i) + i;
    Sha512CompressAvx2(avx2, data.data() + 3, blocks);
    Sha512CompressAvx512Vl(avx512, data.data() + 3, blocks);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(avx2[i], avx512[i]) << blocks << " blocks, word " << i;
  }
}

// OpenSSL's compression of `blocks` whole blocks from `state`: the reference
// for the calls below that start from a state of their own.
void OpenSslSha512Compress(uint64_t state[8], const uint8_t* data, size_t blocks) {
  SHA512_CTX ctx;
  SHA512_Init(&ctx);
  std::copy(state, state + 8, ctx.h);
  for (size_t i = 0; i < blocks; ++i) SHA512_Transform(&ctx, data + 128 * i);
  std::copy(ctx.h, ctx.h + 8, state);
}

// The AVX2 form loads a pair ahead of its rounds: with the blocks ending at
// an unmapped page, it reads none of it (a read there ends the test program),
// and gives OpenSSL's state.
TEST(Sha512VectorForms, Avx2FormReadsNothingAfterTheLastBlock) {
  if (!Sha512Avx2InUse()) GTEST_SKIP() << "no AVX2 and BMI2 here (or the portable code is forced)";
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t mapped = ((65 * 128 + page - 1) / page) * page;
  auto* region = static_cast<uint8_t*>(mmap(nullptr, mapped + page, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(region, MAP_FAILED);
  ASSERT_EQ(mprotect(region + mapped, page, PROT_NONE), 0);
  for (size_t blocks : kSha512RunBlocks) {
    const Bytes data = DistinctBlocks(blocks, 0);
    uint8_t* atEdge = region + mapped - data.size();
    std::copy(data.begin(), data.end(), atEdge);
    uint64_t edge[8], expected[8];
    for (int i = 0; i < 8; ++i) edge[i] = expected[i] = 0x0F1E2D3C4B5A6978ull * (blocks + i);
    Sha512CompressAvx2(edge, atEdge, blocks);
    OpenSslSha512Compress(expected, data.data(), blocks);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(edge[i], expected[i]) << blocks << " blocks, word " << i;
  }
  munmap(region, mapped + page);
}

#if defined(__x86_64__)
// After one block or an even count the assembly behind the AVX2 form has
// cleared every W + K it wrote (Sha512CompressAvx2 clears them after the
// other counts), and gives OpenSSL's state.
TEST(Sha512VectorForms, Avx2AssemblyLeavesNoScheduleWordBehind) {
  if (!Sha512Avx2InUse()) GTEST_SKIP() << "no AVX2 and BMI2 here (or the portable code is forced)";
  for (size_t blocks : kSha512RunBlocks) {
    if (blocks > 1 && blocks % 2 != 0) continue;
    const Bytes data = DistinctBlocks(blocks, 0);
    alignas(32) uint64_t wk[320];
    std::fill(std::begin(wk), std::end(wk), 0xA5A5A5A5A5A5A5A5ull);
    uint64_t state[8], expected[8];
    for (int i = 0; i < 8; ++i) state[i] = expected[i] = 0x0F1E2D3C4B5A6978ull * (blocks + i);
    vy_sha512_avx2_blocks(state, data.data(), blocks, wk, Sha512ConstantPairs());
    OpenSslSha512Compress(expected, data.data(), blocks);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(state[i], expected[i]) << blocks << " blocks, word " << i;
    // One block writes the first buffer only.
    const size_t written = blocks == 1 ? 160 : 320;
    EXPECT_EQ(std::count(wk, wk + written, 0ull), static_cast<std::ptrdiff_t>(written)) << blocks << " blocks";
  }
}
#endif

}  // namespace
