// P-256's built-in generator table and the masked row scans that read it:
// every entry of the table against OpenSSL's multiple of the generator, and
// the AVX2 scans against the portable ones (and both against the entry they
// should pick) for every index a digit can take and indexes beyond the row,
// on the comb's affine entries and on Jacobian ones.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/ec/pcurve/base_comb.h"

namespace cryptolib::pcurve::comb_test {
namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
Bn NewBn() { return Bn(BN_new(), BN_free); }

// The four limbs as a number.
Bn LimbsToBn(const uint64_t* limbs) {
  Bn r = NewBn();
  BN_lebin2bn(reinterpret_cast<const unsigned char*>(limbs), 32, r.get());  // little-endian host
  return r;
}

// Row i, entry j holds (j + 1) * 2^(7i) * G with coordinates in Montgomery
// form: x R and y R mod p for R = 2^256.
TEST(P256BaseComb, EveryEntryIsTheGeneratorsMultiple) {
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1),
                                                            EC_GROUP_free);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> point(EC_POINT_new(group.get()), EC_POINT_free);
  Bn p = NewBn(), r = NewBn(), k = NewBn(), x = NewBn(), y = NewBn(), mx = NewBn(), my = NewBn();
  ASSERT_EQ(EC_GROUP_get_curve(group.get(), p.get(), nullptr, nullptr, ctx.get()), 1);
  BN_set_bit(r.get(), 256);
  BN_mod(r.get(), r.get(), p.get(), ctx.get());
  for (int i = 0; i < kP256CombRows; ++i) {
    for (int j = 0; j < kP256CombEntries; ++j) {
      BN_set_word(k.get(), static_cast<BN_ULONG>(j + 1));
      BN_lshift(k.get(), k.get(), kP256CombWindow * i);
      ASSERT_EQ(EC_POINT_mul(group.get(), point.get(), k.get(), nullptr, nullptr, ctx.get()), 1);
      ASSERT_EQ(EC_POINT_get_affine_coordinates(group.get(), point.get(), x.get(), y.get(), ctx.get()), 1);
      BN_mod_mul(mx.get(), x.get(), r.get(), p.get(), ctx.get());
      BN_mod_mul(my.get(), y.get(), r.get(), p.get(), ctx.get());
      const uint64_t* entry = kP256BaseComb[i][j];
      ASSERT_EQ(BN_cmp(LimbsToBn(entry).get(), mx.get()), 0) << "row " << i << " entry " << j;
      ASSERT_EQ(BN_cmp(LimbsToBn(entry + 4).get(), my.get()), 0) << "row " << i << " entry " << j;
    }
  }
  // The table is aligned for the AVX2 scan's aligned loads.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&kP256BaseComb[0][0][0]) % 64, 0u);
}

// The scans of one entry width: the one the library picks, the portable
// one, the AVX2 one (none for the wide entries) and the AVX-512 one.
struct RowScans {
  const char* name;
  int limbs;
  void (*chosen)(const uint64_t*, int, uint32_t, uint64_t*);
  void (*portable)(const uint64_t*, int, uint32_t, uint64_t*);
  bool (*avx2)(const uint64_t*, int, uint32_t, uint64_t*);
  bool (*avx512)(const uint64_t*, int, uint32_t, uint64_t*);
};

const RowScans kRowScans[] = {
    {"affine comb row", kCombEntryLimbs, ScanCombRow, ScanCombRowPortable, ScanCombRowAvx2, ScanCombRowAvx512},
    {"cached Jacobian table", kCachedJacobianEntryLimbs, ScanCachedJacobianRow, ScanCachedJacobianRowPortable,
     ScanCachedJacobianRowAvx2, ScanCachedJacobianRowAvx512},
    {"6-limb Jacobian table", kJacobian6EntryLimbs, ScanWideJacobianRow<kJacobian6EntryLimbs>,
     ScanWideJacobianRowPortable<kJacobian6EntryLimbs>, nullptr, ScanWideJacobianRowAvx512<kJacobian6EntryLimbs>},
    {"9-limb Jacobian table", kJacobian9EntryLimbs, ScanWideJacobianRow<kJacobian9EntryLimbs>,
     ScanWideJacobianRowPortable<kJacobian9EntryLimbs>, nullptr, ScanWideJacobianRowAvx512<kJacobian9EntryLimbs>},
};

// A vector scan's answer: whether it ran where the processor has its
// instructions, and its entry where it did. out starts as a pattern no
// entry or zero has, so that a limb left unwritten shows.
void ExpectVectorScan(bool (*scan)(const uint64_t*, int, uint32_t, uint64_t*), bool available,
                      const uint64_t* row, int count, uint32_t index, const std::vector<uint64_t>& expected,
                      const char* which) {
  std::vector<uint64_t> out(expected.size(), 0x5a5a5a5a5a5a5a5au);
  EXPECT_EQ(scan(row, count, index, out.data()), available) << which;
  if (available) {
    EXPECT_EQ(out, expected) << which << " index " << index;
  }
}

TEST(CombRowScan, EveryScanPicksTheIndexedEntry) {
  constexpr int kCount = kP256CombEntries;
  constexpr int kMaxLimbs = kJacobian9EntryLimbs;
  alignas(64) uint64_t storage[kCount * kMaxLimbs + 1];
  ASSERT_EQ(RAND_bytes(reinterpret_cast<unsigned char*>(storage), sizeof storage), 1);
  const bool avx2 = CpuHas(CpuFeature::kAvx2);
  const bool avx512 = CpuHas(CpuFeature::kAvx512Vl);
  std::vector<uint32_t> indexes;
  for (uint32_t index = 0; index <= kCount + 2; ++index) indexes.push_back(index);
  for (uint32_t index : {0x80u, 0x8000'0001u, 0xffff'ffffu}) indexes.push_back(index);
  for (const RowScans& scans : kRowScans) {
    SCOPED_TRACE(scans.name);
    const int limbs = scans.limbs;
    // The Jacobian tables live on the stack: their rows are only 8-byte
    // aligned. The row ends where the storage does, so that a scan reading
    // past its last entry would fault under a memory checker.
    const uint64_t* row = limbs == kCombEntryLimbs ? storage : storage + std::size(storage) - kCount * limbs;
    // The whole row, an odd count (the vector loops' unrolled steps with
    // one entry left over) and a single entry.
    for (const int count : {kCount, 7, 1}) {
      for (const uint32_t index : indexes) {
        std::vector<uint64_t> expected(limbs, 0), portable(limbs), chosen(limbs);
        if (index >= 1 && index <= static_cast<uint32_t>(count))
          for (int i = 0; i < limbs; ++i) expected[i] = row[(index - 1) * limbs + i];
        scans.portable(row, count, index, portable.data());
        scans.chosen(row, count, index, chosen.data());
        EXPECT_EQ(portable, expected) << "index " << index << " of " << count;
        EXPECT_EQ(chosen, expected) << "index " << index << " of " << count;
        if (scans.avx2 != nullptr) ExpectVectorScan(scans.avx2, avx2, row, count, index, expected, "AVX2");
        ExpectVectorScan(scans.avx512, avx512, row, count, index, expected, "AVX-512");
      }
    }
    // A shorter row: the entries past its end are never read or taken.
    std::vector<uint64_t> out(limbs, 1);
    scans.chosen(row, 3, 4, out.data());
    for (uint64_t limb : out) EXPECT_EQ(limb, 0u);
  }
}

}  // namespace
}  // namespace cryptolib::pcurve::comb_test
