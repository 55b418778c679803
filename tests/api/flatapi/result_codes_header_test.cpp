// The C header of result codes against the facility headers the libraries
// answer from: every code the libraries name is in the C header under the
// facility's prefix and the same value, and the C header names no other
// code. The CA client's codes are the program's and stay out of it.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "api/flatapi/VyX509Codes.h"
#include "core/common/result_codes.h"
#include "tests/support/file_contents.h"

namespace {

using Codes = std::map<std::string, uint32_t>;

std::string readSource(const std::string& relative) {
  std::string text;
  EXPECT_TRUE(vytest::ReadFileText(std::string(VY_SOURCE_DIR) + "/" + relative, text)) << relative;
  return text;
}

// "kCryptoInitFailed" -> "CRYPTO_INIT_FAILED".
std::string cName(const std::string& cppName) {
  std::string out;
  for (size_t i = 1; i < cppName.size(); ++i) {
    const char c = cppName[i];
    const char before = cppName[i - 1];
    if (i > 1 && std::isupper(static_cast<unsigned char>(c)) &&
        (std::islower(static_cast<unsigned char>(before)) || std::isdigit(static_cast<unsigned char>(before))))
      out += '_';
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

Codes matches(const std::string& text, const std::regex& pattern, const std::string& prefix) {
  Codes codes;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    codes[prefix + ((*it)[1].str()[0] == 'k' ? cName((*it)[1].str()) : (*it)[1].str())] =
        static_cast<uint32_t>(std::stoul((*it)[2].str(), nullptr, 16));
  return codes;
}

Codes cppCodes(const std::string& header, const std::string& prefix) {
  static const std::regex constant(R"(constexpr uint32_t (k\w+) = 0x([0-9A-Fa-f]+)u?;)");
  return matches(readSource(header), constant, prefix);
}

TEST(ResultCodesHeader, NamesEveryCodeOfTheLibrariesFacilitiesAndNoOther) {
  static const std::regex define(R"(#define (VYX_\w+) 0x([0-9A-Fa-f]+)u\b)");
  const Codes inC = matches(readSource("api/flatapi/VyX509Codes.h"), define, "");
  ASSERT_GT(inC.size(), 80u);

  Codes named;
  for (const auto& [header, prefix] : {std::pair{"core/common/result_codes.h", "VYX_"},
                                       {"core/common/ca_result_codes.h", "VYX_CA_"},
                                       {"api/db/engine_entries.h", "VYX_DB_"},
                                       {"core/common/token_result_codes.h", "VYX_P11_"}}) {
    const Codes codes = cppCodes(header, prefix);
    EXPECT_FALSE(codes.empty()) << header;
    named.insert(codes.begin(), codes.end());
  }
  for (const auto& [name, value] : named) {
    const auto found = inC.find(name);
    ASSERT_NE(found, inC.end()) << name << " is missing from VyX509Codes.h";
    EXPECT_EQ(found->second, value) << name;
  }
  for (const auto& [name, value] : inC) EXPECT_EQ(named.count(name), 1u) << name << " names no code of the libraries";

  // The program's CA-client codes share facility 0x0C0 in values of their own.
  for (const auto& [name, value] : cppCodes("ctxviewer/ca/jcmp_result_codes.h", "")) {
    if ((value >> 16 & 0xFFFu) != 0x0C0u || value == 0xC0C00000u) continue;
    for (const auto& [cname, cvalue] : inC) EXPECT_NE(cvalue, value) << cname << " is the CA client's " << name;
  }
}

// The severity rule the header states, on codes the flat API answers.
TEST(ResultCodesHeader, SeverityAndFacilityOfACode) {
  struct Case {
    uint32_t code;
    bool succeeded, warning;
    unsigned long facility;
  };
  const Case cases[] = {
      {0, true, false, 0},
      {VYX_NEXT_KEYS_ACTIVATED, true, false, 0x080},
      {VYX_BUILT_IN_DESCRIPTOR_USED, true, true, 0x080},
      {VYX_P11_TOKEN_HOLDS_KEYS, true, true, 0x0C0},
      {0xBFFFFFFFu, true, true, 0xFFF},
      {VYX_ERROR_BASE, false, false, 0},
      {VYX_WRONG_PASSWORD, false, false, 0x080},
      {VYX_DB_OBJECT_MISSING, false, false, 0x0B0},
      {VYX_CRYPTO_LIBRARY_ERROR | 2u, false, false, 0x040},
      {0xFFFFFFFFu, false, false, 0xFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VYX_SUCCEEDED(c.code), c.succeeded) << std::hex << c.code;
    EXPECT_EQ(VYX_IS_WARNING(c.code), c.warning) << std::hex << c.code;
    EXPECT_EQ(VYX_FACILITY_OF(c.code), c.facility) << std::hex << c.code;
  }
  static_assert(VYX_WRONG_PASSWORD == vyrc::kWrongPassword && VYX_NEXT_KEYS_ACTIVATED == vyrc::kNextKeysActivated);
}

}  // namespace
