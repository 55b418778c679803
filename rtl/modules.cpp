/*
 * Loads shared libraries by absolute path and reads version numbers out of ELF files. The loaders
 * first turn a name into a path, in one case check the file's owner and mode, and then go through
 * a single dlopen wrapper. A refused or failed load returns null and leaves its reason in a string
 * kept per thread, which getLoadLibraryError copies out. Version reading does not load the file:
 * it walks the program headers with pread and searches the PT_NOTE segments for one particular
 * note.
 */
#include "rtl/modules.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "rtl/build_info.h"
#include "rtl/files.h"
#include "rtl/log.h"

namespace {
// Written on failure only. A successful load leaves the old text in place, so it is meaningful
// only right after a null result.
thread_local std::string tLastError;
}

static void* openAbsolute(const char* path) {
  // RTLD_NOW resolves undefined symbols here, so an incomplete library fails at loading and not at
  // a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    // Reading dlerror also clears it, so it is called once and the pointer kept for both the test
    // and the copy.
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
  // The joined path is checked, so a relative folder is refused before dlopen could resolve it
  // against the current directory.
  if (!isAbsolutePath(path.c_str())) {
    tLastError = "not an absolute path";
    return nullptr;
  }
  return openAbsolute(path.c_str());
}

// The absolute file that loadLibraryEx opens for a name; empty (and the
// reason kept) when the name is refused.
static TCString resolveLibraryPath(const char* name, const void* besideAddress) {
  if (!name || !*name) {
    tLastError = "no name";
    return TCString();
  }
  TCString n = normalisePath(name);
  if (isAbsolutePath(n.c_str())) return n;
  if (n.pos("/") >= 0) {  // a relative path: refused
    tLastError = "relative module path refused";
    return TCString();
  }
  // A plain name: beside the module. A short name without extension is a
  // library of this build, found first by its SONAME ("VyX509db" ->
  // "libVyX509db.so.1"), which a runtime-only install holds, then by the
  // development link "libVyX509db.so".
  TCString dir = getModulePath(besideAddress);
  if (dir.isEmpty()) {
    tLastError = "module folder unknown";
    return TCString();
  }
  // The name as given wins; other spellings are tried only if that file is missing and the name
  // has no extension. For "VyX509db" the last one tried is "VyX509db.so". If none exists this
  // first path is returned, and dlopen reports the failure.
  TCString path = makePathName(dir.c_str(), n.c_str());
  if (!fileExists(path.c_str()) && extractFileExt(n.c_str()).isEmpty()) {
    const TCString runtime = makePathName(dir.c_str(), runtimeLibraryName(n.c_str()).c_str());
    const TCString development = makePathName(dir.c_str(), ("lib" + n.str() + ".so").c_str());
    if (fileExists(runtime.c_str())) path = runtime;
    else if (fileExists(development.c_str())) path = development;
    else if (fileExists((path + ".so").c_str())) path = path + ".so";
  }
  return path;
}

TCString runtimeLibraryName(const char* shortName) {
  return TCString::format("lib%s.so.%u", shortName, unsigned(VY_VERSION_MAJOR));
}

void* loadLibraryEx(const char* name, const void* besideAddress) {
  const TCString path = resolveLibraryPath(name, besideAddress);
  // An empty path means resolveLibraryPath has already stored the reason, so none is set here.
  return path.isEmpty() ? nullptr : openAbsolute(path.c_str());
}

void* loadTrustedLibrary(const char* name, const void* besideAddress) {
  const TCString path = resolveLibraryPath(name, besideAddress);
  if (path.isEmpty()) return nullptr;
  if (!isTrustedFile(path.c_str())) {
    struct stat st {};
    // isTrustedFile answers false both for a file it cannot stat and for a wrong owner or mode;
    // this second stat tells the two apart for the error text.
    tLastError = stat(path.c_str(), &st) != 0 ? "file cannot be checked" : "file may be changed by another user";
    return nullptr;
  }
  return openAbsolute(path.c_str());
}

bool isTrustedFile(const char* path) {
  // stat follows symbolic links, so the owner and mode judged are those of the link's target.
  struct stat st {};
  // A file whose owner and mode cannot be read is no more trusted than one
  // that fails the check.
  if (path == nullptr || stat(path, &st) != 0) return false;
  const bool ownerOk = st.st_uid == 0 || st.st_uid == geteuid();
  // Mode 0755 has neither bit and passes; 0775 keeps the group write bit (020) and fails.
  const bool modeOk = (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (ownerOk && modeOk) return true;
  VY_HLogFmtText(VY_RTL_MODULE_REFUSED, "File '%s' may be changed by another user and is not used", path);
  return false;
}

void* getProcAddress(void* module, const char* symbol) {
  if (!module || !symbol) return nullptr;
  // A missing symbol gives null and leaves the loading error text as it was.
  return dlsym(module, symbol);
}

int freeLibrary(void* module) { return module ? dlclose(module) : -1; }

TCString getLoadLibraryError() { return TCString(tLastError); }

TCModuleVersionInfo::TCModuleVersionInfo(const void* addressInModule) {
  if (addressInModule) {
    // The result can be ignored: on failure the parts keep the zeros of their member initialisers.
    getFileVerInfo(getModuleFileName(addressInModule).c_str(), *this);
    return;
  }
  rtl::BuildVersion v = rtl::buildVersion();
  major = static_cast<uint16_t>(v.major);
  minor = static_cast<uint16_t>(v.minor);
  release = static_cast<uint16_t>(v.patch);
  build = static_cast<uint16_t>(v.build);
}

TCString TCModuleVersionInfo::asString() const {
  return TCString::format("%u.%u.%u.%u", unsigned(major), unsigned(minor), unsigned(release), unsigned(build));
}

namespace {

// sizeof counts the closing zero, giving 7, and so does n_namesz in an ELF note; the comparison
// below relies on both.
constexpr char kNoteOwner[] = "Velmar";
constexpr uint32_t kNoteType = 1;
// The segment size comes from the file, so this bounds the buffer allocated for it to 65536 bytes.
constexpr size_t kMaxNoteSegment = 1 << 16;

// Works only when a is a power of two: alignUp(7, 4) is 10 & ~3 = 8, and alignUp(8, 4) stays 8.
size_t alignUp(size_t n, size_t a) { return (n + a - 1) & ~(a - 1); }

bool readAt(int fd, void* buf, size_t len, uint64_t offset) {
  // A short read, as at the end of the file, counts as failure, so callers never use a half-filled
  // buffer.
  return pread(fd, buf, len, static_cast<off_t>(offset)) == static_cast<ssize_t>(len);
}

// Looks for the version note in one PT_NOTE segment's bytes.
bool findVersionNote(const std::vector<uint8_t>& seg, size_t align, TCModuleVersionInfo& info) {
  size_t at = 0;
  while (at + sizeof(Elf64_Nhdr) <= seg.size()) {
    Elf64_Nhdr h;
    // Copied out because the bytes at this offset need not be aligned for the struct.
    memcpy(&h, seg.data() + at, sizeof h);
    const size_t name = at + sizeof h;
    const size_t desc = name + alignUp(h.n_namesz, align);
    const size_t next = desc + alignUp(h.n_descsz, align);
    // Keeps the reads below inside the segment and the loop moving forward. A note at offset 0
    // with a 7-byte name and 8 descriptor bytes, align 4, has its name at 12, its descriptor at 12
    // + 8 = 20 and its end at 28.
    if (h.n_namesz > seg.size() || h.n_descsz > seg.size() || next > seg.size() || next <= at) return false;
    if (h.n_namesz == sizeof kNoteOwner && memcmp(seg.data() + name, kNoteOwner, sizeof kNoteOwner) == 0 &&
        h.n_type == kNoteType && h.n_descsz == 8) {
      uint16_t v[4];
      memcpy(v, seg.data() + desc, sizeof v);
      // The only place info is written, so a search without a match leaves the caller's values
      // alone.
      info.major = v[0];
      info.minor = v[1];
      info.release = v[2];
      info.build = v[3];
      return true;
    }
    at = next;
  }
  return false;
}

}  // namespace

bool getFileVerInfo(const char* fileName, TCModuleVersionInfo& info) {
  if (!fileName || !fileExists(fileName)) return false;
  int fd = open(fileName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool found = false;
  Elf64_Ehdr eh;
  // Only ELF files of this machine's class and byte order carry our note.
  if (readAt(fd, &eh, sizeof eh, 0) && memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
      eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_ident[EI_DATA] == ELFDATA2LSB &&
      eh.e_phentsize == sizeof(Elf64_Phdr) && eh.e_phnum < 256) {
    for (unsigned i = 0; i < eh.e_phnum && !found; ++i) {
      Elf64_Phdr ph;
      // An unreadable program header ends the search, while an unsuitable or unreadable segment is
      // merely skipped.
      if (!readAt(fd, &ph, sizeof ph, eh.e_phoff + uint64_t(i) * sizeof ph)) break;
      if (ph.p_type != PT_NOTE || ph.p_filesz == 0 || ph.p_filesz > kMaxNoteSegment) continue;
      std::vector<uint8_t> seg(ph.p_filesz);
      if (!readAt(fd, seg.data(), seg.size(), ph.p_offset)) continue;
      // An alignment other than 8, including 0 or 1, is treated as 4, so alignUp gets a power of
      // two.
      found = findVersionNote(seg, ph.p_align == 8 ? 8 : 4, info);
    }
  }
  close(fd);
  return found;
}
