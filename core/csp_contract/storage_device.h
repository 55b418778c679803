// The device-storage interface: one object stands for one key medium of one
// storage kind, is opened with a PIN and keeps a whole key container as one
// object of at most 65535 bytes. The core library reaches a device only
// through these virtual operations; the API library's TVyXBaseDevStorage
// (api/devices/dev_storage.h) implements them with the base behaviour that
// storage plug-ins derive their devices from. The operations keep the order
// of the device's virtual table.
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

class TVyXDevStorageInterface {
 public:
  virtual unsigned checkPinInt(const char* pin) = 0;
  // callback(device, device name, user) for each device; the walk is the storage's.
  using EnumCallback = int (*)(TVyXDevStorageInterface* device, const char* name, void* user);
  virtual unsigned enumDevices(EnumCallback callback, void* user, unsigned flags) = 0;
  // Fills the list with the names of the connected media; returns their number.
  virtual int getDevicesList(TCStringList& list, unsigned flags) = 0;
  virtual ~TVyXDevStorageInterface() = default;
  virtual void setName(const char* name) = 0;
  // The device may rewrite the PIN buffer it is given (at least kDevPinBufferSize bytes).
  virtual unsigned open(char* pin) = 0;
  virtual void close() = 0;
  // Asks checkPinInt until the PIN is accepted, taking new PINs from the PIN request.
  virtual unsigned checkPin(char* pin) = 0;
  virtual unsigned getObjectSize(unsigned short& size) = 0;
  virtual unsigned readObject(void* buffer, unsigned short size) = 0;
  virtual unsigned writeObject(const void* data, unsigned short size) = 0;
  virtual bool existsObject() = 0;
  virtual unsigned deleteObject() = 0;
  virtual unsigned cleanStorage() = 0;
  virtual unsigned changePin(const char* newPin) = 0;
  virtual unsigned passChangedNotify(unsigned short, const char*, const char*) = 0;
  // Opens the device without PIN when its serial is not known yet.
  virtual unsigned getInfo(TVyXCFSDevInfo& info) = 0;
  virtual unsigned setMediaType(tagTVyXCFSMediatype type) = 0;
  virtual unsigned getOptions() = 0;
  virtual tagTVyXCFSMediatype getDeviceType(const char* name) = 0;
  // The PIN equals the default device PIN (a setting).
  virtual bool isDefPass(const char* pin) = 0;
  // The token prefix of the media type followed by the serial (upper case).
  virtual TCString getMediaIDStr() = 0;
};
