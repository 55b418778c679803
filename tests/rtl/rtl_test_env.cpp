/*
 * Static initialisation makes a throwaway folder and points HOME and the XDG variables below it,
 * tests then take numbered subfolders and write raw files there, and static destruction removes
 * the whole tree.
 */
#include "rtl_test_env.h"
#include "tests/support/file_contents.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rtltest {

static std::string makeRoot() {
  const char* tmp = getenv("TMPDIR");
  std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/rtltest.XXXXXX";
  // mkdtemp replaces the six X characters inside the string's own buffer, so t holds the real path
  // afterwards.
  if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
  std::string home = t + "/home";
  mkdir(home.c_str(), 0700);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  return t;
}

// Set up before main(): the runtime's settings store reads the environment on first use.
static const std::string gRoot = makeRoot();

// Removes the folder when the process ends.
static struct Cleanup {
  // Statics are destroyed in reverse order, so gRoot, defined earlier, is still valid here. The
  // error_code overload keeps a failed removal from throwing out of a destructor.
  ~Cleanup() {
    std::error_code ec;
    std::filesystem::remove_all(gRoot, ec);
  }
} gCleanup;

const std::string& tempRoot() { return gRoot; }

std::string freshDir(const char* name) {
  static int n = 0;
  // The counter keeps repeated names apart within the process.
  std::string d = gRoot + "/" + name + "." + std::to_string(++n);
  mkdir(d.c_str(), 0755);
  return d;
}

void writeAll(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

}  // namespace rtltest
