// The CA workstation's settings: enciphered values judged by Bouncy Castle's
// GOST 28147 and GOST 34.311 under the default DSTU 4145 S-box, the edge
// cases of reading section "Config", the round trip through the test's own
// settings folder, and the settings file shipped beside the program.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/common/cfg_macros.h"
#include "ctxviewer/config/ca_config.h"
#include "ctxviewer/config/enciphered_setting.h"
#include "rtl/settings.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/file_contents.h"
#include "tests/support/hex.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"

namespace {

// A CP1251 character takes one byte, so the UTF-8 length is room enough for the result. iconv
// lowers outLeft by what it wrote, and the final resize cuts off the rest: "пароль" has 12 UTF-8
// bytes, the buffer 13, 7 stay unused and 6 are returned.
std::string cp1251(const std::string& utf8) {
  iconv_t cd = iconv_open("CP1251", "UTF-8");
  std::string out(utf8.size() + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// Gives bytes the form used in the oracle's command lines, which is also the form of its answers,
// so stored blocks can be compared with them as text.
std::string hexOf(const std::string& bytes) { return vytest::BcField(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the caller goes on to read it.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be examined gives 0, so a missing file fails a comparison with 0600 instead
// of passing unnoticed.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// A settings file of section "Config" made of the given lines.
std::string iniFile(const std::string& name, const std::string& lines) {
  // The same name gives the same path, and writing truncates the file. A loop that reuses a name
  // therefore starts each time with only the lines it passed.
  const std::string path = vytest::ProcessTempDir() + name + ".ini";
  writeFile(path, "[Config]\n" + lines);
  return path;
}

// Every value whose absence makes reading fail, and the mail part.
constexpr const char* kComplete =
    "LdapAddress=ldap.example\nLdapPort=636\nlocalDataDir=/srv/ca\nDbServerAddress=db.example\n"
    "dbDir=/srv/db\nDbServerUser=admin\nUserEmail=ca@example.org\nUserID=operator\n";

// The stored form of secrets, both ways: our enciphering read back by Bouncy
// Castle (the block under the GOST 34.311 hash of the key text), and blocks
// Bouncy Castle enciphered read back by us.
TEST(EncipheredSettings, BlocksAgreeWithBouncyCastle) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  // readBack differs from secret only for the long ones: 32 characters come back as 31, and of 35
  // characters the tail "XYZ" is lost as well.
  struct Case {
    std::string keyText, secret, readBack;
  };
  const std::vector<Case> cases = {
      {"operator", "pa55word", "pa55word"},
      {"", "", ""},
      {"Оператор ЦСК", "пароль", "пароль"},
      {"sysdba", "0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcde"},
      {"admin", "0123456789abcdef0123456789abcdefXYZ", "0123456789abcdef0123456789abcde"},
  };
  const std::string path = iniFile("enciphered", "");
  TCIniFile store(path.c_str(), "Config");
  // The oracle is asked in two batches, because the cipher lines need the keys that the hash lines
  // return. The vectors stay in the order of the cases, so index i means the same case throughout.
  std::vector<std::string> hashLines, stored;
  for (const Case& c : cases) {
    ASSERT_TRUE(writeEncipheredSetting(store, "caIniData1", c.keyText.c_str(), TCSecret(c.secret.c_str()))) << c.keyText;
    unsigned char bytes[kStoredSecretSize];
    ASSERT_TRUE(store.readStruct("caIniData1", bytes, kStoredSecretSize));
    // A stored value is the enciphered block followed by one zero byte.
    EXPECT_EQ(bytes[kSecretBlockSize], 0);
    // The length is given explicitly because enciphered bytes may include zeros, at which a plain
    // C string would end.
    stored.emplace_back(reinterpret_cast<const char*>(bytes), kSecretBlockSize);
    // The key text is hashed in CP1251, not in UTF-8: "Оператор ЦСК" goes in as 12 bytes instead
    // of 23. The secret itself is not converted; its block below is made from the UTF-8 bytes as
    // they are.
    hashLines.push_back("gost3411-dke enc 256 - - " + hexOf(cp1251(c.keyText)));
  }
  const auto keys = vytest::RunBouncyCastleLines(hashLines);
  ASSERT_EQ(keys.size(), cases.size());
  std::vector<std::string> ecbLines;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Builds the plain block independently of the code under test: a long secret is cut to the
    // block size, and a short one such as "pa55word" is filled up with zero bytes.
    std::string block = cases[i].secret.substr(0, std::min<size_t>(cases[i].secret.size(), kSecretBlockSize));
    block.resize(kSecretBlockSize, '\0');
    ecbLines.push_back("gost-ecb enc 64 " + keys[i] + " - " + hexOf(block));
    ecbLines.push_back("gost-ecb dec 64 " + keys[i] + " - " + hexOf(stored[i]));
  }
  const auto blocks = vytest::RunBouncyCastleLines(ecbLines);
  ASSERT_EQ(blocks.size(), ecbLines.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].keyText);
    // Two cipher lines were queued per case, the enciphering one first, so the expected block of
    // case i is at 2 * i.
    EXPECT_EQ(hexOf(stored[i]), blocks[2 * i]);
    // Bouncy Castle's block, stored with its terminator, reads back cut to 31 characters.
    std::vector<uint8_t> theirs = vytest::Hex(blocks[2 * i]);
    theirs.push_back(0);
    ASSERT_TRUE(store.writeStruct("caIniData3", theirs.data(), static_cast<int>(theirs.size())));
    // The starting text matches no expected result, so a read that reports success without filling
    // the secret would be noticed.
    TCSecret secret("unchanged");
    ASSERT_TRUE(readEncipheredSetting(store, "caIniData3", cases[i].keyText.c_str(), secret));
    EXPECT_STREQ(secret.c_str(), cases[i].readBack.c_str());
  }
  // Another key text gives another text; a missing or damaged value leaves the secret as it was.
  TCSecret secret("unchanged");
  // caIniData3 still holds the block of the last case. Reading it under another key text also
  // returns true: the result says that a block was found and deciphered, not that the key text was
  // the right one.
  ASSERT_TRUE(readEncipheredSetting(store, "caIniData3", "someone else", secret));
  EXPECT_STRNE(secret.c_str(), cases.back().readBack.c_str());
  secret.assign("unchanged");
  EXPECT_FALSE(readEncipheredSetting(store, "missing", "admin", secret));
  // Far shorter than a stored block, so the read must fail before it touches the secret.
  ASSERT_TRUE(store.writeString("damaged", "00112233"));
  EXPECT_FALSE(readEncipheredSetting(store, "damaged", "admin", secret));
  EXPECT_STREQ(secret.c_str(), "unchanged");
  // iniFile() made this file with a plain stream; once secrets have been written through the
  // store, only the owner may read or write it.
  EXPECT_EQ(modeOf(path), 0600u);
}

// Reading section "Config": what the edge values become and when reading fails.
TEST(CaConfig, ReadingEdgeValues) {
  // check runs whatever result says. The failing cases use it to show that reading does not stop
  // at the first missing value: without LdapPort the port becomes 389 and localDataDir is still
  // read.
  struct Case {
    const char* what;
    std::string lines;
    bool result;
    bool (*check)(TVyxCaConfig&);
  };
  // Most cases add lines to the complete set, so one setting changes at a time. ScanPeriod=5 is
  // taken as minutes and gives 5 * 60 = 300 seconds, while 25 is already seconds.
  // ClientCheckTimeout=1 becomes 0, but 2 is kept. A broker address turns mail off and clears the
  // user's address unless useEMail=1 is also given. flags=536870913 is 0x20000001, and with
  // kCfgMailOptional set the missing mail values no longer make reading fail.
  const std::vector<Case> cases = {
      {"complete", kComplete, true, [](TVyxCaConfig& c) { return c.ldapPort == 636 && c.localDataDir == "/srv/ca"; }},
      {"scan period in minutes", std::string(kComplete) + "ScanPeriod=5\n", true,
       [](TVyxCaConfig& c) { return c.scanPeriod() == 300; }},
      {"scan period in seconds", std::string(kComplete) + "ScanPeriod=25\n", true,
       [](TVyxCaConfig& c) { return c.scanPeriod() == 25; }},
      {"no scan period", std::string(kComplete) + "ScanPeriod=0\n", true,
       [](TVyxCaConfig& c) { return c.scanPeriod() == 0; }},
      {"client check 1", std::string(kComplete) + "ClientCheckTimeout=1\n", true,
       [](TVyxCaConfig& c) { return c.clientCheckTimeout == 0; }},
      {"client check 2", std::string(kComplete) + "ClientCheckTimeout=2\n", true,
       [](TVyxCaConfig& c) { return c.clientCheckTimeout == 2; }},
      {"broker without useEMail", std::string(kComplete) + "rbMQAddress=amqp://broker\n", true,
       [](TVyxCaConfig& c) { return !c.flags().has(kCfgUseEMail) && c.userEmail.isEmpty(); }},
      {"useEMail with broker", std::string(kComplete) + "rbMQAddress=amqp://broker\nuseEMail=1\n", true,
       [](TVyxCaConfig& c) { return c.flags().has(kCfgUseEMail) && c.userEmail == "ca@example.org"; }},
      {"useEMail 0", std::string(kComplete) + "useEMail=0\n", true,
       [](TVyxCaConfig& c) { return !c.flags().has(kCfgUseEMail) && c.userEmail.isEmpty(); }},
      {"defaults", std::string(kComplete), true,
       [](TVyxCaConfig& c) {
         // The complete set names neither a broker nor useEMail, and in that case the mail flag is
         // switched on by itself, on top of the default flags value 1.
         return c.smtpHost == "127.0.0.1" && c.smtpPort == 25 && c.pop3Port == 110 && c.mailTimeOut == 10 &&
                c.servicePort == 831 && c.msgPerSession == 100 && c.maxRecsLoadCount == 200000 &&
                c.caServiceTimeout == 1 && c.flags().value() == (1u | kCfgUseEMail) && sntpSettings().port == 123 &&
                sntpSettings().delta == 120;
       }},
      {"no LdapPort", "LdapAddress=l\nlocalDataDir=/d\ndbDir=/db\nUserEmail=a\nUserID=b\n", false,
       [](TVyxCaConfig& c) { return c.ldapPort == 389 && c.localDataDir == "/d"; }},
      {"no localDataDir", "LdapPort=1\ndbDir=/db\nUserEmail=a\nUserID=b\n", false,
       [](TVyxCaConfig& c) { return c.db.folder == "/db"; }},
      {"no dbDir", "LdapPort=1\nlocalDataDir=/d\nUserEmail=a\nUserID=b\n", false,
       [](TVyxCaConfig& c) { return c.db.user == "sysdba" && c.db.address == "127.0.0.1"; }},
      {"no mail part", "LdapPort=1\nlocalDataDir=/d\ndbDir=/db\n", false, [](TVyxCaConfig&) { return true; }},
      {"mail part optional", "LdapPort=1\nlocalDataDir=/d\ndbDir=/db\nflags=536870913\nuseEMail=0\n", true,
       [](TVyxCaConfig& c) { return c.flags().has(kCfgMailOptional); }},
      {"time service off", std::string(kComplete) + "flags=129\nsntpServer=time.example\nsntpDelta=30\n", true,
       [](TVyxCaConfig& c) {
         // 129 is 128 + 1: the bit 128 switches the time service off, yet the server and delta are
         // still read and kept.
         return sntpSettings().off == 1 && std::string(sntpSettings().server) == "time.example" &&
                sntpSettings().delta == 30 && c.flags().has(kCfgSntpOff);
       }},
      {"addresses become macros", std::string(kComplete) + "HSM_addr=tcp://hsm:2345\njCMP_addr=http://ca/\njCMP_timeout=40\n",
       true,
       [](TVyxCaConfig& c) {
         // Reading also publishes the addresses, the data folder and the timeout outside the
         // config object, where they are fetched by name through free functions.
         return c.hsmAddress == "tcp://hsm:2345" && getCFGMacroValue("HSM_URI") == "tcp://hsm:2345" &&
                getCFGMacroValue("jCMP_URI") == "http://ca/" && getGlobalIntValue("HTTP_TIMEOUT") == 40 &&
                getCFGMacroValue("DATA") == "/srv/ca" && c.getJCMPAddress() == "http://ca/";
       }},
  };
  // The complete set has no HSM address, so a value left in the environment would be taken for it
  // and the cases would depend on the machine.
  unsetenv("PKCS11_PROXY_SOCKET");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // These settings are shared by the whole process. Without the reset, the switch, server and
    // delta set by one case would still be there in the next.
    resetSntpSettings();
    TVyxCaConfig config;
    TCIniFile store(iniFile("edge", c.lines).c_str(), "Config");
    EXPECT_EQ(config.readValues(store), c.result);
    EXPECT_TRUE(c.check(config));
  }
}

// An empty HSM address takes the proxy socket variable's value, cut to 111 characters.
TEST(CaConfig, HsmAddressFromTheProxyVariable) {
  const std::string socket = "tcp://" + std::string(150, 'h');
  setenv("PKCS11_PROXY_SOCKET", socket.c_str(), 1);
  TVyxCaConfig config;
  TCIniFile store(iniFile("hsm", kComplete).c_str(), "Config");
  EXPECT_TRUE(config.readValues(store));
  // Removed before the comparisons, so the variable does not reach later tests whatever the
  // outcome of the checks below.
  unsetenv("PKCS11_PROXY_SOCKET");
  EXPECT_EQ(std::string(config.hsmAddress.c_str()), socket.substr(0, 111));
  // The macro gets the shortened address, the same text as the field, not the full value of the
  // variable.
  EXPECT_EQ(std::string(getCFGMacroValue("HSM_URI").c_str()), socket.substr(0, 111));
}

// The queries with fixed answers, asked through the base class's table of
// a class that overrides none of them.
TEST(CaConfig, FixedQueriesKeepTheirAnswers) {
  struct Plain : TVyxCaConfig {};
  Plain plain;
  TVyxCaConfig& config = plain;
  // The masks are compared as one string, so their order and the comma between them are part of
  // the answer.
  EXPECT_STREQ(config.getIncomingMasks().c_str(), "*.p7m,*.crl,*.ok?");
  EXPECT_STREQ(config.getCRLMasks().c_str(), "*.crl,*.iz3,*.iz1");
  EXPECT_TRUE(config.reservedTextQuery19().isEmpty());
  EXPECT_TRUE(config.reservedTextQuery21().isEmpty());
  EXPECT_EQ(config.reservedIntQuery25(), 1);
  EXPECT_EQ(config.reservedIntQuery26(), 0);
}

// Saving and loading through the settings file in the test's own settings
// folder: every value comes back, secrets included, and the file is private.
TEST(CaConfig, RoundTripsThroughTheSettingsFolder) {
  TVyxCaConfig saved;
  saved.ldapAddress = "ldap.example";
  saved.ldapPort = 636;
  saved.ldapLogin = "Оператор";
  saved.ldapPassword.assign("ldap secret");
  saved.userID = "operator";
  saved.userEmail = "ca@example.org";
  // One character more than reading gives back: the loaded secret is expected without the final
  // "f".
  saved.userSecret.assign("0123456789abcdef0123456789abcdef");
  saved.db.address = "db.example";
  saved.db.folder = "/srv/db";
  saved.db.user = "admin";
  saved.db.password.assign("db secret");
  saved.db.poolSize = 4;
  saved.localDataDir = vytest::ProcessTempDir() + "cadata";
  saved.caServiceAddress = "http://127.0.0.1:8080/";
  saved.caServiceTimeout = 30;
  saved.maxRecsLoadCount = 5000;
  saved.flags().set(kCfgKeepCrlArchive);
  // Starts from the default time settings, so that the switch set next is the only difference from
  // them when the file is saved.
  resetSntpSettings();
  sntpSettings().off = 1;  // the time-service switch is written as flag 128
  ASSERT_TRUE(saved.saveConfig());
  // Puts the switch back in memory. Only then does the later check that it is 1 prove that loading
  // took it from the file.
  resetSntpSettings();
  const std::string path = std::string(TCSettings::settingsDir().c_str()) + "/VyXCA.ini";
  EXPECT_EQ(std::string(saved.getConfigPath().c_str()), path);
  EXPECT_EQ(modeOf(path), 0600u);
  const std::string text = vytest::FileText(path);
  // The passwords must not appear in the file as plain text; they are stored enciphered and are
  // compared after loading.
  EXPECT_EQ(text.find("ldap secret"), std::string::npos);
  EXPECT_EQ(text.find("db secret"), std::string::npos);

  // A second object, so the values below can only come from the file or the defaults, not from the
  // fields set above.
  TVyxCaConfig loaded;
  ASSERT_TRUE(loaded.loadConfig());
  EXPECT_EQ(loaded.ldapAddress, "ldap.example");
  EXPECT_EQ(loaded.ldapPort, 636u);
  EXPECT_EQ(loaded.ldapLogin, "Оператор");
  EXPECT_STREQ(loaded.ldapPassword.c_str(), "ldap secret");
  EXPECT_STREQ(loaded.userSecret.c_str(), "0123456789abcdef0123456789abcde");
  EXPECT_EQ(loaded.db.folder, "/srv/db");
  EXPECT_STREQ(loaded.db.password.c_str(), "db secret");
  EXPECT_EQ(loaded.db.poolSize, 4u);
  EXPECT_EQ(loaded.userEmail, "ca@example.org");
  EXPECT_EQ(loaded.caServiceTimeout, 30);
  EXPECT_EQ(loaded.maxRecsLoadCount, 5000u);
  EXPECT_TRUE(loaded.flags().has(kCfgSntpOff | kCfgKeepCrlArchive | kCfgUseEMail));
  EXPECT_EQ(sntpSettings().off, 1);

  // The folder tree below the local data folder.
  ASSERT_TRUE(loaded.checkDirectories(true));
  // localDataDir points into the test's temporary folder, so the tree is made there. The paths are
  // asked from the loaded object, which also shows that the folder survived the round trip.
  for (const TCString& dir : {loaded.getLogDir(), loaded.incomingMailboxDir(), loaded.outgoingMailboxDir(),
                              loaded.rejectedDir(), loaded.getCAKeysDir(), loaded.crlArchiveDir()})
    EXPECT_TRUE(dirExists(dir.c_str())) << dir.c_str();
}

// A settings file shipped beside the program reaches the settings folder
// once, private; later changes beside the program are not copied again.
class ShippedConfig : public TVyXCABaseConfig {
 public:
  // Puts a folder of the test in place of the program's own, so the shipped file is looked for
  // where the test can write and change it.
  explicit ShippedConfig(const std::string& moduleDir) { moduleDir_ = moduleDir.c_str(); }
  // A name of its own keeps this test away from the VyXCA.ini that the round trip writes in the
  // same settings folder.
  TCString getConfigFileName() override { return "ShippedTest.ini"; }
};

TEST(CaConfig, ShippedFileIsCopiedOnce) {
  const std::string module = vytest::ProcessTempDir() + "module";
  ASSERT_EQ(makeDirectory(module.c_str()), 0);
  ShippedConfig config(module);
  const std::string target = std::string(TCSettings::settingsDir().c_str()) + "/ShippedTest.ini";
  // The settings folder is shared with other tests and may hold a copy from before; with one
  // there, the first call would not return false.
  std::remove(target.c_str());
  EXPECT_FALSE(config.prepareConfigFile());  // nothing shipped, nothing there
  writeFile(module + "/ShippedTest.ini", "[Config]\nflags=1\n");
  EXPECT_TRUE(config.prepareConfigFile());
  EXPECT_EQ(vytest::FileText(target), "[Config]\nflags=1\n");
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(std::string(configDataDir().c_str()), std::string(TCSettings::settingsDir().c_str()));
  // The shipped file now differs from the copy. The call still returns true, since a settings file
  // is in place, but flags=1 must survive: copying again would overwrite settings changed by the
  // user.
  writeFile(module + "/ShippedTest.ini", "[Config]\nflags=2\n");
  EXPECT_TRUE(config.prepareConfigFile());
  EXPECT_EQ(vytest::FileText(target), "[Config]\nflags=1\n");
  std::remove(target.c_str());
}

}  // namespace
