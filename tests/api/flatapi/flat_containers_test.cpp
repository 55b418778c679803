// The container functions as an outside C program calls them, over
// containers that `openssl pkcs12 -export` made of keys and certificates the
// openssl command line issued: certificates come back as OpenSSL's DER, the
// parameters of DSTU 4145 keys are the standard curves', and a private key
// leaves only when the settings allow it, as OpenSSL prints it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rtl/textutil.h"
#include "tests/api/csp/csp_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/shell.h"
#include "tests/support/vector_file.h"

namespace {

const std::string kContainerProgram = VY_TEST_BIN_DIR "/cnt_client_program";

using Lines = std::multimap<std::string, std::vector<std::string>>;

// Runs the program over the container with that settings folder; its lines by name.
Lines runProgram(const std::string& p12, const std::string& configHome, std::string* out) {
  int status = -1;
  *out = vytest::ShellOutput("XDG_CONFIG_HOME=" + vytest::ShellQuote(configHome) + " " + kContainerProgram + " container " +
                                 vytest::ShellQuote(p12) + " pw",
                             &status);
  EXPECT_EQ(status, 0) << *out;
  EXPECT_EQ(out->find("FAIL"), std::string::npos) << *out;
  Lines lines;
  std::istringstream in(*out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, word;
    words >> name;
    std::vector<std::string> values;
    while (words >> word) values.push_back(word);
    lines.emplace(name, values);
  }
  return lines;
}

std::vector<std::string> one(const Lines& lines, const std::string& name) {
  const auto it = lines.find(name);
  return it == lines.end() ? std::vector<std::string>{} : it->second;
}

std::string derHex(const std::string& file) {
  const ctxtest::Bytes der = vytest::FileBytes(file);
  return TCString(bin2hex(der.data(), der.size())).upper().str();
}

std::string withoutLeadingZeros(std::string hex) {
  const size_t first = hex.find_first_not_of('0');
  return first == std::string::npos ? "" : hex.substr(first);
}

std::string reversedHex(const std::string& hex) {
  std::string out;
  for (size_t i = hex.size(); i >= 2; i -= 2) out += hex.substr(i - 2, 2);
  return out;
}

// The private scalar `openssl pkey -text` prints, as hexadecimal digits.
std::string opensslPrivate(const std::string& keyFile) {
  const std::string text =
      vytest::ShellOutput("openssl pkey -engine velmar_engine -noout -text -in " + vytest::ShellQuote(keyFile) +
                          " 2>/dev/null");
  const size_t from = text.find("priv:"), to = text.find("pub:");
  std::string hex;
  for (size_t i = from + 5; from != std::string::npos && i < to; ++i)
    if (isxdigit(static_cast<unsigned char>(text[i]))) hex += static_cast<char>(toupper(text[i]));
  return hex;
}

// The exponents of the field polynomial of the standard curve of degree m.
std::vector<int> polyExponents(int m) {
  const auto curves = vytest::VectorFile("dstu4145-curves.txt").Texts();
  const auto curve = curves.find("DSTU4145_CURVE_" + std::to_string(m));
  if (curve == curves.end() || curve->second.count("poly_exponents") == 0) return {};
  std::istringstream words(curve->second.at("poly_exponents"));
  return {std::istream_iterator<int>(words), std::istream_iterator<int>()};
}

struct CurveCase {
  const char* curve;
  int index;  // position in the standard's table
};

class FlatContainers : public ::testing::TestWithParam<CurveCase> {};

TEST_P(FlatContainers, DstuKeysCertificatesAndExport) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  PKITEST_NEED_KEY_KIND(pkitest::kDstuKind);
  const CurveCase c = GetParam();
  pkitest::TestPki pki(pkitest::kDstuKind);
  pki.root("ca", "/CN=Flat CA");
  ASSERT_TRUE(pki.ok(std::string("openssl genpkey -engine velmar_engine -algorithm ") +
                     OBJ_nid2sn(vyNid(VyObj::Dstu4145le)) + " -pkeyopt curve:" + c.curve + " -out " +
                     pki.key("curvekey")));
  pki.issue("user", "ca", "/CN=Flat User", pkitest::kLeafExts, "", "", "curvekey");
  const std::string p12 = csptest::exportP12(pki, "user", {"ca"});
  const std::string noSettings = pki.path("config-default");
  mkdir(noSettings.c_str(), 0700);

  std::string out;
  const Lines lines = runProgram(p12, noSettings, &out);
  EXPECT_LT(std::stoul(one(lines, "load").at(0), nullptr, 16), 0xC0000000ul) << out;
  EXPECT_EQ(one(lines, "certs"), std::vector<std::string>{"2"});
  EXPECT_EQ(one(lines, "requests"), std::vector<std::string>{"0"});
  EXPECT_EQ(one(lines, "active"), std::vector<std::string>{"1"});
  std::set<std::string> certs;
  for (auto [it, end] = lines.equal_range("cert"); it != end; ++it) certs.insert(it->second.at(0));
  EXPECT_EQ(certs, (std::set<std::string>{derHex(pki.der("user")), derHex(pki.der("ca"))}));
  EXPECT_EQ(one(lines, "root"), std::vector<std::string>{derHex(pki.der("ca"))});

  // The parameters are the standard curve's; the key is little-endian, so the base point is reversed.
  const auto curves = vytest::VectorFile("dstu4145-curves.txt").Blocks();
  const vytest::Block* std = nullptr;
  for (const auto& [name, block] : curves)
    if (block.count("index") != 0 && std::stoi(block.at("index")) == c.index) std = &block;
  ASSERT_NE(std, nullptr);
  const std::vector<std::string> p = one(lines, "params");
  ASSERT_EQ(p.size(), 11u) << out;
  EXPECT_EQ(p[0], "00000000");
  const int m = std::stoi(std->at("m"));
  EXPECT_EQ(std::stoi(p[1]), m);
  std::vector<int> e = polyExponents(m);
  e.erase(std::remove(e.begin(), e.end(), 0), e.end());
  ASSERT_FALSE(e.empty());
  e.erase(e.begin());                // m
  std::reverse(e.begin(), e.end());  // ascending
  e.resize(3, 0);
  EXPECT_EQ((std::vector<int>{std::stoi(p[2]), std::stoi(p[3]), std::stoi(p[4])}), e);
  EXPECT_EQ(p[5], std->at("A"));
  EXPECT_EQ(withoutLeadingZeros(p[6]), withoutLeadingZeros(std->at("B")));
  EXPECT_EQ(withoutLeadingZeros(p[7]), withoutLeadingZeros(std->at("n")));
  EXPECT_EQ(withoutLeadingZeros(reversedHex(p[8])), withoutLeadingZeros(std->at("Gx")));
  EXPECT_EQ(withoutLeadingZeros(reversedHex(p[9])), withoutLeadingZeros(std->at("Gy")));
  EXPECT_EQ(std::stoi(p[10]), 2 * ((m + 7) / 8 * 8));
  if (m == 257) {
    EXPECT_EQ(p[10], "528");
  }

  // The private key stays inside unless the settings allow its export.
  EXPECT_EQ(one(lines, "key"), std::vector<std::string>{"C0800040"});
  const std::string allowed = pki.path("config-export");
  mkdir(allowed.c_str(), 0700);
  mkdir((allowed + "/Velmar").c_str(), 0700);
  std::ofstream(allowed + "/Velmar/VyX509API.ini") << "[]\nallowPrivateKeyExport=1\n";
  const Lines exported = runProgram(p12, allowed, &out);
  const std::vector<std::string> key = one(exported, "key");
  ASSERT_EQ(key.size(), 5u) << out;
  EXPECT_EQ(key[0], "00000000");
  EXPECT_EQ(withoutLeadingZeros(reversedHex(key[1])), withoutLeadingZeros(opensslPrivate(pki.key("curvekey"))));
  EXPECT_EQ(key[4].size(), 16u);  // the container's 64-bit identifier
  EXPECT_EQ(one(exported, "nextkey"), std::vector<std::string>{"C0800019"});  // no next key
}

INSTANTIATE_TEST_SUITE_P(Curves, FlatContainers,
                         ::testing::Values(CurveCase{"uacurve163", 0}, CurveCase{"uacurve257", 6},
                                           CurveCase{"uacurve431", 9}),
                         [](const auto& info) { return std::string(info.param.curve); });

// A container of RSA keys has no DSTU 4145 parameters to give.
TEST(FlatContainersRsa, NoDstuParameters) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  ctxtest::OpensslContainer rsa("rsa");
  const std::string p12 = rsa.exportP12("rsa.p12", "pass:pw");
  std::string out;
  const Lines lines = runProgram(p12, rsa.pki.path("."), &out);
  EXPECT_EQ(one(lines, "certs"), std::vector<std::string>{"2"});
  EXPECT_EQ(one(lines, "params"), std::vector<std::string>{"C0800019"});
}

// What the program finds in OpenSSL's default library context after it has
// read a container: what it loaded itself (nothing), so no legacy algorithm.
const std::vector<std::string> kDefaultContextAsLoaded = {"AES-128-CBC=yes", "RC4=no", "MD4=no"};

// `openssl pkcs12 -export -legacy` protects the certificates with RC2-40 and
// the key with triple DES, as OpenSSL 1.x and many Windows tools do; its
// other legacy protections are RC4 and single DES, its default PBES2 with
// AES. Each container opens in a program that loads nothing of OpenSSL
// itself, the legacy algorithms stay out of its default library context,
// and a refused empty password leaves the file as it was.
TEST(FlatContainersLegacy, EveryProtectionOpensAndLeavesTheDefaultContext) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  VY_NEED_ORACLE(vytest::Oracle::kLegacyProvider);
  ctxtest::OpensslContainer rsa("rsa");
  const struct {
    const char* file;
    const char* options;
    const char* shown;
  } protections[] = {
      {"legacy.p12", "-legacy", "RC2"},
      {"rc4.p12", "-legacy -certpbe PBE-SHA1-RC4-40 -keypbe PBE-SHA1-RC4-128", "RC4"},
      {"des.p12", "-legacy -certpbe PBE-MD5-DES -keypbe PBE-MD5-DES", "DES"},
      {"aes.p12", "", "AES-256-CBC"},
  };
  for (const auto& p : protections) {
    SCOPED_TRACE(p.options);
    const std::string p12 = rsa.exportP12(p.file, "pass:pw", p.options);
    const std::string info = rsa.pki.output("openssl pkcs12 -info -noout -legacy -passin pass:pw -in " + p12);
    ASSERT_NE(info.find(p.shown), std::string::npos) << info;
    const ctxtest::Bytes before = vytest::FileBytes(p12);
    std::string out;
    const Lines lines = runProgram(p12, rsa.pki.path("."), &out);
    ASSERT_EQ(one(lines, "load").size(), 1u) << out;
    EXPECT_LT(std::stoul(one(lines, "load").at(0), nullptr, 16), 0xC0000000ul) << out;
    EXPECT_EQ(one(lines, "certs"), std::vector<std::string>{"2"});
    EXPECT_EQ(one(lines, "active"), std::vector<std::string>{"1"});
    EXPECT_EQ(one(lines, "defaultctx"), kDefaultContextAsLoaded) << out;
    EXPECT_EQ(vytest::FileBytes(p12), before);
  }
}

}  // namespace
