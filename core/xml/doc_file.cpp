/*
 * Thin wrappers that hand string paths to the runtime's file layer and turn its null or non-zero
 * results into nullopt or false.
 */
#include "core/xml/doc_file.h"

#include "rtl/files.h"

namespace vydoc {

std::optional<std::string> readWholeFile(const std::string& path, size_t maxSize) {
  if (!::fileExists(path.c_str())) return std::nullopt;
  int64_t len = 0;
  uint8_t* buf = readFileBuff(path.c_str(), &len, nullptr, static_cast<int64_t>(maxSize));
  if (buf == nullptr) return std::nullopt;
  // Built with the explicit length, so zero bytes inside the file are kept; the copy must come
  // before the buffer is freed.
  std::string out(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
  freeFileBuff(buf);
  return out;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes) {
  return !path.empty() && atomicWriteFile(path.c_str(), bytes.data(), bytes.size()) == 0;
}

bool fileExists(const std::string& path) { return ::fileExists(path.c_str()); }

std::string directoryOf(const std::string& path) { return extractDirectory(path.c_str()).str(); }

std::string joinPath(const std::string& dir, const std::string& name) {
  return makePathName(dir.c_str(), name.c_str()).str();
}

}  // namespace vydoc
