// DH1 on published shared values: the brainpool r1 values of RFC 7027 and
// the SP 800-56A static-unified ZZ-only validity vectors on P-192 to P-521
// (python3-cryptography-vectors), both roles, with the vectors' refused keys
// refused and changed values told apart.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/cryptolib/eckas_curves/named_curve_kas.h"
#include "tests/support/hex.h"
#include "tests/support/oracle.h"

namespace cryptolib::eckas::curves_test {
namespace {

using Record = std::map<std::string, std::string>;

// The `name = value` records of a vector file, each with the section it
// stands in under "section"; records are separated by blank lines.
std::vector<Record> ReadRecords(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<Record> records;
  Record current;
  std::string section, line;
  auto flush = [&] {
    if (current.size() > 1) records.push_back(current);
    current = {{"section", section}};
  };
  current["section"] = section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      flush();
    } else if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      current["section"] = section;
    } else if (line[0] != '#') {
      const auto eq = line.find(" = ");
      if (eq != std::string::npos) current[line.substr(0, eq)] = line.substr(eq + 3);
    }
  }
  flush();
  return records;
}

// Big-endian hex as `length` little-endian bytes.
Bytes LeOfHex(const std::string& hex, uint32_t length) {
  Bytes be = vytest::Hex(std::string(hex.size() % 2, '0') + hex);
  while (be.size() > length && be.front() == 0) be.erase(be.begin());
  EXPECT_LE(be.size(), length) << hex;
  be.insert(be.begin(), length - be.size(), 0);
  return Bytes(be.rbegin(), be.rend());
}

const NamedCurve* CurveOf(uint32_t family, uint32_t size) {
  for (const NamedCurve& c : AllCurves())
    if (c.family == family && c.size == size) return &c;
  return nullptr;
}

// A DH1 object of the curve with key d (range-checked), or null when the
// key is refused.
Kas Dh1WithKey(const NamedCurve& c, const std::string& d, IRNG& rng) {
  Kas kas = MakeKas(c, kDH1, rng);
  const Bytes key = LeOfHex(d, ByteLength(c));
  if (kas->SetPrivateKey(key.data(), static_cast<uint32_t>(key.size()), 1) != kOk) return nullptr;
  return kas;
}

// A public-key object of the owner's class at (x, y), validated; null when
// the point is refused.
Pub PublicAt(const IKASPrivateKey& owner, const NamedCurve& c, const std::string& x, const std::string& y) {
  Bytes xy = LeOfHex(x, ByteLength(c));
  const Bytes yb = LeOfHex(y, ByteLength(c));
  xy.insert(xy.end(), yb.begin(), yb.end());
  IKASPublicKey* out = nullptr;
  EXPECT_EQ(kOk, owner.NewPublicKey(&out));
  Pub key(out);
  if (key->SetPublicKey(xy.data(), static_cast<uint32_t>(xy.size()), 1, 0) != kOk) return nullptr;
  return key;
}

// The shared x coordinate, big-endian hex of the field's length, or "" when
// the agreement failed.
std::string SharedX(IKASPrivateKey& kas, const IKASPublicKey& peer) {
  if (kas.Agree(&peer) != kOk) return "";
  const Bytes le = KeyMaterial(kas, 0);
  return vytest::ToHexLower(Bytes(le.rbegin(), le.rend()));
}

std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

TEST(NamedCurveVectorTest, Rfc7027BrainpoolValues) {
  VY_NEED_ORACLE(vytest::Oracle::kCryptographyVectors);
  cryptolib::test::SeededRng rng;
  const auto records = ReadRecords(VY_CRYPTOGRAPHY_VECTORS "/asymmetric/ECDH/brainpool.txt");
  ASSERT_EQ(3u, records.size());
  for (const Record& r : records) {
    SCOPED_TRACE(r.at("curve"));
    const std::string name = r.at("curve");
    const NamedCurve* c = CurveOf(38, static_cast<uint32_t>(std::stoul(name.substr(10, 3))));
    ASSERT_NE(nullptr, c);
    Kas a = Dh1WithKey(*c, r.at("dA"), rng), b = Dh1WithKey(*c, r.at("dB"), rng);
    ASSERT_TRUE(a && b);
    // Each side's published key is the one its scalar gives.
    Bytes published = LeOfHex(r.at("x_qA"), ByteLength(*c));
    const Bytes publishedY = LeOfHex(r.at("y_qA"), ByteLength(*c));
    published.insert(published.end(), publishedY.begin(), publishedY.end());
    EXPECT_EQ(published, PointBytes(*OwnPublic(*a)));
    Pub qA = PublicAt(*b, *c, r.at("x_qA"), r.at("y_qA")), qB = PublicAt(*a, *c, r.at("x_qB"), r.at("y_qB"));
    ASSERT_TRUE(qA && qB);
    EXPECT_EQ(Lower(r.at("x_Z")), SharedX(*a, *qB));
    EXPECT_EQ(Lower(r.at("x_Z")), SharedX(*b, *qA));
    // Type 1 gives both coordinates of the shared point, x then y.
    Bytes z = LeOfHex(r.at("x_Z"), ByteLength(*c));
    const Bytes y = LeOfHex(r.at("y_Z"), ByteLength(*c));
    z.insert(z.end(), y.begin(), y.end());
    EXPECT_EQ(z, KeyMaterial(*a, 1));
  }
}

TEST(NamedCurveVectorTest, Sp80056aZzOnlyValidityVectors) {
  VY_NEED_ORACLE(vytest::Oracle::kCryptographyVectors);
  cryptolib::test::SeededRng rng;
  const std::map<std::string, uint32_t> sizes = {{"EA", 192}, {"EB", 224}, {"EC", 256}, {"ED", 384}, {"EE", 521}};
  size_t checked = 0;
  for (const char* role : {"init", "resp"}) {
    const auto records = ReadRecords(std::string(VY_CRYPTOGRAPHY_VECTORS) +
                                     "/asymmetric/ECDH/KASValidityTest_ECCStaticUnified_NOKC_ZZOnly_" + role +
                                     ".fax");
    for (const Record& r : records) {
      if (r.count("Result") == 0) continue;
      const std::string result = r.at("Result");
      SCOPED_TRACE(std::string(role) + " " + r.at("section") + " COUNT " + r.at("COUNT") + ": " + result);
      const NamedCurve* c = CurveOf(20, sizes.at(r.at("section").substr(0, 2)));
      ASSERT_NE(nullptr, c);
      const int reason = std::stoi(result.substr(result.find('(') + 1));
      Kas iut = Dh1WithKey(*c, r.at("dsIUT"), rng), cavs = Dh1WithKey(*c, r.at("dsCAVS"), rng);
      ASSERT_TRUE(cavs);
      // Reason 7: the IUT's d was changed, at times to a value at or above n.
      if (!iut) {
        EXPECT_EQ(7, reason);
        ++checked;
        continue;
      }
      Pub qCavs = PublicAt(*iut, *c, r.at("QsCAVSx"), r.at("QsCAVSy"));
      Pub qIut = PublicAt(*cavs, *c, r.at("QsIUTx"), r.at("QsIUTy"));
      // Reasons 1 and 2: the CAVS key is off the curve; 5 and 6: the IUT's.
      EXPECT_EQ(reason == 1 || reason == 2, qCavs == nullptr);
      EXPECT_EQ(reason == 5 || reason == 6, qIut == nullptr);
      // The IUT's key pair holds together except where d or Q was changed.
      const Bytes own = PointBytes(*OwnPublic(*iut));
      Bytes given = LeOfHex(r.at("QsIUTx"), ByteLength(*c));
      const Bytes givenY = LeOfHex(r.at("QsIUTy"), ByteLength(*c));
      given.insert(given.end(), givenY.begin(), givenY.end());
      EXPECT_EQ(reason == 5 || reason == 6 || reason == 7, own != given);
      // Z is of the field's length, leading zeros kept (reason 13); reason 8
      // changed it.
      if (reason == 0 || reason == 13 || reason == 8) {
        ASSERT_TRUE(qCavs && qIut);
        EXPECT_EQ(reason != 8, SharedX(*iut, *qCavs) == r.at("Z"));
        EXPECT_EQ(reason != 8, SharedX(*cavs, *qIut) == r.at("Z"));
      }
      ++checked;
    }
  }
  EXPECT_EQ(300u, checked);
}

}  // namespace
}  // namespace cryptolib::eckas::curves_test
