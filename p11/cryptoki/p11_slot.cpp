/*
 * Binds a slot id to the PKCS#11 module that serves it, calls that module's slot functions and
 * caches what they tell about the token. Label and serial are read through getTokenInfo on first
 * use; the token name is built from the serial or, for HSM media, from the slot id. Rebinding or
 * initializing a slot drops the cached token information, so the next getter asks the module
 * again. The collection's lookups use the same getters, so a search by serial, label or name can
 * itself call modules.
 */
#include "p11/cryptoki/p11_slot.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "p11/cryptoki/p11_error_report.h"
#include "p11/cryptoki/p11_lib.h"

namespace {

constexpr int kLabelBytes = 32;

// Parses the whole text as a hexadecimal number.
bool parseHex(const char* text, CK_SLOT_ID& out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  // strtoull reports overflow through errno and does not clear it on success, so a value left by
  // an earlier call would make a good number fail.
  errno = 0;
  const unsigned long long v = strtoull(text, &end, 16);
  // The number must reach the end of the text and fit in 32 bits: "1F" gives 31, while "1F:x" and
  // "1G" are refused.
  if (errno != 0 || end == text || *end != '\0' || v > 0xFFFFFFFFull) return false;
  out = v;
  return true;
}

// The fixed-width field without trailing blanks and zeros; leading blanks dropped too.
TCString trimmedField(const CK_UTF8CHAR* field, int size) {
  // Cryptoki pads these fields and does not terminate them, so size alone bounds the scan. A field
  // of blanks gives an empty string.
  int end = size;
  while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == 0)) --end;
  int start = 0;
  while (start < end && field[start] == ' ') ++start;
  return TCString(reinterpret_cast<const char*>(field) + start, end - start);
}

}  // namespace

int utf8PrefixLength(const char* text, int maxBytes) {
  const int len = static_cast<int>(strlen(text));
  if (len <= maxBytes) return len;
  // Example with maxBytes 32: one ASCII letter and 16 two-byte letters take 33 bytes. text[32] is
  // the second byte of the last letter, so n steps back to 31 and that letter is dropped.
  int n = maxBytes;
  // Step back over continuation bytes so that the character they belong to is left out whole.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

TCP11Slot::TCP11Slot() = default;

TCP11Slot::TCP11Slot(TCP11Lib* module, CK_SLOT_ID id) : id_(id), module_(module) {}

TCP11Slot::TCP11Slot(uint32_t mediaType, CK_SLOT_ID id) { initSlot(mediaType, id); }

TCP11Slot::TCP11Slot(const TCP11Slot& other) { *this = other; }

TCP11Slot::~TCP11Slot() = default;

// The cached token data is copied only when it is valid; otherwise the cleared flag makes the
// target read it again. lastError_ is not copied and stays the target's own.
TCP11Slot& TCP11Slot::operator=(const TCP11Slot& other) {
  if (this == &other) return *this;
  module_ = other.module_;
  id_ = other.id_;
  memcpy(tokenName_, other.tokenName_, sizeof tokenName_);
  infoValid_ = other.infoValid_;
  if (infoValid_) {
    info_ = other.info_;
    memcpy(label_, other.label_, sizeof label_);
    memcpy(serial_, other.serial_, sizeof serial_);
  }
  return *this;
}

// Clears what was read from the token. The token name is kept here; initialize clears it
// separately.
void TCP11Slot::dropTokenInfo() {
  infoValid_ = false;
  memset(&info_, 0, sizeof info_);
  label_[0] = 0;
  serial_[0] = 0;
}

uint32_t TCP11Slot::initSlot(uint32_t mediaType, CK_SLOT_ID id) {
  id_ = id;
  dropTokenInfo();
  module_ = P11GetLibs().byMediaType(mediaType);
  return module_ == nullptr ? p11rc::kUnsupportedMedia : 0;
}

bool TCP11Slot::fromTokenName(const char* deviceName) {
  if (deviceName == nullptr) return false;
  const char* sl = strstr(deviceName, "_SL");
  if (sl == nullptr) return false;
  const char* colon = strchr(deviceName, ':');
  // The module is looked up by the part after the first colon, or by the whole name when there is
  // no colon.
  TCP11Lib* module = P11GetLibs().byDeviceName(colon != nullptr ? colon + 1 : deviceName);
  CK_SLOT_ID id = 0;
  if (module == nullptr || !parseHex(sl + 3, id)) return false;
  // Members change only after both the module lookup and the number have succeeded, so a false
  // result leaves the slot as it was.
  module_ = module;
  id_ = id;
  dropTokenInfo();
  return true;
}

bool TCP11Slot::isValid() const { return module_ != nullptr && module_->isValid(); }

CK_FUNCTION_LIST* TCP11Slot::API() const { return module_ != nullptr ? module_->API() : nullptr; }

// Precondition: the slot is bound to a module. mkTokenName tests module_ before it calls this.
uint32_t TCP11Slot::mediaType() const { return module_->mediaType(); }

const CK_TOKEN_INFO* TCP11Slot::getTokenInfo() {
  if (infoValid_) return &info_;
  // Emptied before anything can fail, so getLabel and getSerial return "" after a failed read.
  // infoValid_ stays false then, and the next getter tries again.
  label_[0] = 0;
  serial_[0] = 0;
  if (!isValid()) return nullptr;
  memset(&info_, 0, sizeof info_);
  pkcs11debug("C_GetTokenInfo", "TCP11Slot::getTokenInfo", this, -1);
  const CK_RV rv = API()->C_GetTokenInfo(id_, &info_);
  if (rv != CKR_OK) {
    pkcs11Error("C_GetTokenInfo", rv, this, 0);
    return nullptr;
  }
  infoValid_ = true;
  const TCString label = trimmedField(info_.label, sizeof info_.label);
  p11CopyField(label_, sizeof label_, label.c_str());
  // Blanks and zeros are dropped anywhere in the serial, not just at its end: "12 34" becomes
  // "1234". At most 16 characters are kept, which leaves room for the terminator in serial_.
  int n = 0;
  for (unsigned char c : info_.serialNumber)
    if (c != 0 && !isspace(c) && n < 16) serial_[n++] = static_cast<char>(c);
  serial_[n] = 0;
  return &info_;
}

const char* TCP11Slot::getSerial() {
  if (!infoValid_) getTokenInfo();
  return serial_;
}

const char* TCP11Slot::getLabel() {
  if (!infoValid_) getTokenInfo();
  return label_;
}

const char* TCP11Slot::getTokenName() {
  if (tokenName_[0] == 0) mkTokenName();
  return tokenName_;
}

// An HSM name needs no token read: slot id 31 gives the prefix followed by "_SL1F", the form whose
// "_SL" part fromTokenName and byFileName parse. Other media need a serial, and without one no
// name is stored, so getTokenName returns "" and tries again next time.
bool TCP11Slot::mkTokenName() {
  if (module_ == nullptr || module_->getDescriptor() == nullptr) return false;
  TCString idText;
  if (module_->mediaType() == kHsmMediaType)
    idText.printf("SL%X", static_cast<unsigned>(id_));
  else
    idText = getSerial();
  if (idText.isEmpty()) return false;
  TCString name;
  name.printf("%s_%s", module_->getTokenPfx(), idText.c_str());
  name.upper();
  p11CopyField(tokenName_, sizeof tokenName_, name.c_str());
  return true;
}

bool TCP11Slot::closeAllSession() {
  if (!isValid()) return false;
  pkcs11debug("C_CloseAllSessions", "TCP11Slot::closeAllSession", this, -1);
  const CK_RV rv = API()->C_CloseAllSessions(id_);
  if (rv == CKR_OK) return true;
  pkcs11Error("C_CloseAllSessions", rv, this, 0);
  return false;
}

uint32_t TCP11Slot::initialize(const char* soPin, const char* label) {
  if (module_ == nullptr || API() == nullptr) return pkcs11Error("TCP11Slot::initialize", CKR_ARGUMENTS_BAD, this, 0);
  dropTokenInfo();
  // The name may come from the serial, which is read anew after initialization, so it has to be
  // rebuilt too.
  tokenName_[0] = 0;
  const char* text = label != nullptr ? label : "";
  CK_UTF8CHAR padded[kLabelBytes];
  memset(padded, ' ', sizeof padded);
  memcpy(padded, text, static_cast<size_t>(utf8PrefixLength(text, kLabelBytes)));
  // A null PIN is passed on with length 0, the PKCS#11 form for tokens that take the PIN through
  // their own protected path.
  const CK_ULONG pinLen = soPin != nullptr ? strlen(soPin) : 0;
  pkcs11debug("C_InitToken", "TCP11Slot::initialize", this, -1);
  const CK_RV rv = API()->C_InitToken(id_, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(soPin)), pinLen, padded);
  return rv == CKR_OK ? 0 : pkcs11Error("C_InitToken", rv, this, 0);
}

uint32_t TCP11Slot::mechanismInfo(CK_MECHANISM_TYPE mechanism, CK_MECHANISM_INFO& info) {
  if (!isValid()) return p11rc::kSlotInvalid;
  pkcs11debug("C_GetMechanismInfo", "TCP11Slot::mechanismInfo", this, -1);
  const CK_RV rv = API()->C_GetMechanismInfo(id_, mechanism, &info);
  return rv == CKR_OK ? 0 : pkcs11Error("C_GetMechanismInfo", rv, this, 0);
}

// Any failure of the query counts as unsupported, an invalid slot included.
bool TCP11Slot::isSupportedMechanism(CK_MECHANISM_TYPE mechanism) {
  CK_MECHANISM_INFO info{};
  return mechanismInfo(mechanism, info) == 0;
}

uint32_t TCP11Slot::listMechanism(std::vector<CK_MECHANISM_TYPE>& out) {
  if (!isValid()) return p11rc::kSlotInvalid;
  // The usual Cryptoki pair of calls: a null buffer asks for the count, then the second call fills
  // a buffer of that size.
  CK_ULONG count = 0;
  pkcs11debug("C_GetMechanismList", "TCP11Slot::listMechanism", this, -1);
  API()->C_GetMechanismList(id_, nullptr, &count);
  if (count == 0) return 0;
  out.assign(count, 0);
  const CK_RV rv = API()->C_GetMechanismList(id_, out.data(), &count);
  if (rv != CKR_OK) return pkcs11Error("C_GetMechanismList", rv, this, 0);
  // The second call writes the number really stored into count, which may be smaller than the
  // first answer.
  out.resize(count);
  return 0;
}

// One common mechanism is enough; an empty wanted list gives false.
bool TCP11Slot::haseMechanism(const std::vector<CK_MECHANISM_TYPE>& wanted) {
  std::vector<CK_MECHANISM_TYPE> list;
  if (listMechanism(list) != 0) return false;
  for (CK_MECHANISM_TYPE m : list)
    for (CK_MECHANISM_TYPE w : wanted)
      if (m == w) return true;
  return false;
}

TCP11Slot* TCP11Slots::bySlotID(CK_SLOT_ID id) const {
  for (TCP11Slot* slot : *this)
    if (slot->slotId() == id) return slot;
  return nullptr;
}

TCP11Slot* TCP11Slots::bySlotHex(const char* hex) const {
  CK_SLOT_ID id = 0;
  return parseHex(hex, id) ? bySlotID(id) : nullptr;
}

TCP11Slot* TCP11Slots::bySerial(const char* serial) const {
  if (serial == nullptr) return nullptr;
  for (TCP11Slot* slot : *this)
    if (strcmp(slot->getSerial(), serial) == 0) return slot;
  return nullptr;
}

TCP11Slot* TCP11Slots::byLabel(const char* label) const {
  if (label == nullptr) return nullptr;
  for (TCP11Slot* slot : *this)
    if (strcmp(slot->getLabel(), label) == 0) return slot;
  return nullptr;
}

// A slot whose token information cannot be read has an empty serial as well, so it is also taken
// as empty.
TCP11Slot* TCP11Slots::findEmpty() const {
  for (TCP11Slot* slot : *this)
    if (slot->getSerial()[0] == 0) return slot;
  return nullptr;
}

// The returned pointer is to the collection's copy; later changes to the slot passed in do not
// reach it.
TCP11Slot* TCP11Slots::addSlot(const TCP11Slot& slot) {
  auto* copy = new TCP11Slot(slot);
  insert(copy);
  return copy;
}

// A "_SL" number is tried first. If it finds no slot, the slots are walked in order and the first
// that fits by decimal number or by exact token name wins. Token names are upper case, so a
// lower-case name does not match.
TCP11Slot* TCP11Slots::byFileName(const char* deviceName) const {
  if (deviceName == nullptr) return nullptr;
  if (const char* sl = strstr(deviceName, "_SL"))
    if (TCP11Slot* slot = bySlotHex(sl + 3)) return slot;
  // The slot-number form: "slot " and a decimal number (non-zero, or exactly "0").
  bool haveNumber = false;
  CK_SLOT_ID number = 0;
  if (const char* form = strstr(deviceName, "slot ")) {
    const char* digits = form + 5;
    char* end = nullptr;
    const unsigned long long v = strtoull(digits, &end, 10);
    // strtoull also returns 0 for text without digits, so zero counts only when the text after
    // "slot " is exactly "0".
    haveNumber = end != digits && (v != 0 || strcmp(digits, "0") == 0);
    number = v;
  }
  for (TCP11Slot* slot : *this) {
    if (haveNumber && slot->slotId() == number) return slot;
    if (strcmp(slot->getTokenName(), deviceName) == 0) return slot;
  }
  return nullptr;
}
