// One PKCS#11 slot of one loaded module, with what is cached about the token
// in it (token information, label, serial) and the token name by which users
// and containers address the medium: the kind's token prefix, an underscore
// and the serial ("SL" and the slot id in hexadecimal for HSM tokens), upper
// case. TCP11Slots owns copies of slots and turns device names into slots.
#pragma once

#include <vector>

#include "core/csp_contract/media_records.h"
#include "p11/cryptoki/p11_defs.h"
#include "rtl/collections.h"
#include "rtl/TCString.h"

class TCP11Lib;

class TCP11Slot {
 public:
  TCP11Slot();
  TCP11Slot(TCP11Lib* module, CK_SLOT_ID id);
  TCP11Slot(uint32_t mediaType, CK_SLOT_ID id);
  TCP11Slot(const TCP11Slot& other);
  TCP11Slot& operator=(const TCP11Slot& other);
  ~TCP11Slot();

  // Binds the slot to the module of the media type; 0xC0C00301 when none serves it.
  uint32_t initSlot(uint32_t mediaType, CK_SLOT_ID id);
  // Binds an HSM device name ("..._SL<hex id>"); false when it is none or no module serves it.
  bool fromTokenName(const char* deviceName);

  // The cached token information, read from the module on first use; null on failure.
  const CK_TOKEN_INFO* getTokenInfo();
  const char* getSerial();
  const char* getLabel();
  const char* getTokenName();
  bool mkTokenName();
  uint32_t mediaType() const;
  bool closeAllSession();
  // C_InitToken with the SO PIN and the label cut to 32 bytes (on a UTF-8
  // character boundary) and padded with blanks.
  uint32_t initialize(const char* soPin, const char* label);
  bool isValid() const;
  CK_FUNCTION_LIST* API() const;
  uint32_t mechanismInfo(CK_MECHANISM_TYPE mechanism, CK_MECHANISM_INFO& info);
  bool isSupportedMechanism(CK_MECHANISM_TYPE mechanism);
  uint32_t listMechanism(std::vector<CK_MECHANISM_TYPE>& out);
  bool haseMechanism(const std::vector<CK_MECHANISM_TYPE>& wanted);

  CK_SLOT_ID slotId() const { return id_; }
  TCP11Lib* module() const { return module_; }
  TCString& lastError() { return lastError_; }
  const TCString& lastError() const { return lastError_; }
  bool hasTokenInfo() const { return infoValid_; }

 protected:
  void dropTokenInfo();

  CK_SLOT_ID id_ = 0;
  TCP11Lib* module_ = nullptr;
  char tokenName_[260] = {};
  TCString lastError_;
  CK_TOKEN_INFO info_{};
  bool infoValid_ = false;
  char label_[33] = {};
  char serial_[17] = {};
};

class TCP11Slots : public TCCollection<TCP11Slot> {
 public:
  TCP11Slots() : TCCollection<TCP11Slot>(48, 32) {}
  TCP11Slot* bySlotID(CK_SLOT_ID id) const;
  TCP11Slot* bySlotHex(const char* hex) const;
  TCP11Slot* bySerial(const char* serial) const;
  TCP11Slot* byLabel(const char* label) const;
  TCP11Slot* findEmpty() const;
  TCP11Slot* addSlot(const TCP11Slot& slot);
  TCP11Slot* byFileName(const char* deviceName) const;
};

// The longest prefix of text that fits in maxBytes without cutting a UTF-8 character.
int utf8PrefixLength(const char* text, int maxBytes);
