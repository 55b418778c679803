// Loaded PKCS#11 modules. A TCP11Lib is one module loaded by absolute path
// with its function list, the token kind it serves (TCP11LibDescriptor) and,
// for an HSM module that exports them, its CA_* entry points. All loaded modules live
// in one process-wide TCP11LibList. Modules are finalised only by an
// explicit shutDown / P11Deinitialize, never from a destructor: at process
// exit other libraries may still be using the module.
#pragma once

#include <atomic>
#include <vector>

#include "p11/cryptoki/p11_defs.h"
#include "p11/cryptoki/p11_slot.h"
#include "rtl/collections.h"
#include "rtl/TCString.h"

#pragma pack(push, 1)
struct TCP11LibDescriptor {
  uint32_t mediaType;
  char dll[260];
  char caption[65];
  char tokenPfx[65];
  char defPassw[33];
  uint32_t flags;
  char devChars[8];
};
#pragma pack(pop)
static_assert(sizeof(TCP11LibDescriptor) == 4 + 260 + 65 + 65 + 33 + 4 + 8, "descriptor record layout");

// Descriptor flags: 2 stores DSTU 4145 private keys byte-reversed; 0x1000: the module owns the record.
inline constexpr uint32_t kP11DescReversedDstuKey = 2;
inline constexpr uint32_t kP11DescOwnedByModule = 0x1000;

// Copies text into a fixed field, cut to size - 1 bytes, always terminated.
void p11CopyField(char* field, size_t size, const char* text);

class TCP11Lib {
 public:
  TCP11Lib() = default;
  explicit TCP11Lib(const char* path);
  TCP11Lib(const TCP11Lib&) = delete;
  TCP11Lib& operator=(const TCP11Lib&) = delete;
  ~TCP11Lib();

  // Loads the module (absolute path only), gets its function list and
  // initialises it (or connects an HSM module). 0 on success.
  uint32_t initialize(const char* path);
  uint32_t initializeEx(const char* path, TCP11LibDescriptor* descriptor);
  void shutDown();
  // Finalises the loaded module and initialises (or connects) it again, as
  // loading did: a module that reads its tokens only when initialised then
  // lists the ones made since. Every session in the module ends with it.
  uint32_t reinitialize();

  // Sessions the token library holds open in the module; it counts them as
  // it opens and closes them.
  void sessionOpened() { ++openSessions_; }
  void sessionClosed();
  int openSessions() const { return openSessions_.load(); }

  void setDescriptor(TCP11LibDescriptor* descriptor);
  TCP11LibDescriptor* getDescriptor() const { return descriptor_; }
  const TCString& fileName() const { return fileName_; }
  CK_FUNCTION_LIST* API() const { return api_; }
  CK_RV lastResult() const { return lastResult_; }
  const CK_INFO& getDrvInfo() const { return driverInfo_; }
  bool isValid() const { return handle_ != nullptr; }
  uint32_t mediaType() const { return descriptor_->mediaType; }
  uint32_t flags() const { return descriptor_->flags; }
  const char* defPassw() const { return descriptor_->defPassw; }
  const char* getTokenPfx() const { return descriptor_ != nullptr ? descriptor_->tokenPfx : ""; }
  bool isVelmarHSM() const { return caConnect_ != nullptr; }
  TCString driverInfo() const;

  // C_GetSlotList of the slots with a token; CK_RV of the filling call.
  uint32_t getSlotList(std::vector<CK_SLOT_ID>& ids);
  // Slots of this module, those supporting one of the mechanisms when given.
  uint32_t getSlots(TCP11Slots& slots, const std::vector<CK_MECHANISM_TYPE>* mechanisms = nullptr);

  uint32_t vyHSMConnect();
  uint32_t vyHSMCheckConnection();
  void vyHSMDisconnect();

 private:
  // C_Initialize (CA_Connect for an HSM module) and C_GetInfo of the loaded module.
  uint32_t start();

  void* handle_ = nullptr;
  CK_FUNCTION_LIST* api_ = nullptr;
  TCString fileName_;
  CK_RV lastResult_ = CKR_OK;
  TCP11LibDescriptor* descriptor_ = nullptr;
  CK_INFO driverInfo_{};
  TCA_Connect caConnect_ = nullptr;
  TCA_Disconnect caDisconnect_ = nullptr;
  TCA_CheckConnect caCheckConnect_ = nullptr;
  std::atomic<int> openSessions_{0};
};

class TCP11LibList : public TCCollection<TCP11Lib> {
 public:
  TCP11LibList() : TCCollection<TCP11Lib>(8, 8) {}
  TCP11Lib* add_lib(const char* path);
  TCP11Lib* get_lib(const char* path) const;
  bool remove_lib(const char* path);
  // The module whose token prefix equals the name's first three characters (upper case).
  TCP11Lib* byDeviceName(const char* name) const;
  TCP11Lib* byMediaType(uint32_t mediaType) const;
  // Slots of the media type's module, or (media type 0) of every module
  // listed under the kind character (all modules for 0).
  uint32_t getSlotList(TCP11Slots& slots, uint32_t mediaType, const std::vector<CK_MECHANISM_TYPE>* mechanisms,
                       char kind);
  void shutDown();
  uint32_t lastResult = 0;
};

TCP11LibList& P11GetLibs();
TCP11Lib* P11LoadLib(const char* path);
TCP11Lib* P11GetLib(const char* path);
bool P11RemoveLib(const char* path);
bool P11Initialized();
void P11Deinitialize();

// False (and a log line) when the file may be changed by someone other than
// its owner and root: owned by another user, or writable by group or others.
bool p11TrustedFile(const char* path);
