// The device functions of the API library as an outside C program calls
// them (device_client_program.c), with the token-storage library as their
// plug-in, on a SoftHSM2 token: the program runs in its own process with
// the same SoftHSM2 tokens and token-kind descriptor; pkcs11-tool writes the
// container object it looks for and checks what its cleaning left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/p11/support/token_fixture.h"

namespace {
namespace devicec {

const std::string kProgram = VY_TEST_BIN_DIR "/device_client_program";

class DeviceFunctionsInC : public vytest::SoftHsmToken {
 protected:
  std::string Serial() {
    std::string serial = serial_;
    for (char& c : serial) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return serial;
  }

  // The program's lines by their first word (the last of a repeated word wins), "token" lines apart.
  std::map<std::string, std::string> Run(const std::string& device, std::vector<std::string>& tokens, int& status) {
    // The descriptor of this process, where the other process's token-storage library looks for it.
    const std::string data = vytest::ProcessTempDir() + "device-c-data";
    mkdir(data.c_str(), 0700);
    mkdir((data + "/Velmar").c_str(), 0700);
    vytest::WriteText(data + "/Velmar/p11Depot.xcfg", vytest::DescriptorText());
    chmod((data + "/Velmar/p11Depot.xcfg").c_str(), 0644);
    const std::string out = vytest::RunCommand("XDG_DATA_HOME=" + vytest::Quoted(data) + " " + kProgram + " '#' " +
                                                   vytest::Quoted(device) + " " + vytest::kUserPin + " 2>&1",
                                               &status);
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      const size_t space = line.find(' ');
      const std::string word = line.substr(0, space);
      const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
      if (word == "token")
        tokens.push_back(rest);
      else
        lines[word] = rest;
    }
    return lines;
  }
};

TEST_F(DeviceFunctionsInC, ContainerFoundListedAndCleanedOnTheToken) {
  // The container object as the passive storage keeps it, written by pkcs11-tool.
  const std::string value = vytest::ProcessTempDir() + label_ + "-c.bin";
  vytest::WriteText(value, "container bytes");
  int status = -1;
  Tool("--write-object " + value + " --type data --label key_container --application-label vqx509 --private",
       &status);
  ASSERT_EQ(status, 0);

  const std::string device = "SHM_" + Serial();
  std::vector<std::string> tokens;
  const auto lines = Run(device, tokens, status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(lines.count("done"), 1u) << "the program stopped early";

  const std::map<std::string, std::string> expected = {
      {"isfile-device", "0"},
      {"isfile-path", "1"},
      {"info", "0 SHM"},  // not opened: the kind's prefix and no serial
      {"exists", "0 SHM" + Serial()},  // the media ID: prefix and serial
      {"exists-underscore", "0"},
      {"exists-nopin", "0"},  // no PIN, no login: the private object is not seen
      {"haskeys", "C0800016"},
      {"wrongpin", "C080003F"},  // no PIN dialog to ask again
      {"list", "0"},
      {"stopped", "C0800024"},
      {"nearest", "C0C00308"},  // more than one token is connected
      {"clean", "0"},
      {"exists-after", "C0800019"},
      {"haskeys-after", "0"},
      {"clean-again", "1"},  // nothing to delete counts as done
      {"unknown-exists", "C0800041"},
      {"unknown-clean", "C0800041"},  // an erase that cannot run is no success
      {"unknown-info", "C0800041"},
  };
  for (const auto& [word, answer] : expected) {
    auto it = lines.find(word);
    ASSERT_NE(it, lines.end()) << word;
    EXPECT_EQ(it->second, answer) << word;
  }

  // The media the program listed are the initialised tokens pkcs11-tool sees, by serial.
  std::vector<std::string> seen;
  for (const auto& t : vytest::Pkcs11ToolTokens(VY_SOFTHSM_MODULE)) {
    if (!t.initialized) continue;
    std::string serial = t.serial;
    for (char& c : serial) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    seen.push_back("SHM_" + serial);
  }
  std::sort(seen.begin(), seen.end());
  std::sort(tokens.begin(), tokens.end());
  EXPECT_EQ(tokens, seen);
  EXPECT_EQ(lines.at("listed"), std::to_string(seen.size()));

  // Cleaning removed the container object and nothing else was there.
  EXPECT_TRUE(ToolObjects().empty());
}

}  // namespace devicec
}  // namespace
