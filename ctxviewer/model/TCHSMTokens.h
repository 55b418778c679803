// The list of HSM tokens the program's users may take as key media: one
// entry per token (its label, serial, token name, slot on the HSM, the media
// type of the module, flags, owner and the time it was last changed), kept as
// an INI-style text: a section "hsm" with the count and one section
// "token.<n>" per entry. The text is loaded and saved through two hooks the
// embedding program sets, or kept in a file named by the program.
#pragma once

#include <cstdint>

#include "rtl/TCString.h"
#include "rtl/TCStringList.h"
#include "rtl/collections.h"

class TCHSMTokens;
class TCMemIniFile;
class TCP11Slot;
class TCP11Token;

// Entry flag: the token holds keys whose loss is critical for the system.
inline constexpr uint32_t kHsmTokenCriticalKeys = 1;

struct TCHSMTokenDescriptor {
  // Room of the texts, terminator included.
  static constexpr int kNickRoom = 64;
  static constexpr int kSerialRoom = 64;
  static constexpr int kTokenNameRoom = 128;
  static constexpr int kOwnerRoom = 65;

  TCHSMTokenDescriptor() = default;
  // Copies the list, the texts, slot, flags, media type and time; never the open token.
  TCHSMTokenDescriptor(const TCHSMTokenDescriptor& other);
  TCHSMTokenDescriptor& operator=(const TCHSMTokenDescriptor& other);
  // Closes the open token's session and frees it.
  ~TCHSMTokenDescriptor();

  // Each text is cut to its room on a UTF-8 character boundary. A text with
  // control characters would break the list text: it is refused (false) and
  // the field becomes empty.
  bool setNick(const char* text);
  bool setSerial(const char* text);
  bool setTokenName(const char* text);
  bool setOwner(const char* text);
  // Closes and frees the open token (if any).
  void closeToken();

  TCHSMTokens* list = nullptr;
  uint32_t mediaType = 0;
  char nick[kNickRoom] = {};
  char serial[kSerialRoom] = {};
  char tokenName[kTokenNameRoom] = {};
  uint32_t slotId = 0;
  uint32_t flags = 0;
  char owner[kOwnerRoom] = {};
  int64_t modifyDate = 0;
  TCP11Token* token = nullptr;  // owned
};

// Whether a text may stand in the list text: no control characters.
bool hsmListTextAcceptable(const char* text);

// The hooks the embedding program sets: the load hook fills the INI object,
// the save hook keeps the lines. Result codes as everywhere (>= 0xC0000000 an error).
using THSMTokensLoadHook = uint32_t (*)(TCMemIniFile* ini, void* user);
using THSMTokensSaveHook = uint32_t (*)(const TCStringList& lines, void* user);

class TCHSMTokens : public TCCollection<TCHSMTokenDescriptor> {
 public:
  TCHSMTokens() : TCCollection<TCHSMTokenDescriptor>(8, 8) {}
  ~TCHSMTokens() override;

  // Replaces the entries with those of the list text (logging: failures go to the log).
  bool load(bool log);
  // Writes the entries as list text.
  bool save(bool log) const;
  // The list text, one line an item.
  void toLines(TCStringList& lines) const;
  // The first entry whose label equals the text without regard to case.
  TCHSMTokenDescriptor* findByLabel(const char* label) const;
  // Fills the entry from a slot of the token library.
  static void fromSlot(TCHSMTokenDescriptor& entry, TCP11Slot& slot);

  // Inserting an entry makes it this list's.
  int insert(TCHSMTokenDescriptor* item) override;

  const TCString& fileName() const { return fileName_; }
  void setFileName(const char* name);
  void setHooks(THSMTokensLoadHook load, THSMTokensSaveHook save, void* user) {
    loadHook_ = load;
    saveHook_ = save;
    user_ = user;
  }
  THSMTokensLoadHook loadHook() const { return loadHook_; }
  THSMTokensSaveHook saveHook() const { return saveHook_; }

 private:
  bool readEntry(const TCMemIniFile& ini, const char* section, TCHSMTokenDescriptor& entry) const;

  TCString fileName_;
  THSMTokensLoadHook loadHook_ = nullptr;
  THSMTokensSaveHook saveHook_ = nullptr;
  void* user_ = nullptr;
};

// The process-wide list (made on first use, freed at exit).
TCHSMTokens& hsmTokenList();
