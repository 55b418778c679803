// The signed update registry of an application and the list of update files
// built from it: which files exist, where each goes, what is done with it,
// its revision and its GOST 34.311 hash; the hashing of a fetched file; the
// installed revisions in section "modules" of "<APPL>_vers.ini".
//
// The registry is an XML file signed by the XML signer. Its signer is a
// built-in update signer, or the configured registry certificate ("extCert")
// when that certificate was issued by a built-in signer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/asn1/asn1_octet_string.h"
#include "core/common/result_codes.h"
#include "core/xml/xml_node.h"
#include "ctxviewer/config/update_config.h"
#include "rtl/TCString.h"

class TCUpdateFilesList;
class TVyX509;

enum TUpdateMode : int { kUpdateModeNone = 0, kUpdateModeCopy = 1, kUpdateModeRun = 2, kUpdateModeNotify = 3 };
inline constexpr uint32_t kUpdateEntryExit = 1;
inline constexpr uint32_t kUpdateEntryExclusive = 2;
inline constexpr size_t kUpdateHashSize = 32;
// Largest files an update run takes: a registry lists files in kilobytes;
// an XML module is read whole into a tree to be hashed; a plain file (a
// program, an installer) is only hashed and copied.
inline constexpr int64_t kMaxRegistryBytes = int64_t{1} << 20;
inline constexpr int64_t kMaxXmlModuleBytes = int64_t{16} << 20;
inline constexpr int64_t kMaxPlainUpdateBytes = int64_t{512} << 20;

// One update file; the text is the file name.
class TCUPFileInfo : public TCString {
 public:
  TCUpdateFilesList* list = nullptr;
  TCString dest;
  TCString href;
  TCString description;
  int kind = 0;  // 0 plain file, 1 XML module hashed by content
  int mode = kUpdateModeRun;
  bool revisionIsVersion = false;
  uint32_t flags = 0;
  TCString version;
  uint32_t revision = 0;
  unsigned char hash[kUpdateHashSize] = {};
  uint32_t installedRevision = 0;
  TCXMLNode* element = nullptr;  // in the list's copy of "autoupdate"

  // The largest file of this entry's kind.
  int64_t maxBytes() const { return kind == 1 ? kMaxXmlModuleBytes : kMaxPlainUpdateBytes; }
  bool isExit() const { return (flags & kUpdateEntryExit) != 0; }
  bool isExclusive() const { return (flags & kUpdateEntryExclusive) != 0; }
};

class TCUpdateFilesList {
 public:
  // A given name becomes the application name ("APPL").
  explicit TCUpdateFilesList(const char* applicationName = nullptr);
  ~TCUpdateFilesList();
  TCUpdateFilesList(const TCUpdateFilesList&) = delete;
  TCUpdateFilesList& operator=(const TCUpdateFilesList&) = delete;

  int count() const { return static_cast<int>(entries_.size()); }
  TCUPFileInfo* at(int i) const { return entries_[static_cast<size_t>(i)].get(); }

  TCUpdationConfig& config() { return config_; }
  const TCString& updateFolder() const { return updateFolder_; }
  const TCString& baseAddress() const { return baseAddress_; }
  const TCString& registryPath() const { return registryPath_; }

  // The configured registry certificate; true also when none is configured.
  // A certificate that cannot be read is logged and left out (false).
  bool loadRegistryCertificate();
  bool hasRegistryCertificate() const { return registryCert_ != nullptr; }
  // Checks the registry's signature, then builds the entries: 0 or an error
  // code. A file longer than kMaxRegistryBytes is refused unread.
  unsigned loadRegistry(const char* path);
  void readInstalledRevisions();
  // Records, in one write, the revisions of the entries a run installed,
  // started or announced; false when the file could not be written.
  bool writeInstalledRevisions(const std::vector<const TCUPFileInfo*>& entries);

  static bool isUpToDate(const TCUPFileInfo& entry) { return entry.installedRevision >= entry.revision; }
  // The file is in the folder and its hash is the expected one (no log line).
  bool isFilePresentAndValid(const TCUPFileInfo& entry, const char* folder) const;
  // 0, or 0xC080000E when the hash differs, or the read or parse error.
  unsigned checkFileHash(const TCUPFileInfo& entry, const char* folder) const;
  TCString describeEntry(const TCUPFileInfo& entry) const;
  void buildUpdateInfoPage(TCString& out) const;

  // The signer look-up of the registry check.
  unsigned findSigner(TVyX509& out, const TCASN1OctetString& keyId) const;

 private:
  // The hash of the file as the entry's kind takes it, into hash.
  unsigned hashFile(const TCUPFileInfo& entry, const char* path, unsigned char* hash, bool logErrors) const;
  unsigned addEntries(TCXMLNode* files, const char* path);
  bool registryCertChains() const;

  std::vector<std::unique_ptr<TCUPFileInfo>> entries_;
  TCString registryPath_;
  TCString applicationName_;
  TCString updateFolder_;
  TCString versionsFile_;
  TCString baseAddress_;
  TCUpdationConfig config_;
  std::unique_ptr<TCXMLNode> autoupdate_;
  std::unique_ptr<TVyX509> registryCert_;
};

// The four parts of a 32-bit module version, highest byte first.
TCString updateVersionText(uint32_t value);
