// What the program's token dialogs use of the token library, and all they
// include of it: the slots a module offers, seen through typed handles
// (TCP11Slot pointers whose insides stay here), a token's administration
// (initialisation, login as its security officer, a new user PIN) and the
// checks of what a token holds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/csp_contract/media_records.h"
#include "p11/token/p11_token_checks.h"
#include "rtl/TCString.h"

class TCP11ActiveToken;
class TCP11Slot;
class TCP11Token;
class TCSecret;
class TCStringList;

// A slot the caller owns; released through the token library.
struct TP11SlotRelease {
  void operator()(TCP11Slot* slot) const;
};
using TP11SlotOwner = std::unique_ptr<TCP11Slot, TP11SlotRelease>;

// The slot of the media type's module with this slot id; the failure code
// (0xC0C00301 when no module serves the media type) otherwise.
uint32_t openTokenSlot(tagTVyXCFSMediatype mediaType, uint32_t slotId, TP11SlotOwner& slot);
// The slot a device list's entry carries (TCStringList::objectAt), or null.
TCP11Slot* tokenSlotAt(const TCStringList& list, int index);

uint32_t tokenSlotId(const TCP11Slot& slot);
// The media type of the module serving the slot; 0 when none does.
tagTVyXCFSMediatype tokenSlotMediaType(const TCP11Slot& slot);
// The token's label, serial and token name, read from the module on first use.
const char* tokenSlotLabel(TCP11Slot& slot);
const char* tokenSlotSerial(TCP11Slot& slot);
const char* tokenSlotTokenName(TCP11Slot& slot);
// The text of the slot's last failure, for the caller's message.
TCString& tokenSlotLastError(TCP11Slot& slot);
// Drops what the slot keeps of its token and reads the token information
// again (after an initialisation changed it); false when it cannot be read.
bool reloadTokenSlot(TCP11Slot& slot);
// False when the token information cannot be read; else locked tells whether
// the user PIN is locked.
bool tokenUserPinLocked(TCP11Slot& slot, bool& locked);
bool closeAllTokenSessions(TCP11Slot& slot);
// The labels of the tokens a device list names ("SHM_<serial>", with or
// without the kind's "X:"), in the list's order; "" for a name no slot serves.
std::vector<TCString> tokenLabelsOfDevices(const TCStringList& names);
// Has the slot lists of the modules serving the device kind character (every
// module for 0) read afresh, so that a token initialised since they were
// loaded, by this program or another, is listed: a module may keep the view
// of its tokens it took when initialised, so while no session of the token
// library is open each of them is finalised and initialised again; with a
// session open they stay as they are. 0, or the code of a module that could
// not be initialised again.
uint32_t refreshTokenSlots(char kind);

// The slots of a media type's tokens, loaded when made (readTokens: each
// slot's token read, the unreadable ones dropped); they live as long as the
// directory.
class TCP11SlotDirectory {
 public:
  TCP11SlotDirectory(tagTVyXCFSMediatype mediaType, bool readTokens);
  ~TCP11SlotDirectory();
  TCP11SlotDirectory(const TCP11SlotDirectory&) = delete;
  TCP11SlotDirectory& operator=(const TCP11SlotDirectory&) = delete;

  int count() const;
  TCP11Slot* at(int index) const;
  // A slot whose token is not initialised yet; null when there is none.
  TCP11Slot* findEmpty() const;

 private:
  std::unique_ptr<TCP11ActiveToken> storage_;
};

// An administration session on one token: its security officer's or a new
// token's. The session is closed by close() or when the object goes.
class TCP11TokenAdmin {
 public:
  TCP11TokenAdmin();
  ~TCP11TokenAdmin();
  TCP11TokenAdmin(const TCP11TokenAdmin&) = delete;
  TCP11TokenAdmin& operator=(const TCP11TokenAdmin&) = delete;

  // C_InitToken on the slot with the security officer's PIN and the label.
  uint32_t initToken(TCP11Slot& slot, const TCSecret& admin, const char* label);
  // Opens a read-write session on the slot and logs in as the token's
  // security officer.
  uint32_t loginAsAdministrator(TCP11Slot& slot, const TCSecret& admin);
  // Sets the user PIN in the session opened by loginAsAdministrator.
  uint32_t setUserPin(const char* pin);
  // The text of the last failure.
  TCString lastError() const;
  void close();

 private:
  std::unique_ptr<TCP11Token> token_;
};

// Makes the token in the slot a new token of the program: C_InitToken with
// the security officer's PIN and the label, then, logged in as the security
// officer, the user PIN (the default start password of containers: the first
// key change asks for a new one). The slot's token information is read again
// after each step that changes it. 0, or the failure code with errorText
// naming the step that failed and the slot's last error the module's text.
uint32_t writeNewToken(TCP11Slot& slot, const TCSecret& admin, const char* label, TCString& errorText);

// Closes the session of a token the program kept open and frees it.
void releaseToken(TCP11Token* token);
