/*
 * Path handling, file access and crash-tolerant saving on top of POSIX calls. Paths are first
 * brought to forward slashes, and failures are mostly returned as negative errno values.
 * Whole-file writes all go through atomicWriteFile: it clears abandoned temporary files, writes a
 * new locked one beside the target, syncs it, renames it over the target and syncs the folder.
 * Locks on the temporary files let concurrent savers tell a live write from an abandoned one. Two
 * process-wide atomics let tests make one operation fail or pause a write just before its rename.
 */
#include "rtl/files.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "rtl/textutil.h"

// ------------------------------------------------------------------ test hook
namespace {

// Holds a single request: setting another fault replaces one that has not been used yet.
std::atomic<TFileFault> gNextFault{TFileFault::None};
std::atomic<TAtomicWritePause> gWritePause{nullptr};

// True (once) when the test hook asked for this operation to fail.
bool faultRequested(TFileFault op) {
  TFileFault expected = op;
  // Compare and clear are one atomic step, so only one of several competing threads takes the
  // fault. A different operation leaves the request armed.
  return gNextFault.compare_exchange_strong(expected, TFileFault::None);
}

int syncFile(int fd) {
  if (faultRequested(TFileFault::Fsync)) return -EIO;
  return fsync(fd) == 0 ? 0 : -errno;
}

}  // namespace

void rtlFailNextFileOp(TFileFault fault) { gNextFault.store(fault); }
void rtlSetAtomicWritePause(TAtomicWritePause hook) { gWritePause.store(hook); }

// ------------------------------------------------------------------ paths
TCString normalisePath(const char* path) {
  TCString p(path);
  // Every backslash becomes a slash, so a file name that itself contains one is treated as a path.
  p.substChar('\\', '/');
  return p;
}

bool isAbsolutePath(const char* path) { return path && path[0] == '/'; }

// An absolute name wins over the folder, and an empty part yields the other one alone. Trailing
// slashes of the folder are cut down to one separator: "a/b//" and "c" give "a/b/c", while the
// root "/" and "c" give "/c".
TCString makePathName(const char* folder, const char* name) {
  TCString n = normalisePath(name);
  if (isAbsolutePath(n.c_str())) return n;
  TCString f = normalisePath(folder);
  if (f.isEmpty()) return n;
  if (n.isEmpty()) return f;
  while (f.length() > 1 && f.endsWith("/")) f.setLength(f.length() - 1);
  int skip = 0;
  while (skip < n.length() && n[skip] == '/') ++skip;
  if (!f.endsWith("/")) f += '/';
  f += n.c_str() + skip;
  return f;
}

TCString& makePathName(const char* folder, const char* name, TCString& out) {
  out = makePathName(folder, name);
  return out;
}

// "a/b.txt" gives "a" or "a/" depending on the flag, a bare "b.txt" gives an empty string, and
// "/b.txt" gives "/" either way, because the root has no form without its slash.
TCString extractDirectory(const char* path, bool withoutSeparator) {
  TCString p = normalisePath(path);
  int i = p.lastCharPos('/');
  if (i < 0) return TCString();
  if (i == 0) return TCString("/");
  return p.left(withoutSeparator ? i : i + 1);
}

TCString extractFileName(const char* path) {
  TCString p = normalisePath(path);
  int i = p.lastCharPos('/');
  return i < 0 ? p : p.subString(i + 1);
}

TCString extractFileExt(const char* path) {
  TCString n = extractFileName(path);
  int i = n.lastCharPos('.');
  // The extension includes its dot, and only the last one counts: "a.tar.gz" gives ".gz". A dot at
  // position 0 marks a hidden file and not an extension, so ".profile" gives an empty string.
  return i <= 0 ? TCString() : n.subString(i);
}

TCString changeFileExt(const char* path, const char* ext) {
  TCString p = normalisePath(path);
  int slash = p.lastCharPos('/');
  int dot = p.lastCharPos('.');
  // Only a dot inside the last component, and not its first character, starts an extension. In
  // "dir.d/file" the dot (3) lies before the slash (5), and in "a/.rc" the dot (2) is not beyond
  // slash + 1 (2), so both keep their full name and the new extension is appended.
  if (dot > slash + 1) p.setLength(dot);
  if (ext && *ext) {
    if (*ext != '.') p += '.';
    p += ext;
  }
  return p;
}

// --------------------------------------------------------- program and modules
TCString getModuleFileName(const void* addressInModule) {
  if (!addressInModule) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return TCString();
    // readlink does not terminate its result; the size passed leaves one byte free for this zero.
    buf[n] = 0;
    return TCString(buf);
  }
  Dl_info info;
  if (!dladdr(addressInModule, &info) || !info.dli_fname) return TCString();
  char real[PATH_MAX];
  // The loader may report a relative or linked name, so it is resolved to a real path; if that
  // fails, the reported name is returned unchanged.
  if (realpath(info.dli_fname, real)) return TCString(real);
  return TCString(info.dli_fname);
}

TCString getModulePath(const void* addressInModule) {
  // A null address stands for the module that contains this function, whereas getModuleFileName
  // takes null to mean the running program.
  const void* a = addressInModule ? addressInModule : reinterpret_cast<const void*>(&getModulePath);
  return extractDirectory(getModuleFileName(a).c_str());
}

TCString getMainPath() { return extractDirectory(getModuleFileName(nullptr).c_str()); }

TCString getMainPathName(const char* fileName) {
  if (!fileName || !*fileName) return getMainPath();
  return makePathName(getMainPath().c_str(), fileName);
}

TCString getShippedDataPath() {
  const TCString libraries = getModulePath(nullptr);
  // The installed tree's data folder; the build tree keeps the libraries in
  // bin/ and the data in share/velmar/ beside it.
  for (const char* relative : {VY_LIBDIR_TO_DATADIR, "../share/velmar"}) {
    const TCString folder = makePathName(libraries.c_str(), relative);
    if (dirExists(folder.c_str())) return folder;
  }
  // Neither folder exists, so the libraries' own folder serves as the data folder.
  return libraries;
}

TCString getShippedDataPathName(const char* fileName) {
  return makePathName(getShippedDataPath().c_str(), fileName);
}

// ------------------------------------------------------------ existence, folders
bool fileExists(const char* path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts and a dangling link does not.
  return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool dirExists(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int makeDirectory(const char* path, unsigned mode) {
  if (!path || !*path) return -EINVAL;
  std::string p = normalisePath(path).str();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (dirExists(p.c_str())) return 0;
  // Creates each prefix that ends at a slash or at the end of the path: "a/b/c" makes "a", "a/b"
  // and "a/b/c". Starting at 1 skips the root slash of an absolute path.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      std::string part = p.substr(0, i);
      // An existing entry is accepted at every level, which also covers another process creating
      // the same folder at the same moment. It may be a plain file, hence the final dirExists
      // check.
      if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return -errno;
    }
  }
  return dirExists(p.c_str()) ? 0 : -ENOTDIR;
}

bool checkDir(const char* path, bool create) {
  if (dirExists(path)) return true;
  return create && makeDirectory(path) == 0;
}

int deleteFile(const char* path) {
  if (!path) return -EINVAL;
  return unlink(path) == 0 ? 0 : -errno;
}

int renameFile(const char* from, const char* to) {
  if (!from || !to) return -EINVAL;
  // Asked only after the arguments pass, so a call with a null path does not use up the requested
  // fault.
  if (faultRequested(TFileFault::Rename)) return -EIO;
  return rename(from, to) == 0 ? 0 : -errno;
}

int64_t getFileSize(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return -errno;
  return st.st_size;
}

// ------------------------------------------------------------------ handles
int openFile(const char* path, int mode) {
  if (!path || !*path) return -EINVAL;
  int flags;
  switch (mode) {
    case OF_READ: flags = O_RDONLY; break;
    case OF_WRITE: flags = O_WRONLY; break;
    case OF_READWRITE: flags = O_RDWR; break;
    // Append and create make a missing file; the read, write and read-write modes need it to
    // exist.
    case OF_APPEND: flags = O_WRONLY | O_APPEND | O_CREAT; break;
    case OF_CREATE: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    default: return -EINVAL;
  }
  // O_CLOEXEC keeps the descriptor from leaking into programs started with exec. The mode argument
  // matters only when the file is created, and the umask still applies to it.
  int fd = open(path, flags | O_CLOEXEC, kFileModeShared);
  return fd < 0 ? -errno : fd;
}

int64_t readFile(int h, void* buf, int64_t len) {
  if (h < 0 || len < 0) return -EBADF;
  auto* p = static_cast<uint8_t*>(buf);
  int64_t done = 0;
  // Repeats short reads until len bytes have arrived, so a smaller result means the end of the
  // file; enumFileData and readFileBuff rely on this. An error after some data returns the error
  // and not the partial count.
  while (done < len) {
    ssize_t n = read(h, p + done, static_cast<size_t>(len - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t writeFile(int h, const void* buf, int64_t len) {
  if (h < 0 || len < 0) return -EBADF;
  // The requested fault strikes before any byte is written.
  if (faultRequested(TFileFault::Write)) return -EIO;
  const auto* p = static_cast<const uint8_t*>(buf);
  int64_t done = 0;
  while (done < len) {
    ssize_t n = write(h, p + done, static_cast<size_t>(len - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    // write may accept only part of the data, so the loop goes on from where it stopped.
    done += n;
  }
  return done;
}

int64_t getFileLength(int h) {
  struct stat st;
  if (fstat(h, &st) != 0) return -errno;
  return st.st_size;
}

int64_t seekFile(int h, int64_t pos) {
  off_t r = lseek(h, static_cast<off_t>(pos), SEEK_SET);
  return r < 0 ? -errno : r;
}

int closeFile(int h) {
  if (h < 0) return -EBADF;
  return close(h) == 0 ? 0 : -errno;
}

// ------------------------------------------------------------------ whole files
uint8_t* readFileBuff(const char* path, int64_t* len, int* err, int64_t maxLen) {
  if (len) *len = 0;
  int fd = openFile(path, OF_READ);
  if (fd < 0) {
    if (err) *err = fd;
    return nullptr;
  }
  int64_t size = getFileLength(fd);
  // A negative maxLen means no limit.
  if (size < 0 || (maxLen >= 0 && size > maxLen)) {
    if (err) *err = size < 0 ? static_cast<int>(size) : -EFBIG;
    closeFile(fd);
    return nullptr;
  }
  // The extra byte holds the final zero, so text can be used as a C string; it is not counted in
  // *len. It also makes an empty file yield a real buffer, so null always means failure.
  auto* buf = static_cast<uint8_t*>(malloc(static_cast<size_t>(size) + 1));
  if (!buf) {
    if (err) *err = -ENOMEM;
    closeFile(fd);
    return nullptr;
  }
  int64_t n = readFile(fd, buf, size);
  closeFile(fd);
  // Fewer bytes than the size just measured means that the file shrank in between; this is an
  // error, not a shorter result.
  if (n < 0 || n != size) {
    free(buf);
    if (err) *err = n < 0 ? static_cast<int>(n) : -EIO;
    return nullptr;
  }
  buf[size] = 0;
  if (len) *len = size;
  if (err) *err = 0;
  return buf;
}

// The counterpart of readFileBuff, whose buffers come from malloc and must not be released with
// delete.
void freeFileBuff(void* buf) { free(buf); }

namespace {

// Temporary files of an atomic write are named ".NAME.<12 hex digits>" beside
// the target, and the writer holds an exclusive flock on one for as long as
// it exists under that name. flock, not fcntl: its locks belong to the open
// file, so that a check from another thread of the same process sees them.
constexpr size_t kTempSuffixDigits = 12;

// For "a.txt" this accepts ".a.txt.0123456789ab". The match is strict because a matching file may
// be deleted: exact length, exact prefix, and lower-case hex digits only, as createTempBeside
// prints them.
bool isTempNameOf(const std::string& entry, const std::string& name) {
  const std::string prefix = "." + name + ".";
  if (entry.size() != prefix.size() + kTempSuffixDigits || entry.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < entry.size(); ++i)
    if (!((entry[i] >= '0' && entry[i] <= '9') || (entry[i] >= 'a' && entry[i] <= 'f'))) return false;
  return true;
}

// True when fd is still the file linked at path.
bool isLinkedAt(int fd, const std::string& path) {
  // Device and inode together identify a file. lstat looks at the entry itself, so a symbolic link
  // put at the path does not pass for the file it points to.
  struct stat held, linked;
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &linked) == 0 && held.st_dev == linked.st_dev &&
         held.st_ino == linked.st_ino;
}

// Removes the temporary files a write of `name` left behind when its
// process died mid-way: those no live writer holds locked.
void removeStaleTemps(const TCString& dir, const TCString& name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    if (!isTempNameOf(e->d_name, name.str())) continue;
    const std::string path = makePathName(dir.c_str(), e->d_name).str();
    // O_NOFOLLOW refuses symbolic links, and O_NONBLOCK keeps a FIFO with a matching name from
    // blocking the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // The tests depend on their order. A lock that cannot be had at once belongs to a live writer.
    // Once it is held, the name is checked again, because the writer may have renamed its file
    // onto the target between the open and the lock; unlinking is right only while the name still
    // leads to the locked file.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && isLinkedAt(fd, path))
      unlink(path.c_str());
    close(fd);
  }
  closedir(d);
}

// A new file beside the target, made with O_EXCL so that the kernel applies
// the umask to its mode, and locked (see above); its path in tmpPath. A file
// removed as stale between its creation and its lock is made anew.
int createTempBeside(const TCString& dir, const TCString& name, unsigned mode, std::string& tmpPath) {
  static std::atomic<uint64_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Counter, clock and process id only make a clash unlikely; the mask keeps 48 bits, which are
    // the 12 hex digits. O_EXCL settles the matter, and a name already taken leads to another
    // attempt.
    const uint64_t n = (counter.fetch_add(1) << 20) ^ static_cast<uint64_t>(ts.tv_nsec) ^
                       (static_cast<uint64_t>(getpid()) << 40);
    char suffix[24];
    snprintf(suffix, sizeof suffix, ".%0*llx", static_cast<int>(kTempSuffixDigits),
             static_cast<unsigned long long>(n & 0xFFFFFFFFFFFFULL));
    tmpPath = makePathName(dir.c_str(), ("." + name.str() + suffix).c_str()).str();
    int fd = open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
    if (fd < 0) {
      if (errno != EEXIST) return -errno;
      continue;
    }
    // This may wait briefly for a cleaner that locked the new file first. If the cleaner then
    // removed it, the check below fails and the loop makes another file.
    if (flock(fd, LOCK_EX) != 0) {
      const int err = -errno;
      unlink(tmpPath.c_str());
      close(fd);
      return err;
    }
    if (isLinkedAt(fd, tmpPath)) return fd;
    close(fd);
  }
  return -EEXIST;
}

}  // namespace

// Readers of the target see either the old content or the complete new one, since the data reaches
// that name only by rename. The temporary file lies in the same folder because rename cannot cross
// file systems. Returns 0 or a negative errno; null data is accepted only with length 0, which
// writes an empty file.
int atomicWriteFile(const char* path, const void* data, size_t len, unsigned mode) {
  if (!path || !*path || (!data && len > 0)) return -EINVAL;
  // Only the permission bits are used. For a replaced file they act as an upper bound: old 0666
  // with mode 0644 becomes 0644, while old 0600 stays 0600.
  mode &= 0777;
  TCString target = normalisePath(path);
  TCString dir = extractDirectory(target.c_str());
  // A bare file name has no folder part, but opendir and the final folder sync need one.
  if (dir.isEmpty()) dir = ".";
  const TCString name = extractFileName(target.c_str());
  // The rename would replace a file its owner made read-only (and root may
  // write anything): its own mode bits decide, as a write in place would.
  struct stat st;
  const bool replacing = stat(target.c_str(), &st) == 0;
  if (replacing && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return -EACCES;
  removeStaleTemps(dir, name);
  std::string t;
  int fd = createTempBeside(dir, name, mode, t);
  if (fd < 0) return fd;
  // Holds the first error; each later step runs only while it is 0.
  int r = 0;
  // A replaced file keeps its mode, less what the given mode does not grant.
  if (replacing && fchmod(fd, (st.st_mode & 0777) & mode) != 0) r = -errno;
  if (r == 0) {
    int64_t w = writeFile(fd, data, static_cast<int64_t>(len));
    if (w < 0) r = static_cast<int>(w);
    else if (static_cast<size_t>(w) != len) r = -EIO;
  }
  // The data must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (r == 0) r = syncFile(fd);
  if (r == 0) {
    if (const TAtomicWritePause pause = gWritePause.load()) pause(t.c_str());
  }
  // Renamed while still open and locked: under its temporary name the file
  // is never unlocked, so that no other save takes it for a stale one.
  if (r == 0) r = renameFile(t.c_str(), target.c_str());
  // After any failure up to and including the rename, the target is untouched and only the
  // temporary file has to go.
  if (r != 0) unlink(t.c_str());
  if (close(fd) != 0 && r == 0) r = -errno;
  if (r != 0) return r;
  // Make the rename itself durable.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the new content is already in place, so a failure to open or sync the folder is
  // not reported.
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return 0;
}

int writeBuff(const char* path, const void* data, int64_t len, unsigned mode) {
  // A negative length has to be caught before the cast, which would turn it into a huge size_t.
  if (len < 0 || (!data && len > 0)) return -EINVAL;
  return atomicWriteFile(path, data, static_cast<size_t>(len), mode);
}

int saveStr(const char* path, const char* text, unsigned mode) {
  return atomicWriteFile(path, text ? text : "", text ? strlen(text) : 0, mode);
}

int copyFile(const char* from, const char* to, bool failIfExists) {
  if (!from || !to) return -EINVAL;
  if (failIfExists && (fileExists(to) || dirExists(to))) return -EEXIST;
  int64_t len = 0;
  int err = 0;
  uint8_t* b = readFileBuff(from, &len, &err);
  if (!b) return err ? err : -EIO;
  struct stat st;
  // The copy takes the source's permission bits, but an existing target keeps only those of its
  // own bits that the source also has.
  unsigned mode = stat(from, &st) == 0 ? (st.st_mode & 0777) : kFileModeShared;
  int r = atomicWriteFile(to, b, static_cast<size_t>(len), mode);
  freeFileBuff(b);
  return r;
}

int copyFileTo(const char* from, const char* folder) {
  if (!from || !folder) return -EINVAL;
  return copyFile(from, makePathName(folder, extractFileName(from).c_str()).c_str());
}

int enumFileData(const char* path, TEnumFileDataFunc func, void* context, size_t chunkSize) {
  if (!func) return -EINVAL;
  if (chunkSize == 0) chunkSize = 65536;
  int fd = openFile(path, OF_READ);
  if (fd < 0) return fd;
  std::string buf(chunkSize, '\0');
  int r = 0;
  for (;;) {
    int64_t n = readFile(fd, buf.data(), static_cast<int64_t>(chunkSize));
    if (n < 0) { r = static_cast<int>(n); break; }
    if (n == 0) break;
    if (!func(context, buf.data(), static_cast<size_t>(n))) break;
    // readFile fills the chunk unless the file ends, so a short chunk is the last: 150000 bytes
    // arrive as 65536, 65536 and 18928. A callback that returns false also ends the loop, and the
    // result is still 0.
    if (static_cast<size_t>(n) < chunkSize) break;
  }
  closeFile(fd);
  return r;
}

TCString rtlErrorText(int e) {
  char buf[256];
  // Takes an error code with either sign. The returned pointer must be used and not buf, because
  // the GNU strerror_r may return a static string and leave buf unwritten.
  return TCString(strerror_r(e < 0 ? -e : e, buf, sizeof buf));
}
