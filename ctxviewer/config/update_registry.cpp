/*
 * Loads a signed XML registry of program files, picks the entries meant for one application and
 * compares them with files and recorded revisions. loadRegistry has the signature verified, with
 * the signer calling back into findSigner, then copies the "autoupdate" element and lets
 * addEntries build the entries from it. The registry certificate takes part only if
 * loadRegistryCertificate ran before. Entries point into the copied element and back to the list,
 * so they are valid only until the next loadRegistry or the end of the list.
 */
#include "ctxviewer/config/update_registry.h"

#include <openssl/x509.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/cfg/xml_node_parser.h"
#include "core/common/cfg_macros.h"
#include "core/common/result_codes.h"
#include "core/velmar_engine/digest.h"
#include "core/x509/x509_cert.h"
#include "core/xmlsign/xml_signer.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/update_log.h"
#include "ctxviewer/config/update_signers.h"
#include "rtl/files.h"
#include "rtl/ini.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "core/xml/doc_text.h"
#include "rtl/textutil.h"
#include "rtl/timeutil.h"
#include "rtl/translate.h"

namespace {

constexpr size_t kMaxSignerDer = 16384;

RTL_FORMAT_ARG(1) const char* registryTr(const char* text) { return vlmTranslateString(text); }

// Compared without regard to case; missing or unknown text gives kUpdateModeNone.
int updateModeOf(const std::string& text) {
  if (strcasecmp(text.c_str(), "copy") == 0) return kUpdateModeCopy;
  if (strcasecmp(text.c_str(), "run") == 0) return kUpdateModeRun;
  if (strcasecmp(text.c_str(), "notify") == 0) return kUpdateModeNotify;
  return kUpdateModeNone;
}

// A direct child by name; null when none.
TCXMLNode* registryChild(TCXMLNode* node, const char* name) {
  TCXMLNode* found = node == nullptr ? nullptr : node->_findNode(name);
  // A search result that is the node itself does not count as a child.
  return found == node ? nullptr : found;
}

// The expected hash: hexadecimal text, missing bytes zero.
void readExpectedHash(const std::string& text, unsigned char* hash) {
  std::memset(hash, 0, kUpdateHashSize);
  std::string digits = vydoc::trim(text).substr(0, 2 * kUpdateHashSize);
  // An odd digit count is padded on the right: "ABC" becomes "ABC0", giving bytes AB and C0 with
  // the rest zero.
  if (digits.size() % 2 != 0) digits += '0';
  // Clears the buffer again, since a conversion that fails midway may have written some bytes.
  if (hex2bin(digits.c_str(), hash, static_cast<int>(kUpdateHashSize)) < 0) std::memset(hash, 0, kUpdateHashSize);
}

// Accepts one to eight hexadecimal digits with blanks around them; "1F" gives 31. Eight digits fit
// 32 bits, so stoul has nothing to throw on. On failure out keeps its value, and callers rely on
// having set it beforehand or set it themselves afterwards.
bool parseHexRevision(const char* text, uint32_t& out) {
  const std::string value = vydoc::trim(text == nullptr ? "" : text);
  if (value.empty() || value.size() > 8 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  out = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
  return true;
}

int lookupUpdateSigner(TVyX509* out, void* user, const TCASN1OctetString& keyId) {
  // The user pointer is the list that loadRegistry passes to the signer's constructor.
  return static_cast<int>(static_cast<const TCUpdateFilesList*>(user)->findSigner(*out, keyId));
}

bool feedUpdateDigest(void* ctx, const void* data, int len) {
  // The digest reports success as 0, the callback as true, hence the comparison.
  return static_cast<TCG3411Hash*>(ctx)->update(data, static_cast<unsigned>(len)) == 0;
}

bool feedUpdateDigestChunk(void* ctx, const void* data, size_t len) {
  // The same feed with the size_t length that enumFileData passes; calcHesh uses the int form.
  return feedUpdateDigest(ctx, data, static_cast<int>(len));
}

// The built-in signer certificate i; false when its DER does not decode.
bool builtInSigner(size_t i, TVyX509& out) {
  size_t count = 0;
  const TUpdateSignerDer* signers = builtInUpdateSigners(&count);
  // The size limit also keeps the cast of the length to int in range.
  if (i >= count || signers[i].length > kMaxSignerDer) return false;
  TVyX509 cert(signers[i].der, static_cast<int>(signers[i].length));
  if (cert.getCert() == nullptr) return false;
  // Assigned only after the certificate decoded, so a false result leaves out untouched.
  out = cert;
  return true;
}

size_t builtInSignerCount() {
  size_t count = 0;
  builtInUpdateSigners(&count);
  return count;
}

// A revision below 2^24 (before mid-July 1970) is a plain number, not a date:
// it is shown as the registry writes it.
bool isRevisionDate(uint32_t revision) { return (revision >> 24) != 0; }

// Why a registry was refused: an unsigned file and a program that trusts no
// signer are told as such, other failures with the signer's code.
void logRefusedRegistry(unsigned code, const char* path) {
  // The unsigned case is told only for a parse error. With no built-in signer loadRegistry passes
  // kCertificateNotFound, so the second message is chosen even for an unsigned file.
  if (code == vyrc::kParseError && TVyXMLSigner::isUnsignedFile(path))
    VY_HLogFmtText(code, registryTr("Реестр обновлений \"%s\" не подписан!"), path);
  else if (builtInSignerCount() == 0)
    VY_HLogFmtText(code, registryTr("Реестр обновлений \"%s\" не проверен: в программе не задан ни один доверенный подписчик обновлений!"),
                   path);
  else
    VY_HLogLibFmtText(code, registryTr("Загрузка и проверка реестра обновлений \"%s\""), path);
}

}  // namespace

TCString updateVersionText(uint32_t value) {
  return TCString::format("%u.%u.%u.%u", value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

TCUpdateFilesList::TCUpdateFilesList(const char* applicationName) {
  if (applicationName != nullptr && *applicationName) {
    applicationName_ = applicationName;
    // Must come before applicationVersionsFile() below, which builds its file name from the
    // current application name.
    setApplicationName(applicationName);
  } else {
    // The "::" is needed because the parameter hides the function of the same name.
    applicationName_ = ::applicationName();
  }
  updateFolder_ = getCFGMacroValue("UPDATES");
  versionsFile_ = applicationVersionsFile();
}

TCUpdateFilesList::~TCUpdateFilesList() {
  // Resetting also wipes the proxy password held in the settings.
  config_.reset();
  closeUpdateLog();
}

bool TCUpdateFilesList::loadRegistryCertificate() {
  registryCert_.reset();
  const TCString path = getRegistryCertificatePath(config_);
  // No configured certificate is a success: findSigner then knows only the built-in signers.
  if (path.isEmpty()) return true;
  auto cert = std::make_unique<TVyX509>(path);
  if (cert->getCert() == nullptr) {
    VY_HLogFmtText(vyrc::kReadError, registryTr("Ошибка чтения сертификата для проверки обновлений из файла '%s'!"),
                   path.c_str());
    return false;
  }
  // Stored only once it has been decoded, so after a read error the list holds no registry
  // certificate.
  registryCert_ = std::move(cert);
  return true;
}

// The registry certificate counts only when a built-in signer issued it and
// it is within its validity period: a certificate file alone grants nothing.
bool TCUpdateFilesList::registryCertChains() const {
  if (registryCert_ == nullptr || registryCert_->checkDate() != 0) return false;
  for (size_t i = 0; i < builtInSignerCount(); ++i) {
    TVyX509 signer;
    if (!builtInSigner(i, signer)) continue;
    // X509_check_issued compares names and key identifiers but does not verify the signature, so
    // the check with the signer's public key has to follow.
    if (X509_check_issued(signer.getCert(), registryCert_->getCert()) == X509_V_OK &&
        registryCert_->verify(signer.getPubKey()) == 0)
      return true;
  }
  return false;
}

// Answers the signer's question which certificate has this key identifier; 0 means out is filled.
// The registry certificate is tried first. If its identifier matches but no built-in signer issued
// it, that is logged and the built-in signers are still searched.
unsigned TCUpdateFilesList::findSigner(TVyX509& out, const TCASN1OctetString& keyId) const {
  if (registryCert_ != nullptr && registryCert_->getKeyID().compare(keyId) == 0) {
    if (registryCertChains()) {
      out = *registryCert_;
      return 0;
    }
    VY_HLogFmtText(vyrc::kChainBroken, "%s",
                   registryTr("Сертификат реестра обновлений не издан встроенным подписчиком обновлений."));
  }
  // The code reflects the last built-in signer examined: kParseError when that one did not decode,
  // otherwise kCertificateNotFound, which is also the answer when there are none.
  unsigned rc = vyrc::kCertificateNotFound;
  for (size_t i = 0; i < builtInSignerCount(); ++i) {
    TVyX509 signer;
    if (!builtInSigner(i, signer)) {
      rc = vyrc::kParseError;
      continue;
    }
    if (signer.getKeyID().compare(keyId) == 0) {
      out = signer;
      return 0;
    }
    rc = vyrc::kCertificateNotFound;
  }
  return rc;
}

unsigned TCUpdateFilesList::loadRegistry(const char* path) {
  // Entries hold pointers into the autoupdate_ tree, so they are dropped before it. From here on a
  // failed load leaves the list without entries.
  entries_.clear();
  autoupdate_.reset();
  const int64_t size = getFileSize(path);
  // Tested before the file is parsed, so an oversized registry is refused unread; one of exactly
  // the limit still passes.
  if (size > kMaxRegistryBytes) {
    VY_HLogFmtText(vyrc::kParseError, registryTr("Реестр обновлений \"%s\" длиннее %lld байт!"), path,
                   static_cast<long long>(kMaxRegistryBytes));
    return vyrc::kParseError;
  }
  // The signer reads the file with includes off: a registry names no other file.
  TVyXMLSigner signer(lookupUpdateSigner, this);
  // Without a built-in signer the file is not even verified but refused at once.
  const unsigned verified = builtInSignerCount() == 0 ? vyrc::kCertificateNotFound : signer.verifyXMLFile(path);
  if (verified != 0) {
    logRefusedRegistry(verified, path);
    return verified;
  }
  // The content is taken from the signer that verified it and not by reading the path again, so a
  // file replaced meanwhile has no effect.
  TCXMLNode* object = signer.getObject(false);
  TCXMLNode* autoupdate = registryChild(object, "autoupdate");
  if (autoupdate == nullptr) {
    VY_HLogFmtText(vyrc::kParameterMissing, registryTr("В реестре обновлений \"%s\" отсутствует требуемый объект 'autoupdate'!"),
                   path);
    return vyrc::kParameterMissing;
  }
  // A copy of its own, because the signer and its tree end with this method while the entries keep
  // pointing at their elements.
  autoupdate_.reset(autoupdate->duplicate());
  registryPath_ = path;
  baseAddress_ = autoupdate_->getStringAttrNC("href", "").c_str();
  // An unresolved macro in the base address stops the load; for a group's own "dest" and "href"
  // the result of the substitution is not looked at.
  if (!substCFGMacroValues(baseAddress_, true)) {
    VY_HLogFmtText(vyrc::kParseError, registryTr("Ошибка замены макроподстановок в строке '%s'!"), baseAddress_.c_str());
    return vyrc::kParseError;
  }
  TCXMLNode* files = registryChild(autoupdate_.get(), "files");
  if (files == nullptr) {
    VY_HLogFmtText(vyrc::kParseError, registryTr("Отсутствует секция '%s' в файле '%s'!"), "files", path);
    return vyrc::kParseError;
  }
  return addEntries(files, path);
}

unsigned TCUpdateFilesList::addEntries(TCXMLNode* files, const char* path) {
  // Only the files the application's element names are taken.
  TCStringList filter;
  TCXMLNode* applications = registryChild(autoupdate_.get(), "applications");
  TCXMLNode* application = registryChild(applications, applicationName_.c_str());
  // A missing application element is logged but is no error to the caller: the filter stays empty,
  // no entry is taken and the method still returns 0.
  if (applications == nullptr || application == nullptr) {
    VY_HLogFmtText(vyrc::kParseError, registryTr("Отсутствует секция '%s' в файле '%s'!"),
                   applications == nullptr ? "applications" : applicationName_.c_str(), path);
  } else {
    const std::string names = application->getStringAttrNC("files", "");
    if (vydoc::trim(names).empty())
      VY_HLogFmtText(vyrc::kParseError, registryTr("Отсутствует атрибут '%s' в секции '%s' файла '%s'!"), "files",
                     applicationName_.c_str(), path);
    TCStringList parts;
    parts.assignText(names.c_str(), ',', true);
    for (int i = 0; i < parts.count(); ++i) {
      TCString name(parts.textAt(i));
      if (!name.trim().isEmpty()) filter.add(name);
    }
  }
  for (int g = 0; g < files->nodesCount(); ++g) {
    const TCXMLNode* group = files->at(g);
    // Holds the attributes of the group, read once and copied into each of its files that is
    // taken.
    TCUPFileInfo model;
    model.dest = group->getStringAttrNC("dest", "").c_str();
    substCFGMacroValues(model.dest, true);
    // A group without "href" inherits the base address of the registry, whose macros are already
    // expanded.
    model.href = group->getStringAttrNC("href", baseAddress_.c_str()).c_str();
    substCFGMacroValues(model.href, true);
    // Kind 1 makes hashFile hash the parsed XML tree; kind 0 hashes the bytes of the file.
    model.kind = strcasecmp(group->getStringAttrNC("type", "").c_str(), "xml") == 0 ? 1 : 0;
    model.mode = updateModeOf(group->getStringAttrNC("mode", ""));
    model.revisionIsVersion = strcasecmp(group->getStringAttrNC("revision", "").c_str(), "version") == 0;
    if (group->getBoolAttr("exit", false)) model.flags |= kUpdateEntryExit;
    if (group->getBoolAttr("exclusive", false)) model.flags |= kUpdateEntryExclusive;
    const std::string groupDescription = group->getStringAttr("description", "");
    for (int f = 0; f < group->nodesCount(); ++f) {
      TCXMLNode* file = group->at(f);
      // Files the application does not list are passed over without a message.
      if (filter.find(file->name().c_str(), true) < 0) continue;
      auto entry = std::make_unique<TCUPFileInfo>();
      entry->assign(file->name().c_str());
      entry->list = this;
      entry->dest = model.dest;
      entry->href = model.href;
      entry->kind = model.kind;
      entry->mode = model.mode;
      entry->revisionIsVersion = model.revisionIsVersion;
      entry->flags = model.flags;
      // Group text "Module" and file "a.dll" give the default "Module a.dll". Without a group text
      // it stays empty, and describeEntry falls back to the file name.
      const std::string defaultDescription = groupDescription.empty() ? "" : groupDescription + " " + file->name();
      entry->description = file->getStringAttr("description", defaultDescription.c_str()).c_str();
      readExpectedHash(file->getStringAttrNC("hesh", ""), entry->hash);
      if (!parseHexRevision(file->getStringAttrNC("revision", "0").c_str(), entry->revision)) entry->revision = 0;
      entry->version = file->getStringAttrNC("version", "").c_str();
      // Borrowed from autoupdate_, not owned by the entry.
      entry->element = file;
      // Exclusive entries go to the front, so of two, A then B in the registry, B comes first. The
      // others keep the registry's order.
      if (entry->isExclusive())
        entries_.insert(entries_.begin(), std::move(entry));
      else
        entries_.push_back(std::move(entry));
    }
  }
  return 0;
}

void TCUpdateFilesList::readInstalledRevisions() {
  const TCMemIniFile ini(versionsFile_.c_str());
  for (const auto& entry : entries_) {
    // Starts at 0 for each entry, so a file with no record, or an unreadable one, counts as
    // revision 0.
    uint32_t revision = 0;
    parseHexRevision(ini.readString("modules", entry->c_str(), "").c_str(), revision);
    entry->installedRevision = revision;
  }
}

bool TCUpdateFilesList::writeInstalledRevisions(const std::vector<const TCUPFileInfo*>& entries) {
  if (entries.empty()) return true;
  TCMemIniFile ini;
  // Other modules' records must survive, so the present file is loaded first; if it exists but
  // cannot be read, nothing is written.
  if (ini.load(versionsFile_.c_str()) < 0 && fileExists(versionsFile_.c_str())) return false;
  for (const TCUPFileInfo* entry : entries)
    ini.writeString("modules", entry->c_str(), TCString::format("%X", entry->revision).c_str());
  return ini.save(versionsFile_.c_str()) == 0;
}

// Fills hash only when it returns 0. The XML and plain branches feed the same digest, and
// logErrors lets a mere probe for a file stay quiet.
unsigned TCUpdateFilesList::hashFile(const TCUPFileInfo& entry, const char* path, unsigned char* hash,
                                     bool logErrors) const {
  TCG3411Hash digest;
  if (digest.begin() != 0) return vyrc::kCryptoInitFailed;
  if (entry.kind == 1) {
    TCXMLNodeParser parser;
    // Set before the load, as the mode governs how the parser reads the file.
    parser.setMacroMode(0);
    const int parsed = parser.load(path);
    if (parsed != 0) return static_cast<unsigned>(parsed);
    const TCXMLNode* root = parser.rootPtr();
    if (root == nullptr || !root->calcHesh(feedUpdateDigest, &digest, nullptr)) {
      if (logErrors) VY_HLogFmtText(vyrc::kOperationFailed, registryTr("Ошибка вычисления хеш-функции xml-модуля '%s'!"), path);
      return vyrc::kOperationFailed;
    }
  } else {
    const int read = enumFileData(path, feedUpdateDigestChunk, &digest);
    if (read < 0) {
      const uint32_t code = rtlErrorCode(read);
      if (logErrors)
        VY_HLogFmtText(code, registryTr("Вычисление хеш-функции файла '%s'.%s!"), path, rtlErrorText(read).c_str());
      return code;
    }
  }
  // Passed in as the room in the buffer and returned as the length produced; a digest of another
  // size is an error, because callers compare exactly kUpdateHashSize bytes.
  unsigned length = kUpdateHashSize;
  if (digest.end() != 0 || digest.getHash(hash, &length) != 0 || length != kUpdateHashSize)
    return vyrc::kCryptoOpFailed;
  return 0;
}

bool TCUpdateFilesList::isFilePresentAndValid(const TCUPFileInfo& entry, const char* folder) const {
  const TCString path = makePathName(folder, entry.c_str());
  unsigned char hash[kUpdateHashSize];
  // The order of the tests matters: the buffer is uninitialised until hashFile returns 0, and only
  // then is it compared. A missing or unreadable file simply gives false.
  return fileExists(path.c_str()) && hashFile(entry, path.c_str(), hash, false) == 0 &&
         std::memcmp(hash, entry.hash, kUpdateHashSize) == 0;
}

unsigned TCUpdateFilesList::checkFileHash(const TCUPFileInfo& entry, const char* folder) const {
  const TCString path = makePathName(folder, entry.c_str());
  unsigned char hash[kUpdateHashSize];
  // Makes the same comparison as isFilePresentAndValid, but with logging on and the reason
  // returned as a code.
  const unsigned rc = hashFile(entry, path.c_str(), hash, true);
  if (rc != 0) return rc;
  if (std::memcmp(hash, entry.hash, kUpdateHashSize) == 0) return 0;
  VY_HLogFmtText(vyrc::kIntegrityError, registryTr("Контроль хеш-функции модуля '%s'.%s!"), entry.c_str(),
                 vyMessageByCode(vyrc::kIntegrityError));
  return vyrc::kIntegrityError;
}

TCString TCUpdateFilesList::describeEntry(const TCUPFileInfo& entry) const {
  TCString text = entry.description.isEmpty() ? TCString(entry.c_str()) : entry.description;
  if (entry.revisionIsVersion)
    text += TCString::format(registryTr(" версии %s"), updateVersionText(entry.revision).c_str());
  else if (isRevisionDate(entry.revision))
    text += TCString::format(registryTr(" редакции от %s"), dateTimeStr(static_cast<time_t>(entry.revision)).c_str());
  else
    text += TCString::format(registryTr(" редакции %s"), TCString::format("%X", entry.revision).c_str());
  return text;
}

void TCUpdateFilesList::buildUpdateInfoPage(TCString& out) const {
  out = "";
  const TCMemIniFile ini(versionsFile_.c_str());
  const long long lastUpdated = ini.readInt64("", "lastUpdated", 0);
  // No recorded update time gives a page with just a notice; a time without any module lines
  // leaves out empty.
  if (lastUpdated == 0) {
    out = registryTr("<blockquote><font size=5 color=red><b>Информация о обновлениях отсутсвует!</b></font></blockquote>");
    return;
  }
  TCStringList lines;
  if (ini.readSectionValues("modules", lines) == 0) return;
  // The header holds '%' of its own: only its "%s" is filled.
  out = registryTr("<blockquote><font size=5 color=navy><b>Информация о обновлениях программы</b></font></blockquote><br><b>"
           "Дата последнего обновления</b>:<font color=navy> %s</font><p><table width = 80%><tr><td width=60% ><b>"
           "Имя файла</td><td width=40%><b>Редакция</b></td></tr>");
  const int slot = out.pos("%s");
  // A translated header that lacks the "%s" is used as it is, without a date.
  if (slot >= 0) out.remove(slot, 2).insert(slot, dateTimeStr(static_cast<time_t>(lastUpdated)).c_str());
  for (int i = 0; i < lines.count(); ++i) {
    const TCString line = lines.textAt(i);
    const TCString name = line.name();
    TCString value = line.value();
    if (!name.isEmpty() && !value.isEmpty()) {
      uint32_t revision = 0;
      // Lines whose value is not a hexadecimal revision are left out of the table.
      if (!parseHexRevision(value.c_str(), revision)) continue;
      // The versions file records only the number, so here the extension decides: .exe and .dll
      // show a version, other files a date. A number below 2^24 keeps the text as stored.
      if ((revision >> 24) != 0) {
        const TCString ext = extractFileExt(name.c_str()).lower();
        value = ext == ".exe" || ext == ".dll" ? updateVersionText(revision) : dateStr(static_cast<time_t>(revision));
      }
    }
    out += TCString::format("<tr><td>%s</td><td>%s</td></tr>", name.c_str(), value.c_str());
  }
  out += "</table></p>";
}
