#include "rtl/modules.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "rtl/build_info.h"
#include "rtl/files.h"

namespace {
thread_local std::string tLastError;
}

static void* openAbsolute(const char* path) {
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    tLastError = e ? e : "dlopen failed";
  }
  return h;
}

void* loadLibraryFrom(const char* folder, const char* name) {
  if (!folder || !*folder || !name || !*name) {
    tLastError = "no folder or name";
    return nullptr;
  }
  TCString path = makePathName(folder, name);
  if (!isAbsolutePath(path.c_str())) {
    tLastError = "not an absolute path";
    return nullptr;
  }
  return openAbsolute(path.c_str());
}

void* loadLibraryEx(const char* name, const void* besideAddress) {
  if (!name || !*name) {
    tLastError = "no name";
    return nullptr;
  }
  TCString n = normalisePath(name);
  if (isAbsolutePath(n.c_str())) return openAbsolute(n.c_str());
  if (n.pos("/") >= 0) {  // a relative path: refused
    tLastError = "relative module path refused";
    return nullptr;
  }
  // A plain name: beside the module. "VyX509db" -> "libVyX509db.so" when the
  // name itself is not found there.
  TCString dir = getModulePath(besideAddress);
  if (dir.isEmpty()) {
    tLastError = "module folder unknown";
    return nullptr;
  }
  TCString path = makePathName(dir.c_str(), n.c_str());
  if (!fileExists(path.c_str()) && extractFileExt(n.c_str()).isEmpty()) {
    TCString alt = makePathName(dir.c_str(), ("lib" + n.str() + ".so").c_str());
    if (fileExists(alt.c_str())) path = alt;
    else if (fileExists((path + ".so").c_str())) path = path + ".so";
  }
  return openAbsolute(path.c_str());
}

void* getProcAddress(void* module, const char* symbol) {
  if (!module || !symbol) return nullptr;
  return dlsym(module, symbol);
}

int freeLibrary(void* module) { return module ? dlclose(module) : -1; }

TCString getLoadLibraryError() { return TCString(tLastError); }

TCModuleVersionInfo::TCModuleVersionInfo(const void* /*addressInModule*/) {
  rtl::BuildVersion v = rtl::buildVersion();
  major = static_cast<uint16_t>(v.major);
  minor = static_cast<uint16_t>(v.minor);
  release = static_cast<uint16_t>(v.patch);
  build = static_cast<uint16_t>(v.build);
}

TCString TCModuleVersionInfo::asString() const {
  return TCString::format("%u.%u.%u.%u", unsigned(major), unsigned(minor), unsigned(release), unsigned(build));
}

bool getFileVerInfo(const char* fileName, TCModuleVersionInfo& info) {
  if (!fileName || !fileExists(fileName)) return false;
  info = TCModuleVersionInfo(nullptr);
  return true;
}
