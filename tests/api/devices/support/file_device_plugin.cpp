// A storage plug-in whose media are folders: each folder under
// $VY_FILE_DEVICE_ROOT is one connected medium named "FIL_<folder>", its PIN
// in the file "pin" and its container object in the file "object". Tests
// register it as an extra storage kind.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/devices/dev_storage.h"
#include "core/common/result_codes.h"
#include "core/common/token_result_codes.h"
#include "rtl/TCStringList.h"
#include "tests/support/file_contents.h"

namespace {

// Serves a storage medium out of a folder, behind the C entry points at the end. open() has to
// come first: it picks the folder, keeps its path in folder_ and fills the descriptor, and the PIN
// and object methods build their file paths from folder_ until close() empties it. PIN and object
// are read from disk on each call, so a change made in the folder shows at once.
constexpr uint32_t kFileMediaType = 77;
constexpr const char* kPrefix = "FIL_";
constexpr const char* kManufacturer = "Velmar test files";

// An unset variable gives an empty path, which opendir refuses, so that media() reports no media
// instead of failing.
std::string root() {
  const char* r = std::getenv("VY_FILE_DEVICE_ROOT");
  return r != nullptr ? r : "";
}

// Folder names of the connected media, sorted.
std::vector<std::string> media() {
  std::vector<std::string> names;
  if (DIR* d = opendir(root().c_str())) {
    // Skipping names that begin with a dot drops "." and ".." as well as hidden folders; a
    // symbolic link to a folder is not DT_DIR and does not count.
    while (const dirent* e = readdir(d))
      if (e->d_type == DT_DIR && e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
  }
  // readdir promises no order, and open() takes the first name when none is asked for, so sorting
  // makes that choice repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

bool writeFile(const std::string& path, const void* data, size_t size) {
  // Truncating lets a shorter PIN or object replace a longer one without leaving its tail behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

class FileDevice : public TVyXBaseDevStorage {
 public:
  // devChar_ belongs to the base class, so it is assigned in the body and cannot stand in the
  // initialiser list.
  FileDevice(const char* name, char devChar) : TVyXBaseDevStorage(name, kFileMediaType) { devChar_ = devChar; }

  // An empty name takes the first medium. Otherwise the full listed name is needed: "FIL_a" opens
  // folder "a", while plain "a" matches nothing and answers that the medium is not connected.
  unsigned open(char* pin) override {
    const std::vector<std::string> all = media();
    std::string folder;
    const std::string wanted = name();
    if (wanted.empty() && !all.empty()) folder = all.front();
    for (const std::string& m : all)
      if (wanted == kPrefix + m) folder = m;
    if (folder.empty()) return p11rc::kMediaNotConnected;
    folder_ = root() + "/" + folder;
    strncpy(descriptor_.serial, folder.c_str(), sizeof descriptor_.serial - 1);
    strncpy(descriptor_.manufacturer, kManufacturer, sizeof descriptor_.manufacturer - 1);
    // existsObject() looks in folder_, so this has to follow the assignment above.
    descriptor_.flags = existsObject() ? kDevFlagObjectExists : 0;
    return pin != nullptr ? checkPin(pin) : 0;
  }
  void close() override { folder_.clear(); }
  unsigned checkPinInt(const char* pin) override {
    std::string stored;
    if (!vytest::ReadFileText(folder_ + "/pin", stored)) return p11rc::kMediaNotConnected;
    return stored == pin ? 0 : vyrc::kWrongPin;
  }
  // Names are appended to what the caller's list already holds, and the result counts those
  // entries too: two entries and one folder give 3.
  int getDevicesList(TCStringList& list, unsigned) override {
    for (const std::string& m : media()) list.add((kPrefix + m).c_str());
    return list.getCount();
  }
  bool existsObject() override {
    std::string data;
    return !folder_.empty() && vytest::ReadFileText(folder_ + "/object", data);
  }
  unsigned getObjectSize(unsigned short& size) override {
    std::string data;
    if (!vytest::ReadFileText(folder_ + "/object", data)) return 0xC0800019u;
    size = static_cast<unsigned short>(data.size());
    return 0;
  }
  unsigned readObject(void* buffer, unsigned short size) override {
    std::string data;
    if (!vytest::ReadFileText(folder_ + "/object", data)) return 0xC0800019u;
    // Checked before copying, so an object that does not fit leaves the buffer untouched.
    if (data.size() > size) return 0xC0800006u;
    std::copy(data.begin(), data.end(), static_cast<char*>(buffer));
    return 0;
  }
  unsigned writeObject(const void* data, unsigned short size) override {
    return writeFile(folder_ + "/object", data, size) ? 0 : 0xC0800003u;
  }
  // The outcome of the removal is ignored, so deleting an object that is not there also answers 0.
  unsigned deleteObject() override {
    std::remove((folder_ + "/object").c_str());
    return 0;
  }
  unsigned cleanStorage() override { return deleteObject(); }
  // The descriptor's copy of the PIN changes only after the file has been written, so a failed
  // write leaves the old one there.
  unsigned changePin(const char* newPin) override {
    if (!writeFile(folder_ + "/pin", newPin, strlen(newPin))) return 0xC0800003u;
    strncpy(descriptor_.pinBuff, newPin, sizeof descriptor_.pinBuff - 1);
    return 0;
  }

 private:
  std::string folder_;
};

}  // namespace

extern "C" TVyXBaseDevStorage* _createDevice(const char* name, char devChar) { return new FileDevice(name, devChar); }
#ifndef VY_PLUGIN_WITHOUT_DESTROY
// Devices are allocated in this library and so are deleted here too. Building with
// VY_PLUGIN_WITHOUT_DESTROY leaves this entry point out.
extern "C" void _destroyDevice(TVyXBaseDevStorage* device) { delete device; }
#endif
extern "C" uint32_t _getOptions(char) { return 7; }
