/*
 * Carries the token dialogs' calls to the slot, session and storage classes, whose full
 * definitions are included here while the header only forward declares them. The uint32_t
 * functions return 0 on success or a failure code; the bool ones return false on failure.
 * Preparing a new token runs through most of it: writeNewToken drives a TCP11TokenAdmin through
 * initialisation, login and PIN setting, and rereads the slot around them. Error texts arise in
 * the session object and are copied to the slot, which outlives it.
 */
#include "p11/admin/p11_token_admin.h"

#include <strings.h>

#include <cstring>
#include <map>

#include "core/container/keys_context.h"
#include "core/csp_contract/storage_device.h"
#include "p11/storage/p11_active_token.h"
#include "p11/token/p11_token.h"
#include "p11/token/p11_token_sessions.h"
#include "rtl/TCStringList.h"
#include "rtl/log.h"
#include "rtl/secret.h"
#include "rtl/translate.h"

static_assert(kDevPinBufferSize >= kP11PinBufferSize, "the device PIN buffer holds a token PIN");

// Defined where TCP11Slot is complete: deleting it through the forward declaration would not run
// its destructor.
void TP11SlotRelease::operator()(TCP11Slot* slot) const { delete slot; }

uint32_t openTokenSlot(tagTVyXCFSMediatype mediaType, uint32_t slotId, TP11SlotOwner& slot) {
  TP11SlotOwner bound(new TCP11Slot());
  const uint32_t rc = bound->initSlot(mediaType, slotId);
  // The caller's handle is replaced on failure too: a slot it held before is released and it
  // becomes null.
  slot = rc == 0 ? std::move(bound) : nullptr;
  return rc;
}

// The cast is unchecked, so the list's entries must carry TCP11Slot objects.
TCP11Slot* tokenSlotAt(const TCStringList& list, int index) { return static_cast<TCP11Slot*>(list.objectAt(index)); }

uint32_t tokenSlotId(const TCP11Slot& slot) { return static_cast<uint32_t>(slot.slotId()); }
tagTVyXCFSMediatype tokenSlotMediaType(const TCP11Slot& slot) {
  return slot.module() != nullptr ? slot.mediaType() : 0;
}
const char* tokenSlotLabel(TCP11Slot& slot) { return slot.getLabel(); }
const char* tokenSlotSerial(TCP11Slot& slot) { return slot.getSerial(); }
const char* tokenSlotTokenName(TCP11Slot& slot) { return slot.getTokenName(); }
TCString& tokenSlotLastError(TCP11Slot& slot) { return slot.lastError(); }

bool reloadTokenSlot(TCP11Slot& slot) {
  return slot.initSlot(slot.mediaType(), slot.slotId()) == 0 && slot.getTokenInfo() != nullptr;
}

// When the result is false, locked keeps the value the caller gave it.
bool tokenUserPinLocked(TCP11Slot& slot, bool& locked) {
  const CK_TOKEN_INFO* info = slot.getTokenInfo();
  if (info == nullptr) return false;
  locked = (info->flags & CKF_USER_PIN_LOCKED) != 0;
  return true;
}

bool closeAllTokenSessions(TCP11Slot& slot) { return slot.closeAllSession(); }

std::vector<TCString> tokenLabelsOfDevices(const TCStringList& names) {
  // Sized up front so that an index matches its name's index, and a name skipped below keeps its
  // empty label.
  std::vector<TCString> labels(static_cast<size_t>(names.count()));
  // One directory a media type, its tokens read once.
  std::map<tagTVyXCFSMediatype, std::unique_ptr<TCP11SlotDirectory>> directories;
  for (int i = 0; i < names.count(); ++i) {
    const char* bare = names.textAt(i);
    // "A:SHM_12" becomes "SHM_12". The length test comes first, so bare[1] is not read past the
    // end of an empty name.
    if (strlen(bare) > 2 && bare[1] == ':') bare += 2;
    const tagTVyXCFSMediatype type = TCP11TokenStorage::mediaTypeOfName(bare);
    if (type == 0) continue;
    auto& directory = directories[type];
    // operator[] has just put a null pointer there for a type not met before, so a second name of
    // that type reuses the loaded directory.
    if (!directory) directory = std::make_unique<TCP11SlotDirectory>(type, true);
    for (int j = 0; j < directory->count(); ++j) {
      TCP11Slot* slot = directory->at(j);
      if (strcasecmp(slot->getTokenName(), bare) != 0) continue;
      // The label is copied because the slots go with their directories on return. PKCS#11 pads
      // labels with blanks, hence the trim.
      labels[static_cast<size_t>(i)] = TCString(slot->getLabel()).trim();
      break;
    }
  }
  return labels;
}

uint32_t refreshTokenSlots(char kind) {
  bool reinitialised = false;
  // The flag is dropped, so 0 does not tell the caller whether any module was initialised again.
  return p11ReinitializeIdleModules(kind, reinitialised);
}

TCP11SlotDirectory::TCP11SlotDirectory(tagTVyXCFSMediatype mediaType, bool readTokens)
    : storage_(new TCP11ActiveToken(mediaType)) {
  storage_->loadDirectory(mediaType, readTokens ? TCP11TokenStorage::kReadTokens : 0);
}

TCP11SlotDirectory::~TCP11SlotDirectory() = default;

int TCP11SlotDirectory::count() const { return storage_->directory().getCount(); }
TCP11Slot* TCP11SlotDirectory::at(int index) const { return storage_->directory().at(index); }
TCP11Slot* TCP11SlotDirectory::findEmpty() const { return storage_->directory().findEmpty(); }

TCP11TokenAdmin::TCP11TokenAdmin() : token_(new TCP11Token()) {}

TCP11TokenAdmin::~TCP11TokenAdmin() = default;

uint32_t TCP11TokenAdmin::initToken(TCP11Slot& slot, const TCSecret& admin, const char* label) {
  return token_->initToken(&slot, admin.c_str(), label);
}

// A failed login leaves the session open until close() or destruction.
uint32_t TCP11TokenAdmin::loginAsAdministrator(TCP11Slot& slot, const TCSecret& admin) {
  uint32_t rc = token_->startSession(&slot, true);
  if (rc == 0) {
    // The token library may write into the PIN buffer (kP11PinBufferSize bytes).
    TVyXPinBuffer pin(admin.c_str());
    rc = token_->login(pin.text, true);
  }
  return rc;
}

uint32_t TCP11TokenAdmin::setUserPin(const char* pin) { return token_->setUserPin(pin); }

TCString TCP11TokenAdmin::lastError() const { return token_->lastError(); }

void TCP11TokenAdmin::close() { token_->close(); }

uint32_t writeNewToken(TCP11Slot& slot, const TCSecret& admin, const char* label, TCString& errorText) {
  TCP11TokenAdmin token;
  // PKCS#11 refuses to initialise a token while a session is open on it, so this precedes the
  // login.
  uint32_t rc = token.initToken(slot, admin, label);
  if (rc != 0) {
    errorText = vlmTranslateString("Ошибка инициализации HSM-токена");
    tokenSlotLastError(slot) = token.lastError();
    return rc;
  }
  // The token information cached before the initialisation is read again.
  reloadTokenSlot(slot);
  VY_HLogFmtText(0, vlmTranslateString("Выполнена инициализация HSM-токена '%s', '%s'"), tokenSlotLabel(slot),
                 tokenSlotTokenName(slot));
  rc = token.loginAsAdministrator(slot, admin);
  if (rc != 0) {
    errorText = vlmTranslateString("Ошибка подключения к HSM-токену");
  } else {
    rc = token.setUserPin(getCTXDef_p());
    if (rc != 0) errorText = vlmTranslateString("Ошибка задания стартового пользовательского пароля к HSM-токену");
  }
  // Taken before close(), so that closing cannot replace the text of the failed step.
  if (rc != 0) tokenSlotLastError(slot) = token.lastError();
  token.close();
  if (rc != 0) return rc;
  // Setting the user PIN changes the token's flags, so the information read after initialisation
  // is out of date.
  reloadTokenSlot(slot);
  return 0;
}

// Takes ownership: the caller's pointer must not be used afterwards. Null is accepted.
void releaseToken(TCP11Token* token) {
  if (token == nullptr) return;
  token->closeSession();
  delete token;
}
