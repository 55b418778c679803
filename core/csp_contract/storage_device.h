// The device-storage base class: one object stands for one key medium of one
// storage kind, is opened with a PIN and keeps a whole key container as one
// object of at most 65535 bytes. Storage plug-ins derive their devices from
// it and hand them out through _createDevice / _destroyDevice; the core
// library reaches a device only through its virtual operations.
//
// The class is defined by the API library (api/devices/dev_storage.cpp),
// which also keeps the process-wide progress display and PIN request that
// devices use; the core declares it here so that it depends on no header of
// the API library.
#pragma once

#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>

#include "core/csp_contract/media_records.h"
#include "rtl/TCString.h"

class TCStringList;

// Device objects keep one container image of at most this many bytes.
inline constexpr unsigned kDevMaxObjectSize = 0xFFFF;
// A PIN buffer handed to open(): 64 characters and the terminator.
inline constexpr unsigned kDevPinBufferSize = 65;
// A serial or manufacturer text of the descriptor: 32 characters and the terminator.
inline constexpr unsigned kDevTextSize = 33;
// Descriptor flag: the container object exists on the device.
inline constexpr uint32_t kDevFlagObjectExists = 2;

// A writable copy of a PIN for open(), cut to kDevPinBufferSize - 1 bytes and
// wiped when it goes. pin() is null when no PIN was given.
struct TVyXPinBuffer {
  explicit TVyXPinBuffer(const char* pin) : given(pin != nullptr) {
    if (pin != nullptr) strncpy(text, pin, kDevPinBufferSize - 1);
  }
  ~TVyXPinBuffer() { OPENSSL_cleanse(text, sizeof text); }
  TVyXPinBuffer(const TVyXPinBuffer&) = delete;
  TVyXPinBuffer& operator=(const TVyXPinBuffer&) = delete;
  char* pin() { return given ? text : nullptr; }

  char text[kDevPinBufferSize]{};
  bool given;
};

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

class TVyXBaseDevStorage {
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

  virtual unsigned checkPinInt(const char* pin);
  // callback(device, device name, user) for each device; the walk is the storage's.
  using EnumCallback = int (*)(TVyXBaseDevStorage* device, const char* name, void* user);
  virtual unsigned enumDevices(EnumCallback callback, void* user, unsigned flags);
  // Fills the list with the names of the connected media; returns their number.
  virtual int getDevicesList(TCStringList& list, unsigned flags);
  virtual ~TVyXBaseDevStorage();
  virtual void setName(const char* name);
  // The device may rewrite the PIN buffer it is given (at least kDevPinBufferSize bytes).
  virtual unsigned open(char* pin);
  virtual void close() {}
  // Asks checkPinInt until the PIN is accepted, taking new PINs from the PIN request.
  virtual unsigned checkPin(char* pin);
  virtual unsigned getObjectSize(unsigned short& size);
  virtual unsigned readObject(void* buffer, unsigned short size);
  virtual unsigned writeObject(const void* data, unsigned short size);
  virtual bool existsObject() { return false; }
  virtual unsigned deleteObject();
  virtual unsigned cleanStorage();
  virtual unsigned changePin(const char* newPin);
  virtual unsigned passChangedNotify(unsigned short, const char*, const char*) { return 0; }
  // Opens the device without PIN when its serial is not known yet.
  virtual unsigned getInfo(TVyXCFSDevInfo& info);
  virtual unsigned setMediaType(tagTVyXCFSMediatype type);
  virtual unsigned getOptions() { return 0; }
  virtual tagTVyXCFSMediatype getDeviceType(const char*) { return descriptor_.mediaType; }
  // The PIN equals the default device PIN (a setting).
  virtual bool isDefPass(const char* pin);
  // The token prefix of the media type followed by the serial (upper case).
  virtual TCString getMediaIDStr();

 protected:
  char devChar_ = 0;
  TVyXDeviceDescriptor descriptor_;
};
