// Whole-file reading and atomic saving for the document models, over the
// runtime's file layer (its modes: documents are shared files, by the umask).
#pragma once

#include <optional>
#include <string>

namespace vydoc {

// Files larger than this are refused: configuration documents are small and
// a runaway file must not exhaust memory.
constexpr size_t kMaxDocumentFileSize = 64u << 20;

// The whole file, or nullopt when it cannot be opened or read in full.
std::optional<std::string> readWholeFile(const std::string& path, size_t maxSize = kMaxDocumentFileSize);

// Writes a temporary file beside the target, syncs it and renames it over the
// target, so a failed save leaves the old file intact (atomicWriteFile).
bool writeFileAtomically(const std::string& path, const std::string& bytes);

bool fileExists(const std::string& path);
// The folder part of a path ("" for a bare name), without the last slash.
std::string directoryOf(const std::string& path);
// dir + '/' + name; a name that is absolute is returned as it is (a backslash in
// either becomes '/', as everywhere in the runtime's paths).
std::string joinPath(const std::string& dir, const std::string& name);

}  // namespace vydoc
