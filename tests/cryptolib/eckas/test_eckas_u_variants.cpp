// DH2U, MQV1U and MQV2U: the two parties agree, and both agree with a small
// Python model of the secret values (eckas_model.py), with and without the
// cofactor step.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cryptolib/eckas/eckas_test_util.h"
#include "tests/support/oracle.h"

namespace cryptolib::eckas::test {
namespace {

// The x values of a type-0 key material (L bytes each), as hex numbers.
std::string ValuesHex(const Bytes& z, size_t L) {
  std::string out;
  for (size_t i = 0; i < z.size(); i += L) {
    Bn bn(BN_lebin2bn(z.data() + i, static_cast<int>(L), nullptr));
    std::string hex = vytest::BnHex(bn.get());
    // Hex written in whole bytes may start with a zero: "0A1F" becomes "A1F". The bound of size -
    // 1 keeps the last digit when all are zeros, so a zero value stays "0" and does not vanish.
    hex.erase(0, std::min(hex.find_first_not_of('0'), hex.size() - 1));  // as the model prints it
    out += (out.empty() ? "" : " ") + hex;
  }
  return out;
}

// A popen stream runs one way, so the questions go in through a temporary file and the answers
// come back through the pipe. Any failure to create the file or start the command gives an empty
// list, which the caller's size check turns into a test failure.
std::vector<std::string> RunModel(const std::vector<std::string>& lines) {
  // A writable array, because mkstemp puts the real name in place of the six X characters.
  char path[] = "/tmp/vy_eckas_model_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  {
    // The inner block closes the stream, and so flushes it, before the model starts reading.
    std::ofstream file(path);
    for (const auto& l : lines) file << l << '\n';
  }
  const std::string command = std::string("python3 '" VY_SOURCE_DIR "/tests/cryptolib/eckas/eckas_model.py' < ") + path;
  std::vector<std::string> answers;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[1024];
    // fgets would return a line of more than 1023 characters in pieces, each counted as an answer.
    // The longest expected here, two 22-byte values for m = 173, takes 89.
    while (fgets(buffer, sizeof buffer, out) != nullptr) {
      std::string line = buffer;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      // Python prints lower-case hex; BN_bn2hex upper-case.
      for (char& ch : line) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
      answers.push_back(line);
    }
    pclose(out);
  }
  // Only after pclose, which waits for the command that reads the file.
  unlink(path);
  return answers;
}

// Switch 0 controls the cofactor step except in DH2U, whose two values have a switch each, 1 and
// 2; setting one alone would leave the other value at its default. The checks are EXPECT because
// ASSERT cannot be used in a function that returns a value.
Kas Keyed(uint32_t m, uint8_t scheme, const BIGNUM* d, uint32_t noCofactor, IRNG& rng) {
  Kas kas = MakeKas(m, scheme, rng);
  SetKey(*kas, d, m);
  EXPECT_EQ(kOk, kas->SetParam(scheme == kDH2U ? 1 : 0, reinterpret_cast<const uint8_t*>(&noCofactor), 4, 0));
  if (scheme == kDH2U) {
    EXPECT_EQ(kOk, kas->SetParam(2, reinterpret_cast<const uint8_t*>(&noCofactor), 4, 0));
  }
  return kas;
}

TEST(EckasUVariantsTest, PartiesAgreeWithEachOtherAndTheModel) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  cryptolib::test::SeededRng rng;
  std::vector<std::string> lines, ours, names;
  // The first element spells out std::pair so that the bare braces after it can take its type.
  for (const auto& [m, noCofactor] : {std::pair{163u, 0u}, {163u, 1u}, {173u, 0u}}) {
    const std::string where = "m = " + std::to_string(m) + " noCofactor " + std::to_string(noCofactor);
    SCOPED_TRACE(where);
    const BinaryCurveOracle o = OracleOf(m);
    const size_t L = ElementBytes(m);
    std::ostringstream curve;
    Bn h(BN_new());
    BN_set_word(h.get(), o.h);
    // The last field says whether to do the cofactor step, the opposite sense of noCofactor, hence
    // the swap of 0 and 1.
    curve << WordsHex(o.polynomial) << ' ' << o.a << ' ' << WordsHex(o.bWords) << ' ' << vytest::BnHex(o.order.get()) << ' '
          << vytest::BnHex(h.get()) << ' ' << WordsHex(o.generator.x) << ' ' << WordsHex(o.generator.y) << ' '
          << (noCofactor ? 0 : 1);
    Bn a1 = RandomBelowOrder(o), a2 = RandomBelowOrder(o), b1 = RandomBelowOrder(o), b2 = RandomBelowOrder(o);
    // Only the last scalar varies by scheme; a1, a2 and b1 hold the same places in each question.
    auto line = [&](const char* scheme, const BIGNUM* k4) {
      return curve.str() + ' ' + scheme + ' ' + vytest::BnHex(a1.get()) + ' ' + vytest::BnHex(a2.get()) + ' ' + vytest::BnHex(b1.get()) +
             ' ' + vytest::BnHex(k4);
    };

    // DH2U: A's values are a2 B1 and a1 B2; B's own key is b2, its second b1.
    {
      Kas a = Keyed(m, kDH2U, a1.get(), noCofactor, rng), aSecond = Keyed(m, kDH2U, a2.get(), noCofactor, rng);
      Kas b = Keyed(m, kDH2U, b2.get(), noCofactor, rng), bSecond = Keyed(m, kDH2U, b1.get(), noCofactor, rng);
      Pub pa = OwnPublic(*a), paSecond = OwnPublic(*aSecond), pb = OwnPublic(*b), pbSecond = OwnPublic(*bSecond);
      ASSERT_EQ(kOk, a->Agree2(aSecond.get(), paSecond.get(), pbSecond.get(), pb.get()));
      // B holds b2 as its own key and b1 as its second, and takes A2 before A1. It thus computes
      // b1 A2 and then b2 A1, the same values as a2 B1 and a1 B2 in the same order; with its two
      // keys exchanged the halves would not line up.
      ASSERT_EQ(kOk, b->Agree2(bSecond.get(), pbSecond.get(), paSecond.get(), pa.get()));
      EXPECT_EQ(KeyMaterial(*a, 0), KeyMaterial(*b, 0));
      ours.push_back(ValuesHex(KeyMaterial(*a, 0), L));
      lines.push_back(line("dh2u", b2.get()));
      names.push_back(where + " DH2U");
    }
    // MQV2U: statics a1, b1; ephemerals a2, b2.
    {
      Kas as = Keyed(m, kMQV2U, a1.get(), noCofactor, rng), ae = Keyed(m, kMQV2U, a2.get(), noCofactor, rng);
      Kas bs = Keyed(m, kMQV2U, b1.get(), noCofactor, rng), be = Keyed(m, kMQV2U, b2.get(), noCofactor, rng);
      Pub pas = OwnPublic(*as), pae = OwnPublic(*ae), pbs = OwnPublic(*bs), pbe = OwnPublic(*be);
      // The static object runs the agreement and the ephemeral one is its second key; the peer's
      // keys follow in the same order, static first. Both sides use this order, unlike DH2U above.
      ASSERT_EQ(kOk, as->Agree2(ae.get(), pae.get(), pbs.get(), pbe.get()));
      ASSERT_EQ(kOk, bs->Agree2(be.get(), pbe.get(), pas.get(), pae.get()));
      EXPECT_EQ(KeyMaterial(*as, 0), KeyMaterial(*bs, 0));
      ours.push_back(ValuesHex(KeyMaterial(*as, 0), L));
      lines.push_back(line("mqv2u", b2.get()));
      names.push_back(where + " MQV2U");
    }
    // MQV1U: the initiator's static a1 and ephemeral a2, the responder's
    // static b1 standing in for its ephemeral key.
    {
      Kas is = Keyed(m, kMQV1UI, a1.get(), noCofactor, rng), ie = Keyed(m, kMQV1UI, a2.get(), noCofactor, rng);
      Kas r = Keyed(m, kMQV1UR, b1.get(), noCofactor, rng);
      Pub pis = OwnPublic(*is), pie = OwnPublic(*ie), pr = OwnPublic(*r);
      ASSERT_EQ(kOk, is->Agree2(ie.get(), pie.get(), pr.get(), nullptr));
      // The responder has no second private key, so that argument is null and its static public
      // key fills the place of the ephemeral one. The initiator in turn has no second peer key to
      // pass.
      ASSERT_EQ(kOk, r->Agree2(nullptr, pr.get(), pis.get(), pie.get()));
      EXPECT_EQ(KeyMaterial(*is, 0), KeyMaterial(*r, 0));
      ours.push_back(ValuesHex(KeyMaterial(*is, 0), L));
      // The responder has no b2; a zero keeps the question at the same number of fields as the
      // other schemes.
      Bn zero(BN_new());
      BN_zero(zero.get());
      lines.push_back(line("mqv1u", zero.get()));
      names.push_back(where + " MQV1U");
    }
  }
  const std::vector<std::string> model = RunModel(lines);
  ASSERT_EQ(lines.size(), model.size());
  // A plain text comparison works because RunModel upper-cases the answers and ValuesHex strips
  // leading zeros.
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(model[i], ours[i]) << names[i];
}

}  // namespace
}  // namespace cryptolib::eckas::test
