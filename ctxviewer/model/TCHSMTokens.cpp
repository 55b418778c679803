/*
 * Keeps a list of HSM token entries and converts it to and from INI text. load takes the text from
 * the load hook or the named file, picks the numbered sections with entrySections and fills an
 * entry from each with readEntry; toLines writes the same keys back, and save passes the lines to
 * the save hook or the file. The texts of an entry go through copyField, which keeps out
 * characters that would break a line. An entry owns its open token and points back to the list it
 * was inserted into.
 */
#include "ctxviewer/model/TCHSMTokens.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "core/common/result_codes.h"
#include "core/xml/doc_text.h"
#include "p11/admin/p11_token_admin.h"
#include "rtl/files.h"
#include "rtl/ini.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/timeutil.h"
#include "rtl/translate.h"

namespace {

constexpr int kFileNameRoom = 262;

constexpr const char* kListSection = "hsm";

// Copies the text into the field, cut to the room on a character boundary;
// a text with control characters leaves the field empty (false).
bool copyField(char* field, int room, const char* text) {
  field[0] = 0;
  const char* value = text != nullptr ? text : "";
  if (!hsmListTextAcceptable(value)) return false;
  // One byte stays for the terminator. With a room of 64 at most 63 bytes are copied, and a
  // two-byte character that would fill bytes 63 and 64 is dropped whole, leaving 62.
  const size_t n = vydoc::utf8PrefixLength(value, static_cast<size_t>(room - 1));
  memcpy(field, value, n);
  field[n] = 0;
  return true;
}


void logBadKey(const char* key) {
  VY_HLogFmtText(vyrc::kObjectNotLoaded, vlmTranslateString("Ошибка загрузки параметра '%s' списка HSM-токенов"), key);
}

// An integer text: decimal (optionally signed) or "0x" hexadecimal.
bool parseInteger(const TCString& text, long long& out) {
  TCString v(text);
  v.trim();
  if (v.isEmpty()) return false;
  // "0x1F" gives 31, a bare "0x" is refused, and so is a value above 32 bits. The decimal branch
  // has no such limit, so callers check the range themselves.
  if (v.startsWith("0x", true)) {
    uint64_t u = 0;
    if (v.length() == 2 || !v.subString(2).asUInt64(u, 16)) return false;
    if (u > 0xFFFFFFFFull) return false;
    out = static_cast<long long>(u);
    return true;
  }
  return v.asInt64(out, 10);
}

// A hexadecimal text without prefix (the form the list writes), or with "0x".
bool parseHexFlags(const TCString& text, uint32_t& out) {
  TCString v(text);
  v.trim();
  // The digits count as hexadecimal even without the prefix: "10" gives 16 here, while
  // parseInteger would give 10. toLines writes the flags with %X, so the two must stay in step.
  if (v.startsWith("0x", true)) v = v.subString(2);
  uint64_t u = 0;
  if (v.isEmpty() || !v.asUInt64(u, 16) || u > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(u);
  return true;
}

// The entry sections "token.<n>" with n below the count, in the order of n.
std::vector<std::pair<int, TCString>> entrySections(const TCMemIniFile& ini, int count) {
  std::vector<std::pair<int, TCString>> out;
  TCStringList names;
  ini.readSections(names);
  for (int i = 0; i < names.count(); ++i) {
    const TCString name(names.textAt(i));
    if (!name.startsWith("token.", true)) continue;
    const TCString digits = name.subString(6);
    // A bare "token." or a suffix such as "1a" or "-1" is no entry number.
    if (digits.isEmpty() || digits.str().find_first_not_of("0123456789") != std::string::npos) continue;
    unsigned index = 0;
    // With a count of 3, the numbers 0 to 2 pass.
    if (!digits.asUInt(index, 0, 10) || index >= static_cast<unsigned>(count)) continue;
    out.emplace_back(static_cast<int>(index), name);
  }
  // Sorting by number puts 10 after 9, where sorting by name would put it before 2.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Names such as "token.1" and "token.01" carry the same number. The sort has made them
  // neighbours, as std::unique needs, and one of them stays; std::sort does not promise which.
  out.erase(std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
            out.end());
  return out;
}

}  // namespace

bool hsmListTextAcceptable(const char* text) {
  if (text == nullptr) return true;
  // The bytes are read as unsigned because UTF-8 bytes from 0x80 up would be negative as signed
  // char, fall below 0x20 and make Cyrillic text unacceptable.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    if (*p < 0x20 || *p == 0x7F) return false;
  return true;
}

// The member initialisers run before the assignment, so the copy starts with a null token.
TCHSMTokenDescriptor::TCHSMTokenDescriptor(const TCHSMTokenDescriptor& other) { *this = other; }

// The token pointer is left out because two entries holding it would both release it. The target
// keeps its own open token, and a copy names the source's list without being inserted there.
TCHSMTokenDescriptor& TCHSMTokenDescriptor::operator=(const TCHSMTokenDescriptor& other) {
  if (this == &other) return *this;
  list = other.list;
  mediaType = other.mediaType;
  setNick(other.nick);
  setSerial(other.serial);
  setTokenName(other.tokenName);
  slotId = other.slotId;
  flags = other.flags;
  setOwner(other.owner);
  modifyDate = other.modifyDate;
  return *this;
}

TCHSMTokenDescriptor::~TCHSMTokenDescriptor() { closeToken(); }

bool TCHSMTokenDescriptor::setNick(const char* text) { return copyField(nick, kNickRoom, text); }
bool TCHSMTokenDescriptor::setSerial(const char* text) { return copyField(serial, kSerialRoom, text); }
bool TCHSMTokenDescriptor::setTokenName(const char* text) { return copyField(tokenName, kTokenNameRoom, text); }
bool TCHSMTokenDescriptor::setOwner(const char* text) { return copyField(owner, kOwnerRoom, text); }

void TCHSMTokenDescriptor::closeToken() {
  if (token == nullptr) return;
  releaseToken(token);
  // Makes a second call harmless, such as the destructor's after an explicit close.
  token = nullptr;
}

TCHSMTokens::~TCHSMTokens() { freeAll(); }

int TCHSMTokens::insert(TCHSMTokenDescriptor* item) {
  if (item != nullptr) item->list = this;
  return TCCollection<TCHSMTokenDescriptor>::insert(item);
}

void TCHSMTokens::setFileName(const char* name) {
  const char* text = name != nullptr ? name : "";
  // An overlong name is cut between UTF-8 characters. Null gives an empty name, which load and
  // save treat as having no file.
  fileName_.assign(text, static_cast<int>(vydoc::utf8PrefixLength(text, kFileNameRoom)));
}

TCHSMTokenDescriptor* TCHSMTokens::findByLabel(const char* label) const {
  if (label == nullptr) return nullptr;
  for (TCHSMTokenDescriptor* entry : *this)
    if (TCString(entry->nick).equalsIC(label)) return entry;
  return nullptr;
}

// Sets only what the slot tells; flags, owner and modifyDate keep their values and remain the
// caller's matter.
void TCHSMTokens::fromSlot(TCHSMTokenDescriptor& entry, TCP11Slot& slot) {
  entry.slotId = tokenSlotId(slot);
  entry.setNick(tokenSlotLabel(slot));
  entry.setSerial(tokenSlotSerial(slot));
  entry.setTokenName(tokenSlotTokenName(slot));
  entry.mediaType = tokenSlotMediaType(slot);
}

// Stops at the first bad required key and logs its name. The entry may then be partly filled, so
// the caller must discard it. Only owner and modifyDate may be missing.
bool TCHSMTokens::readEntry(const TCMemIniFile& ini, const char* section, TCHSMTokenDescriptor& entry) const {
  long long number = 0;
  if (!ini.valueExists(section, "media") || !parseInteger(ini.readString(section, "media"), number) ||
      number < 0 || number > 0xFFFFFFFFll) {
    logBadKey("media");
    return false;
  }
  entry.mediaType = static_cast<uint32_t>(number);
  struct Text {
    const char* key;
    int room;
    bool (TCHSMTokenDescriptor::*set)(const char*);
  };
  for (const Text& t : {Text{"nick", TCHSMTokenDescriptor::kNickRoom, &TCHSMTokenDescriptor::setNick},
                        Text{"serial", TCHSMTokenDescriptor::kSerialRoom, &TCHSMTokenDescriptor::setSerial},
                        Text{"tokenName", TCHSMTokenDescriptor::kTokenNameRoom, &TCHSMTokenDescriptor::setTokenName}}) {
    const TCString value = ini.readString(section, t.key);
    // The length is checked before the setter, which would cut the text and still succeed: a nick
    // of length 63 passes, one of 64 rejects the entry.
    if (value.isEmpty() || value.length() > t.room - 1 || !(entry.*t.set)(value.c_str())) {
      logBadKey(t.key);
      return false;
    }
  }
  // Slot identifiers are unsigned; a text written signed reads back to the same slot.
  if (!ini.valueExists(section, "slot") || !parseInteger(ini.readString(section, "slot"), number) ||
      number < -2147483648ll || number > 0xFFFFFFFFll) {
    logBadKey("slot");
    return false;
  }
  // The cast wraps modulo 2^32, so a slot written as -1 becomes 4294967295.
  entry.slotId = static_cast<uint32_t>(number);
  if (!ini.valueExists(section, "flags") || !parseHexFlags(ini.readString(section, "flags"), entry.flags)) {
    logBadKey("flags");
    return false;
  }
  const TCString owner = ini.readString(section, "owner");
  // An overlong owner does not reject the entry; the field stays empty in the new entry load
  // passes.
  if (owner.length() <= TCHSMTokenDescriptor::kOwnerRoom - 1) entry.setOwner(owner.c_str());
  // A missing or unreadable time becomes the current time.
  if (!ini.valueExists(section, "modifyDate") || !parseInteger(ini.readString(section, "modifyDate"), number))
    number = static_cast<long long>(u_time());
  entry.modifyDate = number;
  return true;
}

// The old entries are freed before the source is read, so a failed load leaves the list empty and
// earlier entry pointers are dead. Only the return for a missing hook and file name leaves the
// list alone. A bad entry is skipped and the result is still true.
bool TCHSMTokens::load(bool log) {
  TCMemIniFile ini;
  uint32_t rc = 0;
  if (loadHook_ == nullptr) {
    // Without a hook the list lives in its file, when it has one.
    if (fileName_.isEmpty()) return false;
    freeAll();
    const int err = ini.load(fileName_.c_str());
    // Turns the negative error into a result code, so that file and hook share the check below.
    if (err < 0) rc = rtlErrorCode(err);
  } else {
    freeAll();
    rc = loadHook_(&ini, user_);
  }
  if (vyIsError(rc)) {
    if (log)
      VY_HLogFmtText(rc, vlmTranslateString("Загрузка списка HSM-токенов. %s!"), vyMessageByCode(rc));
    return false;
  }
  // Tells an empty list, which still has this section, from a text that is no list.
  if (!ini.sectionExists(kListSection)) {
    if (log)
      VY_HLogFmtText(vyrc::kParseError, vlmTranslateString("Загрузка списка HSM-токенов. %s!"),
                     vyMessageByCode(vyrc::kParseError));
    return false;
  }
  int count = ini.readInt(kListSection, "count", 0);
  // entrySections compares the count as unsigned, so -1 would become the largest limit and let
  // every number through.
  if (count < 0) count = 0;
  for (const auto& [index, section] : entrySections(ini, count)) {
    (void)index;
    // insert hands the entry to the list; a rejected one still belongs to this loop and is
    // deleted.
    auto* entry = new TCHSMTokenDescriptor();
    if (readEntry(ini, section.c_str(), *entry))
      insert(entry);
    else
      delete entry;
  }
  return true;
}

// Sections are numbered afresh in list order. If token.1 of three was skipped on loading, the two
// others are written as token.0 and token.1 with count=2.
void TCHSMTokens::toLines(TCStringList& lines) const {
  lines.add("[hsm]");
  lines.addf("count=%d", getCount());
  int n = 0;
  for (const TCHSMTokenDescriptor* e : *this) {
    lines.addf("[token.%d]", n++);
    lines.addf("%s=%d", "media", static_cast<int>(e->mediaType));
    lines.addf("%s=%s", "nick", e->nick);
    lines.addf("%s=%s", "serial", e->serial);
    lines.addf("%s=%s", "tokenName", e->tokenName);
    lines.addf("%s=%u", "slot", static_cast<unsigned>(e->slotId));
    lines.addf("%s=%X", "flags", static_cast<unsigned>(e->flags));
    lines.addf("%s=%s", "owner", e->owner);
    lines.addf("%s=%lld", "modifyDate", static_cast<long long>(e->modifyDate));
  }
}

bool TCHSMTokens::save(bool log) const {
  TCStringList lines;
  toLines(lines);
  // A save hook replaces the file altogether: when it fails, the file is not tried.
  if (saveHook_ != nullptr) {
    const uint32_t rc = saveHook_(lines, user_);
    if (!vyIsError(rc)) return true;
    if (log)
      VY_HLogFmtText(rc, vlmTranslateString("Сохранение изменений списка HSM-токенов. %s!"), vyMessageByCode(rc));
    return false;
  }
  if (fileName_.isEmpty()) return false;
  // The whole list or nothing: the file is replaced atomically.
  const int written = lines.saveToFile(fileName_.c_str());
  // saveToFile answers with the number of lines written, so anything but the full count is a
  // failure.
  if (written == lines.count()) return true;
  if (log)
    VY_HLogFmtText(vyrc::kWriteError, vlmTranslateString("Ошибка сохранения списка HSM-токенов в файл '%s'"),
                   fileName_.c_str());
  return false;
}

TCHSMTokens& hsmTokenList() {
  static TCHSMTokens list;
  return list;
}
