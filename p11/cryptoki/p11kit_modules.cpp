/*
 * Finds the library file of a PKCS#11 module by the name under which p11-kit has it registered.
 * The name is checked, the registration folders are searched in order, and the first readable
 * registration file decides the result. Its module line is then turned into an absolute path,
 * which is returned only if that file is readable.
 */
#include "p11/cryptoki/p11kit_modules.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#ifndef VY_P11KIT_MODULE_DIR
#define VY_P11KIT_MODULE_DIR "/usr/lib/x86_64-linux-gnu/pkcs11"
#endif
#ifndef VY_P11KIT_PACKAGE_CONFIG_DIR
#define VY_P11KIT_PACKAGE_CONFIG_DIR "/usr/share/p11-kit/modules"
#endif

namespace {

// The registration folders, the first that has the name wins (p11-kit's order).
std::vector<std::string> registrationFolders() {
  std::vector<std::string> folders;
  // A relative or empty XDG_CONFIG_HOME is ignored and HOME is used instead; with neither
  // absolute, no user folder is searched.
  const char* config = getenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  if (config != nullptr && config[0] == '/')
    folders.push_back(std::string(config) + "/pkcs11/modules");
  else if (home != nullptr && home[0] == '/')
    folders.push_back(std::string(home) + "/.config/pkcs11/modules");
  folders.push_back("/etc/pkcs11/modules");
  folders.push_back(VY_P11KIT_PACKAGE_CONFIG_DIR);
  return folders;
}

std::string trimmed(const std::string& text) {
  // The carriage return is stripped too, so files with CRLF line ends parse alike.
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The value of the "module:" line of a registration file, "" when it has none.
std::string moduleLineOf(const std::string& file) {
  std::ifstream in(file);
  constexpr int kMaxLines = 256;  // a registration is a few lines
  std::string line;
  for (int i = 0; i < kMaxLines && std::getline(in, line); ++i) {
    const size_t colon = line.find(':');
    // The line is split at its first colon, so the value itself may contain colons.
    if (colon != std::string::npos && trimmed(line.substr(0, colon)) == "module") return trimmed(line.substr(colon + 1));
  }
  return {};
}

// The name becomes part of a file path, so a slash that could lead to another folder is refused.
bool validName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

std::string p11KitModulePath(const std::string& name) {
  if (!validName(name)) return {};
  for (const std::string& folder : registrationFolders()) {
    const std::string registration = folder + "/" + name + ".module";
    if (access(registration.c_str(), R_OK) != 0) continue;
    std::string module = moduleLineOf(registration);
    // A registration without a module line ends the search; later folders are not tried.
    if (module.empty()) return {};
    if (module[0] != '/') module = std::string(VY_P11KIT_MODULE_DIR) + "/" + module;
    return access(module.c_str(), R_OK) == 0 ? module : std::string();
  }
  return {};
}
