// Shared pieces of the key-container tests: files made by the openssl
// command line in a folder of the test's own, a context loaded from them,
// and a storage device double that keeps its images in memory.
#pragma once

#include <gtest/gtest.h>
#include <openssl/pkcs12.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "api/devices/dev_storage.h"
#include "core/container/keys_context.h"
#include "core/csp_contract/dev_storage.h"
#include "core/oid/national_objects.h"
#include "core/support/openssl_pki.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

namespace ctxtest {

using Bytes = std::vector<unsigned char>;

inline void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// `openssl pkcs12 -info` of a file: its output and whether it opened.
inline bool opensslInfo(const std::string& file, const std::string& passArg, std::string* out) {
  int status = -1;
  *out = keytest::run("openssl pkcs12 -info -noout -in " + file + " -passin " + passArg, &status);
  return status == 0;
}

// A storage-device double: one image per device name, kept across device
// objects; every write replaces the image in one step.
class DeviceDouble : public TVyXBaseDevStorage {
 public:
  struct Medium {
    Bytes image;
    bool hasImage = false;
    std::string pin = "1234";
    int writes = 0;
    int deletes = 0;
    bool failNextWrite = false;
  };
  static std::map<std::string, Medium>& media() {
    static std::map<std::string, Medium> m;
    return m;
  }

  explicit DeviceDouble(const std::string& name) : medium_(media()[name]) {}
  unsigned open(char* pin) override {
    if (pin == nullptr || medium_.pin != pin) return 0xC0C000A0u;  // PIN incorrect
    opened_ = true;
    return 0;
  }
  unsigned getObjectSize(unsigned short& size) override {
    if (!opened_ || !medium_.hasImage) return 0xC0800032u;
    size = static_cast<unsigned short>(medium_.image.size());
    return 0;
  }
  unsigned readObject(void* buffer, unsigned short size) override {
    if (!opened_ || size > medium_.image.size()) return 0xC0800002u;
    std::copy(medium_.image.begin(), medium_.image.begin() + size, static_cast<unsigned char*>(buffer));
    return 0;
  }
  unsigned writeObject(const void* data, unsigned short size) override {
    if (!opened_) return 0xC0800003u;
    if (medium_.failNextWrite) {
      medium_.failNextWrite = false;
      return 0xC0800003u;
    }
    const auto* p = static_cast<const unsigned char*>(data);
    medium_.image.assign(p, p + size);
    medium_.hasImage = true;
    ++medium_.writes;
    return 0;
  }
  unsigned deleteObject() override {
    ++medium_.deletes;
    medium_.image.clear();
    medium_.hasImage = false;
    return 0;
  }
  unsigned changePin(const char* newPin) override {
    if (!opened_) return 0xC0800025u;
    medium_.pin = newPin;
    return 0;
  }

 private:
  Medium& medium_;
  bool opened_ = false;
};

// Names beginning with '#' are devices of the double.
inline void installDeviceDouble() {
  static const TVyXDevServices services{
      [](const char* name) -> TVyXDevStorageInterface* {
        return name[0] == '#' && name[1] == ':' ? new DeviceDouble(name + 2) : nullptr;
      },
      [](TVyXDevStorageInterface* device) { delete device; },
      [](const char* name) { return name != nullptr && name[0] == '#'; },
      nullptr,
      nullptr,
  };
  setVyXDevServices(&services);
}

// A key and its certificate issued under a root by the openssl command line,
// and the PKCS#12 file that `openssl pkcs12 -export` makes of them.
struct OpensslContainer {
  explicit OpensslContainer(const std::string& alg = "rsa") : pki(alg) {
    // Made by openssl once per build tree and day; each user works on a copy.
    pki.made("container", [this] {
      pki.root("ca", "/CN=Test CA");
      pki.issue("user", "ca", "/CN=Test User");
    });
  }
  // extra: further options of `openssl pkcs12 -export` (e.g. "-legacy").
  std::string exportP12(const std::string& file, const std::string& passArg, const std::string& extra = "") {
    const std::string path = pki.path(file);
    pki.output("openssl pkcs12 -export " + extra + " -in " + pki.pem("user") + " -inkey " + pki.key("user") +
           " -certfile " + pki.pem("ca") + " -passout " + passArg + " -out " + path);
    return path;
  }
  pkitest::TestPki pki;
};

}  // namespace ctxtest
