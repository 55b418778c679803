// The revocation map of the CRL cache against libcrypto's own search of the
// same CRL: serials of every length and sign (zero, one digit, a digit
// string and its continuations, negatives, serials longer than the stored
// text), their reasons and revocation dates in every time form.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/flatimpl/crl_rev_map.h"
#include "core/crl/crl_object.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Listed {
  Bytes magnitude;  // big-endian, no leading zero
  bool negative;
  int reason;       // -1: no reason code
  int timeType;     // V_ASN1_UTCTIME or V_ASN1_GENERALIZEDTIME
  std::string date;
};

ASN1_INTEGER* serialOf(const Bytes& magnitude, bool negative) {
  BIGNUM* bn = BN_bin2bn(magnitude.data(), static_cast<int>(magnitude.size()), nullptr);
  BN_set_negative(bn, negative ? 1 : 0);
  ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(bn, nullptr);
  BN_free(bn);
  return serial;
}

// A signed CRL of the entries, as libcrypto writes it.
X509_CRL* crlOf(const std::vector<Listed>& entries) {
  X509_CRL* crl = X509_CRL_new();
  X509_CRL_set_version(crl, 1);
  ASN1_TIME* now = ASN1_TIME_set(nullptr, 1700000000);
  X509_CRL_set1_lastUpdate(crl, now);
  ASN1_TIME_free(now);
  for (const Listed& l : entries) {
    X509_REVOKED* r = X509_REVOKED_new();
    ASN1_INTEGER* serial = serialOf(l.magnitude, l.negative);
    X509_REVOKED_set_serialNumber(r, serial);
    ASN1_INTEGER_free(serial);
    ASN1_TIME* date = ASN1_TIME_new();
    const int set = l.timeType == V_ASN1_UTCTIME ? ASN1_UTCTIME_set_string(date, l.date.c_str())
                                                  : ASN1_GENERALIZEDTIME_set_string(date, l.date.c_str());
    EXPECT_EQ(set, 1) << l.date;
    X509_REVOKED_set_revocationDate(r, date);
    ASN1_TIME_free(date);
    if (l.reason >= 0) {
      ASN1_ENUMERATED* reason = ASN1_ENUMERATED_new();
      ASN1_ENUMERATED_set(reason, l.reason);
      X509_REVOKED_add1_ext_i2d(r, NID_crl_reason, reason, 0, 0);
      ASN1_ENUMERATED_free(reason);
    }
    X509_CRL_add0_revoked(crl, r);
  }
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509_CRL_sign(crl, key, EVP_sha256());
  EVP_PKEY_free(key);
  return crl;
}

struct Built {
  explicit Built(const std::vector<Listed>& entries) : crl(crlOf(entries)) {
    unsigned char* der = nullptr;
    const int n = i2d_X509_CRL(crl, &der);
    EXPECT_NE(ours.d2i(der, n), nullptr);
    OPENSSL_free(der);
    map.rebuild(ours);
  }
  ~Built() { X509_CRL_free(crl); }
  X509_CRL* crl;
  TVyXCrl ours;
  TVyXLibCrlMap map;
};

// What libcrypto finds for the serial: its reason (0 without one) and UTC
// revocation date, or false.
bool opensslFinds(X509_CRL* crl, const ASN1_INTEGER* serial, int* reason, int64_t* date) {
  X509_REVOKED* e = nullptr;
  if (X509_CRL_get0_by_serial(crl, &e, serial) == 0 || e == nullptr) return false;
  auto* r = static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(e, NID_crl_reason, nullptr, nullptr));
  *reason = r == nullptr ? 0 : static_cast<int>(ASN1_ENUMERATED_get(r));
  ASN1_ENUMERATED_free(r);
  ASN1_TIME* epoch = ASN1_TIME_set(nullptr, 0);
  int days = 0, seconds = 0;
  EXPECT_EQ(ASN1_TIME_diff(&days, &seconds, epoch, X509_REVOKED_get0_revocationDate(e)), 1);
  ASN1_TIME_free(epoch);
  *date = int64_t{days} * 86400 + seconds;
  return true;
}

// Every serial probed: found in the map exactly when libcrypto finds it, with
// the same reason and date (the map keeps 32-bit seconds).
void expectSameAnswers(Built& built, const std::vector<std::pair<Bytes, bool>>& probes) {
  for (const auto& [magnitude, negative] : probes) {
    ASN1_INTEGER* serial = serialOf(magnitude, negative);
    const std::string text = canonicalSerialText(serial);
    SCOPED_TRACE(text);
    int reason = 0;
    int64_t date = 0;
    const bool listed = opensslFinds(built.crl, serial, &reason, &date);
    const TVyX509LibRevInfo* item = built.map.find(text);
    ASN1_INTEGER_free(serial);
    ASSERT_EQ(item != nullptr, listed);
    if (!listed) continue;
    EXPECT_STREQ(item->info.serial, text.c_str());
    EXPECT_EQ(item->info.reason, reason);
    EXPECT_EQ(item->info.revokeDate, static_cast<int32_t>(date));
    EXPECT_EQ(item->holdCount, reason == 6 ? 1 : 0);
  }
}

TEST(CrlRevMap, SerialsOfEveryShapeAreFoundAsLibcryptoFindsThem) {
  // A digit string and its continuations, one-digit and zero serials,
  // negatives of listed magnitudes, serials past the 40 stored characters.
  const Bytes longest(20, 0xAB), longer(25, 0x5C), negativeLong(20, 0x9E), oddLongest(20, 0x0C),
      oddLonger(21, 0x0D);
  std::vector<Listed> entries = {
      {{0x01}, false, -1, V_ASN1_UTCTIME, "240101000000Z"},
      {{0x10}, false, 1, V_ASN1_UTCTIME, "240101000000Z"},
      {{0x01, 0x00}, false, 6, V_ASN1_UTCTIME, "240101000000Z"},
      {{0x10, 0x00}, false, 5, V_ASN1_UTCTIME, "240101000000Z"},
      {{0x0A, 0xBC}, false, 4, V_ASN1_UTCTIME, "240101000000Z"},
      {{}, false, 3, V_ASN1_UTCTIME, "240101000000Z"},
      {{0x05}, true, 2, V_ASN1_UTCTIME, "240101000000Z"},
      {{0x12, 0x34}, true, -1, V_ASN1_UTCTIME, "240101000000Z"},
      {{0xFF}, false, 9, V_ASN1_UTCTIME, "240101000000Z"},
      {longest, false, 0, V_ASN1_UTCTIME, "240101000000Z"},
      {longer, false, 1, V_ASN1_UTCTIME, "240101000000Z"},
      {negativeLong, true, 3, V_ASN1_UTCTIME, "240101000000Z"},
      {oddLongest, false, 4, V_ASN1_UTCTIME, "240101000000Z"},
      {oddLonger, false, 5, V_ASN1_UTCTIME, "240101000000Z"},
      {oddLongest, true, 6, V_ASN1_UTCTIME, "240101000000Z"},
  };
  // Random serials of 1 to 20 bytes and either sign, so that the sort meets
  // every length beside every other.
  // Each serial is listed once: libcrypto's search would answer any of the
  // entries of a serial listed twice.
  std::set<std::pair<Bytes, bool>> listed;
  for (const Listed& l : entries) listed.insert({l.magnitude, l.negative});
  std::mt19937 rng(112);
  while (entries.size() < 3000) {
    Bytes m(1 + rng() % 20);
    for (auto& b : m) b = static_cast<unsigned char>(rng());
    if (m[0] == 0) m[0] = 1;
    const bool negative = rng() % 4 == 0;
    if (!listed.insert({m, negative}).second) continue;
    const int reasons[] = {-1, 0, 1, 3, 6, 9};
    entries.push_back({m, negative, reasons[rng() % 6], V_ASN1_GENERALIZEDTIME,
                       "2023" + std::to_string(10 + rng() % 3) + std::to_string(10 + rng() % 18) + "121314Z"});
  }
  Built built(entries);
  EXPECT_EQ(built.map.count(), static_cast<int>(entries.size()));

  std::vector<std::pair<Bytes, bool>> probes;
  for (const Listed& l : entries) probes.push_back({l.magnitude, l.negative});
  // Near misses: prefixes and continuations not listed, the other sign, the
  // next serial.
  for (const auto& [m, negative] : std::vector<std::pair<Bytes, bool>>{
           {{0x01, 0x00, 0x00}, false}, {{0x0A}, false}, {{0x0A, 0xBC, 0x00}, false}, {{0x05}, false},
           {{0x01}, true}, {{0x12, 0x34}, false}, {{0x12}, true}, {{0xFE}, false}, {Bytes(19, 0xAB), false}})
    probes.push_back({m, negative});
  // (Serials whose text is cut share the stored text of their neighbours.)
  for (size_t i = 15; i < entries.size(); i += 7) {
    if (entries[i].magnitude.size() > 18) continue;
    Bytes next = entries[i].magnitude;
    ++next.back();
    if (next.back() != 0 && listed.count({next, entries[i].negative}) == 0)
      probes.push_back({next, entries[i].negative});
  }
  expectSameAnswers(built, probes);
}

TEST(CrlRevMap, RevocationDatesOfEveryFormEqualLibcryptos) {
  // UTCTime on both sides of its century switch, leap days, GeneralizedTime
  // far out and past 32 bits, and one with a fraction of a second (the
  // general conversion).
  struct Case {
    int type;
    const char* date;
  } cases[] = {
      {V_ASN1_UTCTIME, "500101000000Z"},          {V_ASN1_UTCTIME, "491231235959Z"},
      {V_ASN1_UTCTIME, "000229120000Z"},          {V_ASN1_UTCTIME, "700101000000Z"},
      {V_ASN1_GENERALIZEDTIME, "20240229235959Z"}, {V_ASN1_GENERALIZEDTIME, "21000301000000Z"},
      {V_ASN1_GENERALIZEDTIME, "20380119031407Z"}, {V_ASN1_GENERALIZEDTIME, "19011213204552Z"},
      {V_ASN1_GENERALIZEDTIME, "99991231235959Z"}, {V_ASN1_GENERALIZEDTIME, "20240229120000.5Z"},
  };
  std::vector<Listed> entries;
  for (size_t i = 0; i < std::size(cases); ++i)
    entries.push_back({{static_cast<unsigned char>(i + 1)}, false, -1, cases[i].type, cases[i].date});
  Built built(entries);
  std::vector<std::pair<Bytes, bool>> probes;
  for (const Listed& l : entries) probes.push_back({l.magnitude, false});
  expectSameAnswers(built, probes);
}

}  // namespace
