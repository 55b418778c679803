// The API library's side of the device storage: the device base class that
// storage plug-ins derive their devices from, implementing the core's device
// interface (core/csp_contract/storage_device.h) with the base behaviour of
// each operation, its descriptor, and the process-wide progress display and
// PIN request hooks devices use.
#pragma once

#include "api/flatapi/VyX509Devices.h"
#include "core/csp_contract/storage_device.h"
#include "rtl/TCString.h"

// A serial or manufacturer text of the descriptor: 32 characters and the terminator.
inline constexpr unsigned kDevTextSize = 33;
// Descriptor flag: the container object exists on the device.
inline constexpr uint32_t kDevFlagObjectExists = 2;

// The device's name (the string itself) and what is known of the opened medium.
class TVyXDeviceDescriptor : public TCString {
 public:
  TVyXDeviceDescriptor();
  ~TVyXDeviceDescriptor() override;
  TVyXDeviceDescriptor(const TVyXDeviceDescriptor&) = delete;
  TVyXDeviceDescriptor& operator=(const TVyXDeviceDescriptor&) = delete;
  using TCString::operator=;

  // Empties the name and wipes the medium's texts and the PIN; keeps flags.
  void clear() override;

  uint32_t mediaType = 0;
  char serial[kDevTextSize] = {};
  char pinBuff[kDevPinBufferSize] = {};
  uint32_t flags = 0;  // kDevFlagObjectExists
  char manufacturer[kDevTextSize] = {};
  uint32_t tokenFlags = 0;  // CK_TOKEN_INFO flags of the opened token
};

// The device base class: an operation a medium does not support answers
// vyrc::kNotSupported (existsObject false, getDevicesList 0); checkPin, getInfo,
// isDefPass and getMediaIDStr work for every device through the others.
class TVyXBaseDevStorage : public TVyXDevStorageInterface {
 public:
  explicit TVyXBaseDevStorage(tagTVyXCFSMediatype type = 0);
  TVyXBaseDevStorage(const char* name, tagTVyXCFSMediatype type);
  TVyXBaseDevStorage(const TVyXBaseDevStorage&) = delete;
  TVyXBaseDevStorage& operator=(const TVyXBaseDevStorage&) = delete;

  const char* name() const { return descriptor_.c_str(); }
  char* pinBuff() { return descriptor_.pinBuff; }
  bool logined() const { return descriptor_.pinBuff[0] != '\0'; }
  char devChar() const { return devChar_; }
  tagTVyXCFSMediatype mediaType() const { return descriptor_.mediaType; }

  unsigned checkPinInt(const char* pin) override;
  unsigned enumDevices(EnumCallback callback, void* user, unsigned flags) override;
  int getDevicesList(TCStringList& list, unsigned flags) override;
  ~TVyXBaseDevStorage() override;
  void setName(const char* name) override;
  unsigned open(char* pin) override;
  void close() override {}
  unsigned checkPin(char* pin) override;
  unsigned getObjectSize(unsigned short& size) override;
  unsigned readObject(void* buffer, unsigned short size) override;
  unsigned writeObject(const void* data, unsigned short size) override;
  bool existsObject() override { return false; }
  unsigned deleteObject() override;
  unsigned cleanStorage() override;
  unsigned changePin(const char* newPin) override;
  unsigned passChangedNotify(unsigned short, const char*, const char*) override { return 0; }
  unsigned getInfo(TVyXCFSDevInfo& info) override;
  unsigned setMediaType(tagTVyXCFSMediatype type) override;
  unsigned getOptions() override { return 0; }
  tagTVyXCFSMediatype getDeviceType(const char*) override { return descriptor_.mediaType; }
  bool isDefPass(const char* pin) override;
  TCString getMediaIDStr() override;

 protected:
  char devChar_ = 0;
  TVyXDeviceDescriptor descriptor_;
};

// The progress display and PIN request callbacks (VyX_SetDevPogress,
// VyX_SetGetDevPin, VyX_GetDevPin) are declared in the C header; a PIN request
// writes at most kDevPinBufferSize - 1 characters.
static_assert(kDevPinBufferSize == 65, "VyX_GetDevPin's buffer size is part of the flat interface");
// The progress display's show and hide; the core library calls them through
// its vy_ShowDevProgress / vy_HideDevProgress.
void VyX_ShowDevProgress(const char* text);
void VyX_HideDevProgress();
