// Every named result code of the facility headers has one name and its text
// in both interface languages: the names are read from the headers
// themselves, each code is looked up in the table its facility's texts come
// from, and the text the system shows for it (VyX_GetTextByCode) must be
// that row's, translated when the program runs in Ukrainian.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "api/csp/error_texts.h"
#include "ctxviewer/ca/jcmp_texts.h"
#include "ctxviewer/config/ca_texts.h"
#include "p11/cryptoki/p11_result_texts.h"
#include "rtl/messages.h"
#include "rtl/translate.h"
#include "tests/support/file_contents.h"

namespace {

// The headers that name result codes, one per facility.
const char* const kResultCodeHeaders[] = {
    "core/common/result_codes.h",        // 0x080
    "core/common/token_result_codes.h",  // 0x0C0, the token layer
    "core/common/ca_result_codes.h",     // 0x090
    "api/db/engine_entries.h",           // 0x0B0
    "ctxviewer/ca/jcmp_result_codes.h",  // 0x0C0, the CA client
};

// Named codes that have no text of their own: answers the caller acts on,
// and a code that only tags a log record whose line says it all.
const uint32_t kCodesWithoutText[] = {
    0x80800004u,  // vyrc::kNothingFound
    0x80800005u,  // vyrc::kBuiltInDescriptorUsed
    0x80C00001u,  // p11rc::kTokenHoldsKeys: isTokenEmpty's answer, never shown
    0xC0900003u,  // carc::kDescriptorIntegrityError: the log record's own line
};

struct NamedCode {
  std::string header;
  std::string name;
  uint32_t code;
};

// The uint32_t constants of a header that are result codes: errors and
// warnings (information codes tag log records and have no texts), facility
// bases (low 20 bits zero) and plain numbers left out.
std::vector<NamedCode> namedCodes(const char* header) {
  const std::string source = vytest::FileText(std::string(VY_SOURCE_DIR) + "/" + header);
  std::vector<NamedCode> codes;
  static const std::regex constant(R"(constexpr uint32_t (k\w+) = (0x[0-9A-Fa-f]+)u?;)");
  for (std::sregex_iterator it(source.begin(), source.end(), constant), end; it != end; ++it) {
    const uint32_t value = static_cast<uint32_t>(std::stoul((*it)[2].str(), nullptr, 16));
    if ((value & 0x80000000u) == 0 || (value & 0xFFFFFu) == 0) continue;
    codes.push_back({header, (*it)[1].str(), value});
  }
  return codes;
}

std::vector<NamedCode> allNamedCodes() {
  std::vector<NamedCode> all;
  for (const char* header : kResultCodeHeaders) {
    std::vector<NamedCode> codes = namedCodes(header);
    EXPECT_FALSE(codes.empty()) << header << " names no result code (or was not read)";
    all.insert(all.end(), codes.begin(), codes.end());
  }
  return all;
}

// The untranslated row of a code in the table its facility's texts come
// from; null when the table has none.
const char* tableText(uint32_t code) {
  const auto rowOf = [code](const TVyXCodeText* rows, int count) -> const char* {
    for (int i = 0; i < count; ++i)
      if (rows[i].code == code) return rows[i].text;
    return nullptr;
  };
  int count = 0;
  switch ((code >> 16) & 0xFFFu) {
    case 0x080: {
      const TVyXCodeText* rows = nctxErrorTexts(count);
      return rowOf(rows, count);
    }
    case 0x0B0: {
      const TVyXCodeText* rows = dbErrorTexts(count);
      return rowOf(rows, count);
    }
    case 0x090: {
      const TVyXCodeText* rows = caErrorTexts(count);
      return rowOf(rows, count);
    }
    case 0x0C0: {
      // The token layer's texts first, then the CA client's (the facility's supplement).
      const char* const* layer = p11LayerTexts(&count);
      if (code >= 0xC0C00301u && code < 0xC0C00301u + static_cast<uint32_t>(count)) return layer[code - 0xC0C00301u];
      const TP11ReturnValueRow* rows = p11ReturnValueRows(&count);
      for (int i = 0; i < count; ++i)
        if (rows[i].text != nullptr && rows[i].text[0] != '\0' && (rows[i].rv | 0xC0C00000u) == code &&
            rows[i].rv <= 0xFFFFFu)
          return rows[i].text;
      const char* client = jcmp::serviceText(code);
      return client[0] != '\0' ? client : nullptr;
    }
    default:
      return nullptr;
  }
}

bool withoutText(uint32_t code) {
  for (uint32_t c : kCodesWithoutText)
    if (c == code) return true;
  return false;
}

class ResultCodeTextsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The facilities as the program registers them: the API library's when it
    // attaches, the token library's, the CA's and the CA client's supplement.
    VRTL_AddFacilityMessages(0xC00000u, getP11ErrorText, "P11", "PKCS#11");
    registerCAFacility();
    jcmp::registerTexts();
  }
  void TearDown() override { vlmResetTranslations(VLM_LANG_RUSSIAN); }
};

TEST_F(ResultCodeTextsTest, EveryValueHasOneName) {
  std::map<uint32_t, std::string> names;
  for (const NamedCode& c : allNamedCodes()) {
    const std::string name = c.header + ": " + c.name;
    const auto [at, added] = names.emplace(c.code, name);
    EXPECT_TRUE(added) << std::hex << c.code << " is named twice: " << at->second << " and " << name;
  }
}

TEST_F(ResultCodeTextsTest, EveryNamedCodeHasItsTextInRussianAndUkrainian) {
  const std::vector<NamedCode> codes = allNamedCodes();
  for (const int language : {VLM_LANG_RUSSIAN, VLM_LANG_UKRAINIAN}) {
    if (language == VLM_LANG_RUSSIAN) {
      vlmResetTranslations(VLM_LANG_RUSSIAN);
    } else {
      ASSERT_GE(initTranslationSystem(VY_TEST_BIN_DIR "/VyX509Translations.transl", language), 0);
    }
    for (const NamedCode& c : codes) {
      if (withoutText(c.code)) continue;
      SCOPED_TRACE(testing::Message() << c.header << ": " << c.name << " " << std::hex << c.code
                                      << (language == VLM_LANG_RUSSIAN ? " (Russian)" : " (Ukrainian)"));
      const char* source = tableText(c.code);
      ASSERT_NE(source, nullptr) << "no row in the facility's text table";
      if (language == VLM_LANG_UKRAINIAN) {
        const char* ukrainian = vlmFindTranslation(source);
        ASSERT_NE(ukrainian, nullptr) << "no Ukrainian text for \"" << source << "\"";
        EXPECT_STREQ(VyX_GetTextByCode(c.code), ukrainian);
      } else {
        EXPECT_STREQ(VyX_GetTextByCode(c.code), source);
      }
    }
  }
}

// The named codes without a text are still named (the list above is kept
// current), and the system answers them with its generic text.
TEST_F(ResultCodeTextsTest, CodesWithoutTextAreNamed) {
  const std::vector<NamedCode> codes = allNamedCodes();
  for (uint32_t code : kCodesWithoutText) {
    bool named = false;
    for (const NamedCode& c : codes) named = named || c.code == code;
    EXPECT_TRUE(named) << std::hex << code;
    EXPECT_EQ(tableText(code), nullptr) << std::hex << code;
  }
}

}  // namespace
