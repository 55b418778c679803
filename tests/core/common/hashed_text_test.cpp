// Texts enter MACs and hashes in one byte form: Windows-1251 where the code
// page holds the text, else its UTF-8 bytes. The bytes come from python3's
// own code-page tables; the MAC from Debian's GOST engine and the GOST 34.311
// hash (default S-box) from Bouncy Castle over those bytes.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/common/core_settings.h"
#include "core/common/hashed_text.h"
#include "core/keys/test_util.h"
#include "core/records/base_key.h"
#include "core/routines/shared_routines.h"
#include "core/velmar_engine/gost_mac.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/gost_engine.h"
#include "tests/support/hex.h"
#include "tests/support/oracle.h"
#include "tests/support/vector_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// python3: the Windows-1251 bytes of the text, or its UTF-8 bytes when the
// code page cannot hold it.
Bytes oracleBytes(const std::string& text) {
  const std::string script =
      "import sys\n"
      "t = bytes.fromhex(sys.argv[1]).decode('utf-8')\n"
      "try:\n"
      "    b = t.encode('cp1251')\n"
      "except UnicodeEncodeError:\n"
      "    b = t.encode('utf-8')\n"
      "print(b.hex())\n";
  int status = -1;
  std::string hex = keytest::run("python3 -c \"" + script + "\" " +
                                     vytest::ToHex(reinterpret_cast<const unsigned char*>(text.data()), text.size()),
                                 &status);
  EXPECT_EQ(status, 0) << hex;
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
  return keytest::hexBytes(hex);
}

Bytes bytesOf(const TCSecret& s) { return Bytes(s.bytes(), s.bytes() + s.size()); }

}  // namespace

TEST(HashedText, ByteFormMacAndHashOfCyrillicTexts) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  VY_NEED_ORACLE(vytest::Oracle::kGostEngine);
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  const auto sboxSets = vytest::VectorFile("gost28147-sboxes.txt").Blocks();
  const auto& testSet = sboxSets.at("GOST28147_89_TEST_PARAMSET");
  const Bytes sbox = vytest::Nibbles(testSet.at("rows"));
  const TCSecret recordKey = dmmKey();
  const Bytes key(recordKey.bytes(), recordKey.bytes() + 32);

  const char* texts[] = {
      "Пароль користувача",        // Ukrainian and Russian letters
      "ҐЄІЇ ґєії Ёё № €",          // the code page's less common letters and signs
      "plain ASCII password",      // the same in both forms
      "пароль ✓ без кодовой",      // a character the code page lacks: UTF-8 as it is
  };
  // Bouncy Castle's GOST 34.311 under the default S-box, of each text's bytes.
  std::vector<Bytes> forms;
  std::vector<vytest::BcRequest> digestRequests;
  for (const std::string text : texts) {
    forms.push_back(oracleBytes(text));
    digestRequests.push_back({"gost3411-dke", true, 256, {}, {}, forms.back()});
  }
  const std::vector<std::string> digests = vytest::RunBouncyCastle(digestRequests);
  ASSERT_EQ(digests.size(), digestRequests.size());

  for (size_t i = 0; i < forms.size(); ++i) {
    const std::string text = texts[i];
    SCOPED_TRACE(text);
    const Bytes& expected = forms[i];
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(bytesOf(hashedTextBytes(text)), expected);

    // Hash: a password's key is the GOST 34.311 digest of those bytes.
    TCSBaseKey fromPassword;
    ASSERT_TRUE(fromPassword.fromPassw(text.c_str()));
    EXPECT_EQ(Bytes(fromPassword.buffPtr(), fromPassword.buffPtr() + 32), vytest::Hex(digests[i]));

    // MAC: the GOST 28147 MAC of those bytes, the engine's under the same S-box.
    TVyXImitMaker maker(key.data(), sbox.data());
    maker.begin(nullptr);
    const TCSecret form = hashedTextBytes(text);
    ASSERT_EQ(maker.update(form.bytes(), static_cast<unsigned>(form.size())), 0u);
    unsigned char mac[8];
    maker.get(mac);
    EXPECT_EQ(Bytes(mac, mac + 8), vytest::GostEngineMac(testSet.at("oid").c_str(), key, expected));

    // Identifiers made from the text take the MAC over the same bytes.
    unsigned char idMac[8] = {};
    VyX_makeImitDS(expected.data(), static_cast<unsigned>(expected.size()), key.data(), idMac);
    EXPECT_EQ(idFromText(text.c_str()),
              uint32_t(idMac[0]) | uint32_t(idMac[1]) << 8 | uint32_t(idMac[2]) << 16 | uint32_t(idMac[3]) << 24);
  }
}
