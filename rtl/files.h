// Files and paths. Paths use '/'; a '\' in a name given to makePathName or
// normalisePath becomes '/' (callers write relative names like "nctx\x.pft").
// Errors are negative numbers (-errno); as a result code:
// rtlErrorCode(e) = 0xC0400000 | (-e & 0xFFFFF).
// Every whole-file write (writeBuff, saveStr, copyFile, copyFileTo) is atomic:
// a temporary file in the same folder, fsync, rename; a failure leaves the old
// file intact.
// Modes of whole-file writes: a new file gets the given mode less the process
// umask; a replaced file keeps its own mode less the bits the given mode does
// not grant (kFileModePrivate therefore also closes an old file to others).
// A file without any write bit is read-only: a whole-file write refuses to
// replace it (-EACCES) and leaves it as it is, for root too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtl/TCString.h"

// --- paths
// folder + '/' + name (one '/' between; an empty folder gives the name; an
// absolute name is returned as it is).
RTL_API TCString makePathName(const char* folder, const char* name);
RTL_API TCString& makePathName(const char* folder, const char* name, TCString& out);
RTL_API TCString normalisePath(const char* path);           // '\' -> '/'
// Folder of a file path ("" when none); withoutSeparator false keeps the trailing '/'.
RTL_API TCString extractDirectory(const char* path, bool withoutSeparator = true);
RTL_API TCString extractFileName(const char* path);         // the part after the last '/'
RTL_API TCString extractFileExt(const char* path);          // ".ext" or ""
RTL_API TCString changeFileExt(const char* path, const char* ext);   // ext with or without '.'
RTL_API bool isAbsolutePath(const char* path);

// --- the running program and modules (dladdr)
RTL_API TCString getModuleFileName(const void* addressInModule = nullptr);  // null: the program
// Folder of the module that holds the address (null: the folder of libvyx509rtl.so,
// which is the folder of the system's libraries).
RTL_API TCString getModulePath(const void* addressInModule = nullptr);
// A file in the running program's folder ("" gives the folder itself).
RTL_API TCString getMainPathName(const char* fileName = "");
RTL_API TCString getMainPath();
// The folder of the data files shipped with the system (descriptors,
// templates, translations): the data folder of an installed tree or of the
// build tree, found relative to the libraries' folder, else the libraries'
// own folder.
RTL_API TCString getShippedDataPath();
RTL_API TCString getShippedDataPathName(const char* fileName);

// --- existence and folders
RTL_API bool fileExists(const char* path);                  // a regular file
RTL_API bool dirExists(const char* path);
// Makes the folder and its parents (mode for new folders); 0 or a negative error.
RTL_API int makeDirectory(const char* path, unsigned mode = 0755);
// true when the folder exists or (create) could be made.
RTL_API bool checkDir(const char* path, bool create = true);
RTL_API int deleteFile(const char* path);                   // 0 or negative
RTL_API int renameFile(const char* from, const char* to);   // 0 or negative
RTL_API int64_t getFileSize(const char* path);              // negative error

// --- file modes of new files
constexpr unsigned kFileModeShared = 0666;   // ordinary files: as the umask allows
constexpr unsigned kFileModePrivate = 0600;  // keys, containers, passwords, settings

// --- test hook: failures on request (tests run as root, so file modes cannot
// make a write fail). The next write (writeFile and every whole-file write),
// fsync or rename of this layer fails with EIO; the request is used once.
enum class TFileFault { None, Write, Fsync, Rename };
RTL_API void rtlFailNextFileOp(TFileFault fault);
// --- test hook: a pause inside every atomic write (null: none), called with
// the temporary file's path once it is written and synced, before it takes
// the target's place. Tests stop a writer there to kill it mid-way.
using TAtomicWritePause = void (*)(const char* tempPath);
RTL_API void rtlSetAtomicWritePause(TAtomicWritePause hook);

// --- handle-based access (file descriptors)
enum : int {
  OF_READ = 1,          // read
  OF_WRITE = 2,         // write an existing file
  OF_READWRITE = 3,
  OF_APPEND = 4,        // write at the end, create when missing
  OF_CREATE = 251,      // create or truncate, write
};
// New files are made kFileModeShared less the umask.
RTL_API int openFile(const char* path, int mode);           // handle >= 0 or negative error
RTL_API int64_t readFile(int h, void* buf, int64_t len);    // bytes read or negative
RTL_API int64_t writeFile(int h, const void* buf, int64_t len);  // bytes written or negative
RTL_API int64_t getFileLength(int h);
RTL_API int64_t seekFile(int h, int64_t pos);
RTL_API int closeFile(int h);

// --- whole files
// The whole file in a new buffer (one extra zero byte after the data), its
// length in *len; null on failure (*err, when given, gets the negative error).
// A file longer than maxLen (when not negative) is refused with -EFBIG.
RTL_API uint8_t* readFileBuff(const char* path, int64_t* len, int* err = nullptr, int64_t maxLen = -1);
RTL_API void freeFileBuff(void* buf);
// 0 or negative; mode as described at the top. Atomic writes go through a
// temporary file beside the target, which then replaces it; a write first
// removes the temporaries of earlier writes of the same file whose
// processes died mid-way.
RTL_API int writeBuff(const char* path, const void* data, int64_t len, unsigned mode = kFileModeShared);
RTL_API int atomicWriteFile(const char* path, const void* data, size_t len, unsigned mode = kFileModeShared);
RTL_API int saveStr(const char* path, const char* text, unsigned mode = kFileModeShared);
// The copy is made with the source's mode (less the umask).
RTL_API int copyFile(const char* from, const char* to, bool failIfExists = false);
RTL_API int copyFileTo(const char* from, const char* folder);             // same file name
// Reads the file in chunks of chunkSize bytes and gives each to the callback
// (false from it stops with 0). 0 or a negative error.
using TEnumFileDataFunc = bool (*)(void* context, const void* data, size_t len);
RTL_API int enumFileData(const char* path, TEnumFileDataFunc func, void* context,
                         size_t chunkSize = 65536);
// Text of a negative runtime error.
RTL_API TCString rtlErrorText(int e);
